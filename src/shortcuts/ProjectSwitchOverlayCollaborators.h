#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "async/Duration.h"
#include "async/UniqueFunction.h"
#include "display/DisplayDescriptor.h"
#include "model/VirtualProject.h"
#include "platform/Geometry.h"

namespace quorvane {

// What one presentation of the switch overlay reads of the desktop. Frames and the pointer are in the
// bottom-left space of `DisplayDescriptor`.
struct ProjectSwitchOverlayEnvironmentSnapshot {
    // The screens in the platform's order; the first is the primary one.
    std::vector<DisplayDescriptor> displays;
    std::optional<std::uint32_t> mainDisplayID;
    Point pointerLocation;
    // The top edge of the primary screen's frame; 0 without screens.
    double primaryScreenTop = 0;
    bool reduceMotion = false;

    friend bool operator==(const ProjectSwitchOverlayEnvironmentSnapshot&,
                           const ProjectSwitchOverlayEnvironmentSnapshot&) = default;
};

class ProjectSwitchOverlayEnvironmentProviding {
public:
    virtual ~ProjectSwitchOverlayEnvironmentProviding() = default;
    virtual ProjectSwitchOverlayEnvironmentSnapshot snapshot() = 0;
};

// The overlay's window. Main thread.
class ProjectSwitchOverlaySurface {
public:
    virtual ~ProjectSwitchOverlaySurface() = default;
    // Shows the project centred in the display's visible frame, fading in when `animated` and not
    // already visible.
    virtual void show(const VirtualProject& project, const DisplayDescriptor& display, bool animated) = 0;
    virtual void hide(bool animated) = 0;
};

// Stops a scheduled action from running.
class ProjectSwitchOverlayCancellation {
public:
    virtual ~ProjectSwitchOverlayCancellation() = default;
    virtual void cancel() = 0;
};

// The overlay's dismissal timer: runs the action once on the main thread after the delay.
class ProjectSwitchOverlayScheduling {
public:
    virtual ~ProjectSwitchOverlayScheduling() = default;
    virtual std::unique_ptr<ProjectSwitchOverlayCancellation> schedule(Duration delay,
                                                                       UniqueFunction<void()> action) = 0;
};

}  // namespace quorvane

#pragma once

#include "platform/PointerLocating.h"
#include "platform/ReduceMotionReading.h"
#include "platform/ScreenListing.h"
#include "shortcuts/ProjectSwitchOverlayCollaborators.h"

namespace quorvane {

// Reads the switch overlay's environment from the platform: the screen list (screens without a number
// skipped), the pointer turned into bottom-left space and the reduce-motion setting. The desktop has no
// screen of a key window, so the primary screen stands as the main one.
class LiveProjectSwitchOverlayEnvironment final : public ProjectSwitchOverlayEnvironmentProviding {
public:
    LiveProjectSwitchOverlayEnvironment(ScreenListing& screens, PointerLocating& pointer,
                                        ReduceMotionReading& reduceMotion)
        : screens_(screens), pointer_(pointer), reduceMotion_(reduceMotion) {}

    ProjectSwitchOverlayEnvironmentSnapshot snapshot() override;

private:
    ScreenListing& screens_;
    PointerLocating& pointer_;
    ReduceMotionReading& reduceMotion_;
};

}  // namespace quorvane

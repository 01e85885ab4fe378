#pragma once

#include <memory>
#include <optional>

#include "async/GeometryWriteLease.h"
#include "async/Task.h"
#include "model/ProjectID.h"
#include "model/WindowIdentifier.h"

namespace quorvane {

// Switches the active project when a project's shortcut is pressed. Main thread only.
class GlobalShortcutProjectSwitching {
public:
    virtual ~GlobalShortcutProjectSwitching() = default;

    // Switches to the project, or declines without effect; reports nothing to the caller.
    virtual Task<void> switchProject(ProjectID project, std::optional<WindowIdentifier> activatedWindow,
                                     std::shared_ptr<GeometryWriteLease> admission) = 0;
};

}  // namespace quorvane

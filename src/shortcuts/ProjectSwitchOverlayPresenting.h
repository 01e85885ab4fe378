#pragma once

#include <optional>

#include "model/VirtualProject.h"
#include "model/WindowDescriptor.h"

namespace quorvane {

// Shows the short overlay after a project switch. Main thread.
class ProjectSwitchOverlayPresenting {
public:
    virtual ~ProjectSwitchOverlayPresenting() = default;

    // Shows the project on the display of the focused window (else the pointer's, else the main display)
    // and hides it again after a short while.
    virtual void present(const VirtualProject& project,
                         const std::optional<WindowDescriptor>& focusedWindow) = 0;
    // Cancels a pending hide and takes the overlay off the screen at once.
    virtual void dismiss() = 0;
};

}  // namespace quorvane

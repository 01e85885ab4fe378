#pragma once

#include "async/Task.h"
#include "model/WindowDescriptor.h"
#include "windows/WindowControlResult.h"

namespace quorvane {

// How the workspace controller and the recovery controllers bring a chosen window to the front. Main
// thread.
class ProjectWindowFocusControlling {
public:
    virtual ~ProjectWindowFocusControlling() = default;

    // Activates the window's application, then raises and focuses the window; the evidence of the focus
    // (operation focus). Never fails.
    virtual Task<WindowControlResult> focusWindow(WindowDescriptor window) = 0;

    // False only when the desktop says up front that the window's focus cannot be set (X: a window that
    // takes no input); a failed check counts as true. Never fails.
    virtual Task<bool> canFocus(WindowDescriptor) { co_return true; }
};

}  // namespace quorvane

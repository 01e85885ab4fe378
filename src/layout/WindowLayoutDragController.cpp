#include "layout/WindowLayoutDragController.h"

namespace quorvane {

void WindowLayoutDragController::start() {
    isFollowing_ = true;
}

void WindowLayoutDragController::stop() {
    isFollowing_ = false;
}

// Without a drag in progress there is nothing to update or end.
void WindowLayoutDragController::windowGeometryChanged(const WindowIdentifier&, bool) {}

void WindowLayoutDragController::windowDestroyed(const WindowIdentifier&) {}

}  // namespace quorvane

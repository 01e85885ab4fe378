#pragma once

#include "async/Duration.h"
#include "windows/WindowIdentifier.h"

namespace quorvane {

// Follows the user's drag of a tiled window onto another slot. For now it installs no pointer or key
// monitors, so no drag ever begins and the window observations it receives change nothing; observation
// already starts, stops and feeds it as the complete follower will need.
//
// Main thread only.
class WindowLayoutDragController {
public:
    // The wait between the release of the button and the completion of a drag.
    explicit WindowLayoutDragController(Duration releaseDelay) : releaseDelay_(releaseDelay) {}

    WindowLayoutDragController(const WindowLayoutDragController&) = delete;
    WindowLayoutDragController& operator=(const WindowLayoutDragController&) = delete;

    // Begins following the pointer; does nothing while already following.
    void start();
    // Ends any drag in progress and stops following the pointer.
    void stop();
    // A window moved (`isResize` false) or was resized; only a drag in progress reacts.
    void windowGeometryChanged(const WindowIdentifier& window, bool isResize);
    // A window was destroyed; ends a drag in progress that it takes part in.
    void windowDestroyed(const WindowIdentifier& window);

    Duration releaseDelay() const { return releaseDelay_; }
    bool isFollowing() const { return isFollowing_; }

private:
    Duration releaseDelay_;
    bool isFollowing_ = false;
};

}  // namespace quorvane

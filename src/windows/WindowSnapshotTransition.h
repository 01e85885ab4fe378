#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "async/Duration.h"
#include "async/Task.h"
#include "windows/WindowControlResult.h"

namespace quorvane {

// The captured image of one display region's windows moving to their targets. Main thread.
class WindowSnapshotSession {
public:
    virtual ~WindowSnapshotSession() = default;

    virtual bool isDismissed() const = 0;
    virtual bool isFinishing() const = 0;
    // The uptime (seconds) at which the images started moving; absent before.
    virtual std::optional<double> began() const = 0;
    virtual void setBegan(double uptime) = 0;

    // Shows the images, starts moving when `startMoving` (from `mediaStart`, uptime seconds), and ends the
    // session after `deadline` seconds at the latest.
    virtual void begin(double deadline, bool startMoving, double mediaStart) = 0;
    // Starts moving every captured image to its target.
    virtual void animate(double mediaStart) = 0;
    // Returns once the images are on screen (the canvas reported its first paint), the session ended, or
    // `limit` ran out, whichever comes first.
    virtual Task<void> waitUntilShown(Duration limit) = 0;
    // Removes the images, subscriptions and deadline; idempotent.
    virtual void dismiss() = 0;
};

// Captured images of a batch of windows moving to their targets, one session per display region; the
// first session to end ends them all. Main thread.
class WindowSnapshotTransition {
public:
    virtual ~WindowSnapshotTransition() = default;

    // Takes over a new batch for a transition kept from an earlier one; false when it cannot (the caller
    // then dismisses it).
    virtual bool present(const std::vector<WindowFrameRequest>& requests, bool startMoving) = 0;
    // Returns once the live windows have taken over from the images.
    virtual Task<void> completeHandoff() = 0;

    std::vector<std::shared_ptr<WindowSnapshotSession>> sessions;
    // Set once the transition is being dismissed; never cleared.
    bool dismissing = false;
};

}  // namespace quorvane

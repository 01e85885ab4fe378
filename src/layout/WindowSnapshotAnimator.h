#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "async/GeometryWriteLease.h"
#include "async/Task.h"
#include "windows/WindowControlResult.h"

namespace quorvane {

class UserDefaultsStoring;

// The captured image of one group of windows moving to their targets, shown in a panel of its own.
// Main thread.
class WindowSnapshotSession {
public:
    virtual ~WindowSnapshotSession() = default;

    virtual bool isDismissed() const = 0;
    virtual bool isFinishing() const = 0;
    // The uptime (seconds) at which the images started moving; absent before.
    virtual std::optional<double> began() const = 0;
    virtual void setBegan(double uptime) = 0;

    // Shows the panel, starts moving when `startMoving`, and starts a deadline of `deadline` seconds.
    virtual void begin(double deadline, bool startMoving, double mediaStart) = 0;
    // Starts moving every captured image to its target.
    virtual void animate(double mediaStart) = 0;
    // Removes the panel, monitors and deadline; idempotent.
    virtual void dismiss() = 0;
};

// Captured images of a batch of windows moving to their targets. Main thread.
class WindowSnapshotTransition {
public:
    virtual ~WindowSnapshotTransition() = default;

    // Takes over a new batch for a transition kept from an earlier one; false when it cannot (the caller
    // then dismisses it).
    virtual bool present(const std::vector<WindowFrameRequest>& requests, bool startMoving) = 0;
    // Returns once the live windows have taken over from the images.
    virtual Task<void> completeHandoff() = 0;

    std::vector<std::shared_ptr<WindowSnapshotSession>> sessions;
    // Set once the transition is being dismissed.
    bool dismissing = false;
};

// Prepares captured-image transitions of window moves. Captured-image animation is not available in this
// build: every preparation answers none, as with the "snapshotWindowAnimations" setting off (its default),
// and the windows are written without images.
class WindowSnapshotAnimator {
public:
    WindowSnapshotAnimator(UserDefaultsStoring* defaults, std::function<bool()> captureAccess,
                           std::function<bool()> reduceMotion, double captureDeadline)
        : defaults_(defaults),
          captureAccess_(std::move(captureAccess)),
          reduceMotion_(std::move(reduceMotion)),
          captureDeadline_(captureDeadline) {}
    virtual ~WindowSnapshotAnimator() = default;

    // A transition showing the windows moving to their targets, or none (main thread).
    virtual Task<std::shared_ptr<WindowSnapshotTransition>> prepareTransition(
        std::vector<WindowFrameRequest> requests, std::shared_ptr<GeometryWriteLease> lease);

    double captureDeadline() const { return captureDeadline_; }
    bool isCaptureInProgress() const { return false; }
    bool isStalled() const { return false; }

private:
    UserDefaultsStoring* defaults_;
    std::function<bool()> captureAccess_;
    std::function<bool()> reduceMotion_;
    double captureDeadline_;
};

}  // namespace quorvane

#pragma once

#include <functional>
#include <optional>

#include "async/Task.h"
#include "async/TaskHandle.h"
#include "display/DisplayTopology.h"

namespace quorvane {

// What the display coordinator needs of the workspace controller: pausing and resuming geometry work,
// its admission flags, the running project switch and the hand-over of a settled topology. Main thread.
class WorkspaceDisplayAdmitting {
public:
    virtual ~WorkspaceDisplayAdmitting() = default;

    // Pauses the store's geometry, forgets the settled snapshot and stops running layouts; harmless when
    // repeated.
    virtual void pauseForDisplayChange() = 0;
    // With Accessibility granted and recovery not stopped: records the snapshot as settled, marks its
    // admission pending and resumes the store's geometry; otherwise nothing.
    virtual void admitSettledDisplay(const DisplayTopologySnapshot& snapshot) = 0;
    // Window commands open, geometry not paused, Accessibility granted, recovery not stopped.
    virtual bool geometryWritesAdmitted() const = 0;
    // Window commands open, recovery requests accepted, Accessibility granted, recovery not stopped.
    virtual bool recoveryRequestsAdmitted() const = 0;
    virtual bool accessibilityIsGranted() const = 0;
    virtual bool windowCommandsAreClosed() const = 0;
    virtual bool acceptsRecoveryRequests() const = 0;
    virtual bool recoveryHasStopped() const = 0;
    // The running project switch, if any.
    virtual std::optional<TaskHandle<void>> switchTask() const = 0;
    // Called when the Accessibility grant changes and when recovery requests begin to be accepted.
    virtual void setOnDisplayRuntimeChanged(std::function<void()> callback) = 0;
    // Hands a settled snapshot over for display recovery and deferred layouts; without effect for a
    // snapshot that is no longer the settled one.
    virtual Task<void> completeDisplayAdmission(DisplayTopologySnapshot snapshot) = 0;
};

}  // namespace quorvane

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "async/Duration.h"
#include "async/Executor.h"
#include "async/Task.h"
#include "async/TaskHandle.h"
#include "async/TimerScheduling.h"
#include "model/WindowDescriptor.h"
#include "model/WindowIdentifier.h"
#include "model/WindowRecordID.h"
#include "platform/Uuid.h"
#include "platform/UuidGenerating.h"

namespace quorvane {

class ProjectStore;
class WorkspaceMutationController;
class WindowFrameReconciling;

// Carries the frames of moved and resized windows into their records. Notifications are debounced per
// window: each one restarts the delay, and only a window quiet for that long has its fresh frame read and
// stored. A capture stores nothing when, before or after the read, it was replaced or cancelled, geometry
// is paused, the displays changed, the system began a frame write on the window, or the window was bound
// to another record.
//
// Main thread only. Delay tasks hold the controller weakly and end without effect once it is gone; the
// store and the mutation controller must outlive it.
class WindowFrameCaptureController final : public std::enable_shared_from_this<WindowFrameCaptureController> {
public:
    struct Environment {
        Executor& mainExecutor;
        TimerScheduling& timers;
        UuidGenerating& uuids;
    };

    static constexpr Duration defaultReconciliationDelay = durationFromSeconds(0.3);

    static std::shared_ptr<WindowFrameCaptureController> create(
        ProjectStore& projectStore, WorkspaceMutationController& mutationController,
        std::weak_ptr<WindowFrameReconciling> reconciler, Environment environment,
        Duration reconciliationDelay = defaultReconciliationDelay);

    WindowFrameCaptureController(const WindowFrameCaptureController&) = delete;
    WindowFrameCaptureController& operator=(const WindowFrameCaptureController&) = delete;

    // The window moved or was resized: (re)starts its delay. Ignored while geometry is paused and for a
    // window without a record.
    void scheduleCapture(WindowIdentifier windowID, RunningApplicationInfo application);
    // The window is gone.
    void cancelCapture(const WindowIdentifier& windowID);
    // The application with this process identifier terminated.
    void discardCaptures(std::int32_t processIdentifier);
    // Observation stops or displays start changing: no capture scheduled or running so far stores anything.
    void cancelAll();
    // Runs every waiting capture at once, in window order, then flushes the save pipeline.
    Task<void> flushPendingCaptures();

private:
    struct PendingCapture {
        Uuid token;
        RunningApplicationInfo application;
        WindowIdentifier windowID;
        WindowRecordID recordID;
        std::uint64_t captureEpoch = 0;
        std::uint64_t topologyGeneration = 0;
        std::uint64_t frameWriteGeneration = 0;
        std::optional<TaskHandle<void>> task;
    };

    WindowFrameCaptureController(ProjectStore& projectStore, WorkspaceMutationController& mutationController,
                                 std::weak_ptr<WindowFrameReconciling> reconciler, Environment environment,
                                 Duration reconciliationDelay);

    static Task<void> waitThenFire(std::weak_ptr<WindowFrameCaptureController> weak, TimerScheduling& timers,
                                   Duration delay, WindowIdentifier windowID, Uuid token);
    Task<void> fireCapture(WindowIdentifier windowID, Uuid token);
    Task<void> capture(PendingCapture pending);
    bool isCaptureCurrent(const PendingCapture& pending) const;
    void finishCapture(const PendingCapture& pending);
    std::uint64_t frameWriteGeneration(const WindowIdentifier& windowID) const;
    static void cancelTask(const PendingCapture& pending);

    ProjectStore& projectStore_;
    WorkspaceMutationController& mutationController_;
    std::weak_ptr<WindowFrameReconciling> reconciler_;
    Environment environment_;
    Duration reconciliationDelay_;
    std::uint64_t captureEpoch_ = 0;
    std::unordered_map<WindowIdentifier, PendingCapture> pendingByWindowID_;
    std::unordered_map<WindowIdentifier, Uuid> currentTokens_;
};

}  // namespace quorvane

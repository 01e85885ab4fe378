#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "async/BackgroundPool.h"
#include "async/Clocks.h"
#include "async/Executor.h"
#include "async/GeometryWriteLease.h"
#include "async/Observable.h"
#include "async/Task.h"
#include "async/TaskHandle.h"
#include "platform/ReduceMotionReading.h"
#include "platform/ScreenListing.h"
#include "platform/UuidGenerating.h"
#include "platform/WorkspaceApplicationsProviding.h"
#include "windows/WindowControlService.h"
#include "windows/WindowFrameReading.h"
#include "windows/WindowFrameRestoring.h"

namespace quorvane {

class UserDefaultsStoring;

struct CompatibilityApplication {
    std::string name;
    std::string bundleIdentifier;

    friend bool operator==(const CompatibilityApplication&, const CompatibilityApplication&) = default;
};

struct CompatibilityApplicationResult {
    std::string application;
    int framePassed = 0;
    int frameFailed = 0;
    int focusPassed = 0;
    int focusFailed = 0;

    friend bool operator==(const CompatibilityApplicationResult&,
                           const CompatibilityApplicationResult&) = default;
};

// The progress of a compatibility run. Nothing starts such a run yet; the stop and the inspector read the
// empty slots.
struct CompatibilityMatrixProgress {
    int repetitions = 0;
    int totalOperations = 0;
    int completedOperations = 0;
    int passedOperations = 0;
    int failedOperations = 0;
    std::vector<CompatibilityApplicationResult> applicationResults;
    std::optional<std::string> currentApplication;
    std::optional<int> currentIteration;
    std::vector<CompatibilityApplication> missingApplications;
    std::optional<WallTime> startedAt;
    std::optional<WallTime> completedAt;

    friend bool operator==(const CompatibilityMatrixProgress&, const CompatibilityMatrixProgress&) = default;
};

// Runs the window commands a person asks for directly: focusing a window and the frame round-trip that
// shows the system can move a window and put it back. One command per window at a time; the results are
// kept, newest last, at most 500. Main thread; create it with `create`. Everything in the environment
// must outlive the controller.
class WindowControlController : public std::enable_shared_from_this<WindowControlController> {
public:
    using LeaseProvider = std::function<std::shared_ptr<GeometryWriteLease>()>;
    using FrameReader = std::function<Task<WindowFrameTable>(std::vector<WindowDescriptor>)>;

    static constexpr std::size_t kMaximumResults = 500;

    struct Environment {
        MainExecutor* main = nullptr;
        BackgroundPool* pool = nullptr;
        WorkspaceApplicationsProviding* applications = nullptr;
        const ClockReading* clock = nullptr;
        UuidGenerating* uuids = nullptr;
        // For the controller's own frame restorer.
        ScreenListing* screens = nullptr;
        ReduceMotionReading* reduceMotion = nullptr;
        UserDefaultsStoring* defaults = nullptr;
        // Whether window images can be captured.
        std::function<bool()> captureAccess;
    };

    // Without `frames` the controller restores frames through a frame restoration service of its own,
    // with no service lease.
    static std::shared_ptr<WindowControlController> create(WindowControlService& service,
                                                           std::shared_ptr<WindowFrameRestoring> frames,
                                                           FrameReader readFrames, Environment environment);

    // The lease that admits a command, asked afresh for every command; none until the workspace controller
    // installs its window-command lease.
    void setCommandLease(LeaseProvider provider) { commandLease_ = std::move(provider); }

    void focus(const WindowDescriptor& window);
    void frameRoundTrip(const WindowDescriptor& window);
    void clearResults() { results_.set({}); }
    void cancelCompatibilityMatrix();
    // Returns once the compatibility task and every window task running now have ended.
    Task<void> waitForTasks();

    const Observable<std::vector<WindowControlResult>>& results() const { return results_; }
    const Observable<std::unordered_set<WindowIdentifier>>& busyWindowIDs() const { return busyWindowIDs_; }
    const std::optional<CompatibilityMatrixProgress>& compatibilityProgress() const {
        return compatibilityProgress_;
    }
    const std::optional<TaskHandle<void>>& compatibilityTask() const { return compatibilityTask_; }

    void recordResult(WindowControlResult result);

    // The round-trip's first target: 12 points right of a window near the left edge, else 12 points left,
    // 24 points narrower (at least 120).
    static CodableFrame probeFrame(const Rect& current);

private:
    WindowControlController(WindowControlService& service, std::shared_ptr<WindowFrameRestoring> frames,
                            FrameReader readFrames, Environment environment);

    // The command's lease when the command is admitted.
    std::optional<std::shared_ptr<GeometryWriteLease>> admit(const WindowDescriptor& window) const;
    void startWindowTask(const WindowDescriptor& window, std::shared_ptr<GeometryWriteLease> lease,
                         std::function<WindowControlResult()> operation);
    void markBusy(const WindowIdentifier& id, bool busy);

    static Task<void> runWindowTask(std::weak_ptr<WindowControlController> weak, WindowDescriptor window,
                                    std::shared_ptr<GeometryWriteLease> lease,
                                    std::function<WindowControlResult()> operation, BackgroundPool* pool);
    static Task<void> runFrameRoundTrip(std::weak_ptr<WindowControlController> weak, WindowDescriptor window,
                                        std::shared_ptr<GeometryWriteLease> lease);
    Task<WindowControlResult> roundTrip(WindowDescriptor window, std::shared_ptr<GeometryWriteLease> lease);
    // The round-trip's result: no frame evidence, elapsed since `start`.
    WindowControlResult roundTripOutcome(const WindowDescriptor& window, WallTime start, bool succeeded,
                                         WindowControlSteps steps) const;

    LeaseProvider commandLease_;
    WindowControlService& service_;
    std::shared_ptr<WindowFrameRestoring> frames_;
    FrameReader readFrames_;
    Observable<std::vector<WindowControlResult>> results_;
    Observable<std::unordered_set<WindowIdentifier>> busyWindowIDs_;
    std::optional<CompatibilityMatrixProgress> compatibilityProgress_;
    std::optional<TaskHandle<void>> compatibilityTask_;
    std::shared_ptr<GeometryWriteLease> compatibilityCancellation_;
    std::unordered_map<WindowIdentifier, TaskHandle<void>> windowTasks_;
    Environment environment_;
};

}  // namespace quorvane

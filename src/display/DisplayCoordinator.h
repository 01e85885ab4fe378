#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/Duration.h"
#include "async/Executor.h"
#include "async/Observable.h"
#include "async/OneShot.h"
#include "async/Task.h"
#include "async/TaskHandle.h"
#include "display/DisplayInventoryController.h"
#include "display/RecoveryDeadlineScheduler.h"
#include "display/WorkspaceDisplayAdmitting.h"
#include "platform/EventSubscription.h"
#include "platform/SystemSleepObserving.h"

namespace quorvane {

// Decides when the display arrangement is stable enough for window-frame work. The first sign of a
// change (a display event, a wake, a refresh) pauses geometry at once; a topology that stood unchanged
// and usable for the quiet window is admitted to the workspace; the settle deadline, counted from the
// first sign, ends the wait without admission until the next display event. Parks while the system
// sleeps and while Accessibility is missing. Main thread only; create it with std::make_shared (events
// and deadlines hold it weakly). The inventory, workspace, scheduler and sleep source must outlive it.
class DisplayCoordinator : public std::enable_shared_from_this<DisplayCoordinator> {
public:
    enum class State { stopped, beginning, settling, ready, waiting };

    static constexpr Duration defaultQuietWindow = std::chrono::milliseconds(250);
    static constexpr Duration defaultDeadline = std::chrono::seconds(2);

    DisplayCoordinator(MainExecutor& main, DisplayInventoryController& inventory,
                       WorkspaceDisplayAdmitting& workspace, RecoveryDeadlineScheduling& scheduler,
                       SystemSleepObserving& sleep, Duration quietWindow = defaultQuietWindow,
                       Duration deadline = defaultDeadline);

    const Observable<State>& state() const { return state_; }
    // Why geometry is paused or limited; nil while a change settles and when all is well.
    const Observable<std::optional<std::string>>& diagnostic() const { return diagnostic_; }
    const Observable<std::optional<DisplayTopologySnapshot>>& settledSnapshot() const {
        return settledSnapshot_;
    }
    std::uint64_t generation() const { return generation_; }
    bool deadlinePassed() const { return deadlinePassed_; }
    bool isSleeping() const { return sleeping_; }
    bool hasAdmissionTask() const { return admissionTask_.has_value(); }
    // The running admission of a settled topology, if one runs.
    std::optional<TaskHandle<void>> admissionTask() const { return admissionTask_; }

    // From stopped only: installs the event sources, starts the inventory and refreshes.
    void start();
    // Pauses, stops and removes the event sources; nothing when stopped.
    void stop();
    // Settles again from a fresh reading, unless stopped or asleep.
    void refresh();
    // Returns once a change being settled has settled, paused or stopped, or the deadline passed with a
    // quiet window still pending; at once when no change is being settled.
    Task<void> waitUntilSettled();

    // Event entry points (installed by start; public for the workspace and for tests).
    void beginDisplayChange();
    void inventorySnapshotChanged();
    void workspaceAvailabilityChanged();
    void systemWillSleep();
    void systemDidWake();

private:
    void quietWindowElapsed(std::uint64_t revision, const std::optional<DisplayGeometrySignature>& signature);
    void deadlineElapsed(std::uint64_t generation);
    void pause(const std::string& message);
    void cancelTimers();
    void resumeWaiters();
    void startAdmissionTask();
    Task<void> admitPendingSnapshots();
    bool awake() const { return state_.get() != State::stopped && !sleeping_; }

    MainExecutor& main_;
    DisplayInventoryController& inventory_;
    WorkspaceDisplayAdmitting& workspace_;
    RecoveryDeadlineScheduling& scheduler_;
    SystemSleepObserving& sleepSource_;
    const Duration quietWindow_;
    const Duration deadline_;

    Observable<State> state_{State::stopped};
    std::uint64_t generation_ = 0;
    Observable<std::optional<DisplayTopologySnapshot>> settledSnapshot_;
    Observable<std::optional<std::string>> diagnostic_;
    EventSubscription sleepSubscription_;
    std::optional<Uuid> quietToken_;
    std::optional<Uuid> deadlineToken_;
    bool deadlinePassed_ = false;
    std::uint64_t signalRevision_ = 0;
    bool sleeping_ = false;
    std::vector<OneShot<bool>> waiters_;
    std::optional<TaskHandle<void>> admissionTask_;
    std::optional<DisplayTopologySnapshot> pendingSnapshot_;
};

}  // namespace quorvane

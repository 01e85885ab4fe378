/*
 * Turns a burst of display events into one admitted topology by running a quiet timer against a
 * deadline. beginDisplayChange pauses the workspace and arms the deadline,
 * inventorySnapshotChanged starts the quiet timer, and quietWindowElapsed compares a fresh reading
 * with the one taken when that timer started. A match that is usable is published, and a coroutine
 * then completes its admission. Counters carried by the timer callbacks let outdated ones be
 * ignored.
 */
#include "display/DisplayCoordinator.h"

#include "async/WeakCapture.h"

namespace quorvane {
namespace {

constexpr const char* stoppedText = "Display coordination stopped.";
constexpr const char* currentScreenText =
    "Current-screen layouts are available. Saved positions and arrangements are paused until "
    "connected displays can be identified.";
constexpr const char* notSettledText =
    "Display configuration did not settle. Waiting for another display event.";
constexpr const char* sleepingText = "Display geometry paused while the system sleeps.";
constexpr const char* accessibilityText = "Display geometry paused while no window manager is running.";

}  // namespace

DisplayCoordinator::DisplayCoordinator(MainExecutor& main, DisplayInventoryController& inventory,
                                       WorkspaceDisplayAdmitting& workspace,
                                       RecoveryDeadlineScheduling& scheduler, SystemSleepObserving& sleep,
                                       Duration quietWindow, Duration deadline)
    : main_(main),
      inventory_(inventory),
      workspace_(workspace),
      scheduler_(scheduler),
      sleepSource_(sleep),
      quietWindow_(quietWindow),
      deadline_(deadline) {}

void DisplayCoordinator::start() {
    if (state_.get() != State::stopped) return;
    sleeping_ = false;
    // Has to come before the refresh below, which does nothing while the state is stopped.
    state_.set(State::waiting);
    const auto weak = weak_from_this();
    inventory_.onWillChange = weakCallback(weak, &DisplayCoordinator::beginDisplayChange);
    inventory_.onSnapshotChanged = weakCallback(weak, &DisplayCoordinator::inventorySnapshotChanged);
    workspace_.setOnDisplayRuntimeChanged(
        weakCallback(weak, &DisplayCoordinator::workspaceAvailabilityChanged));
    sleepSubscription_ =
        sleepSource_.observeSleep(weakCallback(weak, [](DisplayCoordinator& self, SystemSleepEvent event) {
            if (event == SystemSleepEvent::willSleep) {
                self.systemWillSleep();
            } else {
                self.systemDidWake();
            }
        }));
    inventory_.start();
    refresh();
}

void DisplayCoordinator::stop() {
    if (state_.get() == State::stopped) return;
    pause(stoppedText);
    // Set after pause, because pause itself leaves the state at waiting.
    state_.set(State::stopped);
    sleepSubscription_.cancel();
    inventory_.onWillChange = nullptr;
    inventory_.onSnapshotChanged = nullptr;
    workspace_.setOnDisplayRuntimeChanged(nullptr);
    inventory_.stop();
}

void DisplayCoordinator::refresh() {
    if (!awake()) return;
    beginDisplayChange();
    inventory_.refresh();
    // Called directly so that a quiet window is armed even if the inventory reports no change. If
    // it does report one, the later call simply replaces the timer.
    inventorySnapshotChanged();
}

void DisplayCoordinator::beginDisplayChange() {
    if (!awake()) return;
    // Armed once per change; further events leave it running, so they cannot postpone it. With the
    // default 2 s, events at 0 s and 1.5 s still meet the deadline at 2 s.
    if (!deadlineToken_) {
        const std::uint64_t armed = ++generation_;
        deadlinePassed_ = false;
        deadlineToken_ = scheduler_.schedule(
            deadline_, weakCallback(weak_from_this(),
                                    [armed](DisplayCoordinator& self) { self.deadlineElapsed(armed); }));
    }
    // Makes a quiet callback from before this event outdated, even if it is already on its way
    // when its timer is cancelled.
    ++signalRevision_;
    if (quietToken_) scheduler_.cancel(*std::exchange(quietToken_, std::nullopt));
    settledSnapshot_.set(std::nullopt);
    pendingSnapshot_.reset();
    state_.set(State::beginning);
    diagnostic_.set(std::nullopt);
    workspace_.pauseForDisplayChange();
}

void DisplayCoordinator::inventorySnapshotChanged() {
    if (!awake()) return;
    if (quietToken_) scheduler_.cancel(*std::exchange(quietToken_, std::nullopt));
    if (inventory_.isReconfiguring()) return;
    state_.set(State::settling);
    const std::uint64_t revision = signalRevision_;
    std::optional<DisplayGeometrySignature> signature;
    // Without a snapshot the signature stays empty, which quietWindowElapsed treats as a change.
    if (const auto& snapshot = inventory_.snapshot().get()) signature = snapshot->signature;
    quietToken_ = scheduler_.schedule(
        quietWindow_, weakCallback(weak_from_this(), [revision, signature](DisplayCoordinator& self) {
            self.quietWindowElapsed(revision, signature);
        }));
}

void DisplayCoordinator::quietWindowElapsed(std::uint64_t revision,
                                            const std::optional<DisplayGeometrySignature>& signature) {
    if (revision != signalRevision_ || state_.get() != State::settling) return;
    quietToken_.reset();
    inventory_.refresh();
    const std::optional<DisplayTopologySnapshot> latest = inventory_.snapshot().get();
    if (!latest || !signature || !(latest->signature == *signature)) {
        // The topology must now stand still for a whole new window. A deadline still running is
        // kept; if it has already passed, beginDisplayChange arms another.
        beginDisplayChange();
        inventorySnapshotChanged();
        return;
    }
    const bool admissible = latest->signature.admitsCurrentScreenLayouts() && !inventory_.observationError();
    if (admissible) {
        cancelTimers();
        state_.set(State::ready);
        const bool identified = latest->topologyKey &&
                                latest->topologyKey->mode == DisplayTopologyKey::Mode::extended &&
                                latest->signature.issues.empty();
        diagnostic_.set(identified ? std::nullopt : std::optional<std::string>(currentScreenText));
        settledSnapshot_.set(latest);
        workspace_.admitSettledDisplay(*latest);
        // Must be set before startAdmissionTask, which returns when nothing is pending. If an
        // admission is already running, its loop picks this snapshot up.
        pendingSnapshot_ = latest;
        resumeWaiters();
        startAdmissionTask();
    } else if (deadlinePassed_) {
        // Before the deadline, an unusable reading changes nothing here: the state stays settling
        // with no quiet timer, and deadlineElapsed pauses unless another event comes first.
        pause(notSettledText);
    }
}

void DisplayCoordinator::deadlineElapsed(std::uint64_t generation) {
    const State state = state_.get();
    // pause does not change the generation, so the state test is what stops a late deadline after
    // a pause.
    if (generation != generation_ || (state != State::beginning && state != State::settling)) return;
    // A quiet window still running may finish, but waiters are released now. With the defaults, a
    // last event at 1.9 s lets waiters go at 2 s and the topology settle at 2.15 s.
    if (state == State::settling && quietToken_) {
        deadlineToken_.reset();
        deadlinePassed_ = true;
        resumeWaiters();
        return;
    }
    pause(notSettledText);
}

void DisplayCoordinator::pause(const std::string& message) {
    cancelTimers();
    ++signalRevision_;
    settledSnapshot_.set(std::nullopt);
    pendingSnapshot_.reset();
    state_.set(State::waiting);
    diagnostic_.set(message);
    workspace_.pauseForDisplayChange();
    resumeWaiters();
}

void DisplayCoordinator::cancelTimers() {
    if (quietToken_) scheduler_.cancel(*quietToken_);
    if (deadlineToken_) scheduler_.cancel(*deadlineToken_);
    quietToken_.reset();
    deadlineToken_.reset();
    deadlinePassed_ = false;
}

void DisplayCoordinator::resumeWaiters() {
    // The list is emptied first, so a wait added while these resume goes into a new list and does
    // not disturb the loop.
    for (const auto& waiter : std::exchange(waiters_, {})) waiter.resume(true);
}

void DisplayCoordinator::systemWillSleep() {
    if (state_.get() == State::stopped) return;
    sleeping_ = true;
    pause(sleepingText);
}

void DisplayCoordinator::systemDidWake() {
    if (state_.get() == State::stopped) return;
    sleeping_ = false;
    refresh();
}

void DisplayCoordinator::workspaceAvailabilityChanged() {
    if (!awake()) return;
    if (!workspace_.accessibilityIsGranted()) {
        pause(accessibilityText);
        return;
    }
    if (state_.get() == State::waiting ||
        (state_.get() == State::ready && !workspace_.geometryWritesAdmitted())) {
        refresh();
        return;
    }
    startAdmissionTask();
}

Task<void> DisplayCoordinator::waitUntilSettled() {
    const State state = state_.get();
    // Once the deadline has passed, earlier waiters have been released, so a late caller does not
    // wait either.
    if ((state != State::beginning && state != State::settling) || deadlinePassed_) co_return;
    OneShot<bool> waiter;
    waiters_.push_back(waiter);
    co_await waiter;
}

void DisplayCoordinator::startAdmissionTask() {
    // At most one admission task exists at a time; the handle is kept until its loop ends.
    if (!workspace_.recoveryRequestsAdmitted() || admissionTask_ || !pendingSnapshot_) return;
    admissionTask_ = spawn(main_, weakTask(weak_from_this(), &DisplayCoordinator::admitPendingSnapshots));
}

// Runs inside weakTask, which keeps the coordinator alive until the task ends.
Task<void> DisplayCoordinator::admitPendingSnapshots() {
    while (!workspace_.windowCommandsAreClosed() && workspace_.acceptsRecoveryRequests() &&
           workspace_.accessibilityIsGranted() && !workspace_.recoveryHasStopped() && pendingSnapshot_) {
        // Taken out before the first suspension, so a topology that settles during the awaits is
        // stored as a new pending one and handled in the next round.
        DisplayTopologySnapshot snapshot = *std::exchange(pendingSnapshot_, std::nullopt);
        if (const auto running = workspace_.switchTask()) co_await running->join();
        co_await workspace_.completeDisplayAdmission(std::move(snapshot));
    }
    // Lets startAdmissionTask spawn again. If the loop ended because the workspace refused, the
    // pending snapshot remains for workspaceAvailabilityChanged to retry.
    admissionTask_.reset();
}

}  // namespace quorvane

/*
 * Makes callers wait on one-shot signals until start-up recovery opens the controller or stops it
 * for good. Opening replays a parked project switch first and then wakes both waiter lists;
 * stopping discards the parked switch and wakes them too. Once stopped, the controller cannot be
 * opened again through acceptRecoveryRequests.
 */
#include "async/CancellationToken.h"
#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

// Opening and closing the controller with start-up recovery.
namespace quorvane {

Task<void> WorkspaceController::acceptRecoveryRequests() {
    if (state_.acceptsRecoveryRequests.get() || state_.recoveryHasStopped.get()) co_return;
    state_.acceptsRecoveryRequests.set(true);
    // Target and lease are cleared before the switch is awaited, so the same parked request cannot
    // be replayed twice.
    if (auto target = state_.pendingRecoveryProjectID.get()) {
        state_.pendingRecoveryProjectID.set(std::nullopt);
        LeasePointer lease = state_.pendingRecoveryAdmission.get();
        state_.pendingRecoveryAdmission.set(nullptr);
        // A parked request whose caller gave up is not replayed.
        if (lease == nullptr || lease->isValid()) {
            if (lease == nullptr) lease = std::make_shared<GeometryWriteLease>();
            co_await switchProject(*target, std::nullopt, std::move(lease));
        }
    }
    notifyDisplayRuntimeChanged();
    resumeAll(state_.recoverySwitchWaiters);
    resumeAll(state_.recoveryAssignmentWaiters);
}

void WorkspaceController::stopRecovery() {
    state_.windowCommandLease.get()->invalidate();
    pauseForDisplayChange();
    state_.recoveryHasStopped.set(true);
    state_.acceptsRecoveryRequests.set(false);
    state_.pendingRecoveryProjectID.set(std::nullopt);
    state_.pendingProjectID.set(std::nullopt);
    // Waiters receive the same true value as on opening, so waking up does not by itself tell them
    // that requests are accepted.
    resumeAll(state_.recoverySwitchWaiters);
    resumeAll(state_.recoveryAssignmentWaiters);
    // A routing waiting for a launch grace to end would find the controller closed.
    if (state_.launchGraceRoutingTask) state_.launchGraceRoutingTask->cancel();
}

Task<void> WorkspaceController::waitForRecoveryToAcceptAssignments() {
    if (state_.acceptsRecoveryRequests.get() || state_.recoveryHasStopped.get()) co_return;
    co_await parkUntilRecoveryOpens(state_.recoveryAssignmentWaiters);
}

Task<void> WorkspaceController::parkUntilRecoveryOpens(std::vector<OneShot<bool>>& waiters) {
    OneShot<bool> resumed;
    waiters.push_back(resumed);
    co_await resumed;
}

void WorkspaceController::resumeAll(std::vector<OneShot<bool>>& waiters) {
    // The exchange empties the list before the first resume. A waiter that parks again while being
    // resumed lands in the new list and does not disturb this loop.
    for (const auto& waiter : std::exchange(waiters, {})) waiter.resume(true);
}

}  // namespace quorvane

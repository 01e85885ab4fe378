#include "async/CancellationToken.h"
#include "platform/KeyboardHolding.h"
#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

// Switch requests and the single switch task that runs them one after another.
namespace quorvane {

Task<void> WorkspaceController::switchProject(ProjectID project,
                                              std::optional<WindowIdentifier> activatedWindow,
                                              std::shared_ptr<GeometryWriteLease> admission) {
    // A project shortcut holds the keyboard as it is pressed, for the switch it starts: where it starts
    // none now, the keys typed after it go on at once.
    const auto letKeysGoOn = [this] {
        if (KeyboardHolding* hold = environment_.keyboardHold) hold->release(hold->hold());
    };
    const CancellationToken token = CancellationToken::current();
    if (state_.windowCommandsAreClosed.get() || token.isCancelled() || state_.recoveryHasStopped.get() ||
        !findProject(projectStore_.projects().get(), project)) {
        letKeysGoOn();
        co_return;
    }
    if (admission == nullptr) admission = std::make_shared<GeometryWriteLease>();

    if (!state_.acceptsRecoveryRequests.get()) {
        // Parked: the latest parked target is replayed when recovery opens; the caller waits until then.
        letKeysGoOn();
        state_.pendingRecoveryProjectID.set(project);
        state_.pendingRecoveryAdmission.set(admission);
        auto cancellation = invalidateOnCancel(token, admission);
        co_await parkUntilRecoveryOpens(state_.recoverySwitchWaiters);
        co_return;
    }
    if (!state_.accessibilityIsGranted.get() ||
        (!state_.switchTask && project == projectStore_.activeProjectID().get())) {
        letKeysGoOn();
        co_return;
    }

    state_.pendingProjectID.set(project);
    state_.pendingSwitchAdmission.set(admission);
    state_.pendingActivationWindowID.set(activatedWindow);
    cancelLayoutsInFlight();

    // Cancelling the caller closes its lease; the switch task itself runs on.
    auto cancellation = invalidateOnCancel(token, admission);
    if (!state_.switchTask)
        state_.switchTask = spawn(environment_.mainExecutor, runProjectSwitches(weak_from_this()));
    const TaskHandle<void> task = *state_.switchTask;
    co_await task.join();
}

Task<void> WorkspaceController::runProjectSwitches(std::weak_ptr<WorkspaceController> controller) {
    auto self = controller.lock();
    if (!self) co_return;
    co_await self->runProjectSwitchLoop();
}

Task<void> WorkspaceController::runProjectSwitchLoop() {
    co_await operations_.acquire();
    state_.isSwitching.set(true);
    if (hooks_.cancelWindowLayoutDrag) hooks_.cancelWindowLayoutDrag();
    try {
        while (!state_.recoveryHasStopped.get()) {
            if (!state_.accessibilityIsGranted.get()) break;
            const auto target = state_.pendingProjectID.get();
            if (!target) break;
            state_.pendingProjectID.set(std::nullopt);
            const auto activated = state_.pendingActivationWindowID.get();
            state_.pendingActivationWindowID.set(std::nullopt);
            if (*target != projectStore_.activeProjectID().get() &&
                findProject(projectStore_.projects().get(), *target)) {
                LeasePointer lease = state_.pendingSwitchAdmission.get();
                if (lease == nullptr) lease = std::make_shared<GeometryWriteLease>();
                state_.pendingSwitchAdmission.set(nullptr);
                co_await performProjectSwitch(*target, activated, std::move(lease));
            } else {
                state_.pendingSwitchAdmission.set(nullptr);
            }
        }
    } catch (...) {
        state_.userChoiceDuringSwitch.reset();
        state_.isSwitching.set(false);
        state_.switchTask.reset();
        operations_.release();
        throw;
    }
    // No suspension from the last look at the pending target to the release: a request that still finds
    // the task is taken by this loop, one that finds none starts a new task.
    state_.userChoiceDuringSwitch.reset();
    state_.isSwitching.set(false);
    state_.switchTask.reset();
    operations_.release();
}

}  // namespace quorvane

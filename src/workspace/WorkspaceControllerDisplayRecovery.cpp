/*
 * Runs one display-recovery pass for the active project and decides afterwards how much of its
 * outcome may be kept. The pass reads the generations, the lease and the automatic-recovery flag
 * first, then suspends to restore windows, to run the recovery controller and to put away
 * unpresented focus windows. Since displays or project can change at each suspension, the captured
 * values are compared with the live ones before anything is remembered. A pass whose topology
 * still stands hands its result to the membership bookkeeping; one that was overtaken is deferred
 * for replay.
 */
#include <algorithm>

#include "async/CancellationToken.h"
#include "displayrecovery/DisplayRecoveryController.h"
#include "layout/ProjectLayoutApplying.h"
#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

// Display-recovery application: the layout pass that moves the active project's windows to the displays
// display recovery plans for them.
namespace quorvane {

// Compares what a pass captured at its start with the state now. The last test is one-sided: a
// pass begun with automatic recovery on goes stale when it is turned off, while a pass begun with
// it off ignores the flag.
bool WorkspaceController::isDisplayRecoveryCurrent(std::uint64_t topologyGeneration, int runtimeGeneration,
                                                   const DisplayTopologySnapshot& snapshot,
                                                   bool requireAutomaticRecovery) const {
    if (!geometryWritesAdmitted()) return false;
    if (projectStore_.topologyGeneration().get() != topologyGeneration) return false;
    if (state_.runtimeGeneration.get() != runtimeGeneration) return false;
    if (state_.settledDisplaySnapshot.get() != snapshot) return false;
    if (state_.pendingProjectID.get()) return false;
    return !requireAutomaticRecovery || projectStore_.displayState().get().automaticRecoveryEnabled;
}

// Plan and project must agree on whether a configuration exists at all. A result without a display
// plan is current only while the project has no configuration; otherwise the two configurations
// must be equal.
bool WorkspaceController::isDisplayPlanConfigurationCurrent(const ProjectLayoutResult& result) const {
    const auto* configuration = layoutConfiguration(result.plan.projectID);
    if (!result.displayPlan) return configuration == nullptr;
    return configuration != nullptr && *configuration == result.displayPlan->configuration;
}

Task<std::optional<ProjectLayoutResult>> WorkspaceController::applyDisplayRecovery(
    DisplayTopologySnapshot snapshot, bool topologyChanged, LayoutApplicationIntent intent,
    std::unordered_set<WindowIdentifier> failedRestoreIDs,
    std::unordered_set<WindowRecordID> restoreFloatingIDs, std::optional<WindowRecordID> movedRecordID,
    std::optional<WindowIdentifier> focusedWindow) {
    // These four values must be read before the first co_await; read later, they would already
    // include the change they are meant to detect.
    const std::uint64_t topologyGeneration = projectStore_.topologyGeneration().get();
    const int runtimeGeneration = state_.runtimeGeneration.get();
    const LeasePointer lease = state_.windowCommandLease.get();
    const bool automaticRecovery = projectStore_.displayState().get().automaticRecoveryEnabled;
    // Recovery for the topology remembered is no longer done once recovery for another one begins: should
    // this pass not finish cleanly (a failure, or a change of displays that overtakes it), a return to the
    // remembered displays must run recovery again, or windows moved off them would stay where they are.
    if (topologyChanged) state_.restoredDisplayTopology.set(std::nullopt);

    std::vector<WindowVisibilityResult> restoreResults =
        co_await restoreWindowsBeforeLayout(intent, failedRestoreIDs, topologyChanged, focusedWindow);

    std::optional<ProjectLayoutResult> recovered;
    if (const std::shared_ptr<DisplayRecoveryController> recovery = state_.displayRecoveryController.get()) {
        DisplayRecoveryApplyRequest request;
        request.topology = snapshot;
        request.topologyChanged = topologyChanged;
        request.intent = intent;
        request.failedRestoreIDs = failedRestoreIDs;
        // Failed restores are added to the request's copy alone. The parameter keeps the caller's
        // set, which is what a deferral below stores.
        for (const auto& restore : restoreResults)
            if (restore.outcome == WindowVisibilityOutcome::failed)
                request.failedRestoreIDs.insert(restore.windowID);
        request.restoreFloatingIDs = restoreFloatingIDs;
        request.targetRecordID = movedRecordID;
        request.focusedWindowID = focusedWindow;
        // Captures the snapshot by value, so the check does not depend on this coroutine's own
        // variables while the controller holds it.
        request.isCurrent = [this, topologyGeneration, runtimeGeneration, snapshot, automaticRecovery] {
            return isDisplayRecoveryCurrent(topologyGeneration, runtimeGeneration, snapshot,
                                            automaticRecovery);
        };
        recovered = co_await recovery->apply(std::move(request));
    }
    // Runs even without a recovery controller, with an empty result, so the restore outcomes are
    // still handed on.
    std::optional<ProjectLayoutResult> result = co_await putAwayUnpresentedFocusWindows(
        std::move(recovered), std::move(restoreResults), topologyGeneration, lease);

    // Only a pass that is still current teaches the layout controller the displays' primary windows.
    const bool rememberPrimaries =
        lease->isValid() && !CancellationToken::current().isCancelled() && geometryWritesAdmitted() &&
        projectStore_.topologyGeneration().get() == topologyGeneration &&
        state_.runtimeGeneration.get() == runtimeGeneration &&
        state_.settledDisplaySnapshot.get() == snapshot && !state_.pendingProjectID.get() && result &&
        result->plan.projectID == projectStore_.activeProjectID().get() &&
        (!automaticRecovery || projectStore_.displayState().get().automaticRecoveryEnabled) &&
        isDisplayPlanConfigurationCurrent(*result);
    if (const auto& layouts = state_.layoutController.get(); result && layouts)
        layouts->record(*result, rememberPrimaries);

    if (geometryWritesAdmitted() && projectStore_.topologyGeneration().get() == topologyGeneration) {
        // A pass without a result is not clean, and one failed or stale window is enough to spoil
        // it. The topology is then not remembered, and the next pass on it counts as changed
        // again.
        const bool clean =
            result && !result->displayFailure && (!result->displayPlan || !result->displayPlan->failure) &&
            std::none_of(result->windows.begin(), result->windows.end(), [](const auto& window) {
                return window.outcome.kind == ProjectLayoutWindowResult::Outcome::Kind::failed ||
                       window.outcome.kind == ProjectLayoutWindowResult::Outcome::Kind::stale;
            });
        if (topologyChanged && clean) state_.restoredDisplayTopology.set(snapshot.topologyKey);
        adoptMembershipLayoutResult(result);
    } else {
        // For example, a pass begun at topology generation 7 that ends at 8 lands here: its result
        // is not adopted, and its intent and ID sets are kept for replay. A changed runtime
        // generation alone does not lead here.
        deferLayout(intent, std::move(failedRestoreIDs), std::move(restoreFloatingIDs));
    }
    co_return result;
}

}  // namespace quorvane

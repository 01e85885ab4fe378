/*
 * Puts work on windows and records behind the gate operations_ and refuses it when the runtime has
 * moved on in the meantime. performWorkspaceOperation, performAdmittedOperation and
 * performRecordCommand note the runtime generation before they wait, acquire the gate, compare
 * again and then run the body they were given. reconcileWindows and processDiscoveredWindows
 * acquire the gate themselves and also check after refreshing the window list. Because waiting and
 * refreshing suspend, a condition tested earlier has to be tested again before it is relied on.
 */
#include <algorithm>

#include "async/CancellationToken.h"
#include "persistence/WorkspaceMutationController.h"
#include "store/ProjectStore.h"
#include "tracking/ProjectWindowVisibilityController.h"
#include "tracking/WindowListRefresh.h"
#include "windows/SavedWindowMatcher.h"
#include "workspace/WorkspaceController.h"

// Gated operations, the runtime window passes and the record and window commands.
namespace quorvane {

namespace {

// Both parts are needed: an outcome other than failed does not yet prove that the window ended up
// visible.
bool isConfirmedRestored(const WindowVisibilityResult& result) {
    return result.outcome != WindowVisibilityOutcome::failed && result.finalMinimizedState == false;
}

}  // namespace

// The generation is read before the first wait. Work requested under one generation is then
// answered with recoveryUnavailable instead of running under the next.
Task<WorkspaceController::OperationResult> WorkspaceController::performWorkspaceOperation(
    UniqueFunction<Task<OperationResult>()> body) {
    const int generation = state_.runtimeGeneration.get();
    co_await waitForRecoveryToAcceptAssignments();
    co_await operations_.acquire();
    // Declared after the gate is acquired and alive until the body has finished, since the body is
    // awaited in the return statement below.
    const UpdatingAssignment hold(*this);
    if (state_.recoveryHasStopped.get() || !state_.accessibilityIsGranted.get() ||
        state_.runtimeGeneration.get() != generation)
        co_return WorkspaceControllerError::recoveryUnavailable();
    co_return co_await body();
}

// The recovery object is captured by reference and has to outlive the whole operation, including
// the wait for the gate. The identifiers are moved out when the body runs, so it can serve for one
// call only.
Task<void> WorkspaceController::performRuntimeOperation(ApplicationRecoveryRequesting& recovery,
                                                        std::set<std::string> bundleIdentifiers) {
    auto body = [&recovery, identifiers = std::move(bundleIdentifiers)]() mutable -> Task<void> {
        co_await recovery.requestRecovery(std::move(identifiers));
    };
    co_await performAdmittedOperation(std::move(body));
}

// Refusal is silent: the body does not run and the caller gets no error. The first check avoids
// queueing for nothing, the second catches changes during the wait. The body is a parameter of
// this coroutine and so lives until its task has completed, which keeps its captures valid across
// suspensions.
Task<void> WorkspaceController::performAdmittedOperation(UniqueFunction<Task<void>()> body) {
    const int generation = state_.runtimeGeneration.get();
    auto admitted = [&] {
        return state_.acceptsRecoveryRequests.get() && isRuntimeGenerationCurrent(generation);
    };
    if (!admitted()) co_return;
    co_await operations_.acquire();
    const UpdatingAssignment hold(*this);
    if (admitted()) co_await body();
}

// Returns true only when the windows could be refreshed, the matches were applied and no bound
// record still has an owned minimized state. False means unfinished, for whatever reason.
Task<bool> WorkspaceController::reconcileWindows() {
    co_await operations_.acquire();
    // Releases the gate on each of the many return paths. It must come after acquire, or an
    // abandoned wait would release a gate that was not held.
    struct Release {
        WorkspaceOperationCoordinator& gate;
        ~Release() { gate.release(); }
    } release{operations_};
    auto admitted = [this] {
        return !CancellationToken::current().isCancelled() && state_.accessibilityIsGranted.get() &&
               state_.acceptsRecoveryRequests.get() && !state_.recoveryHasStopped.get();
    };
    if (!admitted()) co_return false;
    // Read after the gate was acquired, unlike in the operations above, so it guards only the
    // refresh that follows.
    const int generation = state_.runtimeGeneration.get();
    const std::vector<WindowDescriptor> windows = co_await windowReconciler_.refreshWindows();
    if (!admitted() || state_.runtimeGeneration.get() != generation) co_return false;

    const auto records = projectStore_.matchableRecords(windows);
    // Windows that already have a record are left out, so the matcher can hand out only unbound
    // ones.
    std::vector<WindowDescriptor> unbound;
    for (const auto& window : windows)
        if (!projectStore_.recordIDByWindowID().get().contains(window.id)) unbound.push_back(window);
    const WindowRecoveryResult matches = WindowRecoveryMatcher{}.match(
        records, unbound, {.unsettledTitleWindowIDs = projectStore_.unsettledTitleWindowIDs(unbound)});
    // Runs after the matching, which therefore compares against the records as they stood before
    // this pass updated them.
    for (const auto& window : windows) projectStore_.recordObservedWindow(window);
    // A true result ends the pass as unfinished, before any window is restored.
    if (projectStore_.applyRecoveryMatches(matches.matches)) co_return false;

    std::vector<WindowDescriptor> owned;
    for (const auto& window : windows)
        if (projectStore_.ownsMinimizedState(window.id)) owned.push_back(window);
    const auto batch = co_await visibilityController_.restoreWindows(std::move(owned), true);
    mutationController_.recoveryDiagnostics().recordVisibilityResults(batch, projectStore_);

    // Comparing with false, rather than testing for true, also rejects a final state that was not
    // determined.
    for (const auto& result : batch.results)
        if (result.outcome == WindowVisibilityOutcome::failed || result.finalMinimizedState != false)
            co_return false;
    // Covers what the batch may have missed, such as a record bound to a window that was not in
    // the refreshed list. Records without a window do not count, as there is nothing to restore
    // for them.
    for (const auto& [id, record] : projectStore_.recordsByID().get())
        if (record.quorvaneOwnedMinimizedState && projectStore_.windowIDByRecordID().get().contains(id))
            co_return false;
    co_return true;
}

// The first test avoids waiting for the gate while automation is paused or recovery is not
// accepting requests. The generation is read before it, so a change during the wait or the refresh
// stops the pass.
Task<void> WorkspaceController::processDiscoveredWindows() {
    const int generation = state_.runtimeGeneration.get();
    if (state_.automationIsPaused.get() || !state_.acceptsRecoveryRequests.get() ||
        !state_.accessibilityIsGranted.get() || state_.recoveryHasStopped.get())
        co_return;
    co_await operations_.acquire();
    const UpdatingAssignment hold(*this);
    auto admitted = [&] {
        return !state_.automationIsPaused.get() && isRuntimeGenerationCurrent(generation);
    };
    if (!admitted()) co_return;
    std::vector<WindowDescriptor> windows = co_await windowReconciler_.refreshWindows();
    if (!admitted()) co_return;
    if (projectStore_.automaticRoutingEnabled().get()) {
        // An installed hook replaces routeWindows completely. The list is moved into whichever
        // branch runs and must not be used afterwards.
        if (hooks_.onRoutingSnapshot)
            co_await hooks_.onRoutingSnapshot(std::move(windows), WindowRoutingTrigger::discovery,
                                              std::nullopt);
        else
            co_await routeWindows(std::move(windows), WindowRoutingTrigger::discovery, std::nullopt, true);
    }
    // Runs even if automatic routing is off, since new windows can change the layout without being
    // routed.
    co_await applyLayout(LayoutApplicationIntent::passive, {}, {}, std::nullopt);
}

// ---- Record and window commands ----

Task<WorkspaceController::OperationResult> WorkspaceController::forgetSavedWindows(
    std::vector<WindowRecordID> records) {
    // Named first: a lambda with captures built inside the awaited expression is destroyed twice by GCC 12.
    auto body = [this, records = std::move(records)](int generation) -> Task<OperationResult> {
        co_await windowReconciler_.refreshWindows();
        for (const auto& id : records) {
            // Repeated for each record because persist suspends at the end of every removal.
            if (!isRuntimeGenerationCurrent(generation))
                co_return WorkspaceControllerError::recoveryUnavailable();
            // An identifier listed twice ends here the second time, as its record is already gone.
            // A record that still has a window is passed over without an error.
            if (!projectStore_.recordsByID().get().contains(id)) continue;
            if (projectStore_.windowIDByRecordID().get().contains(id)) continue;
            if (auto error = projectStore_.removeRecord(id)) co_return *error;
            mutationController_.recoveryDiagnostics().forgetRecord(id);
            // Saved record by record: if the third removal fails, the first two are already gone
            // and stored, and the error does not bring them back.
            if (auto error = co_await mutationController_.persist()) co_return *error;
        }
        co_return std::nullopt;
    };
    co_return co_await performRecordCommand(std::move(body));
}

Task<WorkspaceController::OperationResult> WorkspaceController::moveLayoutMember(WindowDescriptor window,
                                                                                 WindowLayoutMove move) {
    // Read before the gate: the move is refused when the window was rebound or reassigned meanwhile.
    const auto record = projectStore_.recordID(window.id);
    const auto project = projectStore_.projectID(window.id);
    auto body = [this, window, move, record, project]() -> Task<OperationResult> {
        co_return co_await moveLayoutMemberInGate(window, move, record, project);
    };
    co_return co_await performWorkspaceOperation(std::move(body));
}

// With automatic routing on, the application rules decide about this window. With it off, the
// window is restored if necessary, released, and the layout is applied again.
Task<WorkspaceController::OperationResult> WorkspaceController::followApplicationRule(
    WindowDescriptor window) {
    auto body = [this, window](int) -> Task<OperationResult> {
        const auto current = currentWindow(window);
        if (!current) co_return current.error();
        if (projectStore_.automaticRoutingEnabled().get()) {
            co_await applyApplicationRules(WindowRoutingTrigger::followApplicationRule, window.id);
            co_return std::nullopt;
        }
        projectStore_.recordObservedWindow(current.value());
        // The restore comes before the release. If it is not confirmed, the command ends with an
        // error and the window is not released while still minimized.
        if (projectStore_.ownsMinimizedState(window.id)) {
            std::vector<WindowDescriptor> restoring(1, current.value());
            const auto batch =
                co_await visibilityController_.restoreWindowsKeepingFocus(std::move(restoring), true);
            const bool restored =
                std::any_of(batch.results.begin(), batch.results.end(), [&](const auto& result) {
                    return result.windowID == window.id && isConfirmedRestored(result);
                });
            if (!restored) co_return WorkspaceControllerError::assignmentRestoreFailed(window.id);
        }
        if (auto error = co_await mutationController_.releaseWindow(window.id))
            co_return asOperationError(*error);
        co_await applyLayout(LayoutApplicationIntent::reapply, {}, {}, std::nullopt);
        co_return std::nullopt;
    };
    co_return co_await performRecordCommand(std::move(body));
}

// Unlike performWorkspaceOperation, it hands the generation to the body, so that a long command
// can test it between its own suspensions. A stopped recovery is refused before queueing for the
// gate.
Task<WorkspaceController::OperationResult> WorkspaceController::performRecordCommand(
    UniqueFunction<Task<OperationResult>(int generation)> body) {
    const int generation = state_.runtimeGeneration.get();
    co_await waitForRecoveryToAcceptAssignments();
    if (state_.recoveryHasStopped.get()) co_return WorkspaceControllerError::recoveryUnavailable();
    co_await operations_.acquire();
    const UpdatingAssignment hold(*this);
    if (!isRuntimeGenerationCurrent(generation)) co_return WorkspaceControllerError::recoveryUnavailable();
    co_return co_await body(generation);
}

// Requests for the same project are merged: the identifier sets are united, and a passive intent
// does not weaken a stronger one. A deferred reapply followed by a passive request stays a reapply
// with both sets. A request for another active project replaces the old entry entirely.
void WorkspaceController::deferLayout(LayoutApplicationIntent intent,
                                      std::unordered_set<WindowIdentifier> failedRestoreIDs,
                                      std::unordered_set<WindowRecordID> restoreFloatingIDs) {
    const ProjectID active = projectStore_.activeProjectID().get();
    auto deferred = state_.deferredLayout.get();
    if (deferred && deferred->projectID == active) {
        deferred->failedRestoreIDs.insert(failedRestoreIDs.begin(), failedRestoreIDs.end());
        deferred->restoreFloatingIDs.insert(restoreFloatingIDs.begin(), restoreFloatingIDs.end());
        if (intent != LayoutApplicationIntent::passive) deferred->intent = intent;
    } else {
        deferred = DeferredLayout{active, intent, std::move(failedRestoreIDs), std::move(restoreFloatingIDs)};
    }
    // The merge worked on a local copy, so it takes effect only with this call.
    state_.deferredLayout.set(std::move(deferred));
}

void WorkspaceController::recordObservedWindows(const std::vector<WindowDescriptor>& windows) {
    for (const auto& window : windows) projectStore_.recordObservedWindow(window);
}

}  // namespace quorvane

/*
 * Runs one recovery pass as a single coroutine in which each phase feeds the next: discovered
 * windows are bound to records, the bindings decide what to hide or restore, and the visible
 * windows are then placed and focused. The window list from discovery is a snapshot, so later
 * phases combine its minimised flags with the restore results. Between suspensions the pass asks
 * shouldContinueRecovery with the lease it took at the start, and once begun it leaves through
 * finishRecoveryPass. The transaction opened after matching must be closed before the summary and
 * the ready state are published.
 */
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "model/CountText.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/LogCategories.h"
#include "recovery/WorkspaceRecoveryCoordinator.h"
#include "store/ProjectStore.h"
#include "tracking/ProjectWindowVisibilityController.h"
#include "tracking/WindowListRefresh.h"
#include "windows/ProjectWindowFocusControlling.h"
#include "windows/WindowFrameRestoring.h"
#include "workspace/WorkspaceController.h"

// The window recovery pass: rebinds the remembered windows, hides the other projects', restores the
// active project's, places and focuses them, and saves once at the end.
namespace quorvane {
namespace {

// Both conditions are needed: a window counts as restored only if the outcome is not a failure and
// its final state reads as not minimised. The layout branch below collects the exact opposite as
// failed restores.
bool isRestoredResult(const WindowVisibilityResult& result) {
    return result.outcome != WindowVisibilityOutcome::failed && result.finalMinimizedState == false;
}

// Gives a store error the same domain-and-code form as the other logged errors; the code is the
// number of its kind.
std::string errorText(const ProjectStoreError& error) {
    return diagnosticErrorText({"Quorvane.ProjectStoreError", static_cast<std::int64_t>(error.kind)});
}

bool contains(const std::unordered_set<WindowIdentifier>& set, const WindowIdentifier& id) {
    return set.find(id) != set.end();
}

}  // namespace

// Makes one pass over the candidates and keeps the best date so far. A window is passed over when
// it has no record, its record was never focused, or the record belongs to another project.
std::optional<WindowDescriptor> WorkspaceRecoveryCoordinator::preferredFocusWindow(
    const std::vector<WindowDescriptor>& candidates, const ProjectID& activeProject) const {
    const ProjectStore& store = c_.projectStore;
    std::optional<WindowDescriptor> chosen;
    std::optional<Timestamp> chosenDate;
    for (const WindowDescriptor& window : candidates) {
        const auto recordID = store.recordID(window.id);
        if (!recordID) continue;
        const auto record = store.recordsByID().get().find(*recordID);
        if (record == store.recordsByID().get().end() || !record->second.lastFocusedAt ||
            record->second.membership != WindowMembership::project(activeProject))
            continue;
        // The strict comparison makes the earlier candidate win a tie: with dates 10, 20 and 20
        // the second window is chosen and the third does not replace it.
        if (!chosenDate || *chosenDate < *record->second.lastFocusedAt) {
            chosen = window;
            chosenDate = record->second.lastFocusedAt;
        }
    }
    if (chosen) return chosen;
    if (candidates.empty()) return std::nullopt;
    // The fallback takes the first candidate even though the loop passed over it, so a non-empty
    // list always gives a window.
    return candidates.front();
}

// The running flag is set before the first suspension, so a second call made while this pass is
// suspended returns at once and leaves the running pass alone.
Task<void> WorkspaceRecoveryCoordinator::recoverWindows() {
    if (isRecovering_ || cancellationRequested_) co_return;
    isRecovering_ = true;
    ProjectStore& store = c_.projectStore;
    WorkspaceController& workspace = c_.workspaceController;
    RecoveryDiagnostics& diagnostics = c_.mutationController.recoveryDiagnostics();
    // Kept for the whole pass: saved frames and focus are written only while the store still
    // reports this generation.
    const std::uint64_t generation = store.topologyGeneration().get();
    // The same lease goes into every later check, even if the workspace installs another one while
    // the pass is suspended.
    const LeasePointer lease = workspace.state().windowCommandLease.get();
    if (!co_await shouldContinueRecovery(lease)) co_return finishRecoveryPass(lease);

    // Discovery.
    setState(WorkspaceRecoveryState::matching());
    const std::vector<WindowDescriptor> windows = co_await c_.discovery.discoverWindowsForRecovery();
    if (!co_await shouldContinueRecovery(lease)) co_return finishRecoveryPass(lease);

    // Fresh matching and binding, in one step: every binding is made anew by this pass.
    std::vector<WindowRecordID> recordIDs;
    // The keys are copied first because the loop below changes the store's bindings, and sorted so
    // that records are unbound in a fixed order.
    for (const auto& [id, record] : store.recordsByID().get()) recordIDs.push_back(id);
    std::sort(recordIDs.begin(), recordIDs.end());
    for (const WindowRecordID& id : recordIDs) {
        const auto& bound = store.windowIDByRecordID().get();
        if (auto window = bound.find(id); window != bound.end()) {
            // Copied out of the map, since unbinding may remove the entry the iterator points to.
            const WindowIdentifier windowID = window->second;
            store.unbindWindow(windowID);
        }
    }
    // Observing comes before matching because it can already give a window a record; the matcher
    // is then offered only the windows still without one.
    for (const WindowDescriptor& window : windows) store.recordObservedWindow(window);
    // Saved with the pass's own save at its end.
    for (const WindowRecordID& id : store.forgetRecordsClosedInEndedProcesses()) diagnostics.forgetRecord(id);
    // Read after the forgetting above, so forgotten records are no longer offered to the matcher.
    const std::vector<PersistedWindowRecord> matchable = store.matchableRecords(windows);
    std::vector<WindowDescriptor> unbound;
    for (const WindowDescriptor& window : windows)
        if (!store.recordID(window.id)) unbound.push_back(window);
    const WindowRecoveryResult result = c_.matcher.match(
        matchable, unbound, {.unsettledTitleWindowIDs = store.unsettledTitleWindowIDs(unbound)});
    diagnostics.recordMatchingResult(result);
    // Matches that the store refuses end the pass as failed, before it has begun a transaction or
    // touched a window.
    if (auto error = store.applyRecoveryMatches(result.matches)) {
        failRecovery(errorText(*error));
        co_return finishRecoveryPass(lease);
    }
    setState(WorkspaceRecoveryState::restoring());
    // A transaction may already be open, in which case the pass continues in it instead of
    // beginning another.
    if (!recoveryTransactionIsOpen_) {
        c_.mutationController.beginRecoveryTransaction();
        recoveryTransactionIsOpen_ = true;
    }
    // Remembers which windows were open at discovery. Those restored later in the pass are not in
    // this set, so they can still receive their saved frame when open windows keep their
    // positions.
    std::unordered_set<WindowIdentifier> openIDs;
    for (const WindowDescriptor& window : windows) {
        if (window.isMinimized) continue;
        openIDs.insert(window.id);
        if (preservesOpenWindowPositions_) store.acceptRestoredFrame(window);
    }
    // Taken before routing on purpose: only windows bound by observation or matching count as
    // remembered, not those that gain a record while being routed.
    std::unordered_set<WindowIdentifier> boundIDs;
    for (const auto& [windowID, recordID] : store.recordIDByWindowID().get()) boundIDs.insert(windowID);

    // Routing.
    co_await workspace.routeWindows(windows, WindowRoutingTrigger::discovery, std::nullopt, false);
    if (!co_await shouldContinueRecovery(lease)) co_return finishRecoveryPass(lease);

    // Visibility plan, in one step.
    const ProjectID activeProject = store.activeProjectID().get();
    const bool hasLayoutController = workspace.state().layoutController.get() != nullptr;
    std::vector<WindowDescriptor> activeWindows;
    std::vector<WindowDescriptor> otherWindows;
    for (const WindowDescriptor& window : windows) {
        // A window without a project goes into neither list and is neither hidden nor restored.
        // Windows of other projects that are already minimised are left out too, as there is
        // nothing to do for them.
        const auto project = store.projectID(window.id);
        if (!project) continue;
        if (*project == activeProject)
            activeWindows.push_back(window);
        else if (!window.isMinimized)
            otherWindows.push_back(window);
    }
    // Held as a copy because it is used again after several suspensions, when the store's list may
    // have changed.
    std::optional<ProjectLayoutConfiguration> configuration;
    for (const ProjectLayoutConfiguration& entry : store.projectLayouts().get())
        if (entry.projectID == activeProject) {
            configuration = entry;
            break;
        }
    std::vector<WindowDescriptor> toRestore;
    std::vector<WindowDescriptor> stale;
    // With the focus preset the workspace decides which windows come back; otherwise the ownership
    // marks decide.
    if (configuration && configuration->preset == LayoutPreset::focus && hasLayoutController) {
        toRestore = workspace.restorableWindows(activeWindows, *configuration);
    } else {
        // Only windows whose minimised state the store owns are restored. If A is visible, B is
        // minimised and owned, and C is minimised but not owned, only B is restored and C stays
        // minimised.
        for (const WindowDescriptor& window : activeWindows)
            if (window.isMinimized && store.ownsMinimizedState(window.id)) toRestore.push_back(window);
    }
    // A visible window that still carries the ownership mark contradicts it, so the mark is
    // collected for clearing.
    for (const WindowDescriptor& window : activeWindows)
        if (!window.isMinimized && store.ownsMinimizedState(window.id)) stale.push_back(window);

    // Stale ownership marks of visible windows.
    for (const WindowDescriptor& window : stale) {
        // Asked again here because saving an earlier window's change suspends, and the mark may
        // have gone meanwhile; without a mark there is nothing to save. Errors in this loop are
        // logged and do not stop the pass.
        const bool owned = store.ownsMinimizedState(window.id);
        if (auto error = store.setOwnedMinimizedState(false, window.id)) {
            logging::persistence().error(
                "Could not clear stale minimized ownership during recovery: %{public}s", errorText(*error));
            continue;
        }
        if (!owned) continue;
        if (auto error = co_await c_.mutationController.persist())
            logging::persistence().error(
                "Could not clear stale minimized ownership during recovery: %{public}s",
                diagnosticErrorText(diagnosticIdentity(*error)));
    }
    if (!co_await shouldContinueRecovery(lease)) co_return finishRecoveryPass(lease);

    // Minimise the other projects' windows, restore the active project's. A window manager that cannot
    // minimise is asked for nothing, and the log says why those windows stay, as a switch's line does.
    if (!otherWindows.empty()) {
        if (const std::optional<std::string> shortfall = workspace.minimisingShortfall()) {
            logging::windowing().notice(
                "Recovery leaves %{public}s of other projects shown. %{public}s",
                countText(static_cast<std::int64_t>(otherWindows.size()), "window", "windows"), *shortfall);
            // With the list emptied, the call below still yields a batch result for the
            // diagnostics and the summary.
            otherWindows.clear();
        }
    }
    const WindowVisibilityBatchResult minimizeResult =
        co_await c_.visibilityController.minimizeWindows(otherWindows);
    diagnostics.recordVisibilityResults(minimizeResult, store);
    if (!co_await shouldContinueRecovery(lease)) co_return finishRecoveryPass(lease);
    const WindowVisibilityBatchResult restoreResult =
        co_await c_.visibilityController.restoreWindows(toRestore, true);
    diagnostics.recordVisibilityResults(restoreResult, store);
    if (!co_await shouldContinueRecovery(lease)) co_return finishRecoveryPass(lease);

    // Frames or layout.
    std::unordered_set<WindowIdentifier> restoredIDs;
    // The minimised flags in the snapshot predate the restore, so the windows that came back are
    // collected from the results and added to those that were visible from the start.
    for (const WindowVisibilityResult& entry : restoreResult.results)
        if (isRestoredResult(entry)) restoredIDs.insert(entry.windowID);
    std::vector<WindowDescriptor> visibleActive;
    for (const WindowDescriptor& window : activeWindows)
        if (!window.isMinimized || contains(restoredIDs, window.id)) visibleActive.push_back(window);
    std::vector<WindowControlResult> frameResults;
    std::optional<ProjectLayoutResult> layoutResult;
    const bool focusPreset = configuration && configuration->preset == LayoutPreset::focus;
    // Layout needs a controller, and it also needs permission to move open windows unless the
    // preset is focus. In the remaining cases, such as open positions being preserved under
    // another preset, saved frames are restored window by window.
    if (hasLayoutController && (!preservesOpenWindowPositions_ || focusPreset)) {
        LayoutApplicationIntent intent = LayoutApplicationIntent::projectSwitch;
        // The layouts are read afresh after the suspensions above. A freeform entry turns the
        // intent passive; with no entry for the project it stays a project switch.
        for (const ProjectLayoutConfiguration& entry : store.projectLayouts().get())
            if (entry.projectID == activeProject) {
                if (entry.preset == LayoutPreset::freeform) intent = LayoutApplicationIntent::passive;
                break;
            }
        // Tells the layout which windows did not come back.
        std::unordered_set<WindowIdentifier> failedRestores;
        for (const WindowVisibilityResult& entry : restoreResult.results)
            if (entry.outcome == WindowVisibilityOutcome::failed || entry.finalMinimizedState != false)
                failedRestores.insert(entry.windowID);
        std::unordered_set<WindowRecordID> noFloatingRestores;
        layoutResult = co_await workspace.applyLayout(intent, std::move(failedRestores),
                                                      std::move(noFloatingRestores), std::nullopt);
        if (layoutResult)
            for (const ProjectLayoutWindowResult& entry : layoutResult->windows)
                if (entry.controlResult) frameResults.push_back(*entry.controlResult);
    } else {
        for (const WindowDescriptor& window : visibleActive) {
            // With positions preserved, a window that was open at discovery is skipped, while one
            // that was minimised and has just been restored gets its saved frame.
            if (!contains(boundIDs, window.id) ||
                (preservesOpenWindowPositions_ && contains(openIDs, window.id)))
                continue;
            // Checked before every write because each restore suspends. It leaves only the loop:
            // the focus step still runs and makes the same check itself.
            if (!workspace.geometryWritesAdmitted() || store.topologyGeneration().get() != generation) break;
            const auto recordID = store.recordID(window.id);
            if (!recordID) continue;
            const auto record = store.recordsByID().get().find(*recordID);
            if (record == store.recordsByID().get().end() || !record->second.savedFrame) continue;
            // The frame and the record id are copied before the suspension, as the store's maps
            // may change during it.
            const CodableFrame frame = *record->second.savedFrame;
            const WindowRecordID boundRecord = *recordID;
            WindowControlResult restored = co_await c_.frameRestorer.restoreWindowFrame(window, frame);
            frameResults.push_back(restored);
            diagnostics.recordControlResult(restored, store);
            // Names the record the frame was read from, even if the window has been bound to
            // another one since. After a failed restore the store's frame recovery entry is not
            // cleared.
            if (restored.succeeded) store.clearFrameRecovery(window.id, boundRecord);
            if (!co_await shouldContinueRecovery(lease)) co_return finishRecoveryPass(lease);
        }
    }
    if (!co_await shouldContinueRecovery(lease)) co_return finishRecoveryPass(lease);

    // Focus.
    std::vector<WindowDescriptor> focusWindows = visibleActive;
    // A layout may have changed which windows are minimised, so the list is discovered again.
    // Without a layout controller the earlier list is good enough.
    if (hasLayoutController) focusWindows = co_await c_.discovery.discoverWindowsForRecovery();
    if (!co_await shouldContinueRecovery(lease)) co_return finishRecoveryPass(lease);
    std::optional<WindowDescriptor> target;
    // The layout's own choice comes first, provided that window is still listed and not minimised.
    if (layoutResult && layoutResult->focusWindowID)
        for (const WindowDescriptor& window : focusWindows)
            if (window.id == *layoutResult->focusWindowID && !window.isMinimized) {
                target = window;
                break;
            }
    if (!target) {
        std::vector<WindowDescriptor> candidates;
        // The minimised flag is tested only on a fresh list. In the reused one a window restored
        // by this pass still carries its old flag and would be left out wrongly.
        for (const WindowDescriptor& window : focusWindows)
            if (contains(boundIDs, window.id) && store.projectID(window.id) == activeProject &&
                !(hasLayoutController && window.isMinimized))
                candidates.push_back(window);
        target = preferredFocusWindow(candidates, activeProject);
    }
    std::optional<WindowControlResult> focusResult;
    // Preserving open positions also means that recovery does not take the focus.
    if (!preservesOpenWindowPositions_ && target && workspace.geometryWritesAdmitted() &&
        store.topologyGeneration().get() == generation) {
        focusResult = co_await c_.focusController.focusWindow(*target);
        diagnostics.recordControlResult(*focusResult, store);
        if (!co_await shouldContinueRecovery(lease)) co_return finishRecoveryPass(lease);
        // The focus is recorded only when it really moved, so a failed attempt does not alter the
        // remembered order.
        if (focusResult->succeeded) co_await c_.mutationController.recordFocus(target->id);
    }
    if (!co_await shouldContinueRecovery(lease)) co_return finishRecoveryPass(lease);

    // The one save of the pass.
    if (!co_await closeRecoveryTransaction()) co_return finishRecoveryPass(lease);
    if (!co_await shouldContinueRecovery(lease)) co_return finishRecoveryPass(lease);

    // Published before the state turns ready, so whoever reacts to that state already finds the
    // results.
    summary_.modify([&](std::optional<WorkspaceRecoverySummary>& value) {
        value = WorkspaceRecoverySummary{result,       minimizeResult, restoreResult,
                                         frameResults, focusResult,    layoutResult};
    });
    co_await workspace.acceptRecoveryRequests();
    // Cancellation is read again because the call above suspends; once termination was requested,
    // the state is left as it is.
    if (!cancellationRequested_) setState(WorkspaceRecoveryState::ready());
    finishRecoveryPass(lease);
}

}  // namespace quorvane

/*
 * Carries a tiled move from its new plan to a judged result. The first method collects the write
 * set, applies the plan, follows any re-plans and refreshes the window list. The second compares
 * that list with the final plan and chooses between success, rollback and a pending-recovery
 * notice. One outcome passes through both: its write set only gains records, and its final plan is
 * the last one sent to be applied. Each ending closes the placement sequence opened before the
 * first write, directly or through the rollback.
 */
#include <algorithm>

#include "async/CancellationToken.h"
#include "layout/LayoutGeometryVerification.h"
#include "layout/ProjectLayoutApplying.h"
#include "layout/WindowLayoutDrag.h"
#include "persistence/RecoveryDiagnostics.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/LogCategories.h"
#include "store/ProjectStore.h"
#include "tracking/WindowListRefresh.h"
#include "windows/ProjectWindowFocusControlling.h"
#include "windows/WindowFrameRestoring.h"
#include "workspace/WorkspaceController.h"

// A committed tiled move or swap: writes the changed windows' frames with at most three evidence re-plans,
// reads them back and ends verified, unverified (admission lapsed) or in the rollback.
namespace quorvane {

namespace {

// Evidence re-plans after the first apply.
constexpr int kMaximumReplans = 3;

using OutcomeKind = ProjectLayoutWindowResult::Outcome::Kind;

// Adds every placement whose window's initial frame differs from its planned frame.
void addChangedPlacements(const LayoutPlan& plan, const WindowLayoutDrag& drag,
                          std::unordered_set<WindowRecordID>& writeSet) {
    for (const DisplayLayoutPlan& displayPlan : plan.displays)
        for (const LayoutPlacement& placement : displayPlan.placements)
            if (const auto record = WorkspaceController::changedPlacementRecordID(placement, drag))
                writeSet.insert(*record);
}

}  // namespace

Task<void> WorkspaceController::applyTiledLayoutMove(TiledMoveContext context) {
    const WindowLayoutDrag& drag = *context.drag;
    TiledMoveOutcome outcome;
    // The dragged window and its swap partner are added by hand, because the scan for changed
    // placements leaves out a window whose planned frame equals its starting frame.
    outcome.writeSet.insert(drag.source.recordID);
    if (context.destinationPlacement) outcome.writeSet.insert(context.destinationPlacement->recordID);
    addChangedPlacements(context.newPlan, drag, outcome.writeSet);
    outcome.finalPlan = context.newPlan;

    // Called afresh after each suspension, since admission can lapse while an apply is awaited.
    const auto admitted = [this, &context] {
        return isTiledMoveAdmitted(context.commandAdmission, *context.drag);
    };
    const auto applyPlan = [&](const LayoutPlan& plan, std::optional<std::vector<WindowDescriptor>> windows)
        -> Task<std::optional<ProjectLayoutResult>> {
        const auto layoutController = state_.layoutController.get();
        // An empty result ends the re-plan loop and leaves the applied set empty. The write set
        // holds at least the dragged window, so verification then fails.
        if (!layoutController) co_return std::nullopt;
        ProjectLayoutApplyRequest request;
        request.intent = LayoutApplicationIntent::reapply;
        request.plan = plan;
        // The lambda holds the outcome by reference, so records added for a re-plan are included
        // in the next request.
        request.onlyRecordIDs = outcome.writeSet;
        // Every window of the move is written, together, even one already within tolerance of its tile.
        request.forcesCoordinatedPlacement = true;
        request.windows = std::move(windows);
        // The check keeps its own copies of the drag handle and the lease instead of referring to
        // this coroutine's locals. The workspace controller itself must outlive the request.
        request.isCurrent = [this, drag = context.drag, lease = context.commandAdmission] {
            return isTiledMoveAdmitted(lease, *drag);
        };
        co_return co_await layoutController->apply(std::move(request));
    };

    if (const auto layoutController = state_.layoutController.get())
        layoutController->frames().beginPlacementSequence();
    // The window list captured earlier serves the first apply only. Re-plans pass none, because
    // the first write may have made its frames out of date.
    std::optional<std::vector<WindowDescriptor>> capturedWindows = context.capturedWindows;
    outcome.layoutResult = co_await applyPlan(context.newPlan, std::move(capturedWindows));

    // If admission has already lapsed, re-planning is skipped, but the refresh and verification
    // below still run so that the move gets an ending.
    if (admitted()) {
        // The counter rises after each applied re-plan. With a limit of 3, it goes 1, 2, 3 and
        // stops, so there are at most four applies including the first.
        for (int replans = 0;;) {
            const auto layoutController = state_.layoutController.get();
            if (!outcome.layoutResult || !layoutController) break;
            const auto replan = layoutController->replannedAfterEvidence(
                *outcome.layoutResult, outcome.finalPlan, context.changedDisplays);
            if (!replan) break;
            if (!placesExpectedRecords(replan->displays, replan->exclusions, replan->failure,
                                       context.expectedMembership, context.planRecords)) {
                // A re-plan that places other records than expected is not applied, so the result
                // and final plan stay those of the previous apply. The cleared flag makes
                // verification fail and widens the restore to all plan records.
                outcome.membership = false;
                break;
            }
            // This must come before the apply, which is limited to the write set: a window that
            // only the re-plan moves would otherwise be left unwritten.
            addChangedPlacements(*replan, drag, outcome.writeSet);
            std::optional<std::vector<WindowDescriptor>> noWindows;
            outcome.layoutResult = co_await applyPlan(*replan, std::move(noWindows));
            outcome.finalPlan = *replan;
            if (++replans == kMaximumReplans || !admitted()) break;
        }
    }

    adoptMembershipLayoutResult(outcome.layoutResult);
    // Only the last result counts. A window applied in the first pass but not reported as applied
    // by the last re-plan is missing here, and verification fails for it.
    if (outcome.layoutResult)
        for (const ProjectLayoutWindowResult& window : outcome.layoutResult->windows)
            if (window.outcome.kind == OutcomeKind::applied) outcome.applied.insert(window.recordID);
    outcome.refreshedWindows = co_await windowReconciler_.refreshWindows();
    co_await verifyTiledLayoutMove(std::move(context), std::move(outcome));
}

Task<void> WorkspaceController::verifyTiledLayoutMove(TiledMoveContext context, TiledMoveOutcome outcome) {
    const WindowLayoutDrag& drag = *context.drag;
    // This refers into the outcome, so it must not be read after the outcome is moved to the
    // rollback.
    const std::vector<WindowDescriptor>& windows = outcome.refreshedWindows;

    std::vector<LayoutPlacement> written;
    for (const DisplayLayoutPlan& displayPlan : outcome.finalPlan.displays)
        for (const LayoutPlacement& placement : displayPlan.placements)
            if (isWriteSetPlacement(placement, outcome.writeSet)) written.push_back(placement);
    outcome.pairFits = placementsMatchObservedFrames(written, windows);

    outcome.snapshot = true;
    // Walks the plans the drag started with, not the final plan, to ask whether those windows are
    // all still eligible. One that is not clears the flag, but the walk goes on, because the
    // admitted records also limit what a rollback may write.
    for (const DisplayLayoutPlan& displayPlan : drag.displayPlans) {
        for (const LayoutPlacement& placement : displayPlan.placements) {
            if (const auto record = admittedRecordID(placement, windows, context.moveConfiguration)) {
                outcome.admittedRecords.insert(*record);
            } else {
                outcome.snapshot = false;
            }
        }
    }
    outcome.observedFrames = knownWindowFrames(windows);

    const bool swapsTile = !context.isMove && context.destinationPlacement;
    LayoutPlan reference = drag.plan(std::nullopt, false);
    std::unordered_map<WindowIdentifier, Rect> baseline = drag.initialFrames;
    // A move is measured against the starting plan and frames. A swap is measured against the new
    // plan with the two starting frames exchanged: if the source began at x=0 and the target at
    // x=800, the source's baseline is the frame at 800 and the target's the one at 0.
    if (swapsTile) {
        reference = context.newPlan;
        const WindowIdentifier& source = drag.source.windowID;
        const WindowIdentifier& target = context.destinationPlacement->windowID;
        const auto sourceFrame = drag.initialFrames.find(source);
        const auto targetFrame = drag.initialFrames.find(target);
        // Both entries go before either is set, so a window whose partner has no starting frame
        // drops out of the baseline instead of keeping its own old frame.
        baseline.erase(source);
        baseline.erase(target);
        if (targetFrame != drag.initialFrames.end()) baseline[source] = targetFrame->second;
        if (sourceFrame != drag.initialFrames.end()) baseline[target] = sourceFrame->second;
    }
    outcome.geometryFailures = LayoutGeometryVerification::regressedRecordIDs(
        outcome.finalPlan, outcome.observedFrames, reference, baseline);

    // Taken from the final plan alone, unlike the write set, which accumulates. A window that the
    // first plan moved and the last re-plan put back at its starting frame is not in this set.
    std::unordered_set<WindowRecordID> movedRecords;
    addChangedPlacements(outcome.finalPlan, drag, movedRecords);
    if (outcome.layoutResult)
        for (const WindowRecordID& record : unappliedRecordIDs(outcome.layoutResult->windows, movedRecords))
            outcome.unresolved.insert(record);
    for (const WindowRecordID& record : context.planRecords)
        if (!outcome.admittedRecords.contains(record)) outcome.skipped.insert(record);

    std::unordered_set<WindowRecordID> candidates;
    // With membership and snapshot intact, only written or failing windows need restoring.
    // Otherwise any window of the plan may be out of place, so all its records become candidates.
    if (outcome.membership && outcome.snapshot) {
        candidates = outcome.writeSet;
        candidates.insert(outcome.geometryFailures.begin(), outcome.geometryFailures.end());
        candidates.insert(outcome.unresolved.begin(), outcome.unresolved.end());
    } else {
        candidates = context.planRecords;
    }
    // Records no longer admitted are dropped here, so the rollback does not write to them. They
    // remain in the skipped set.
    for (const WindowRecordID& record : candidates)
        if (outcome.admittedRecords.contains(record)) outcome.restoreSet.insert(record);

    const bool appliedAll =
        std::all_of(outcome.writeSet.begin(), outcome.writeSet.end(),
                    [&](const WindowRecordID& record) { return outcome.applied.contains(record); });
    // A failure outside the plan's records does not block success, although it can still enter the
    // restore candidates above.
    const bool geometryHolds =
        std::none_of(outcome.geometryFailures.begin(), outcome.geometryFailures.end(),
                     [&](const WindowRecordID& record) { return context.planRecords.contains(record); });
    const bool verified = outcome.membership && isTiledMoveAdmitted(context.commandAdmission, drag) &&
                          appliedAll && outcome.pairFits && outcome.snapshot && outcome.unresolved.empty() &&
                          geometryHolds;

    if (verified) {
        const std::uint32_t plannedSource = drag.display.display.id;
        const auto origin = layoutDisplayContaining(drag.displays, drag.startPoint);
        logging::windowing().notice(
            "%s; physical origin display=%{public}u, target display=%{public}u, planned source "
            "display=%{public}u",
            context.isMove ? "Layout move applied and verified" : "Layout swap applied and verified",
            origin ? origin->id : plannedSource, context.targetDisplayID, plannedSource);
        state_.layoutDragRecoveryPending.set(false);
        const auto& destination = context.destinationPlacement;
        const bool destinationApplied =
            destination && outcome.layoutResult &&
            std::any_of(outcome.layoutResult->windows.begin(), outcome.layoutResult->windows.end(),
                        [&](const ProjectLayoutWindowResult& each) {
                            return isAppliedWindowResult(each, destination->recordID);
                        });
        if (context.moveConfiguration.preset == LayoutPreset::focus && destinationApplied) {
            const std::vector<WindowDescriptor> refreshed = co_await windowReconciler_.refreshWindows();
            const auto window =
                std::find_if(refreshed.begin(), refreshed.end(), [&](const WindowDescriptor& each) {
                    return isUnminimisedPlacementWindow(each, *destination);
                });
            // The second refresh suspends again, so project, topology and binding are compared
            // once more. If anything differs, only the focus change is dropped; the move still
            // counts as verified.
            if (window != refreshed.end() && !CancellationToken::current().isCancelled() &&
                geometryWritesAdmitted() &&
                projectStore_.topologyGeneration().get() == drag.topologyGeneration &&
                projectStore_.activeProjectID().get() == context.moveConfiguration.projectID &&
                projectStore_.windowID(destination->recordID) == destination->windowID) {
                const WindowControlResult result = co_await focusController_.focusWindow(*window);
                // The control result is recorded whether or not it succeeded, but the focus itself
                // only on success.
                mutationController_.recoveryDiagnostics().recordControlResult(result, projectStore_);
                if (result.succeeded) co_await mutationController_.recordFocus(window->id);
            }
        }
        endLayoutPlacementSequence();
        co_return;
    }
    // Verification may have failed for this very reason, so admission is asked on its own. A
    // rollback writes frames and needs it; without it, neither the frames nor the stored layout
    // are put back here, and recovery is marked as pending.
    if (isTiledMoveAdmitted(context.commandAdmission, drag)) {
        co_await rollBackTiledLayoutMove(std::move(context), std::move(outcome));
        co_return;
    }
    state_.layoutDragRecoveryPending.set(true);
    state_.lastLayoutDragMessage.set(std::string(
        context.isMove
            ? "Move could not be verified because a window or display changed; positions may be partially "
              "moved. Reapply the layout when ready."
            : "Swap could not be verified because a window or display changed; positions may be partially "
              "moved. Reapply the layout when ready."));
    state_.routingDiagnostics.modify([&](auto& diagnostics) {
        diagnostics[drag.source.windowID] =
            "Native recovery is pending because the layout drag lost write admission. Reapply the layout "
            "when the "
            "window and display are stable.";
    });
    endLayoutPlacementSequence();
}

}  // namespace quorvane

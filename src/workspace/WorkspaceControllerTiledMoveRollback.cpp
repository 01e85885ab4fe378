/*
 * Returns the store and the windows to the state before a drag and turns the result into messages
 * and diagnostics. One method puts the starting layout back in the store and persists it. The
 * rollback awaits that first, then writes the frames of the restore set and derives its flags and
 * texts from both results. The two report methods touch no windows: they only set shared state,
 * such as the last drag message and the pending-recovery flag that the rollback also sets.
 */
#include <algorithm>
#include <type_traits>

#include "layout/ProjectLayoutApplying.h"
#include "layout/WindowLayoutDrag.h"
#include "model/DiagnosticTexts.h"
#include "persistence/WorkspaceMutationController.h"
#include "persistence/WorkspacePersistenceError.h"
#include "platform/LogCategories.h"
#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

// Undoing a failed tiled move and telling the user: the save of the layout the drag started from, the
// reports of a failed commit and of windows that no longer fit together, and the rollback after a failed
// verification, which saves the starting layout before it writes the previous frames back.
namespace quorvane {

namespace {

// Works for error types with a kind member, whose numeric value becomes the reported code.
// Changing the enumerators' values therefore changes the codes seen in diagnostics.
template <class Error>
DiagnosticErrorIdentity identityOf(const char* domain, const Error& error) {
    return {domain, static_cast<std::int64_t>(error.kind)};
}

}  // namespace

// Picks the domain by the type held in the variant. The last branch takes every type not named
// before it, so a new alternative with a kind needs its own branch or it is reported under the
// planning domain.
std::string WorkspaceController::operationErrorText(const WorkspaceOperationError& error) {
    return std::visit(
        [](const auto& value) -> std::string {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, WorkspacePersistenceError>) {
                return diagnosticErrorText(diagnosticIdentity(value));
            } else if constexpr (std::is_same_v<Value, DisplayControlsError>) {
                // This error is cast directly to its code, with no kind member to read, so the
                // shared helper does not fit it.
                return diagnosticErrorText(DiagnosticErrorIdentity{"Quorvane.DisplayControlsError",
                                                                   static_cast<std::int64_t>(value)});
            } else if constexpr (std::is_same_v<Value, WorkspaceControllerError>) {
                return diagnosticErrorText(identityOf("Quorvane.WorkspaceControllerError", value));
            } else if constexpr (std::is_same_v<Value, ProjectEditingError>) {
                return diagnosticErrorText(identityOf("Quorvane.ProjectEditingError", value));
            } else if constexpr (std::is_same_v<Value, ProjectStoreError>) {
                return diagnosticErrorText(identityOf("Quorvane.ProjectStoreError", value));
            } else if constexpr (std::is_same_v<Value, WorkspaceValidationError>) {
                return diagnosticErrorText(identityOf("Quorvane.WorkspaceValidationError", value));
            } else {
                return diagnosticErrorText(identityOf("Quorvane.ProjectMutationPlanningError", value));
            }
        },
        error);
}

// Returns nothing on success. The store is changed first and persisted after, and a store error
// returns early, so a layout that could not be put back is not saved.
Task<std::optional<WorkspaceOperationError>> WorkspaceController::persistOriginalLayout(
    const TiledMoveContext& context) {
    const WindowLayoutDrag& drag = *context.drag;
    ProjectStore& store = projectStore_;
    std::optional<WorkspaceOperationError> storeError;
    if (context.moveConfiguration.preset != LayoutPreset::freeform) {
        // A tiled move goes back through the checkpoint taken for the dragged record, while a
        // tiled swap only needs the drag's configuration set again.
        if (context.isMove) {
            if (const auto error = store.restoreTiledLayoutMoveCheckpoint(
                    drag.configuration, drag.source.recordID, drag.originalMoveCheckpoint))
                storeError = asOperationError(*error);
        } else if (const auto error = store.updateProjectLayout(drag.configuration)) {
            storeError = asOperationError(*error);
        } else {
            store.markFreeformRestorationPending({});
        }
    } else if (!context.destinationPlacement) {
        storeError = WorkspaceValidationError{WorkspaceValidationError::Kind::invalidLayoutConfiguration};
    } else if (const auto error = store.commitWindowSwap(context.moveConfiguration, context.preMoveFrames,
                                                         context.preMoveDisplays)) {
        storeError = *error;
    }
    if (storeError) co_return storeError;
    if (const auto error = co_await mutationController_.persist()) co_return WorkspaceOperationError{*error};
    co_return std::nullopt;
}

// Call this only before any frame has been written, since both messages tell the user that no
// window positions were changed. The kind word is spliced into the sentences: "move" gives
// "Initial layout move save failed". A given rollback error means that restoring the original
// layout failed too.
void WorkspaceController::reportTiledLayoutCommitFailure(
    const WorkspaceOperationError& commitError, const std::optional<WorkspaceOperationError>& rollbackError,
    const std::string& kindWord, const WindowLayoutDrag& drag) {
    const std::string commitText = operationErrorText(commitError);
    std::string persistence;
    std::string message;
    if (!rollbackError) {
        persistence = "Initial layout " + kindWord + " save failed (" + commitText +
                      "); the original layout was restored in memory.";
        message = "Couldn’t save the layout " + kindWord +
                  ". No window positions were changed; the original layout was restored.";
    } else {
        persistence = "Initial layout " + kindWord + " save failed (" + commitText +
                      "); restoring the original layout also failed (" + operationErrorText(*rollbackError) +
                      ").";
        message =
            "Couldn’t save the layout " + kindWord +
            ", and saving the original layout also failed. No window positions were changed; retry Save in "
            "recovery diagnostics.";
    }
    state_.lastLayoutDragPersistenceError.set(persistence);
    state_.lastLayoutDragMessage.set(message);
    // Cleared even when the rollback failed: with no frames written, there are no window positions
    // to recover, only a save to retry.
    state_.layoutDragRecoveryPending.set(false);
    state_.routingDiagnostics.modify(
        [&](auto& diagnostics) { diagnostics[drag.source.windowID] = persistence; });
}

// The restored flag picks the wording and also decides the pending state, so the message and the
// flag cannot disagree.
void WorkspaceController::reportTiledLayoutFitRejection(bool restored, bool isMove) {
    const char* text = nullptr;
    if (isMove) {
        text = restored
                   ? "Couldn’t move: the original admitted windows no longer fit together. Previous window "
                     "positions were restored."
                   : "Couldn’t move: the original admitted windows no longer fit together, and the dragged "
                     "window could not be restored.";
    } else {
        text = restored
                   ? "Couldn’t swap: the original admitted windows no longer fit together. Previous window "
                     "positions were restored."
                   : "Couldn’t swap: the original admitted windows no longer fit together, and the dragged "
                     "window could not be restored.";
    }
    state_.lastLayoutDragMessage.set(std::string(text));
    state_.layoutDragRecoveryPending.set(!restored);
}

Task<void> WorkspaceController::rollBackTiledLayoutMove(TiledMoveContext context, TiledMoveOutcome outcome) {
    // The error is kept instead of ending the rollback, so the previous frames are written back
    // even when the layout could not be saved.
    const std::optional<WorkspaceOperationError> rollbackError = co_await persistOriginalLayout(context);
    const WindowLayoutDrag& drag = *context.drag;

    std::optional<ProjectLayoutResult> restore;
    const auto layoutController = state_.layoutController.get();
    // The request stays unset when there is nothing to restore or no layout controller. The two
    // cases are told apart further down.
    if (!outcome.restoreSet.empty() && layoutController) {
        ProjectLayoutApplyRequest request;
        request.intent = LayoutApplicationIntent::reapply;
        request.plan = drag.plan(std::nullopt, false);
        request.onlyRecordIDs = outcome.restoreSet;
        request.forcesCoordinatedPlacement = true;
        // Admission can still lapse while the restore runs, so the request carries the same check
        // as the forward apply.
        request.isCurrent = [this, box = context.drag, lease = context.commandAdmission] {
            return isTiledMoveAdmitted(lease, *box);
        };
        restore = co_await layoutController->apply(std::move(request));
    }
    adoptMembershipLayoutResult(restore);

    std::unordered_set<WindowRecordID> restoredRecords;
    // Each result is compared with its own record ID, so the test comes down to whether its
    // outcome is applied.
    if (restore)
        for (const ProjectLayoutWindowResult& window : restore->windows)
            if (isAppliedWindowResult(window, window.recordID)) restoredRecords.insert(window.recordID);
    // Every record of the restore set must be reported as applied: with A and B in the set and
    // only A applied, this is false. Without a result, it is true only if there was nothing to
    // restore.
    const bool restored =
        restore ? std::all_of(outcome.restoreSet.begin(), outcome.restoreSet.end(),
                              [&](const WindowRecordID& record) { return restoredRecords.contains(record); })
                : outcome.restoreSet.empty();
    // Skipped windows are not in the restore set, so the flag above can be true while some of them
    // are still out of place. Full restoration needs both conditions.
    const bool fullyRestored = restored && outcome.skipped.empty();
    // A failed save keeps recovery pending even when every frame is back, because the stored
    // layout still has to be saved again.
    state_.layoutDragRecoveryPending.set(!restored || !outcome.skipped.empty() || rollbackError.has_value());
    if (rollbackError)
        state_.lastLayoutDragPersistenceError.set("Saving the original layout failed (" +
                                                  operationErrorText(*rollbackError) +
                                                  "); retry Save in recovery diagnostics.");

    std::vector<std::string> texts;
    if (const auto& persistence = state_.lastLayoutDragPersistenceError.get()) texts.push_back(*persistence);
    if (!restored)
        texts.emplace_back(
            "Native frame recovery did not restore every admitted window; reapply the layout when write "
            "admission "
            "is available.");
    if (!outcome.skipped.empty())
        texts.emplace_back(
            "Native frame recovery skipped admitted windows whose binding or eligibility changed; reapply "
            "the layout "
            "when those windows are stable.");
    // The source window has one diagnostics entry, so the texts are joined with single spaces, the
    // first without a leading one. With no texts, the existing entry is left alone.
    if (!texts.empty()) {
        std::string joined;
        for (const std::string& text : texts) joined += (joined.empty() ? "" : " ") + text;
        state_.routingDiagnostics.modify(
            [&](auto& diagnostics) { diagnostics[drag.source.windowID] = joined; });
    }

    std::string message;
    // Four messages cover the pairs of frames restored or not and save succeeded or not. A skipped
    // window counts as not restored: if every write worked but one window was skipped and the save
    // succeeded, the third message is used.
    if (fullyRestored && !rollbackError) {
        message = context.isMove
                      ? "Couldn’t move: an app refused the requested size or position. Previous window "
                        "positions were restored."
                      : "Couldn’t swap: an app refused the requested size or position. Previous window "
                        "positions were restored.";
    } else if (fullyRestored) {
        message =
            "Previous window positions were restored, but saving the original layout failed. Retry Save in "
            "recovery diagnostics.";
    } else if (!rollbackError) {
        message = context.isMove
                      ? "An app refused the move and it could not be fully restored. Reapply the layout or "
                        "choose a layout with larger tiles."
                      : "An app refused the swap and could not be fully restored. Reapply the layout or "
                        "choose a layout with larger tiles.";
    } else {
        message =
            "The layout drag could not be fully restored, and saving the original layout failed. Reapply the "
            "layout and retry Save in recovery diagnostics.";
    }
    state_.lastLayoutDragMessage.set(message);

    // Covers the whole write set, which holds more than two windows when the plan also shifted
    // others.
    const bool pairApplied =
        std::all_of(outcome.writeSet.begin(), outcome.writeSet.end(),
                    [&](const WindowRecordID& record) { return outcome.applied.contains(record); });
    logging::windowing().notice(
        "Layout drag verification failed; membership=%{bool,public}d, pairApplied=%{bool,public}d, "
        "pairFits=%{bool,public}d, snapshot=%{bool,public}d, unresolved=%{public}ld, "
        "geometryFailures=%{public}ld",
        outcome.membership, pairApplied, outcome.pairFits, outcome.snapshot,
        static_cast<std::int64_t>(outcome.unresolved.size()),
        static_cast<std::int64_t>(outcome.geometryFailures.size()));
    // Logs each written window that missed its tile. The observed frames were read for
    // verification, before the restore, so the lines show what the failed move reached, not where
    // the windows are now. Windows with no observed frame are passed over.
    for (const DisplayLayoutPlan& displayPlan : outcome.finalPlan.displays) {
        for (const LayoutPlacement& placement : displayPlan.placements) {
            if (!isWriteSetPlacement(placement, outcome.writeSet)) continue;
            const auto observed = outcome.observedFrames.find(placement.windowID);
            if (observed == outcome.observedFrames.end() ||
                placementMatchesObservedFrame(placement, outcome.refreshedWindows))
                continue;
            const auto window =
                std::find_if(outcome.refreshedWindows.begin(), outcome.refreshedWindows.end(),
                             [&](const WindowDescriptor& each) { return each.id == placement.windowID; });
            const std::string application =
                window == outcome.refreshedWindows.end() ? "unknown" : window->applicationName;
            logging::windowing().notice(
                "Drag frame mismatch; app=%{public}s, requested=%{public}s, observed=%{public}s", application,
                rectText(placement.frame), rectText(observed->second));
        }
    }
    // The persistence value is true when saving the original layout succeeded.
    logging::windowing().notice(
        "Layout drag rejected; restored admitted windows=%{bool,public}d, persistence=%{bool,public}d",
        restored, !rollbackError.has_value());
    // Comes last, so that the restoring writes fall within the same placement sequence as the move
    // they undo.
    endLayoutPlacementSequence();
}

}  // namespace quorvane

/*
 * Turns the drop of a dragged tile into a saved layout change, or puts the tile back. The drop
 * runs inside a workspace operation that captures the windows, checks that the drag still matches
 * them, and resolves pointer and frame to a destination. A move to another display and a swap with
 * a tile then build the same kind of context: new configuration, new plan and the records expected
 * on each display. That context is checked, committed, and only then passed on to be applied. The
 * drag is shared by pointer, because source resolution and the restore callbacks work on it across
 * suspensions.
 */
#include <algorithm>

#include "layout/ProjectLayoutApplying.h"
#include "layout/WindowLayoutDrag.h"
#include "model/WindowEligibilityPolicy.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/LogCategories.h"
#include "store/ProjectStore.h"
#include "store/StoreGeometry.h"
#include "windows/WindowFrameTolerance.h"
#include "workspace/WorkspaceController.h"

// The drop of a dragged tile: re-checked, resolved to a move onto another display or a swap with another
// tile, rejected with its message (the windows put back) when the layout cannot carry it out, or committed
// and handed to the execution.
namespace quorvane {

namespace {

// The pointer travel after which a released window counts as dragged.
constexpr double kDropTravel = 24.0;

using OutcomeKind = ProjectLayoutWindowResult::Outcome::Kind;

// Gives nullopt for a point outside the listed displays; callers either substitute the planned
// display or treat the drop as having no target display.
std::optional<std::uint32_t> firstDisplayContaining(const std::vector<LayoutDisplay>& displays, Point point) {
    const auto display = WorkspaceController::layoutDisplayContaining(displays, point);
    if (!display) return std::nullopt;
    return display->id;
}

// A frame to be saved that is not finite with a positive size.
WorkspaceOperationError invalidFrameError() {
    return WorkspaceValidationError{WorkspaceValidationError::Kind::invalidFrame};
}

}  // namespace

Task<void> WorkspaceController::completeLayoutDrag(WindowLayoutDrag drag, bool fromBoard, Point pointer) {
    auto box = std::make_shared<WindowLayoutDrag>(std::move(drag));
    // The lease is read at the drop, before the operation starts, so the later admission check is
    // made against the lease that was in force when the user let go.
    const LeasePointer commandAdmission = state_.windowCommandLease.get();
    if (!isLayoutDragCurrent(*box)) co_return;
    auto body = [this, box, fromBoard, commandAdmission, pointer]() -> Task<OperationResult> {
        co_return co_await performTiledMove(box, fromBoard, commandAdmission, pointer);
    };
    const OperationResult failure = co_await performWorkspaceOperation(std::move(body));
    // An empty result means there is nothing left to report here: the drop was committed, ignored,
    // or already explained by performTiledMove. Only errors returned from before the commit reach
    // the text below.
    if (!failure) co_return;
    const std::string text = "Could not save the layout swap: " + operationErrorText(*failure);
    state_.lastLayoutDragPersistenceError.set(text);
    state_.lastLayoutDragMessage.set(text + " No window positions were changed.");
    state_.routingDiagnostics.modify([&](auto& diagnostics) { diagnostics[box->source.windowID] = text; });
}

// Returns an error only for a failed window capture or an invalid starting frame. Rejected drops
// and failed commits set their own state and return nullopt, so completeLayoutDrag does not add
// its message to theirs.
Task<WorkspaceController::OperationResult> WorkspaceController::performTiledMove(
    std::shared_ptr<WindowLayoutDrag> drag, bool fromBoard, LeasePointer commandAdmission, Point pointer) {
    if (!isLayoutDragCurrent(*drag)) co_return std::nullopt;
    auto captured = co_await captureObservedWindows();
    if (!captured) co_return WorkspaceOperationError{captured.error()};
    std::vector<WindowDescriptor> windows = std::move(*captured);
    // Checked again because the capture suspends, and the drag can go out of date in that time.
    if (!isLayoutDragCurrent(*drag)) co_return std::nullopt;

    Rect moved;
    if (fromBoard) {
        const auto initial = drag->initialFrames.find(drag->source.windowID);
        if (initial == drag->initialFrames.end()) co_return std::nullopt;
        // A board drag leaves the real window in place, so its dropped frame is computed: the
        // initial frame shifted by the pointer's travel. With a start at (100, 50), a drop at
        // (400, 90) and an initial origin of (20, 30), the origin becomes (320, 70); the size is
        // unchanged.
        moved = initial->second;
        moved.origin.x += pointer.x - drag->startPoint.x;
        moved.origin.y += pointer.y - drag->startPoint.y;
    } else {
        // Here the real window was dragged, so the source is resolved from the frames just
        // observed. This may change drag->source and drag->display, which is why the source window
        // is looked up only afterwards.
        const bool resolved = drag->resolveSource(knownWindowFrames(windows), true, pointer, kDropTravel);
        const auto window = std::find_if(windows.begin(), windows.end(), [&](const WindowDescriptor& each) {
            return each.id == drag->source.windowID;
        });
        if (!resolved || window == windows.end() || !window->frame) {
            const std::uint32_t startDisplay =
                firstDisplayContaining(drag->displays, drag->startPoint).value_or(drag->display.display.id);
            logging::windowing().notice(
                "Layout drag ignored: no unique moved source passed frame validation; origin "
                "display=%{public}u, "
                "drop x=%{public}f, y=%{public}f",
                startDisplay, pointer.x, pointer.y);
            co_return std::nullopt;
        }
        moved = *window->frame;
    }

    // The source may have changed with the resolution: its display is the planned source display.
    const std::uint32_t plannedSource = drag->display.display.id;
    // The display where the pointer went down can differ from the one the plan gives the source.
    // Where the start point lies on no display, the planned one stands in, and the mismatch test
    // below cannot succeed.
    const std::uint32_t physicalOrigin =
        firstDisplayContaining(drag->displays, drag->startPoint).value_or(plannedSource);
    const std::optional<std::uint32_t> targetDisplay = firstDisplayContaining(drag->displays, pointer);
    const bool freeform = drag->configuration.preset == LayoutPreset::freeform;
    const bool startOnDisplay = firstDisplayContaining(drag->displays, drag->startPoint).has_value();
    // Example: the drag starts and ends on display 1, but the plan has the source on display 2. To
    // the user this is a drop within one screen, while the plan would see two displays, so the
    // drop is refused and the window returned.
    if (!freeform && startOnDisplay && targetDisplay && physicalOrigin != plannedSource &&
        *targetDisplay == physicalOrigin) {
        co_await rejectStaleLayoutDrop(drag, commandAdmission, physicalOrigin, *targetDisplay);
        co_return std::nullopt;
    }

    std::optional<WindowLayoutDropDestination> destination;
    // A display found here gives a destination without a placement, which only a move can use.
    // Otherwise the drag itself looks for a destination, which may name a tile to swap with.
    if (const auto display = dropTargetDisplayID(*drag, pointer, moved)) {
        destination = WindowLayoutDropDestination{std::nullopt, *display};
    } else {
        destination = drag->dropDestination(pointer, moved);
    }
    if (!destination) {
        // In freeform, a window dropped outside a destination stays where it was let go; in the
        // other presets it has to return to its tile.
        if (!freeform) co_await restoreDragSource(drag);
        co_return std::nullopt;
    }
    // Compared with the physical origin, not the planned display, so that what the user saw
    // decides. Freeform is never a move: even across displays it takes the swap path.
    const bool isMove = !freeform && destination->displayID != physicalOrigin;

    // The new plan is built on the captured placements, so one window that has since closed,
    // shifted or stopped being tiled ends the drop before anything is saved.
    for (const DisplayLayoutPlan& displayPlan : drag->displayPlans)
        for (const LayoutPlacement& placement : displayPlan.placements)
            if (!isDropPlacementUnchanged(placement, windows, *drag, fromBoard)) co_return std::nullopt;

    // Dropped on its own tile: there is nothing to swap, but the window still has to go back into
    // place.
    if (destination->placement && destination->placement->recordID == drag->source.recordID) {
        co_await restoreDragSource(drag);
        co_return std::nullopt;
    }
    if (!isMove && !destination->placement) co_return std::nullopt;

    // Cleared only once the drop has a usable destination, so the quiet exits above leave an
    // earlier message standing.
    state_.lastLayoutDragMessage.set(std::nullopt);
    state_.lastLayoutDragPersistenceError.set(std::nullopt);
    state_.layoutDragRecoveryPending.set(false);
    if (!isTiledMoveAdmitted(commandAdmission, *drag)) co_return std::nullopt;

    TiledMoveContext context;
    context.drag = drag;
    context.commandAdmission = commandAdmission;
    context.isMove = isMove;
    context.destinationPlacement = destination->placement;
    context.targetDisplayID = destination->displayID;
    context.changedDisplays = {plannedSource, destination->displayID};

    // A rejected move: the windows go back, and the message says whether they did.
    const auto rejectMove = [&](const char* restoredText, const char* unrestoredText) -> Task<void> {
        const bool restored = co_await restoreAfterRejectedMove(drag, windows, commandAdmission);
        state_.lastLayoutDragMessage.set(std::string(restored ? restoredText : unrestoredText));
        state_.layoutDragRecoveryPending.set(!restored);
    };

    if (isMove) {
        // Each candidate pairs an insertion index with the complete plan for it. The pointer then
        // picks one, and its index gives the configuration to save, so the saved configuration and
        // the applied plan describe the same slot.
        const auto candidates =
            tiledMoveInsertionCandidates(*drag, destination->displayID, context.changedDisplays, windows);
        if (candidates.empty()) {
            co_await rejectMove(
                "Couldn’t move: the current layout is not fully admitted. Reapply the layout and try again.",
                "Couldn’t move: the current layout is not fully admitted, and the dragged window could not "
                "be "
                "restored. Reapply the layout when the display is stable.");
            co_return std::nullopt;
        }
        const auto chosen = insertionCandidate(candidates, pointer);
        if (!chosen) {
            co_await rejectMove(
                "Couldn’t move: drop inside a destination tile. Previous window positions were restored.",
                "Couldn’t move: drop inside a destination tile, and the dragged window could not be "
                "restored.");
            co_return std::nullopt;
        }
        const auto configuration =
            insertionConfiguration(*drag, destination->displayID, chosen->insertionIndex);
        if (!configuration) {
            co_await rejectMove(
                "Couldn’t move: the destination slot is no longer available. Previous window positions were "
                "restored.",
                "Couldn’t move: the destination slot is no longer available, and the dragged window could "
                "not be "
                "restored.");
            co_return std::nullopt;
        }
        context.moveConfiguration = *configuration;
        context.newPlan = chosen->plan;
        context.expectedMembership = expectedDisplayRecords(*drag, destination->displayID);
        context.kindWord = "move";
    } else {
        const LayoutPlacement& target = *destination->placement;
        const auto configuration = exchangeConfiguration(*drag, target.recordID);
        if (!configuration) co_return std::nullopt;
        context.moveConfiguration = *configuration;
        const LayoutPlan exchanged = drag->plan(target, false);
        const auto layoutController = state_.layoutController.get();
        // The layout controller may adjust the exchanged plan to the captured windows. The
        // expected membership is still taken from the unadjusted exchange, so the check below
        // notices if the adjustment lost a record or put it on another display.
        context.newPlan = layoutController
                              ? layoutController->renegotiate(exchanged, context.changedDisplays, windows)
                              : exchanged;
        context.expectedMembership = displayRecords(exchanged.displays);
        context.kindWord = "swap";
    }

    context.planRecords = unionRecordIDs(context.expectedMembership);
    // Must pass before the commit: a plan that failed, or does not place the expected records, is
    // turned down while the stored layout is still untouched.
    if (!placesExpectedRecords(context.newPlan.displays, context.newPlan.exclusions, context.newPlan.failure,
                               context.expectedMembership, context.planRecords)) {
        const bool restored = co_await restoreAfterRejectedMove(drag, windows, commandAdmission);
        reportTiledLayoutFitRejection(restored, isMove);
        co_return std::nullopt;
    }

    const auto addPreMove = [&](const LayoutPlacement& placement, std::uint32_t display) -> bool {
        // Uses the frame from the start of the drag, not the captured one, because a dragged
        // window has already left its place by now.
        const Rect initial = drag->initialFrame(placement.windowID, placement.frame);
        const CodableFrame frame = store_geometry::codableFrameOf(initial);
        if (!frame.validatedRect()) return false;
        context.preMoveFrames[placement.recordID] = frame;
        context.preMoveDisplays[placement.recordID] = display;
        return true;
    };
    if (!addPreMove(drag->source, plannedSource)) co_return invalidFrameError();
    if (destination->placement && !addPreMove(*destination->placement, destination->displayID))
        co_return invalidFrameError();
    // From here on windows is empty; later code has to read context.capturedWindows.
    context.capturedWindows = std::move(windows);

    // The three commits differ in what they save. A move stores the configuration with the
    // source's new display and frame, a freeform swap stores both frames and displays, and a swap
    // in another preset stores the configuration alone.
    std::optional<WorkspaceOperationError> commitError;
    if (isMove) {
        // Finds where the new plan puts the source, since that frame is saved with the move.
        // Without such a placement the drop ends with nothing committed.
        std::optional<LayoutPlacement> planned;
        for (const DisplayLayoutPlan& displayPlan : context.newPlan.displays) {
            for (const LayoutPlacement& placement : displayPlan.placements) {
                if (!isDragSourceRecord(placement.recordID, *drag)) continue;
                planned = placement;
                break;
            }
            if (planned) break;
        }
        if (!planned) co_return std::nullopt;
        if (!store_geometry::codableFrameOf(planned->frame).validatedRect()) {
            commitError = invalidFrameError();
        } else if (const auto error =
                       projectStore_.applyTiledMove(context.moveConfiguration, drag->source.recordID,
                                                    destination->displayID, planned->frame)) {
            commitError = asOperationError(*error);
        } else if (const auto saved = co_await mutationController_.persist()) {
            commitError = *saved;
        }
    } else if (context.moveConfiguration.preset == LayoutPreset::freeform) {
        const LayoutPlacement& target = *destination->placement;
        // The frames cross over: the source gets the target's frame and the target gets the
        // source's. The displays cross in the same way, so with the source on 1 and the target on
        // 2, the source is saved on 2 and the target on 1.
        const CodableFrame sourceFrame = store_geometry::codableFrameOf(target.frame);
        const CodableFrame targetFrame = store_geometry::codableFrameOf(drag->source.frame);
        if (!sourceFrame.validatedRect() || !targetFrame.validatedRect()) {
            commitError = invalidFrameError();
        } else {
            std::map<WindowRecordID, CodableFrame> frames{{drag->source.recordID, sourceFrame},
                                                          {target.recordID, targetFrame}};
            std::map<WindowRecordID, std::uint32_t> displays{{drag->source.recordID, destination->displayID},
                                                             {target.recordID, plannedSource}};
            if (const auto error = co_await mutationController_.applyLayoutReorder(
                    context.moveConfiguration, std::move(frames), std::move(displays)))
                commitError = asOperationError(*error);
        }
    } else {
        // Copied, not moved out of the context, because the rollback or the execution still
        // receives the context afterwards.
        ProjectLayoutConfiguration configuration = context.moveConfiguration;
        if (const auto error = co_await mutationController_.updateProjectLayout(std::move(configuration), {}))
            commitError = asOperationError(*error);
    }
    if (commitError) {
        // The rollback's own outcome goes into the report too, so that a failed commit and a
        // failed return to the original layout can be told apart.
        const auto rollbackError = co_await persistOriginalLayout(context);
        reportTiledLayoutCommitFailure(*commitError, rollbackError, context.kindWord, *drag);
        co_return std::nullopt;
    }
    co_await applyTiledLayoutMove(std::move(context));
    co_return std::nullopt;
}

Task<void> WorkspaceController::rejectStaleLayoutDrop(std::shared_ptr<WindowLayoutDrag> drag,
                                                      LeasePointer commandAdmission,
                                                      std::uint32_t physicalOrigin,
                                                      std::uint32_t targetDisplay) {
    // Stays empty without a layout controller; the drop then counts as not restored and recovery
    // is left pending.
    std::optional<ProjectLayoutResult> result;
    if (const auto layoutController = state_.layoutController.get()) {
        auto restoreValid = std::make_shared<bool>(true);
        auto observed = std::make_shared<ObservedGenerations>();
        const WindowIdentifier dragged = drag->source.windowID;
        ProjectLayoutApplyRequest request;
        request.intent = LayoutApplicationIntent::reapply;
        request.plan = drag->plan(std::nullopt, false);
        // Limits the put-back to the dragged window; the plan, built without a swap target, still
        // covers the layout as captured.
        request.onlyRecordIDs = std::unordered_set<WindowRecordID>{drag->source.recordID};
        request.isCurrent = [this, drag, commandAdmission, restoreValid, observed] {
            return isStaleRestoreAdmitted(*observed, *drag, commandAdmission, *restoreValid);
        };
        request.willMoveWindows = [this, drag, dragged, restoreValid,
                                   observed](const std::unordered_set<WindowIdentifier>& written) {
            observeStaleRestoreWrite(written, dragged, *drag, *restoreValid, *observed);
        };
        result = co_await layoutController->apply(std::move(request));
        adoptMembershipLayoutResult(result);
    }
    // Restored means more than a finished apply: the source's initial frame must be known and its
    // own result must pass the comparison with it.
    const auto initial = drag->initialFrames.find(drag->source.windowID);
    const bool restored =
        initial != drag->initialFrames.end() && result &&
        dragSourceWasRestored(initial->second, resultsByRecord(result->windows), drag->source.recordID);
    state_.lastLayoutDragPersistenceError.set(std::nullopt);
    state_.lastLayoutDragMessage.set(std::string(
        restored
            ? "This window’s captured layout belongs to another display. It was returned to its starting "
              "position; reapply the layout before trying again."
            : "This window’s captured layout belongs to another display, and its starting positions could "
              "not "
              "be fully restored. Reapply the layout when the display is stable."));
    state_.layoutDragRecoveryPending.set(!restored);
    state_.routingDiagnostics.modify([&](auto& diagnostics) {
        if (restored) {
            diagnostics.erase(drag->source.windowID);
        } else {
            diagnostics[drag->source.windowID] =
                "A same-screen drag was rejected because the captured layout places the source on another "
                "display; "
                "frame restoration is incomplete.";
        }
    });
    logging::windowing().notice(
        "Rejected same-screen drag against stale layout membership; physical origin display=%{public}u, "
        "target "
        "display=%{public}u, planned source display=%{public}u, restored=%{bool,public}d",
        physicalOrigin, targetDisplay, drag->display.display.id, restored);
}

// Puts the source back without setting a message, for drops that end quietly. Unlike the
// stale-drop path, it does not ask for the command lease.
Task<void> WorkspaceController::restoreDragSource(std::shared_ptr<WindowLayoutDrag> drag) {
    const auto layoutController = state_.layoutController.get();
    if (!layoutController) {
        adoptMembershipLayoutResult(std::nullopt);
        co_return;
    }
    // The put-back's own write raises the dragged window's write generation: the drag stays current when
    // that write, and only that one, is what changed.
    auto restoreValid = std::make_shared<bool>(true);
    auto observed = std::make_shared<ObservedGenerations>();
    const WindowIdentifier dragged = drag->source.windowID;
    ProjectLayoutApplyRequest request;
    request.intent = LayoutApplicationIntent::reapply;
    request.plan = drag->plan(std::nullopt, false);
    request.onlyRecordIDs = std::unordered_set<WindowRecordID>{drag->source.recordID};
    request.isCurrent = [this, drag, restoreValid, observed] {
        if (!*restoreValid) return false;
        // Works on a copy so that the drag keeps its original generations. Before the first
        // observed write the originals are compared; afterwards the observed ones are, so the
        // put-back does not cancel itself.
        WindowLayoutDrag copy = *drag;
        if (*observed) copy.writeGenerations = **observed;
        return isLayoutDragCurrent(copy);
    };
    request.willMoveWindows = [this, drag, dragged, restoreValid,
                               observed](const std::unordered_set<WindowIdentifier>& written) {
        observeStaleRestoreWrite(written, dragged, *drag, *restoreValid, *observed);
    };
    const auto result = co_await layoutController->apply(std::move(request));
    adoptMembershipLayoutResult(result);
}

// True only if the window was captured with a frame, its record still exists, the policy still
// tiles it and it has not moved. A missing piece counts as changed.
bool WorkspaceController::isDropPlacementUnchanged(const LayoutPlacement& placement,
                                                   const std::vector<WindowDescriptor>& capturedWindows,
                                                   const WindowLayoutDrag& drag, bool fromBoard) const {
    const auto window =
        std::find_if(capturedWindows.begin(), capturedWindows.end(),
                     [&](const WindowDescriptor& each) { return each.id == placement.windowID; });
    if (window == capturedWindows.end()) return false;
    const auto record = projectStore_.record(placement.recordID);
    if (!record || !window->frame) return false;
    const WindowEligibilityPolicy policy{environment_.ownProcessIdentifier};
    const bool tiled = policy
                           .layoutDecision(window->automationMetadata(), record->layoutOverride,
                                           drag.configuration.floatingApplicationBundleIdentifiers)
                           .kind == WindowLayoutDecision::Kind::tiled;
    if (!tiled) return false;
    // A window dragged on screen is expected to be away from its initial frame, so it skips the
    // comparison. In a board drag it never moved, and is compared like the others.
    if (!fromBoard && placement.windowID == drag.source.windowID) return true;
    const auto initial = drag.initialFrames.find(placement.windowID);
    return initial != drag.initialFrames.end() && framesMatchWithinTolerance(*window->frame, initial->second);
}

}  // namespace quorvane

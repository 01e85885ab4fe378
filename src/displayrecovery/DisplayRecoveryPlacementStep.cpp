// The step after each display-recovery write: verify the window, complete the expected write and the
// window's recovery intent, save it, and record one outcome.

#include <algorithm>
#include <string>

#include "displayrecovery/DisplayRecoveryController.h"
#include "model/DisplayPlacementGeometry.h"
#include "persistence/WorkspaceMutationController.h"
#include "store/ProjectStore.h"
#include "windows/WindowFrameTolerance.h"

namespace quorvane {
namespace {

// Tolerance handed to the frame comparison that decides whether a write counts as verified.
constexpr double kPlacementSizeSlack = 24.0;
constexpr const char* kRefused = "Display frame was refused, changed, or disappeared. Reapply to retry.";
constexpr const char* kCompletionNotSaved =
    "Frame verified, but completion could not be saved. Intent remains recoverable.";

using Reason = DisplayRecoveryDestination::Reason;

// Where a tiled window's own freeform place stands on the destination: its saved place there, else its
// freeform frame; none when neither is a valid frame.
std::optional<Rect> tiledWindowFreeformFrame(const ProjectStore& store,
                                             const DisplayRecoveryFrameMove& move) {
    // The saved place is scaled to the destination's visible frame with no fixed size. Once the
    // geometry accepts it, its validated form is the answer; the stored freeform frame is
    // consulted only when there is no source or the geometry refuses it.
    const DisplayRecoveryDestination& destination = move.destination;
    if (destination.source) {
        if (const auto placed = DisplayPlacementGeometry::placeSavedFrame(
                destination.source->placement, destination.display.identityID, std::nullopt,
                destination.display.visibleFrame))
            return CodableFrame{placed->origin.x, placed->origin.y, placed->size.width, placed->size.height}
                .validatedRect();
    }
    const auto record = store.record(move.placement.recordID);
    if (!record || !record->freeformFrame) return std::nullopt;
    return record->freeformFrame->validatedRect();
}

// The checkpoint that records where the window now stands.
DisplayPlacementCheckpoint completedCheckpoint(const ProjectStore& store,
                                               const DisplayRecoveryFrameMove& move,
                                               const std::optional<DisplayTopologyKey>& key) {
    const DisplayRecoveryDestination& destination = move.destination;
    // The source checkpoint is kept only if it was made for the present topology and the window
    // went where it was wanted. After a fallback the window stands somewhere else, so the move's
    // own checkpoint is recorded instead.
    const bool keepsSource =
        key && destination.source && destination.source->topology == *key &&
        (destination.reason == Reason::intended || destination.reason == Reason::projectDefault ||
         destination.reason == Reason::currentDisplay);
    DisplayPlacementCheckpoint completed = keepsSource ? *destination.source : move.checkpoint;
    // A kept source that differs from the move's checkpoint is returned untouched, so the tile
    // refinement below cannot overwrite it.
    if (move.placement.kind != DisplayRecoveryPlacement::Kind::tile || completed != move.checkpoint)
        return completed;

    // A tile remembers the window's own freeform place, not the tile.
    const std::optional<Rect> refined = tiledWindowFreeformFrame(store, move);
    if (!refined) return completed;
    WindowDisplayPlacement& placement = completed.placement;
    const CodableFrame& source = placement.sourceUsableFrame;
    placement.desiredFrame = {refined->origin.x, refined->origin.y, refined->size.width,
                              refined->size.height};
    // Free space is what the usable frame has left beside the window, and the fraction says how
    // much of it lies before the window. With a usable frame at x 0, 1000 wide, and a window at x
    // 100, 600 wide, 400 is free and the fraction is 100 / 400 = 0.25. A window that fills or
    // exceeds the frame gets 0.5, which also avoids dividing by zero.
    const double freeWidth = source.width - refined->size.width;
    const double freeHeight = source.height - refined->size.height;
    placement.horizontalFraction = freeWidth > 0 ? (refined->origin.x - source.x) / freeWidth : 0.5;
    placement.verticalFraction = freeHeight > 0 ? (refined->origin.y - source.y) / freeHeight : 0.5;
    return completed;
}

}  // namespace

// Each path pushes exactly one result, and failure is only ever set here, not cleared. As a
// coroutine it does not copy its reference parameters, so the caller must keep them alive until
// the task ends.
Task<void> DisplayRecoveryController::applyPlacement(const DisplayRecoveryFrameMove& move, Uuid token,
                                                     WindowControlResult control,
                                                     std::optional<WindowDescriptor> observed,
                                                     const DisplayRecoveryCurrency& currency,
                                                     std::optional<DisplayTopologyKey> topologyKey,
                                                     std::optional<std::string>& failure,
                                                     std::vector<ProjectLayoutWindowResult>& results) {
    using Outcome = ProjectLayoutWindowResult::Outcome;
    const DisplayRecoveryPlacement& placement = move.placement;
    // The order matters: observed is tested before it is dereferenced, and so is its frame. An
    // observation without a topology generation is accepted, but one that carries a generation
    // must match the one the work started with.
    const bool verified =
        isApplyCurrent(currency) && control.succeeded && observed && !observed->isMinimized &&
        !store_.ownsMinimizedState(move.window.id) &&
        observed->automationMetadata().isLayoutEquivalent(move.window.automationMetadata()) &&
        observed->frame &&
        frameMatchesAllowingSizeSlack(*observed->frame, placement.frame, kPlacementSizeSlack) &&
        (!observed->observationTopologyGeneration ||
         *observed->observationTopologyGeneration == currency.generation);

    // The expected write is completed whether or not the check passed. Once the work is stale, the
    // observation is withheld and null goes in its place.
    store_.completeExpectedFrameWrite(token, move.window.id, placement.recordID,
                                      isApplyCurrent(currency) && observed ? &*observed : nullptr, verified);
    if (isApplyCurrent(currency)) {
        RecoveryDiagnostics& diagnostics = mutations_.recoveryDiagnostics();
        diagnostics.recordControlResult(control, store_);
        if (!verified)
            diagnostics.setFailure(move.window.id, RecoveryFailureKind::frame, std::string(kRefused), store_);
    }
    const bool current = isApplyCurrent(currency);
    ProjectLayoutWindowResult result{placement.recordID, Outcome::applied(), control, placement.frame,
                                     observed ? observed->frame : std::nullopt};
    // An unverified move returns before any recovery state is touched, so the window's intent
    // stays in place for another attempt.
    if (!verified) {
        result.outcome = current ? Outcome::failed() : Outcome::stale();
        results.push_back(std::move(result));
        co_return;
    }
    result.outcome = current ? Outcome::applied() : Outcome::stale();

    const auto& states = store_.displayState().get().recoveryStates;
    const auto state = std::ranges::find_if(states, [&](const WindowDisplayRecoveryState& entry) {
        return entry.recordID == placement.recordID;
    });
    // Recovery is over when no state exists, or when the window is on its intended display under
    // the topology it was protected for. A window meant for display A but placed on B is therefore
    // only marked as applied, and its protected source stays. This is settled before either store
    // call, as those may change the list the iterator points into.
    const bool finished =
        state == states.end() ||
        (topologyKey && state->protectedSource.topology == *topologyKey &&
         move.destination.display.identityID &&
         *move.destination.display.identityID == state->protectedSource.placement.intendedDisplayID);
    const WorkingWindowDisplayPlacement completion{placement.recordID, currency.project,
                                                   completedCheckpoint(store_, move, topologyKey)};
    const auto refused =
        finished ? store_.discardRecoveryState(completion) : store_.markRecoveryTargetApplied(completion);
    // The frame is already verified, so the outcome stays as set above and only the failure text
    // reports the refusal.
    if (refused) {
        failure = kCompletionNotSaved;
        results.push_back(std::move(result));
        co_return;
    }
    *currency.displayState = store_.displayState().get();
    // The state behind currency is refreshed before this save can suspend. A failed save sets the
    // failure text but does not alter the window's outcome.
    const auto saveFailure = co_await mutations_.persistDisplayIntent();
    if (saveFailure) failure = kCompletionNotSaved;
    results.push_back(std::move(result));
}

}  // namespace quorvane

// The windows that kept a larger size than their place: moved back inside the work area of their display
// where they stick out, and counted as their own failures only, each in the words of its case.

#include <algorithm>
#include <string>

#include "layout/LayoutGeometryVerification.h"
#include "layout/LayoutOutcomeText.h"
#include "layout/OversizedWindowPlacement.h"
#include "layout/ProjectLayoutApplyRun.h"
#include "layout/ProjectLayoutController.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/LogCategories.h"
#include "store/ProjectStore.h"

namespace quorvane {

// Handles windows that stayed larger than their place, in two steps linked by `tooLargeForPlace`
// on the result entries. `moveOversizedWindowsInside` finds them, shifts those that need it and
// sets that field; `geometryFailures` reads it to keep their overlap from being blamed on
// neighbours, so it sees only what was set before it ran. `workAreaOf` supplies the area a window
// belongs to, from its placement or, failing that, from where it lies.
std::unordered_set<WindowRecordID> ProjectLayoutController::geometryFailures(
    const LayoutPlan& plan, const std::unordered_map<WindowIdentifier, Rect>& frames,
    const std::vector<ProjectLayoutWindowResult>& results) {
    std::unordered_set<WindowRecordID> tooLarge;
    for (const ProjectLayoutWindowResult& result : results)
        if (result.tooLargeForPlace) tooLarge.insert(result.recordID);
    if (tooLarge.empty()) return LayoutGeometryVerification::failingRecordIDs(plan.displays, frames);
    // The plan is verified without the oversized records, which are then added back as failures.
    // With A, B and C placed and A too large, only B and C are checked, and the result is A plus
    // whichever of those two fail by themselves.
    std::unordered_set<WindowRecordID> others;
    for (const DisplayLayoutPlan& display : plan.displays)
        for (const LayoutPlacement& placement : display.placements)
            if (!tooLarge.contains(placement.recordID)) others.insert(placement.recordID);
    std::unordered_set<WindowRecordID> failing =
        LayoutGeometryVerification::failingRecordIDs(plan.restricted(others).displays, frames);
    failing.merge(tooLarge);
    return failing;
}

// A placement in the plans decides the display, even if the window now lies elsewhere. Without
// one, the display that overlaps the frame most is taken.
std::optional<Rect> ProjectLayoutController::workAreaOf(const std::vector<DisplayLayoutPlan>& plans,
                                                        const std::vector<LayoutDisplay>& displays,
                                                        const WindowRecordID& record, const Rect& frame) {
    for (const DisplayLayoutPlan& plan : plans)
        for (const LayoutPlacement& placement : plan.placements)
            if (placement.recordID == record) return plan.display.visibleFrame;
    std::optional<Rect> best;
    // Starting below zero lets the first display win even with no overlap, so only an empty
    // display list gives nullopt. Ties keep the earlier display: overlaps of 0, 300 and 300 pick
    // the second.
    double bestArea = -1;
    for (const LayoutDisplay& display : displays) {
        const Rect overlap = display.frame.intersection(frame);
        const double area = overlap.isEmpty() ? 0 : overlap.size.width * overlap.size.height;
        if (area > bestArea) {
            bestArea = area;
            best = display.visibleFrame;
        }
    }
    return best;
}

// Returns a new window list only if frames were written. Nullopt does not mean that nothing
// changed: entries that needed no move are still marked in `windowResults`.
Task<std::optional<std::vector<WindowDescriptor>>> ProjectLayoutController::moveOversizedWindowsInside(
    std::vector<WindowDescriptor> windows, std::vector<ProjectLayoutWindowResult>& windowResults,
    WorkAreaOf workAreaOf, std::function<bool()> isCurrent) {
    assertMainThread();
    using Kind = ProjectLayoutWindowResult::Outcome::Kind;
    // A window that kept a larger size than its place, where it goes, and its move when it has to move.
    struct Oversized {
        // Points into `windowResults` across the suspension, so that vector must not grow or be
        // reallocated until this task is done.
        ProjectLayoutWindowResult* entry;
        WindowDescriptor window;
        OversizedWindowPlacement placement;
        // Index into `moves`, and so into `landings`; empty when the window stays where it is.
        std::optional<std::size_t> move;
    };
    std::vector<Oversized> oversized;
    std::vector<FrameBatchMove> moves;
    for (ProjectLayoutWindowResult& result : windowResults) {
        // Two kinds of entry qualify: windows that were given a frame, and windows skipped for
        // lack of space. Those skipped for another reason are passed over.
        const bool placed = result.outcome.kind != Kind::skipped && result.requestedFrame;
        const bool noRoom = result.outcome.kind == Kind::skipped &&
                            result.outcome.reason.kind == LayoutExclusionReason::Kind::insufficientSpace;
        const auto windowID = store_.windowID(result.recordID);
        if ((!placed && !noRoom) || !windowID) continue;
        const auto window =
            std::ranges::find_if(windows, [&](const WindowDescriptor& each) { return each.id == *windowID; });
        if (window == windows.end() || window->isMinimized || !window->frame) continue;
        const std::optional<Rect> workArea = workAreaOf(result.recordID, *window->frame);
        if (!workArea) continue;
        // A window without room has no place to compare with, so nullopt is passed for it.
        const std::optional<OversizedWindowPlacement> placement = oversizedWindowPlacement(
            *window->frame, placed ? result.requestedFrame : std::nullopt, *workArea, kLayoutSizeSlack);
        if (!placement) continue;
        std::optional<std::size_t> move;
        if (placement->moves) {
            // Taken before the append, so it is the index the new move will have: 0 for the first.
            move = moves.size();
            moves.push_back({result.recordID, *window, placement->frame});
        }
        oversized.push_back({&result, *window, *placement, move});
    }
    if (oversized.empty() || !isCurrent()) co_return std::nullopt;

    std::vector<FrameBatchLanding> landings;
    std::optional<std::vector<WindowDescriptor>> refreshed;
    if (!moves.empty()) {
        // Writes the position only, as these windows have already kept a size other than the one
        // asked for.
        std::vector<WindowDescriptor> written = co_await writeFrameBatch(moves, true, isCurrent, landings);
        refreshed = std::move(written);
    }
    // Said only for a run that is still current, and for a move only once it landed; a superseded run
    // leaves the window to the run that follows.
    const bool stillCurrent = isCurrent();
    RecoveryDiagnostics& diagnostics = mutations_.recoveryDiagnostics();
    for (const Oversized& each : oversized) {
        ProjectLayoutWindowResult& entry = *each.entry;
        const FrameBatchLanding* landing = each.move ? &landings[*each.move] : nullptr;
        if (landing) entry.observedFrame = landing->observedFrame;
        if (!stillCurrent) {
            // A skipped entry keeps its reason; one that had been given a frame becomes stale.
            if (entry.outcome.kind != Kind::skipped)
                entry.outcome = ProjectLayoutWindowResult::Outcome::stale();
            continue;
        }
        // This also turns a skipped entry into a failed one. Together with `tooLargeForPlace`,
        // that makes `issueCount` count the window itself and not its display as well, if all the
        // display's overflow windows are too large.
        entry.outcome = ProjectLayoutWindowResult::Outcome::failed();
        // The text for the planned outcome would be untrue if the move did not land, so the entry
        // gets `notMoved` and that text is neither logged nor set as a failure.
        if (landing && !landing->landed) {
            entry.tooLargeForPlace = OversizedWindowOutcome::notMoved;
            continue;
        }
        entry.tooLargeForPlace = each.placement.outcome;
        const std::string text = message(each.placement.outcome);
        logging::windowing().notice("Layout window of %{public}s: %{public}s", each.window.applicationName,
                                    text);
        diagnostics.setFailure(each.window.id, RecoveryFailureKind::frame, text, store_);
    }
    co_return refreshed;
}

}  // namespace quorvane

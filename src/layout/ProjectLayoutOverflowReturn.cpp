// Moves the windows that found no room in a layout back to the frames their targets give.

#include <algorithm>
#include <string>

#include "layout/ProjectLayoutController.h"
#include "persistence/WorkspaceMutationController.h"
#include "store/ProjectStore.h"
#include "store/StoreGeometry.h"

namespace quorvane {
namespace {

// Sends windows without room to their target frames and records the outcome in the layout's window
// results. Targets are first filtered against the live window list and the store, the remaining
// ones go through `writeFrameBatch`, and each landing is then copied into the skipped entry of its
// record. A window that did not land also gets a failure in the diagnostics, provided the run is
// still current.
constexpr const char* kReturnFailure =
    "A window with no room in the layout could not return to its earlier position. Reapply to retry.";

}  // namespace

// The lambda holds its own copy of the request, because this function returns before the task has
// finished and a captured reference could dangle.
Task<std::optional<std::vector<WindowDescriptor>>> ProjectLayoutController::returnOverflowWindows(
    std::vector<LayoutOverflowReturn::Target> targets, std::vector<WindowDescriptor> windows,
    std::vector<ProjectLayoutWindowResult>& windowResults, const PlannedLayoutRequest& request) {
    return returnOverflowWindows(std::move(targets), std::move(windows), windowResults,
                                 [this, request] { return isRequestCurrent(request); });
}

// Returns nullopt when nothing was written, and otherwise the window list read after the write,
// which replaces the caller's older one.
Task<std::optional<std::vector<WindowDescriptor>>> ProjectLayoutController::returnOverflowWindows(
    std::vector<LayoutOverflowReturn::Target> targets, std::vector<WindowDescriptor> windows,
    std::vector<ProjectLayoutWindowResult>& windowResults, std::function<bool()> isCurrent) {
    assertMainThread();
    std::vector<FrameBatchMove> moves;
    for (const LayoutOverflowReturn::Target& target : targets) {
        const auto window = std::ranges::find_if(
            windows, [&](const WindowDescriptor& each) { return each.id == target.windowID; });
        if (window == windows.end() || window->isMinimized) continue;
        // The window may have been tied to another record since the target was made; moving it
        // then would act on the wrong record.
        if (store_.recordID(window->id) != target.recordID) continue;
        if (!store_geometry::codableFrameOf(target.frame).validatedRect()) continue;
        moves.push_back({target.recordID, *window, target.frame});
    }
    if (moves.empty() || !isCurrent()) co_return std::nullopt;

    std::vector<FrameBatchLanding> landings;
    std::vector<WindowDescriptor> refreshed = co_await writeFrameBatch(moves, false, isCurrent, landings);
    const bool stillCurrent = isCurrent();
    RecoveryDiagnostics& diagnostics = mutations_.recoveryDiagnostics();
    for (std::size_t index = 0; index < moves.size(); ++index) {
        const FrameBatchMove& move = moves[index];
        FrameBatchLanding& landing = landings[index];
        // A superseded run reports no failure here, though its landing is still copied into the
        // entry below.
        if (stillCurrent && !landing.landed)
            diagnostics.setFailure(move.window.id, RecoveryFailureKind::frame, std::string(kReturnFailure),
                                   store_);

        // Only a skipped entry is reused. An entry of the same record with another outcome is left
        // as it is, and a new skipped one is appended.
        auto entry = std::ranges::find_if(windowResults, [&](const ProjectLayoutWindowResult& result) {
            return result.recordID == move.record &&
                   result.outcome.kind == ProjectLayoutWindowResult::Outcome::Kind::skipped;
        });
        if (entry == windowResults.end()) {
            windowResults.push_back(
                {move.record,
                 ProjectLayoutWindowResult::Outcome::skipped(LayoutExclusionReason::insufficientSpace()),
                 std::nullopt, std::nullopt, std::nullopt});
            // Appending can reallocate the vector and invalidate the iterator, so it is taken
            // again.
            entry = windowResults.end() - 1;
        }
        entry->controlResult = std::move(landing.control);
        entry->requestedFrame = move.frame;
        entry->observedFrame = landing.observedFrame;
    }
    co_return refreshed;
}

}  // namespace quorvane

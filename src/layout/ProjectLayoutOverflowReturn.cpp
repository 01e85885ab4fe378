// Moves the windows that found no room in a layout back to the frames their targets give.

#include <algorithm>
#include <string>

#include "layout/ExpectedFrameWrites.h"
#include "layout/ProjectLayoutController.h"
#include "persistence/WorkspaceMutationController.h"
#include "store/ProjectStore.h"
#include "store/StoreGeometry.h"
#include "tracking/WindowListRefresh.h"
#include "windows/WindowFrameRestoring.h"
#include "windows/WindowFrameTolerance.h"

namespace quorvane {
namespace {

constexpr const char* kReturnFailure =
    "A window with no room in the layout could not return to its earlier position. Reapply to retry.";

struct OverflowReturnMove {
    LayoutOverflowReturn::Target target;
    WindowDescriptor window;
    CodableFrame frame;
};

}  // namespace

Task<std::optional<std::vector<WindowDescriptor>>> ProjectLayoutController::returnOverflowWindows(
    std::vector<LayoutOverflowReturn::Target> targets, std::vector<WindowDescriptor> windows,
    std::vector<ProjectLayoutWindowResult>& windowResults, const PlannedLayoutRequest& request) {
    return returnOverflowWindows(std::move(targets), std::move(windows), windowResults,
                                 [this, request] { return isRequestCurrent(request); });
}

Task<std::optional<std::vector<WindowDescriptor>>> ProjectLayoutController::returnOverflowWindows(
    std::vector<LayoutOverflowReturn::Target> targets, std::vector<WindowDescriptor> windows,
    std::vector<ProjectLayoutWindowResult>& windowResults, std::function<bool()> isCurrent) {
    assertMainThread();
    std::vector<OverflowReturnMove> moves;
    for (const LayoutOverflowReturn::Target& target : targets) {
        const auto window = std::ranges::find_if(
            windows, [&](const WindowDescriptor& each) { return each.id == target.windowID; });
        if (window == windows.end() || window->isMinimized) continue;
        if (store_.recordID(window->id) != target.recordID) continue;
        const CodableFrame frame = store_geometry::codableFrameOf(target.frame);
        if (!frame.validatedRect()) continue;
        moves.push_back({target, *window, frame});
    }
    if (moves.empty() || !isCurrent()) co_return std::nullopt;

    ExpectedFrameWrites writes(store_);
    std::vector<Uuid> tokens;
    for (const OverflowReturnMove& move : moves)
        tokens.push_back(writes.begin(move.window.id, move.target.recordID, move.frame));
    std::vector<WindowFrameRequest> requests;
    for (const OverflowReturnMove& move : moves)
        requests.push_back(
            {move.frame, move.window, store_.bindingWriteLease(move.window.id), false, std::nullopt});
    const std::vector<WindowControlResult> controls = co_await frames_.restoreFrames(std::move(requests));
    std::vector<WindowDescriptor> refreshed = co_await reconciler_.refreshWindows();
    assertMainThread();

    const bool stillCurrent = isCurrent();
    RecoveryDiagnostics& diagnostics = mutations_.recoveryDiagnostics();
    for (std::size_t index = 0; index < moves.size(); ++index) {
        const OverflowReturnMove& move = moves[index];
        const WindowIdentifier& id = move.window.id;
        const auto observed =
            std::ranges::find_if(refreshed, [&](const WindowDescriptor& each) { return each.id == id; });
        const WindowDescriptor* observedWindow = observed == refreshed.end() ? nullptr : &*observed;
        const auto control = std::ranges::find_if(
            controls, [&](const WindowControlResult& each) { return each.windowID == id; });
        const bool hasControl = control != controls.end();
        const bool verified = stillCurrent && hasControl && control->succeeded && observedWindow &&
                              observedWindow->frame &&
                              framesMatchWithinTolerance(*observedWindow->frame, move.target.frame);
        writes.complete(tokens[index], stillCurrent ? observedWindow : nullptr, verified);
        if (hasControl) diagnostics.recordControlResult(*control, store_);
        if (stillCurrent && !verified)
            diagnostics.setFailure(id, RecoveryFailureKind::frame, std::string(kReturnFailure), store_);

        auto entry = std::ranges::find_if(windowResults, [&](const ProjectLayoutWindowResult& result) {
            return result.recordID == move.target.recordID &&
                   result.outcome.kind == ProjectLayoutWindowResult::Outcome::Kind::skipped;
        });
        if (entry == windowResults.end()) {
            windowResults.push_back(
                {move.target.recordID,
                 ProjectLayoutWindowResult::Outcome::skipped(LayoutExclusionReason::insufficientSpace()),
                 std::nullopt, std::nullopt, std::nullopt});
            entry = windowResults.end() - 1;
        }
        entry->controlResult = hasControl ? std::optional<WindowControlResult>(*control) : std::nullopt;
        entry->requestedFrame = move.target.frame;
        entry->observedFrame = observedWindow ? observedWindow->frame : std::nullopt;
    }
    co_return refreshed;
}

}  // namespace quorvane

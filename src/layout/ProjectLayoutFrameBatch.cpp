// A batch of frame writes the layout controller makes on its own behalf, read back and verified.

#include <algorithm>

#include "layout/ExpectedFrameWrites.h"
#include "layout/ProjectLayoutController.h"
#include "persistence/WorkspaceMutationController.h"
#include "store/ProjectStore.h"
#include "store/StoreGeometry.h"
#include "tracking/WindowListRefresh.h"
#include "windows/WindowFrameRestoring.h"
#include "windows/WindowFrameTolerance.h"

namespace quorvane {

// Writes a set of window frames in one request, then refreshes the window list and judges move by
// move whether the window ended where it was sent. Each move is registered as an expected write
// before the request goes out and completed after the read-back. `landings` comes back with one
// entry per move in the same order, so callers index it by move. The reference parameters are used
// after suspension, so the caller must keep them alive until the task finishes.
Task<std::vector<WindowDescriptor>> ProjectLayoutController::writeFrameBatch(
    const std::vector<FrameBatchMove>& moves, bool positionOnly, const std::function<bool()>& isCurrent,
    std::vector<FrameBatchLanding>& landings) {
    ExpectedFrameWrites writes(store_);
    std::vector<Uuid> tokens;
    std::vector<WindowFrameRequest> requests;
    for (const FrameBatchMove& move : moves) {
        const CodableFrame frame = store_geometry::codableFrameOf(move.frame);
        // Token `i` belongs to move `i`; the loop after the write relies on that pairing.
        tokens.push_back(writes.begin(move.window.id, move.record, frame));
        requests.push_back(
            {frame, move.window, store_.bindingWriteLease(move.window.id), positionOnly, std::nullopt});
    }
    const std::vector<WindowControlResult> controls = co_await frames_.restoreFrames(std::move(requests));
    std::vector<WindowDescriptor> refreshed = co_await reconciler_.refreshWindows();
    assertMainThread();

    // Asked once, after both suspensions, so the whole batch is judged by one answer.
    const bool stillCurrent = isCurrent();
    RecoveryDiagnostics& diagnostics = mutations_.recoveryDiagnostics();
    landings.clear();
    for (std::size_t index = 0; index < moves.size(); ++index) {
        const WindowIdentifier& id = moves[index].window.id;
        const auto observed =
            std::ranges::find_if(refreshed, [&](const WindowDescriptor& each) { return each.id == id; });
        const WindowDescriptor* observedWindow = observed == refreshed.end() ? nullptr : &*observed;
        const auto control = std::ranges::find_if(
            controls, [&](const WindowControlResult& each) { return each.windowID == id; });
        const bool hasControl = control != controls.end();
        // A reported success is not enough: the refreshed window must also exist, have a frame and
        // match the requested one within tolerance. The null checks come first because the later
        // operands dereference.
        const bool landed = stillCurrent && hasControl && control->succeeded && observedWindow &&
                            observedWindow->frame &&
                            framesMatchWithinTolerance(*observedWindow->frame, moves[index].frame);
        // Runs for every move, landed or not, so no token stays open; a superseded run passes no
        // window.
        writes.complete(tokens[index], stillCurrent ? observedWindow : nullptr, landed);
        if (hasControl) diagnostics.recordControlResult(*control, store_);
        landings.push_back({observedWindow ? observedWindow->frame : std::nullopt,
                            hasControl ? std::optional<WindowControlResult>(*control) : std::nullopt,
                            landed});
    }
    co_return refreshed;
}

}  // namespace quorvane

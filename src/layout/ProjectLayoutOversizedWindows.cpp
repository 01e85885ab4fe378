// The windows that kept a larger size than their place: moved back inside the work area of their display,
// and counted as their own failures only.

#include <algorithm>
#include <string>

#include "layout/ExpectedFrameWrites.h"
#include "layout/LayoutGeometryVerification.h"
#include "layout/LayoutOutcomeText.h"
#include "layout/OversizedWindowPlacement.h"
#include "layout/ProjectLayoutApplyRun.h"
#include "layout/ProjectLayoutController.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/LogCategories.h"
#include "store/ProjectStore.h"
#include "store/StoreGeometry.h"
#include "tracking/WindowListRefresh.h"
#include "windows/WindowFrameRestoring.h"
#include "windows/WindowFrameTolerance.h"

namespace quorvane {
namespace {

struct OversizedWindowMove {
    ProjectLayoutWindowResult* result;
    WindowDescriptor window;
    Rect inside;
    CodableFrame frame;
};

}  // namespace

std::unordered_set<WindowRecordID> ProjectLayoutController::geometryFailures(
    const LayoutPlan& plan, const std::unordered_map<WindowIdentifier, Rect>& frames,
    const std::vector<ProjectLayoutWindowResult>& results) {
    std::unordered_set<WindowRecordID> tooLarge;
    for (const ProjectLayoutWindowResult& result : results)
        if (result.tooLargeForPlace) tooLarge.insert(result.recordID);
    if (tooLarge.empty()) return LayoutGeometryVerification::failingRecordIDs(plan.displays, frames);
    std::unordered_set<WindowRecordID> others;
    for (const DisplayLayoutPlan& display : plan.displays)
        for (const LayoutPlacement& placement : display.placements)
            if (!tooLarge.contains(placement.recordID)) others.insert(placement.recordID);
    std::unordered_set<WindowRecordID> failing =
        LayoutGeometryVerification::failingRecordIDs(plan.restricted(others).displays, frames);
    failing.merge(tooLarge);
    return failing;
}

std::optional<Rect> ProjectLayoutController::workAreaOf(const std::vector<DisplayLayoutPlan>& plans,
                                                        const std::vector<LayoutDisplay>& displays,
                                                        const WindowRecordID& record, const Rect& frame) {
    for (const DisplayLayoutPlan& plan : plans)
        for (const LayoutPlacement& placement : plan.placements)
            if (placement.recordID == record) return plan.display.visibleFrame;
    std::optional<Rect> best;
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

Task<std::optional<std::vector<WindowDescriptor>>> ProjectLayoutController::moveOversizedWindowsInside(
    std::vector<WindowDescriptor> windows, std::vector<ProjectLayoutWindowResult>& windowResults,
    WorkAreaOf workAreaOf, std::function<bool()> isCurrent) {
    assertMainThread();
    using Kind = ProjectLayoutWindowResult::Outcome::Kind;
    std::vector<OversizedWindowMove> moves;
    for (ProjectLayoutWindowResult& result : windowResults) {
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
        const std::optional<Rect> inside = oversizedWindowInsideFrame(
            *window->frame, placed ? result.requestedFrame : std::nullopt, *workArea, kLayoutSizeSlack);
        if (!inside) continue;
        moves.push_back({&result, *window, *inside, store_geometry::codableFrameOf(*inside)});
    }
    if (moves.empty() || !isCurrent()) co_return std::nullopt;

    ExpectedFrameWrites writes(store_);
    std::vector<Uuid> tokens;
    std::vector<WindowFrameRequest> requests;
    for (const OversizedWindowMove& move : moves) {
        tokens.push_back(writes.begin(move.window.id, move.result->recordID, move.frame));
        requests.push_back(
            {move.frame, move.window, store_.bindingWriteLease(move.window.id), true, std::nullopt});
    }
    const std::vector<WindowControlResult> controls = co_await frames_.restoreFrames(std::move(requests));
    std::vector<WindowDescriptor> refreshed = co_await reconciler_.refreshWindows();
    assertMainThread();

    const bool stillCurrent = isCurrent();
    RecoveryDiagnostics& diagnostics = mutations_.recoveryDiagnostics();
    for (std::size_t index = 0; index < moves.size(); ++index) {
        const OversizedWindowMove& move = moves[index];
        const WindowIdentifier& id = move.window.id;
        const auto observed =
            std::ranges::find_if(refreshed, [&](const WindowDescriptor& each) { return each.id == id; });
        const WindowDescriptor* observedWindow = observed == refreshed.end() ? nullptr : &*observed;
        const auto control = std::ranges::find_if(
            controls, [&](const WindowControlResult& each) { return each.windowID == id; });
        if (control != controls.end()) diagnostics.recordControlResult(*control, store_);
        writes.complete(tokens[index], stillCurrent ? observedWindow : nullptr,
                        stillCurrent && observedWindow && observedWindow->frame &&
                            framesMatchWithinTolerance(*observedWindow->frame, move.inside));
        logging::windowing().notice("Layout window of %{public}s: %{public}s", move.window.applicationName,
                                    kTooLargeForPlace);
        diagnostics.setFailure(id, RecoveryFailureKind::frame, std::string(kTooLargeForPlace), store_);
        move.result->outcome = ProjectLayoutWindowResult::Outcome::failed();
        move.result->tooLargeForPlace = true;
        move.result->observedFrame = observedWindow ? observedWindow->frame : std::nullopt;
    }
    co_return refreshed;
}

}  // namespace quorvane

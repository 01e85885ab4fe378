// Display recovery's frame writes: the checks before every write, single moves, the tile batch, the return of
// windows without room, and the verification after all moves.

#include <algorithm>

#include "displayrecovery/DisplayRecoveryApplyRun.h"
#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutController.h"
#include "model/DisplayPlacementGeometry.h"
#include "store/ProjectStore.h"
#include "tracking/WindowListRefresh.h"
#include "windows/WindowFrameRestoring.h"
#include "windows/WindowFrameTolerance.h"

namespace quorvane {
namespace {

// Passed to the frame comparison in verify(), where a mismatch turns an applied result into a
// failed one.
constexpr double kFrameMoveSizeSlack = 24.0;
constexpr const char* kPositionOnlyUnavailable = "Position-only control is unavailable.";

using Outcome = ProjectLayoutWindowResult::Outcome;

// The pointer refers into the given list and dies with it. Refreshes replace latestWindows_, so a
// pointer into that list must not be kept across one.
const WindowDescriptor* findWindow(const std::vector<WindowDescriptor>& windows, const WindowIdentifier& id) {
    const auto found = std::ranges::find_if(
        windows, [&](const WindowDescriptor& descriptor) { return descriptor.id == id; });
    return found == windows.end() ? nullptr : &*found;
}

// Gives applyPlacement() a copy of its own, since that coroutine may suspend while the list the
// pointer came from is replaced.
std::optional<WindowDescriptor> copyOf(const WindowDescriptor* window) {
    return window ? std::optional(*window) : std::nullopt;
}

// The write of a move, carrying the binding lease its expected write just opened.
WindowFrameRequest leasedRequest(const ProjectStore& store, const DisplayRecoveryFrameMove& move,
                                 bool positionOnly) {
    WindowFrameRequest request;
    request.frame = move.target;
    request.window = move.window;
    // The lease is looked up by window, so beginExpectedFrameWrite() must already have run for
    // this move.
    request.lease = store.bindingWriteLease(move.window.id);
    request.positionOnly = positionOnly;
    return request;
}

// Placements of freeform and focus layouts do not count as occupied space, and their overflow
// records get no target below.
bool isTiled(const DisplayLayoutPlan& plan) {
    return plan.effectivePreset != LayoutPreset::freeform && plan.effectivePreset != LayoutPreset::focus;
}

}  // namespace

// Finds a place for overflow windows that have no target yet and whose title bar cannot be reached
// on any of the displays. Windows that are still reachable are left where they are.
std::vector<LayoutOverflowReturn::Target> unreachableOverflowTargets(
    const std::vector<DisplayLayoutPlan>& displayPlans,
    const std::vector<LayoutOverflowReturn::Target>& targets,
    const std::unordered_map<WindowRecordID, WindowIdentifier>& windowIDsByRecord,
    const std::unordered_map<WindowIdentifier, Rect>& nowFrames, const std::vector<LayoutDisplay>& displays,
    const std::unordered_map<WindowIdentifier, Size>& minimumSizes) {
    // Occupied space covers the tiles of every tiled display and the targets already chosen, so a
    // window returned to one display also avoids frames on the others.
    std::vector<Rect> occupied;
    for (const DisplayLayoutPlan& plan : displayPlans)
        if (isTiled(plan))
            for (const LayoutPlacement& placement : plan.placements) occupied.push_back(placement.frame);
    for (const LayoutOverflowReturn::Target& target : targets) occupied.push_back(target.frame);

    std::vector<LayoutOverflowReturn::Target> added;
    for (const DisplayLayoutPlan& plan : displayPlans) {
        if (!isTiled(plan)) continue;
        for (const WindowRecordID& record : plan.overflowRecordIDs) {
            const auto isRecord = [&](const auto& entry) { return entry.recordID == record; };
            // A record can overflow in more than one display plan; checking the added targets as
            // well keeps it to one target.
            if (std::ranges::any_of(plan.placements, isRecord) || std::ranges::any_of(targets, isRecord) ||
                std::ranges::any_of(added, isRecord))
                continue;
            const auto window = windowIDsByRecord.find(record);
            if (window == windowIDsByRecord.end()) continue;
            const auto now = nowFrames.find(window->second);
            // Without a valid current frame there is neither a size nor a starting point to search
            // from.
            if (now == nowFrames.end() || !DisplayPlacementGeometry::isValidFrame(now->second) ||
                LayoutOverflowReturn::hasReachableTitleBar(displays, now->second))
                continue;
            Size size = now->second.size;
            // Each dimension is raised on its own: a 300 by 200 window with a minimum of 400 by
            // 150 is placed as 400 by 200.
            if (const auto minimum = minimumSizes.find(window->second); minimum != minimumSizes.end()) {
                size.width = std::max(size.width, minimum->second.width);
                size.height = std::max(size.height, minimum->second.height);
            }
            const Rect& visible = plan.display.visibleFrame;
            std::optional<Rect> frame = LayoutOverflowReturn::nearestFreeFrame(
                occupied, now->second.origin, size, visible, plan.innerGap.value_or(0));
            if (!frame) {
                // With no free frame the window is clamped into the visible frame and may overlap
                // others. For a visible range of 0 to 1000, a window 400 wide at x 1500 lands at
                // 600. One 1200 wide gives min(-200, 1500) = -200, which max raises to 0, so an
                // oversized window keeps its minimum edge inside and overhangs at the far one.
                const double x =
                    std::max(visible.minX(), std::min(visible.maxX() - size.width, now->second.minX()));
                const double y =
                    std::max(visible.minY(), std::min(visible.maxY() - size.height, now->second.minY()));
                frame = Rect(x, y, size.width, size.height);
            }
            // Reserved at once, so the search for the next window avoids this frame too.
            occupied.push_back(*frame);
            added.push_back({record, window->second, *frame});
        }
    }
    return added;
}

// Decides whether a planned move may still be written, given a fresh window list. `found` points
// into that list on a pass and is null for every other answer.
DisplayRecoveryApplyRun::WindowCheck DisplayRecoveryApplyRun::checkWindow(
    const DisplayRecoveryPlacement& placement, const std::vector<WindowDescriptor>& windows,
    const WindowDescriptor*& found) const {
    found = nullptr;
    if (!current()) return WindowCheck::stale;
    const WindowDescriptor* window = findWindow(windows, placement.windowID);
    if (!window) return WindowCheck::stale;
    // A window that carries no topology generation is not rejected for it; the remaining tests
    // still apply.
    if (window->observationTopologyGeneration &&
        *window->observationTopologyGeneration != currency_.generation)
        return WindowCheck::stale;
    const auto member = std::ranges::find_if(currency_.members, [&](const DisplayRecoveryMember& entry) {
        return entry.recordID == placement.recordID;
    });
    if (member == currency_.members.end() || !member->window) return WindowCheck::stale;
    // The frame must equal the captured one exactly, with no slack: a window that has moved since
    // then is not pulled back to a plan made from its old position.
    if (!window->automationMetadata().isLayoutEquivalent(*member->window) || window->isMinimized ||
        store_.ownsMinimizedState(window->id) || window->frame != member->window->frame)
        return WindowCheck::stale;
    // The placement was planned together with the project's other windows, so a change in any one
    // of them makes this move stale too.
    const auto members = projectMembersWithWindow();
    if (!std::ranges::all_of(members, [&](const DisplayRecoveryMember& each) {
            return DisplayRecoveryController::isMemberWindowEquivalent(each, windows);
        }))
        return WindowCheck::stale;
    // Tested last, so that a window that also went stale is reported as stale and not as lacking
    // position control.
    if (placement.kind == DisplayRecoveryPlacement::Kind::positionOnly && !controller_.positions())
        return WindowCheck::positionOnlyUnavailable;
    found = window;
    return WindowCheck::pass;
}

// Refreshes, checks, writes, refreshes again and hands the outcome to applyPlacement(). The move
// is taken by value because its window is replaced below and it has to live across the
// suspensions.
Task<void> DisplayRecoveryApplyRun::moveSingle(DisplayRecoveryFrameMove move) {
    const std::vector<WindowDescriptor> windows = co_await controller_.reconciler().refreshWindows();
    const WindowDescriptor* window = nullptr;
    switch (checkWindow(move.placement, windows, window)) {
        case WindowCheck::stale:
            stale(move.placement.recordID);
            co_return;
        case WindowCheck::positionOnlyUnavailable:
            results_.push_back(
                {move.placement.recordID,
                 Outcome::skipped(LayoutExclusionReason::displayRecovery(kPositionOnlyUnavailable)),
                 std::nullopt, std::nullopt, std::nullopt});
            co_return;
        case WindowCheck::pass:
            break;
    }
    // The write request and the later checks then work from the descriptor that just passed, not
    // from the one captured at planning.
    move.window = *window;
    // Nothing suspends between the check and this call, so on the main thread the checked state
    // still holds when the expected write is opened.
    const Uuid token = store_.beginExpectedFrameWrite(move.window.id, move.target);
    const bool positionOnly = move.placement.kind == DisplayRecoveryPlacement::Kind::positionOnly;
    WindowFrameRequest request = leasedRequest(store_, move, positionOnly);
    // Two awaits in one conditional expression lose their results with GCC 12: keep them apart.
    WindowControlResult control;
    if (positionOnly)
        control = co_await controller_.positions()->restoreFrame(std::move(request));
    else
        control = co_await controller_.frames().restoreFrame(std::move(request));
    // Read after the write, so that applyPlacement() judges the frame the window really took.
    latestWindows_ = co_await controller_.reconciler().refreshWindows();
    co_await controller_.applyPlacement(move, token, std::move(control),
                                        copyOf(findWindow(latestWindows_, move.window.id)), currency_,
                                        request_.topology.topologyKey, failure_, results_);
}

// Writes all tiles of the layout together. Before the write it is all or nothing; afterwards each
// window gets its own result.
Task<void> DisplayRecoveryApplyRun::writeTileBatch() {
    const std::vector<WindowDescriptor> windows = co_await controller_.reconciler().refreshWindows();
    const auto members = projectMembersWithWindow();
    // An earlier failure in the run also holds the batch back, and so does a changed project
    // window that is not itself in the batch.
    const bool writable = !failure_ && current() && std::ranges::all_of(members, [&](const auto& member) {
        return DisplayRecoveryController::isMemberWindowEquivalent(member, windows);
    }) && std::ranges::all_of(tileBatch_, [&](const DisplayRecoveryFrameMove& move) {
        return controller_.isMoveStillCurrent(move, windows, currency_.generation);
    });
    if (!writable) {
        // One window that changed holds back the whole batch.
        for (const DisplayRecoveryFrameMove& move : tileBatch_) stale(move.placement.recordID);
        co_return;
    }
    // tokens[i] belongs to tileBatch_[i], and the loop over the results below relies on that.
    // Every expected write is opened before the requests are built, since each request reads its
    // lease from the store.
    std::vector<Uuid> tokens;
    for (const DisplayRecoveryFrameMove& move : tileBatch_)
        tokens.push_back(store_.beginExpectedFrameWrite(move.window.id, move.target));
    std::vector<WindowFrameRequest> requests;
    for (const DisplayRecoveryFrameMove& move : tileBatch_)
        requests.push_back(leasedRequest(store_, move, false));
    const std::vector<WindowControlResult> controls =
        co_await controller_.frames().restoreFrames(std::move(requests));
    latestWindows_ = co_await controller_.reconciler().refreshWindows();
    for (std::size_t index = 0; index < tileBatch_.size(); ++index) {
        const DisplayRecoveryFrameMove& move = tileBatch_[index];
        // Results are matched by window, not by position, so they may arrive in another order or
        // be fewer than the requests.
        const auto control = std::ranges::find_if(
            controls, [&](const WindowControlResult& result) { return result.windowID == move.window.id; });
        if (control == controls.end()) {
            // Without a result there is nothing to verify, yet the expected write opened above
            // must still be completed or its token would stay open.
            store_.completeExpectedFrameWrite(tokens[index], move.window.id, move.placement.recordID, nullptr,
                                              false);
            stale(move.placement.recordID);
            continue;
        }
        co_await controller_.applyPlacement(move, tokens[index], *control,
                                            copyOf(findWindow(latestWindows_, move.window.id)), currency_,
                                            request_.topology.topologyKey, failure_, results_);
    }
}

// Gives the windows that found no room in the recovered layout a place to go. Does nothing without
// a layout controller or a layout, after a failure, or once the run is stale.
Task<void> DisplayRecoveryApplyRun::returnOverflowWindows() {
    ProjectLayoutController* layouts = controller_.layouts();
    if (plan_.failure || failure_ || !layout_ || !layouts || !current()) co_return;
    std::unordered_map<WindowRecordID, WindowIdentifier> windowIDs;
    for (const DisplayRecoveryMember& member : currency_.members)
        if (member.window) windowIDs.emplace(member.recordID, member.window->id);
    // The frames come from firstWindows_, not from latestWindows_, which the writes of this run
    // refresh. A window without a frame is left out and gets no target from the reachability pass.
    std::unordered_map<WindowIdentifier, Rect> nowFrames;
    for (const WindowDescriptor& window : firstWindows_)
        if (window.frame) nowFrames.emplace(window.id, *window.frame);
    const std::vector<LayoutDisplay> displays =
        DisplayRecoveryController::layoutDisplays(request_.topology.signature.drawableDisplays());
    const auto& minimums = controller_.sizeConstraints().minimumSizes();
    std::vector<LayoutOverflowReturn::Target> targets = LayoutOverflowReturn::targets(
        layout_->displays, windowIDs, nowFrames, initialFrames_, displays, minimums);
    // Receives the first set of targets, so that it adds none of those records again and treats
    // their frames as taken.
    const auto unreachable =
        unreachableOverflowTargets(layout_->displays, targets, windowIDs, nowFrames, displays, minimums);
    targets.insert(targets.end(), unreachable.begin(), unreachable.end());
    if (targets.empty()) co_return;
    // The full currency test, like every other write of the run: the run's own intent and completion
    // records are already in the currency cells, and the return's expected writes touch neither the
    // memberships, the display state nor the layout configuration.
    auto returned = co_await layouts->returnOverflowWindows(std::move(targets), latestWindows_, results_,
                                                            [this] { return current(); });
    // An empty return leaves the list from the last refresh in use.
    if (returned) latestWindows_ = std::move(*returned);
}

// Checks the applied results once more after all moves, since a later move or another writer may
// have disturbed a window that was right when it was written. Results can only be downgraded here,
// to stale or failed.
Task<void> DisplayRecoveryApplyRun::verify() {
    if (std::ranges::any_of(results_,
                            [](const auto& result) { return result.outcome.kind == Outcome::Kind::applied; }))
        latestWindows_ = co_await controller_.reconciler().refreshWindows();
    // Read after the only suspension in this method, so one answer holds for the whole loop.
    const bool isCurrent = current();
    verifiedWhileCurrent_ = isCurrent;
    for (ProjectLayoutWindowResult& result : results_) {
        if (result.outcome.kind != Outcome::Kind::applied || !result.requestedFrame) continue;
        const auto placement = std::ranges::find_if(
            plan_.placements, [&](const auto& entry) { return entry.recordID == result.recordID; });
        // A result for a record the plan did not place has no planned window to compare with and
        // keeps its outcome.
        if (placement == plan_.placements.end()) continue;
        const WindowIdentifier& id = placement->windowID;
        const auto bound = store_.windowID(placement->recordID);
        const auto captured = currency_.lifetimes.find(placement->recordID);
        const std::optional<Uuid> plannedLifetime =
            captured == currency_.lifetimes.end() ? std::nullopt : std::optional(captured->second);
        // The same window may have been unbound and bound again, which the identifier alone does
        // not show; the lifetime does. A record without a captured lifetime passes only if the
        // store has none now.
        const bool identityChanged = !bound || *bound != id || store_.bindingLifetime(id) != plannedLifetime;
        const WindowDescriptor* window = findWindow(latestWindows_, id);
        const auto member = std::ranges::find_if(currency_.members, [&](const DisplayRecoveryMember& entry) {
            return entry.recordID == result.recordID;
        });
        const bool equivalent = window && member != currency_.members.end() && member->window &&
                                window->automationMetadata().isLayoutEquivalent(*member->window);
        // Must be read before the evidence flag is overwritten below, or the verdict of the write
        // itself would be lost.
        const bool evidenceStale = result.controlResult && result.controlResult->frameWriteEvidence &&
                                   !result.controlResult->frameWriteEvidence->isCurrent;
        // Without a control result there is no write to hold a lease for, so the lease test is
        // passed by default.
        bool leaseValid = true;
        if (result.controlResult) {
            const auto lease = store_.bindingWriteLease(id);
            leaseValid = lease && lease->isValid();
        }
        const bool frameMatches =
            window && window->frame &&
            frameMatchesAllowingSizeSlack(*window->frame, *result.requestedFrame, kFrameMoveSizeSlack);
        // Overwritten even when the window is gone, so a frame observed earlier does not outlive
        // the window.
        result.observedFrame = window ? window->frame : std::nullopt;
        if (result.controlResult && result.controlResult->frameWriteEvidence) {
            result.controlResult->frameWriteEvidence->isCurrent =
                isCurrent && equivalent && leaseValid && frameMatches && !identityChanged && !evidenceStale;
        }
        // Stale takes precedence over failed. A window that disappeared is not equivalent, so it
        // ends as stale although its frame does not match either; failed is left for the planned
        // window, still current, that did not keep its frame.
        if (identityChanged || !isCurrent || !equivalent)
            result.outcome = Outcome::stale();
        else if (evidenceStale || !leaseValid || !frameMatches)
            result.outcome = Outcome::failed();
    }
}

// Asks the layout controller to bring windows that are too large for their place back inside a
// work area, starting from the latest window list and the results so far.
Task<void> DisplayRecoveryApplyRun::keepOversizedWindowsInside() {
    ProjectLayoutController* layouts = controller_.layouts();
    if (failure_ || !layouts || !current()) co_return;
    const std::vector<LayoutDisplay> displays =
        DisplayRecoveryController::layoutDisplays(request_.topology.signature.drawableDisplays());
    // Named locals only: GCC 12 destroys temporaries of a suspending expression twice.
    ProjectLayoutController::WorkAreaOf workArea =
        [this, displays](const WindowRecordID& record, const Rect& frame) -> std::optional<Rect> {
        // The display the plan chose comes first, even if the window's frame now lies on another.
        // A record without a placement, or whose display is not among the layout displays, falls
        // back to the general lookup.
        for (const DisplayRecoveryPlacement& placement : plan_.placements)
            if (placement.recordID == record)
                for (const LayoutDisplay& display : displays)
                    if (display.id == placement.displayID) return display.visibleFrame;
        return ProjectLayoutController::workAreaOf({}, displays, record, frame);
    };
    // Both callbacks refer to this run, which must therefore outlive the awaited call.
    std::function<bool()> isCurrent = [this] { return current(); };
    auto moved = co_await layouts->moveOversizedWindowsInside(latestWindows_, results_, std::move(workArea),
                                                              std::move(isCurrent));
    if (moved) latestWindows_ = std::move(*moved);
}

}  // namespace quorvane

/*
 * Turns pointer, window and system events into one layout drag at a time, held in `pending_` from
 * the press until the drop is handed over or the drag is reset. Pointer movement feeds a preview
 * run that works on the newest location, while window notifications settle which window is being
 * dragged. The release starts a delayed task that takes `pending_` and passes it to `complete`. A
 * reset during the drag leaves one of two marks that `mouseUp` reads to put the layout back. The
 * coroutines take weak references, and a generation counter makes results from an ended preview
 * run worthless.
 */
#include "layout/WindowLayoutDragController.h"

#include <cmath>
#include <utility>

#include "async/TaskContext.h"
#include "model/DisplayPlacementGeometry.h"

namespace quorvane {
namespace {

double distance(Point a, Point b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// Whether `result`, computed for an older location, selects the same target at `point`.
bool hasSameTarget(const WindowSnapPreview& result, Point point) {
    if (!result.targetRegions) {
        return result.targetFrame && DisplayPlacementGeometry::isValidFrame(*result.targetFrame) &&
               result.targetFrame->contains(point);
    }
    return WindowSnapPreview::targetIndex(*result.targetRegions, result.targetRegionsPreferNearestCenter,
                                          point) == result.selectedTargetIndex;
}

}  // namespace

std::shared_ptr<WindowLayoutDragController> WindowLayoutDragController::create(Duration releaseDelay,
                                                                               Environment environment) {
    return std::shared_ptr<WindowLayoutDragController>(
        new WindowLayoutDragController(releaseDelay, environment));
}

void WindowLayoutDragController::start() {
    if (isFollowing_) return;
    isFollowing_ = true;
    // The controller owns these subscriptions, so a strong capture would form a cycle and keep it
    // alive.
    const std::weak_ptr<WindowLayoutDragController> weak = weak_from_this();
    // While the board holds the drag, its own cancellation hands the drag back (one reset, not two).
    const auto resetIfAlive = [weak](auto&&...) {
        if (const auto self = weak.lock(); self && !self->isSuspended_) self->reset();
    };
    if (sources_.input != nullptr) {
        const GlobalInputMask mask = GlobalInputMask::leftDown | GlobalInputMask::leftUp |
                                     GlobalInputMask::leftDragged | GlobalInputMask::keyDown;
        inputSubscription_ = sources_.input->monitorInput(mask, [weak](const GlobalInputEvent& event) {
            if (const auto self = weak.lock()) self->handleInput(event);
        });
    }
    if (sources_.desktops != nullptr)
        desktopSubscription_ = sources_.desktops->observeDesktopSwitches(resetIfAlive);
    if (sources_.sleep != nullptr) {
        sleepSubscription_ = sources_.sleep->observeSleep([weak](SystemSleepEvent event) {
            if (event != SystemSleepEvent::willSleep) return;
            if (const auto self = weak.lock(); self && !self->isSuspended_) self->reset();
        });
    }
}

// The drag is reset before `isFollowing_` is cleared; a later `start` then subscribes afresh to
// the sources set by that time.
void WindowLayoutDragController::stop() {
    reset();
    inputSubscription_.cancel();
    desktopSubscription_.cancel();
    sleepSubscription_.cancel();
    isFollowing_ = false;
}

void WindowLayoutDragController::handleInput(const GlobalInputEvent& event) {
    using Kind = GlobalInputEvent::Kind;
    if (event.inOwnWindow) {
        // A click or Escape in the program's own windows only cancels; the window still gets the event.
        if (event.kind == Kind::leftDown || (event.kind == Kind::keyDown && event.isEscape)) reset();
        return;
    }
    switch (event.kind) {
        case Kind::keyDown:
            if (event.isEscape && !isSuspended_) reset();
            return;
        case Kind::leftDown:
            mouseDown(event.location);
            return;
        case Kind::leftDragged:
            pointerMoved(event.location);
            return;
        case Kind::leftUp:
            // The board took this drag over; its own release handling ends it.
            if (!isSuspended_) mouseUp(event.location);
            return;
        case Kind::rightDown:
            return;
    }
}

// The reset comes first because it can mark the previous drag as cancelled. The two marks are
// cleared after it, so an old drag cannot trigger a restore at the release of this press. When
// `begin` is absent or declines, `pending_` stays empty and later pointer movement is ignored.
void WindowLayoutDragController::mouseDown(Point location) {
    reset();
    cancelledMoveAwaitingRelease_ = false;
    cancelledDrag_.reset();
    pending_ = begin ? begin(location) : std::nullopt;
    isMouseDown_ = pending_.has_value();
}

void WindowLayoutDragController::pointerMoved(Point location) {
    if (!pending_) return;
    // The workspace may have changed since the press. The reset runs while the button still counts
    // as down, so a drag that had moved is remembered for restoring at the release.
    if (!isDragCurrent()) {
        reset();
        return;
    }
    lastPointer_ = location;
    // The last accepted preview is shown again at the new location at once, so the highlight can
    // follow the pointer while a newer request is still running.
    if (presentedPreview_ && previewSurface) previewSurface->show(*presentedPreview_, location);
    // Movement is measured from the press point and the flag stays set if the pointer returns.
    // From (100, 100), a move to (100, 101) counts, while (100.5, 100.5) is only about 0.71 away
    // and does not.
    if (distance(pending_->startPoint, location) >= 1) didMove_ = true;
    if (isMouseDown_ && didMove_ && preview && !isSuspended_) {
        previewPoint_ = location;
        // Location and number change together; a running request compares its own number with this
        // one to learn whether the pointer has moved on.
        ++previewRequestID_;
        schedulePreviewUpdate();
    }
}

// A set `previewTask_` blocks a second run, even when that task is already cancelled. The waiting
// `previewPoint_` is not lost, because the finish of the old run calls this again.
void WindowLayoutDragController::schedulePreviewUpdate() {
    if (previewTask_ || !isMouseDown_ || !preview || isSuspended_) return;
    previewTask_ = spawn(*environment_.mainExecutor, runPreviewUpdates(weak_from_this(), previewGeneration_));
}

void WindowLayoutDragController::present(const WindowSnapPreview& result, Point point) {
    presentedPreview_ = result;
    // A result that names its source also settles which window is dragged. If `selectSource`
    // accepts it, the release no longer needs to ask `sourceMoved`.
    if (result.sourceID && pending_ && pending_->selectSource(*result.sourceID)) windowMoved_ = true;
    if (previewSurface) previewSurface->show(result, point);
}

// Each pass takes the waiting location, asks for a preview without holding the controller, then
// locks it again and judges the answer. `generation` is the value at scheduling; `hidePreview`
// raises the controller's counter, so an answer that arrives after a release or reset is dropped.
Task<void> WindowLayoutDragController::runPreviewUpdates(std::weak_ptr<WindowLayoutDragController> weak,
                                                         std::uint64_t generation) {
    for (;;) {
        // Pass start: the controller is held only between suspensions.
        std::optional<WindowLayoutDrag> drag;
        Point point;
        std::uint64_t requestID = 0;
        std::function<Task<std::optional<WindowSnapPreview>>(WindowLayoutDrag, Point)> request;
        {
            const auto self = weak.lock();
            if (!self) co_return;
            const bool cancelled = co_await isTaskCancelled();
            if (cancelled || self->previewGeneration_ != generation || !self->isMouseDown_ ||
                !self->previewPoint_ || !self->pending_)
                break;
            point = *self->previewPoint_;
            requestID = self->previewRequestID_;
            // Taking the location leaves the slot empty, so a value found there later means that a
            // newer one arrived during the request.
            self->previewPoint_.reset();
            drag = self->pending_;
            // The callable is copied into the coroutine along with the drag, so both outlive the
            // controller or a replaced `preview` while the request is awaited.
            request = self->preview;
        }
        std::optional<WindowSnapPreview> result;
        if (request) {
            Task<std::optional<WindowSnapPreview>> asking = request(std::move(*drag), point);
            result = co_await std::move(asking);
        }
        TimerScheduling* timers = nullptr;
        {
            const auto self = weak.lock();
            if (!self) co_return;
            const bool cancelled = co_await isTaskCancelled();
            if (cancelled || self->previewGeneration_ != generation || !self->isMouseDown_) break;
            if (!self->isDragCurrent()) {
                self->reset();
                break;
            }
            // The answer belongs to the newest request, so it is final: an empty one removes the
            // preview. With no newer location waiting, the run ends here.
            if (requestID == self->previewRequestID_) {
                if (!result) {
                    self->presentedPreview_.reset();
                    if (self->previewSurface) self->previewSurface->hide();
                } else {
                    self->present(*result, point);
                    self->previewPoint_.reset();
                }
                if (!self->previewPoint_) break;
            } else {
                // The pointer moved during the request. The late answer is still used if it
                // selects the same target at the newest location, which saves another request;
                // otherwise the loop pauses and asks again.
                const std::optional<Point> newest =
                    self->previewPoint_ ? self->previewPoint_ : self->lastPointer_;
                if (result && newest && hasSameTarget(*result, *newest)) {
                    self->present(*result, *newest);
                    self->previewPoint_.reset();
                    break;
                }
            }
            // Copied out because the strong reference ends with this block and the pause must not
            // depend on it.
            timers = self->environment_.timers;
        }
        const bool slept = co_await timers->sleep(previewPause);
        if (!slept) break;
    }
    // Finish.
    const auto self = weak.lock();
    if (!self) co_return;
    // Clearing the handle must come before rescheduling, which refuses to start while one is set.
    // This also serves a new press that came while a cancelled run was winding down: its location
    // is waiting and gets a run with the current generation.
    self->previewTask_.reset();
    if (self->isMouseDown_ && self->previewPoint_) self->schedulePreviewUpdate();
}

// The release location is first treated as a last movement, so it can still set `didMove_` or find
// the drag outdated. Only then does `hidePreview` clear `isMouseDown_`, which `reset` needs in
// order to remember a cancelled drag. The cancellation marks are handled before `pending_`.
void WindowLayoutDragController::mouseUp(Point location) {
    pointerMoved(location);
    hidePreview();
    if (cancelledMoveAwaitingRelease_) {
        cancelledMoveAwaitingRelease_ = false;
        cancelledDrag_.reset();
        if (!pending_ && restoreAfterCancelledMove) restoreAfterCancelledMove();
        return;
    }
    // The drag was cancelled before its window was seen moving, so the window has to be checked
    // before the layout is put back.
    if (cancelledDrag_) {
        WindowLayoutDrag drag = std::move(*cancelledDrag_);
        cancelledDrag_.reset();
        spawn(*environment_.mainExecutor, checkCancelledMove(weak_from_this(), std::move(drag)));
        return;
    }
    if (!pending_) return;
    // `pending_` survives until the wait is over, so a second release in that time replaces the
    // first and restarts the delay with its own location.
    if (completionTask_) completionTask_->cancel();
    completionTask_ = spawn(*environment_.mainExecutor, completeRelease(weak_from_this(), location));
}

// Waits, takes the drag out of the controller, confirms the movement if needed, then hands over
// the drop. The controller is locked afresh after each wait, and its destruction ends the task
// quietly. Until `completionTask_` is cleared, a reset can still cancel the drop.
Task<void> WindowLayoutDragController::completeRelease(std::weak_ptr<WindowLayoutDragController> weak,
                                                       Point location) {
    TimerScheduling* timers = nullptr;
    Duration delay{};
    {
        const auto self = weak.lock();
        if (!self) co_return;
        timers = self->environment_.timers;
        delay = self->releaseDelay_;
    }
    // Window-moved observations arriving during this wait still identify the dragged window.
    const bool waited = co_await timers->sleep(delay);
    if (!waited) co_return;
    std::optional<WindowLayoutDrag> drag;
    bool moved = false;
    bool seen = false;
    std::function<Task<bool>(WindowLayoutDrag)> confirm;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        // The flags are read only after the delay, because `windowGeometryChanged` may have set
        // them or changed the source meanwhile. Exchanging them leaves the controller without a
        // drag.
        drag = std::exchange(self->pending_, std::nullopt);
        moved = std::exchange(self->didMove_, false);
        seen = std::exchange(self->windowMoved_, false);
        confirm = self->sourceMoved;
    }
    const bool cancelled = co_await isTaskCancelled();
    if (cancelled || !moved || !drag) co_return;
    // A window already seen moving needs no question. Without a `sourceMoved` callback, pointer
    // movement alone is enough.
    if (!seen && confirm) {
        Task<bool> asking = confirm(*drag);
        const bool sourceMoved = co_await std::move(asking);
        const bool cancelledWhileAsking = co_await isTaskCancelled();
        if (!sourceMoved || cancelledWhileAsking) co_return;
    }
    std::function<Task<void>(WindowLayoutDrag, Point)> completion;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        // From here a reset no longer cancels the drop.
        self->completionTask_.reset();
        completion = self->complete;
    }
    if (completion) {
        Task<void> completing = completion(std::move(*drag), location);
        co_await std::move(completing);
    }
}

// Restores the layout only if `sourceMoved` confirms that the window left its place; without that
// callback it restores directly. It works on its own copy of the drag, since `reset` has already
// emptied `pending_`.
Task<void> WindowLayoutDragController::checkCancelledMove(std::weak_ptr<WindowLayoutDragController> weak,
                                                          WindowLayoutDrag drag) {
    std::function<Task<bool>(WindowLayoutDrag)> confirm;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        confirm = self->sourceMoved;
    }
    if (confirm) {
        Task<bool> asking = confirm(std::move(drag));
        const bool moved = co_await std::move(asking);
        if (!moved) co_return;
    }
    const auto self = weak.lock();
    if (self && self->restoreAfterCancelledMove) self->restoreAfterCancelledMove();
}

void WindowLayoutDragController::reset() {
    // A drag the board had taken over is not remembered as cancelled here: the board says whether the
    // layout goes back (a drop on it keeps the window where the board put it).
    const bool wasSuspended = std::exchange(isSuspended_, false);
    // Tested before `hidePreview` clears `isMouseDown_` and before `pending_` is emptied. After
    // the release the button no longer counts as down, so a reset during the release delay leaves
    // no mark.
    if (pending_ && didMove_ && isMouseDown_ && !wasSuspended) {
        if (windowMoved_) {
            cancelledMoveAwaitingRelease_ = true;
        } else {
            cancelledDrag_ = pending_;
        }
    }
    hidePreview();
    if (completionTask_) completionTask_->cancel();
    completionTask_.reset();
    pending_.reset();
    didMove_ = false;
    windowMoved_ = false;
}

// Ends only the preview side: `pending_`, `didMove_` and `windowMoved_` survive, which lets
// `mouseUp` call this and still complete the drop. Emptying `previewPoint_` keeps the finishing
// run from starting another one.
void WindowLayoutDragController::hidePreview() {
    isMouseDown_ = false;
    ++previewGeneration_;
    previewPoint_.reset();
    lastPointer_.reset();
    presentedPreview_.reset();
    // The handle stays until the task's finish clears it.
    if (previewTask_) previewTask_->cancel();
    if (previewSurface) previewSurface->hide();
}

// Asks again for the same location because the windows changed, not the pointer. Before the first
// pointer movement there is no location and nothing happens.
void WindowLayoutDragController::refreshPreview() {
    if (!lastPointer_) return;
    previewPoint_ = lastPointer_;
    ++previewRequestID_;
    schedulePreviewUpdate();
}

void WindowLayoutDragController::windowGeometryChanged(const WindowIdentifier& window, bool isResize) {
    if (pending_ && !isDragCurrent()) {
        reset();
        return;
    }
    // Until movement is known, any moved window that `selectSource` accepts may become the source;
    // afterwards only the current source is considered. A resize never selects one.
    if (!isResize && pending_ && (!didMove_ || window == pending_->source.windowID)) {
        WindowLayoutDrag copy = *pending_;
        if (copy.selectSource(window)) {
            pending_ = std::move(copy);
            didMove_ = true;
            windowMoved_ = true;
            if (isMouseDown_) refreshPreview();
            return;
        }
    }
    // Another window's move or a resize can change the preview, so it is requested again even
    // though the pointer stands still.
    if (isMouseDown_ && didMove_) refreshPreview();
}

void WindowLayoutDragController::windowDestroyed(const WindowIdentifier& window) {
    if (pending_ && (pending_->initialFrames.contains(window) || window == pending_->source.windowID))
        reset();
}

}  // namespace quorvane

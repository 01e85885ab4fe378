/*
 * Shows captured window images gliding over one screen region, and ties the regions of one move
 * together. A session is built with its canvas and layers, begun to map the canvas and start the
 * motion, possibly retargeted while it runs, and ended through dismiss(), which the hand-off, the
 * safety deadline and the observed system events all reach. Frames are kept relative to the
 * region's origin, and began_ is the uptime from which the rest of the animation is measured. The
 * transition forwards new requests to its sessions only when all of them accept, and the end of
 * one session dismisses the others.
 */
#include "windows/WindowSnapshotCanvasSession.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "async/TaskContext.h"
#include "model/DisplayPlacementGeometry.h"
#include "platform/LogCategories.h"

namespace quorvane {
namespace {

// Turns global coordinates into area-relative ones: with the area's origin at (1000, 0), a rect at
// (1200, 50) becomes (200, 50), and one at (900, 50) becomes (-100, 50). The size is kept and
// nothing is clipped.
Rect offset(const Rect& rect, const Rect& area) {
    return Rect(rect.origin.x - area.origin.x, rect.origin.y - area.origin.y, rect.size.width,
                rect.size.height);
}

}  // namespace

std::shared_ptr<WindowSnapshotCanvasSession> WindowSnapshotCanvasSession::make(
    WindowImage background, std::vector<WindowImage> windowImages,
    const std::vector<WindowFrameRequest>& requests, HandoffWait waitForHandoff, Rect area,
    WindowSnapshotSessionEnvironment environment) {
    // Plain new, because the constructor is private and std::make_shared cannot reach it.
    std::shared_ptr<WindowSnapshotCanvasSession> session(
        new WindowSnapshotCanvasSession(std::move(waitForHandoff), area, std::move(environment)));
    session->canvas_ = session->environment_.makeCanvas();
    session->canvas_->setArea(area);
    session->canvas_->setBackground(std::make_shared<const WindowImage>(std::move(background)));
    // The shorter list decides: surplus images or requests get no layer.
    const std::size_t pairs = std::min(windowImages.size(), requests.size());
    for (std::size_t index = 0; index < pairs; ++index) {
        const WindowFrameRequest& request = requests[index];
        if (!request.window.frame) continue;
        const Rect frame = offset(*request.window.frame, area);
        // The order of these calls is the layer index that animate() later passes to setMotion, so
        // a layer must be added exactly when the lists below grow.
        session->canvas_->addLayer(std::make_shared<const WindowImage>(std::move(windowImages[index])),
                                   frame);
        session->layerFrames_.push_back(frame);
        session->motions_.emplace_back();
        session->targets_.push_back(offset(request.targetRect(), area));
        // Only windows that got a layer: the lists stay index-parallel.
        session->windowIDs_.push_back(request.window.id);
    }
    return session;
}

WindowSnapshotCanvasSession::HandoffWait WindowSnapshotCanvasSession::defaultWaitForHandoff(
    TimerScheduling& timers) {
    // Captures the timers by reference, so they must outlive the returned function.
    return [&timers](Duration duration) { return timers.sleep(duration); };
}

double WindowSnapshotCanvasSession::now() const {
    return secondsOf(environment_.clock->uptime().time_since_epoch());
}

void WindowSnapshotCanvasSession::begin(double deadline, bool startMoving, double mediaStart) {
    if (isDismissed_) return;
    began_ = now();
    // The callback is handed to the canvas, which the session owns, so a strong pointer here could
    // keep both alive in a cycle.
    const std::weak_ptr<WindowSnapshotCanvasSession> painted = weak_from_this();
    canvas_->mapAndPaint([painted] {
        const auto self = painted.lock();
        if (!self) return;
        self->isShown_ = true;
        if (self->shownWaiter_) self->shownWaiter_->resume(true);
    });
    if (startMoving) animate(mediaStart);

    const std::weak_ptr<WindowSnapshotCanvasSession> weak = weak_from_this();
    // Takes any arguments, so one handler fits sources with different event types. It holds the
    // session weakly, so a subscription never prolongs its life.
    const auto dismissIfAlive = [weak](auto&&...) {
        if (const auto self = weak.lock()) self->dismiss();
    };
    if (environment_.input != nullptr) {
        const GlobalInputMask mask =
            GlobalInputMask::leftDown | GlobalInputMask::rightDown | GlobalInputMask::keyDown;
        subscriptions_.push_back(environment_.input->monitorInput(mask, dismissIfAlive));
    }
    if (environment_.desktops != nullptr)
        subscriptions_.push_back(environment_.desktops->observeDesktopSwitches(dismissIfAlive));
    if (environment_.sleep != nullptr) {
        // Needs its own handler because only the event before sleep ends the session; other sleep
        // events are ignored.
        subscriptions_.push_back(environment_.sleep->observeSleep([weak](SystemSleepEvent event) {
            if (event != SystemSleepEvent::willSleep) return;
            if (const auto self = weak.lock()) self->dismiss();
        }));
    }
    if (environment_.displays != nullptr) {
        // Observing displays can fail; the session then runs on without this source.
        auto observed = environment_.displays->observeDisplayEvents(dismissIfAlive);
        if (observed) subscriptions_.push_back(std::move(observed).value());
    }
    deadline_ = spawn(*environment_.mainExecutor,
                      runDeadline(weak, environment_.timers, durationFromSeconds(deadline)));
}

// Returns after the first paint, the session's end or the limit, whichever comes first, without
// telling the caller which. It returns at once if a waiter was already set, since shownWaiter_ is
// not cleared after use.
Task<void> WindowSnapshotCanvasSession::waitUntilShown(Duration limit) {
    if (isShown_ || isDismissed_ || shownWaiter_) co_return;
    // Keeps the session alive while the coroutine is suspended.
    const std::shared_ptr<WindowSnapshotCanvasSession> self = shared_from_this();
    const OneShot<bool> shown;
    shownWaiter_ = shown;
    const TimerToken timer = environment_.timers->scheduleAfter(limit, *environment_.mainExecutor,
                                                                [shown] { shown.resume(false); });
    co_await shown;
    timer.cancel();
}

Task<void> WindowSnapshotCanvasSession::runDeadline(std::weak_ptr<WindowSnapshotCanvasSession> weak,
                                                    TimerScheduling* timers, Duration deadline) {
    // False means the sleep was cut short, as when dismiss() cancels this task, so nothing is left
    // to end.
    const bool reached = co_await timers->sleep(deadline);
    if (!reached) co_return;
    logging::performance().debug("Snapshot dismissed at safety deadline");
    if (const auto self = weak.lock()) self->dismiss();
}

// A layer without a motion yet rests at its starting frame; afterwards its motion alone decides
// the position.
std::vector<Rect> WindowSnapshotCanvasSession::layerFramesAt(double time) const {
    std::vector<Rect> frames;
    for (std::size_t index = 0; index < layerFrames_.size(); ++index)
        frames.push_back(motions_[index] ? motions_[index]->frameAt(time) : layerFrames_[index]);
    return frames;
}

void WindowSnapshotCanvasSession::animate(double mediaStart) {
    // Each layer starts from where it is on screen now, so a new target never makes it jump.
    const std::vector<Rect> onScreen = layerFramesAt(now());
    for (std::size_t index = 0; index < targets_.size(); ++index) {
        const SnapshotMotion motion{onScreen[index], targets_[index], mediaStart};
        motions_[index] = motion;
        layerFrames_[index] = targets_[index];
        canvas_->setMotion(index, motion);
    }
}

bool WindowSnapshotCanvasSession::accepts(const std::vector<WindowFrameRequest>& requests,
                                          const std::vector<Rect>& areas) const {
    if (isDismissed_ || isFinishing_ || !began_) return false;
    if (requests.size() != windowIDs_.size()) return false;
    std::unordered_set<WindowIdentifier> requested;
    for (const WindowFrameRequest& request : requests) requested.insert(request.window.id);
    // Compared as sets, so order is free. Together with the size check this also rejects
    // duplicates: requests A, A against windows A, B match in size, but {A} differs from {A, B}.
    const std::unordered_set<WindowIdentifier> own(windowIDs_.begin(), windowIDs_.end());
    if (requested != own) return false;
    return std::all_of(requests.begin(), requests.end(), [&areas](const WindowFrameRequest& request) {
        const Rect target = request.targetRect();
        return request.isAdmitted() && DisplayPlacementGeometry::isValidFrame(target) &&
               std::any_of(areas.begin(), areas.end(),
                           [&target](const Rect& area) { return area.contains(target); });
    });
}

bool WindowSnapshotCanvasSession::retarget(const std::vector<WindowFrameRequest>& requests, bool startMoving,
                                           const std::optional<std::vector<Rect>>& areas) {
    if (!accepts(requests, areas ? *areas : std::vector<Rect>{area_})) return false;
    std::vector<Rect> targets;
    // Follows the session's own window order, not that of the requests, to stay parallel with the
    // layers. The search always finds a match because accepts() has proved the window sets equal.
    for (const WindowIdentifier& window : windowIDs_) {
        const auto request =
            std::find_if(requests.begin(), requests.end(),
                         [&window](const WindowFrameRequest& r) { return r.window.id == window; });
        // The target may lie in another session's area; its relative frame then falls outside this
        // region, and the layer glides out of view here.
        targets.push_back(offset(request->targetRect(), area_));
    }
    targets_ = std::move(targets);
    if (startMoving && !isDismissed_ && !isFinishing_) {
        // Restarts the animation's clock, so finishHandoff() waits a full duration from this
        // retarget rather than from begin().
        began_ = now();
        animate(*began_);
    }
    return true;
}

Task<void> WindowSnapshotCanvasSession::finishHandoff() {
    const std::shared_ptr<WindowSnapshotCanvasSession> self = shared_from_this();
    const bool cancelled = co_await isTaskCancelled();
    if (began_ && !isDismissed_ && !cancelled) {
        // Set before the wait so that accepts() refuses new targets from here on.
        isFinishing_ = true;
        // With began_ at 10.0 and the clock at 10.1, the wait is the duration less 0.1 s; zero or
        // less means the animation is over and no wait is needed.
        const double remaining = *began_ + SnapshotMotion::duration - now();
        bool waited = true;
        if (remaining > 0) {
            Task<bool> waiting = waitForHandoff_(durationFromSeconds(remaining));
            waited = co_await std::move(waiting);
        }
        const bool cancelledWhileWaiting = co_await isTaskCancelled();
        if (waited && !isDismissed_ && !cancelledWhileWaiting) {
            logging::performance().debug("Snapshot handoff completed in %{public}.*f ms", 1,
                                         (now() - *began_) * 1000);
        }
    }
    // Reached on every path, also when cancelled or never begun, so the canvas does not stay up.
    dismiss();
}

void WindowSnapshotCanvasSession::dismiss() {
    if (isDismissed_) return;
    // Set before anything else runs, because onDismiss leads through dismissAll() back into this
    // method, which must then return at once.
    isDismissed_ = true;
    if (deadline_) deadline_->cancel();
    deadline_.reset();
    subscriptions_.clear();
    canvas_->discard();
    if (shownWaiter_) shownWaiter_->resume(false);
    if (auto callback = std::exchange(onDismiss, nullptr)) callback();
}

std::shared_ptr<WindowSnapshotCanvasTransition> WindowSnapshotCanvasTransition::make(
    Executor& mainExecutor, std::vector<std::shared_ptr<WindowSnapshotCanvasSession>> sessions) {
    std::shared_ptr<WindowSnapshotCanvasTransition> transition(
        new WindowSnapshotCanvasTransition(mainExecutor));
    const std::weak_ptr<WindowSnapshotCanvasTransition> weak = transition;
    for (const auto& session : sessions) {
        // Weak, because the transition owns the sessions and a strong capture would form a cycle.
        session->onDismiss = [weak] {
            if (const auto strong = weak.lock()) strong->dismissAll();
        };
        transition->sessions.push_back(session);
    }
    transition->canvasSessions_ = std::move(sessions);
    return transition;
}

bool WindowSnapshotCanvasTransition::present(const std::vector<WindowFrameRequest>& requests,
                                             bool startMoving) {
    std::vector<Rect> areas;
    for (const auto& session : canvasSessions_) areas.push_back(session->area());
    if (canvasSessions_.empty()) return false;
    // A separate pass before any change, so a refusal leaves every session on its old targets
    // instead of moving some regions and not others.
    for (const auto& session : canvasSessions_) {
        if (session->isDismissed() || !session->accepts(requests, areas)) return false;
    }
    for (const auto& session : canvasSessions_) {
        if (!session->retarget(requests, startMoving, areas)) {
            dismissAll();
            return false;
        }
    }
    return true;
}

Task<void> WindowSnapshotCanvasTransition::completeHandoff() {
    // The sessions wait out their animations side by side; cancelling the caller ends them all.
    std::vector<TaskHandle<void>> handoffs;
    // The first session to finish dismisses the rest through onDismiss; those still waiting then
    // find themselves dismissed and log no hand-off.
    for (const auto& session : canvasSessions_)
        handoffs.push_back(spawn(mainExecutor_, session->finishHandoff()));
    const CancellationToken token = co_await currentCancellationToken();
    CancellationRegistration registration = token.onCancel([handoffs] {
        for (const auto& handoff : handoffs) handoff.cancel();
    });
    for (const auto& handoff : handoffs) co_await handoff.join();
}

void WindowSnapshotCanvasTransition::dismissAll() {
    // Each session's dismissal calls back into this method, so the flag stops the recursion.
    if (dismissing) return;
    dismissing = true;
    for (const auto& session : canvasSessions_) session->dismiss();
}

}  // namespace quorvane

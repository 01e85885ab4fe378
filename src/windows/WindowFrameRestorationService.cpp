/*
 * Turns a batch of frame requests into one blocking write on the pool, together with whatever
 * shows the move on screen. restoreFrames does the work, and the single-window calls feed it a
 * batch of one. It picks destinations, takes over the retained transition or prepares a new one,
 * gets the images shown, writes, and then hands the transition off, keeps it or dismisses it. The
 * begin and end calls set two flags and manage the retained transition between batches, so they
 * must bracket the restoreFrames calls they are meant to affect.
 */
#include "windows/WindowFrameRestorationService.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "async/CancellationToken.h"
#include "async/OnBackground.h"
#include "async/TaskContext.h"
#include "windows/WindowControlService.h"

namespace quorvane {
namespace {

constexpr int kDefaultHz = 60;
constexpr int kMaximumHz = 120;
// Seconds handed to each session's begin. The longer one below applies inside a placement
// sequence, where one transition may stay up across several restoreFrames calls.
constexpr double kSnapshotDeadline = 0.6;
constexpr double kPlacementSequenceSnapshotDeadline = 2;
// How long the writes wait for the images to reach the screen.
constexpr double kSnapshotShowLimit = 0.05;

// Marks the transition dismissing and dismisses each session, once.
void dismiss(WindowSnapshotTransition& transition) {
    // Several paths of restoreFrames and endLayoutResolution can reach the same transition. The
    // flag is set before the sessions are told, so a second call returns at once.
    if (transition.dismissing) return;
    transition.dismissing = true;
    for (const auto& session : transition.sessions) session->dismiss();
}

// False for a transition without sessions, which is why callers that need images also test that
// the list is not empty.
bool anySessionDismissed(const WindowSnapshotTransition& transition) {
    return std::any_of(transition.sessions.begin(), transition.sessions.end(),
                       [](const auto& session) { return session->isDismissed(); });
}

double overlapArea(const Rect& a, const Rect& b) {
    const Rect overlap = a.intersection(b);
    return overlap.size.width * overlap.size.height;
}

}  // namespace

WindowFrameRestorationService::WindowFrameRestorationService(
    WindowFramesControlling& controlService, std::shared_ptr<WindowSnapshotAnimator> snapshots,
    std::function<bool()> reduceMotion, LeaseProvider geometryLease, Environment environment)
    : controlService_(controlService),
      snapshots_(std::move(snapshots)),
      reduceMotion_(std::move(reduceMotion)),
      geometryLease_(std::move(geometryLease)),
      environment_(environment) {}

// The clock's uptime in seconds. Session starts and the show limit are all measured on this one
// scale, so they can be compared and subtracted.
double WindowFrameRestorationService::mediaTime() const {
    return secondsOf(environment_.clock->uptime().time_since_epoch());
}

WindowFrameRestorationService::Destinations WindowFrameRestorationService::destinations(
    std::vector<WindowFrameRequest> requests, const std::vector<PlatformScreen>& screens) {
    // The platform's frames are bottom-left; the primary screen's top edge is y = 0 in top-left space.
    const double primaryMaxY = screens.empty() ? 0 : screens.front().frame.maxY();
    std::vector<Rect> frames;
    for (const PlatformScreen& screen : screens) {
        // Flips the vertical axis. With a primary screen whose top edge is at 1080, a screen whose
        // top edge is at 2160 gets y = 1080 - 2160 = -1080, above the primary one.
        frames.emplace_back(screen.frame.origin.x, primaryMaxY - screen.frame.maxY(), screen.frame.size.width,
                            screen.frame.size.height);
    }
    double fastest = 0;
    bool touchesScreen = false;
    for (WindowFrameRequest& request : requests) {
        const Rect target = request.targetRect();
        // A destination the request already carried is dropped, so a target off all screens ends
        // up with none rather than a stale one.
        request.destinationDisplay.reset();
        double largest = 0;
        for (std::size_t index = 0; index < frames.size(); ++index) {
            if (!frames[index].intersects(target)) continue;
            touchesScreen = true;
            // Counts each screen the target touches, not just the destination, so a window lying
            // across a 60 Hz and a 120 Hz screen is driven at 120.
            fastest = std::max(fastest, screens[index].maximumRefreshRate);
            const double overlap = overlapArea(frames[index], target);
            if (overlap > largest) {
                largest = overlap;
                request.destinationDisplay = frames[index];
            }
        }
    }
    // The cap comes before the rounding: 59.94 gives 60, and 144 gives 120.
    const int targetHz =
        touchesScreen ? static_cast<int>(std::lround(std::min(fastest, double{kMaximumHz}))) : kDefaultHz;
    return {std::move(requests), targetHz};
}

Task<WindowControlResult> WindowFrameRestorationService::restoreFrame(WindowFrameRequest request) {
    const bool cancelled = co_await isTaskCancelled();
    // The batch gets a copy because the original is still needed below: restoreFrames returns an
    // empty list when the task is cancelled, and the caller must then get an unattempted result
    // for this request.
    if (!cancelled && request.isAdmitted() && isAbsentOrValid(geometryLease_())) {
        // A named list: GCC 12 cannot keep a braced list alive across a suspension.
        std::vector<WindowFrameRequest> batch(1, request);
        std::vector<WindowControlResult> results = co_await restoreFrames(std::move(batch));
        if (!results.empty()) co_return std::move(results.front());
    }
    co_return unattemptedResult(request, environment_.clock->wallNow(), environment_.uuids->makeRandom());
}

Task<WindowControlResult> WindowFrameRestorationService::restoreWindowFrame(WindowDescriptor window,
                                                                            CodableFrame frame) {
    WindowFrameRequest request;
    request.frame = frame;
    request.window = std::move(window);
    co_return co_await restoreFrame(std::move(request));
}

void WindowFrameRestorationService::beginLayoutResolution() {
    // Closes whatever was still open first, so images retained by an earlier sequence are
    // dismissed and not carried into this one. A layout resolution also counts as a placement
    // sequence, and therefore sets both flags.
    endLayoutResolution();
    isResolvingLayout_ = true;
    isPlacementSequence_ = true;
}

void WindowFrameRestorationService::beginPlacementSequence() {
    endLayoutResolution();
    isPlacementSequence_ = true;
}

void WindowFrameRestorationService::endLayoutResolution() {
    // The dismissal has to come before the reset, which drops the member's pointer to the
    // sessions. With nothing retained this just clears the flags, so a repeated call does no harm.
    if (retainedSnapshot_) dismiss(*retainedSnapshot_);
    retainedSnapshot_.reset();
    isResolvingLayout_ = false;
    isPlacementSequence_ = false;
}

Task<std::vector<WindowControlResult>> WindowFrameRestorationService::restoreFrames(
    std::vector<WindowFrameRequest> requests) {
    const bool reduce = reduceMotion_();
    Destinations batch = destinations(std::move(requests), environment_.screens->screens());
    const std::size_t requestCount = batch.requests.size();
    // Fetched once, so the whole batch is judged by the lease it started with, even if the
    // provider later hands out another.
    const std::shared_ptr<GeometryWriteLease> serviceLease = geometryLease_();

    // This call's transition: the retained one when it takes the batch over, else a new one.
    std::shared_ptr<WindowSnapshotTransition> transition;
    const bool cancelledBeforeSnapshot = co_await isTaskCancelled();
    // The retained transition is reused if present accepts the new batch. Otherwise it is
    // dismissed below before a new one is prepared, so two sets of images do not compete.
    if (!reduce && isAbsentOrValid(serviceLease) && !cancelledBeforeSnapshot && retainedSnapshot_ &&
        retainedSnapshot_->present(batch.requests, !isResolvingLayout_)) {
        transition = retainedSnapshot_;
    } else {
        if (retainedSnapshot_) dismiss(*retainedSnapshot_);
        if (!reduce) {
            Task<std::shared_ptr<WindowSnapshotTransition>> preparing =
                snapshots_->prepareTransition(batch.requests, serviceLease);
            transition = co_await std::move(preparing);
            if (transition && !anySessionDismissed(*transition)) {
                const double deadline =
                    isPlacementSequence_ ? kPlacementSequenceSnapshotDeadline : kSnapshotDeadline;
                const double start = mediaTime();
                for (const auto& session : transition->sessions)
                    session->begin(deadline, !isResolvingLayout_, start);
                // The images cover the windows before they move; a canvas slow to paint costs at most the
                // limit, shared by all sessions.
                for (const auto& session : transition->sessions) {
                    // Each session gets what the earlier ones left of the limit: if the first took
                    // 0.03 s, the second may wait 0.02 s.
                    const double remaining = start + kSnapshotShowLimit - mediaTime();
                    if (remaining <= 0) break;
                    co_await session->waitUntilShown(durationFromSeconds(remaining));
                }
            } else if (transition) {
                // It cannot start: the windows are still written, without images and without motion.
                dismiss(*transition);
            }
        }
    }
    // The member gives the transition up for the duration of the writes. It is stored again
    // further down if the batch fails in part and the sequence goes on.
    retainedSnapshot_.reset();

    // Asked again because preparing and showing the images suspends, and the task may have been
    // cancelled meanwhile.
    const bool cancelledBeforeWrites = co_await isTaskCancelled();
    if (cancelledBeforeWrites) {
        if (transition) dismiss(*transition);
        co_return std::vector<WindowControlResult>{};
    }

    // Cancelling the calling task reaches the writes only through this lease. Named locals only: GCC 12
    // destroys lambda temporaries of a suspending expression twice.
    auto taskLease = std::make_shared<GeometryWriteLease>();
    const CancellationToken token = co_await currentCancellationToken();
    CancellationRegistration registration = invalidateOnCancel(token, taskLease);
    // A null transition means there are no images, so the writer animates the windows itself. A
    // transition that was dismissed above is still non-null and so gives a plain jump.
    const bool animated = !reduce && transition == nullptr;
    const bool allowsCorrection = !isPlacementSequence_;
    // Holds both leases by shared ownership, since the writer calls it on a pool thread. Either
    // lease becoming invalid stops admission.
    AdmissionPredicate isCurrent = [taskLease, serviceLease] {
        return geometryLeasesAreValid(*taskLease, serviceLease.get());
    };
    const auto write = [this, &batch, animated, allowsCorrection, &isCurrent] {
        return controlService_.applyFrames(batch.requests, animated, batch.targetHz, allowsCorrection,
                                           isCurrent);
    };
    std::vector<WindowControlResult> results = co_await onBackground(*environment_.pool, write);
    registration.reset();

    const bool cancelled = co_await isTaskCancelled();
    // The size test makes a short result list count as a failure. An empty batch with an empty
    // result list counts as a success.
    const bool allSucceeded =
        results.size() == requestCount &&
        std::all_of(results.begin(), results.end(), [](const auto& result) { return result.succeeded; });
    bool handOff = false;
    if (allSucceeded) {
        handOff = true;
        if (isResolvingLayout_ && transition) {
            if (!anySessionDismissed(*transition)) {
                // In a layout resolution the motion is started here, after all writes have
                // succeeded, with a start time taken now so that the time spent writing is not
                // part of it.
                const double start = mediaTime();
                for (const auto& session : transition->sessions) {
                    if (session->isDismissed() || session->isFinishing()) continue;
                    session->setBegan(start);
                    session->animate(start);
                }
            } else {
                // One dismissed session takes the others with it, and the hand-off below is then
                // skipped.
                dismiss(*transition);
            }
        }
    } else if (isPlacementSequence_ && !cancelled && isAbsentOrValid(serviceLease) && transition &&
               !transition->sessions.empty() && !anySessionDismissed(*transition)) {
        // The images stay on screen for the next call of the sequence.
        retainedSnapshot_ = transition;
        co_return results;
    }

    if (transition) {
        // The hand-off is awaited before the dismissal, so the images are not taken away while it
        // is still running. After a failure or a cancelled write the dismissal follows directly.
        if (handOff && !transition->sessions.empty() && !anySessionDismissed(*transition))
            co_await transition->completeHandoff();
        dismiss(*transition);
    }
    co_return results;
}

}  // namespace quorvane

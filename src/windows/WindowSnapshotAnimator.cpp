/*
 * Prepares a transition built from still images for one window that moves without changing size.
 * prepareTransition checks the cheap conditions, then spawns runCapture and races it against a
 * deadline; captureTransition enumerates the on-screen content, matches the requests to it,
 * captures backgrounds and windows, and builds one canvas session per display region. Refusals are
 * logged and give a null transition. The waits of a capture can outlast the request, so lease,
 * setting, admission and cancellation are checked again after them. captureIsStalled_ links
 * separate calls: after a timeout it blocks further captures until the late one ends.
 */
#include "windows/WindowSnapshotAnimator.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "async/OneShot.h"
#include "async/TaskContext.h"
#include "async/TaskHandle.h"
#include "model/DisplayPlacementGeometry.h"
#include "platform/LogCategories.h"
#include "platform/UserDefaultsStoring.h"
#include "windows/WindowFrameTolerance.h"

namespace quorvane {
namespace {

using TransitionPointer = std::shared_ptr<WindowSnapshotTransition>;
// A captured image, or none when its capture failed.
using ImageResult = std::optional<WindowImage>;

// Images are used only while younger than this.
constexpr double kImageLifetime = 1.0;

bool isUsable(const Rect& rect) {
    return DisplayPlacementGeometry::isValidFrame(rect);
}

// Moves each edge to a whole coordinate without losing any of the rectangle. With x 10.4 and width
// 100.2 the right edge is 110.6, so the result runs from 10 to 111 and is 101 wide; rounding the
// width by itself could cut the edge off.
Rect roundedOutward(const Rect& rect) {
    const double minX = std::floor(rect.origin.x);
    const double minY = std::floor(rect.origin.y);
    return Rect(minX, minY, std::ceil(rect.maxX()) - minX, std::ceil(rect.maxY()) - minY);
}

Rect unionOf(const std::optional<Rect>& a, const Rect& b) {
    if (!a) return b;
    const double minX = std::min(a->origin.x, b.origin.x);
    const double minY = std::min(a->origin.y, b.origin.y);
    return Rect(minX, minY, std::max(a->maxX(), b.maxX()) - minX, std::max(a->maxY(), b.maxY()) - minY);
}

int pixels(double points, double scale) {
    return static_cast<int>(std::ceil(points * scale));
}

// The outcome of the race between a capture and its deadline.
struct RaceOutcome {
    bool deadlineReached = false;
    TransitionPointer transition;
};

// A capture that was refused also ends here, with a null transition and deadlineReached false, so
// it is not reported as a timeout.
Task<void> awaitCapture(TaskHandle<TransitionPointer> capture, OneShot<RaceOutcome> race) {
    TransitionPointer transition = co_await capture.join();
    race.resume({false, std::move(transition)});
}

Task<void> awaitDeadline(TimerScheduling* timers, Duration deadline, OneShot<RaceOutcome> race) {
    // Also when the sleep is interrupted.
    co_await timers->sleep(deadline);
    race.resume({true, nullptr});
}

Task<void> clearStallAfter(TaskHandle<TransitionPointer> capture, std::weak_ptr<bool> stalled) {
    co_await capture.join();
    if (const auto flag = stalled.lock()) *flag = false;
}

Task<ImageResult> imageOrNone(Task<Expected<WindowImage, WindowImageCaptureError>> capture) {
    Expected<WindowImage, WindowImageCaptureError> image = co_await std::move(capture);
    if (!image) co_return std::nullopt;
    co_return std::move(image).value();
}

// Results keep the order of the handles, whichever capture ends first; captureTransition relies on
// this to pair images with regions and windows by index. The captures are already spawned when
// this is called, so waiting in turn does not make them run in turn.
Task<std::vector<ImageResult>> joinAll(std::vector<TaskHandle<ImageResult>> captures) {
    std::vector<ImageResult> images;
    for (const auto& capture : captures) images.push_back(co_await capture.join());
    co_return images;
}

}  // namespace

void logSnapshotFallback(std::string_view reason) {
    logging::performance().debug("Snapshot animation fallback: %{public}s", std::string(reason));
}

// Read from the defaults on each call, so turning the setting off also invalidates a capture in
// progress. Without a defaults store the animation is off.
bool WindowSnapshotAnimator::isEnabled() const {
    return defaults_ != nullptr && defaults_->boolForKey(settingKey);
}

double WindowSnapshotAnimator::uptimeSeconds() const {
    return secondsOf(capturing_.clock->uptime().time_since_epoch());
}

// Gives null for every refusal, after logging the reason; with a null lease, no lease can withdraw
// the request. The order of the checks matters: an empty list would pass allInPlace, and
// requests.front() needs a first element.
Task<TransitionPointer> WindowSnapshotAnimator::prepareTransition(std::vector<WindowFrameRequest> requests,
                                                                  std::shared_ptr<GeometryWriteLease> lease) {
    const auto refuse = [](std::string_view reason) {
        logSnapshotFallback(reason);
        return TransitionPointer{};
    };
    if (!isEnabled()) co_return refuse("disabled");
    if (reduceMotion_ && reduceMotion_()) co_return refuse("reduced motion");
    if (requests.empty() || (lease && !lease->isValid())) co_return refuse("invalidated request");
    const bool allInPlace =
        std::all_of(requests.begin(), requests.end(), [](const WindowFrameRequest& request) {
            return request.window.frame && *request.window.frame == request.targetRect();
        });
    if (allInPlace) co_return refuse("frames already match");
    if (requests.size() > 1) co_return refuse("coordinated movement requires live window animation");
    // From here on there is exactly one request. Only a pure move passes the next check: 800 by
    // 600 going from (0, 0) to (100, 50) goes on, while a target of 800 by 601 is refused.
    const WindowFrameRequest& single = requests.front();
    if (!single.window.frame || !(single.window.frame->size.width == single.targetRect().size.width) ||
        !(single.window.frame->size.height == single.targetRect().size.height))
        co_return refuse("resize requires live window animation");
    if (!captureAccess_ || !captureAccess_()) co_return refuse("screen recording access unavailable");
    if (captureIsStalled_) co_return refuse("screen capture unresponsive");
    if (capturing_.mainExecutor == nullptr || capturing_.timers == nullptr)
        co_return refuse("capture failed");

    Executor& main = *capturing_.mainExecutor;
    std::function<bool()> stillCurrent = [lease] { return lease == nullptr || lease->isValid(); };
    const TaskHandle<TransitionPointer> capture =
        spawn(main, runCapture(weak_from_this(), std::move(requests), std::move(stillCurrent)));
    OneShot<RaceOutcome> race;
    spawn(main, awaitCapture(capture, race));
    const TaskHandle<void> deadline =
        spawn(main, awaitDeadline(capturing_.timers, durationFromSeconds(captureDeadline_), race));
    RaceOutcome outcome = co_await race;
    if (!outcome.deadlineReached) {
        // The race is decided: the deadline's answer would be ignored, so its wait ends now.
        deadline.cancel();
        co_return std::move(outcome.transition);
    }

    // The capture keeps running; no new capture starts until it ends.
    captureIsStalled_ = true;
    // Shares ownership with the animator but points at its flag, so the weak pointer made from it
    // expires when the animator does. shared_from_this requires that the animator is held by a
    // shared_ptr.
    auto stalled = std::shared_ptr<bool>(shared_from_this(), &captureIsStalled_);
    spawn(main, clearStallAfter(capture, stalled));
    co_return refuse("capture timed out");
}

// Locking the weak pointer keeps the animator alive for the whole capture, which captureTransition
// needs because it uses members after its waits. If the animator went before the task started, the
// result is null. A set capture_ takes the place of captureTransition.
Task<TransitionPointer> WindowSnapshotAnimator::runCapture(std::weak_ptr<WindowSnapshotAnimator> weak,
                                                           std::vector<WindowFrameRequest> requests,
                                                           std::function<bool()> stillCurrent) {
    const auto self = weak.lock();
    if (!self) co_return nullptr;
    if (self->capture_) {
        Task<TransitionPointer> replaced = self->capture_(std::move(requests), std::move(stillCurrent));
        co_return co_await std::move(replaced);
    }
    Task<TransitionPointer> built = self->captureTransition(std::move(requests), std::move(stillCurrent));
    co_return co_await std::move(built);
}

// cancelled is passed in because finding it out takes a co_await, which this plain function cannot
// do. True needs a valid lease, the setting still on and every request admitted; captureTransition
// calls it after its waits, as these can change meanwhile.
bool WindowSnapshotAnimator::isCaptureCurrent(const std::vector<WindowFrameRequest>& requests,
                                              const std::function<bool()>& stillCurrent,
                                              bool cancelled) const {
    if (cancelled || !stillCurrent() || !isEnabled()) return false;
    return std::all_of(requests.begin(), requests.end(),
                       [](const WindowFrameRequest& request) { return request.isAdmitted(); });
}

Task<TransitionPointer> WindowSnapshotAnimator::captureTransition(std::vector<WindowFrameRequest> requests,
                                                                  std::function<bool()> stillCurrent) {
    const auto refuse = [](std::string_view reason) {
        logSnapshotFallback(reason);
        return TransitionPointer{};
    };
    const Capturing& env = capturing_;
    // The clock must be checked before uptimeSeconds uses it. The executor and timers used below
    // were checked by prepareTransition before the capture was spawned.
    if (env.images == nullptr || env.clock == nullptr) co_return refuse("capture failed");
    // Uptime: a step of the wall clock must neither pass stale images nor refuse fresh ones.
    const double start = uptimeSeconds();

    Task<Expected<CapturableContent, WindowImageCaptureError>> enumerating = env.images->capturableContent();
    const Expected<CapturableContent, WindowImageCaptureError> content = co_await std::move(enumerating);
    if (!content) co_return refuse("capture failed");
    bool cancelled = co_await isTaskCancelled();
    if (!isCaptureCurrent(requests, stillCurrent, cancelled))
        co_return refuse("invalidated during enumeration");

    std::vector<CapturableWindow> matched;
    for (const WindowFrameRequest& request : requests) {
        if (!request.window.frame) co_return refuse("missing initial frame");
        const Rect& frame = *request.window.frame;
        std::vector<const CapturableWindow*> candidates;
        for (const CapturableWindow& window : content->windows) {
            // Usable frames within 3 points in each of x, y, width and height.
            if (window.processIdentifier == request.window.processIdentifier && window.layer == 0 &&
                window.isOnScreen && framesMatchWithinTolerance(window.frame, frame))
                candidates.push_back(&window);
        }
        // Process, layer and frame are all there is to tell windows apart here, so the match must
        // be unique. Two windows of one process with nearly the same frame would leave open which
        // one to capture.
        if (candidates.size() != 1) co_return refuse("ambiguous window identity");
        matched.push_back(*candidates.front());
    }
    std::unordered_set<std::uint32_t> numbers;
    for (const CapturableWindow& window : matched) {
        if (!numbers.insert(window.number).second) co_return refuse("duplicate window identity");
    }

    const std::vector<Rect> regions = captureRegions(requests, content->displays);
    if (regions.empty()) co_return refuse("no visible capture regions");
    std::vector<std::pair<Rect, Rect>> pairs;  // display, region
    for (const Rect& display : content->displays) {
        const auto region = std::find_if(regions.begin(), regions.end(),
                                         [&display](const Rect& r) { return display.contains(r); });
        if (region != regions.end()) pairs.emplace_back(display, *region);
    }
    if (pairs.size() != regions.size()) co_return refuse("ambiguous capture displays");

    const double backing = env.images->backingScale();
    const double cappedBacking = std::min(backing > 0 ? backing : 1.0, 2.0);
    double totalArea = 0;
    for (const Rect& region : regions) totalArea += region.size.width * region.size.height;
    for (const CapturableWindow& window : matched)
        totalArea += window.frame.size.width * window.frame.size.height;
    // An area of A square points takes A · scale² pixels at 4 bytes each, so this is the largest
    // scale that fits the budget: 1,000,000 square points take 16,000,000 bytes at scale 2.
    // totalArea counts the backgrounds and the windows, as both are held at once.
    const double budgetScale = std::sqrt(textureBudgetBytes / (totalArea * 4));
    const double scale = std::min(budgetScale, cappedBacking);
    if (scale < 1) co_return refuse("texture budget exceeded");

    std::vector<std::uint32_t> excluded;
    for (const CapturableWindow& window : matched) excluded.push_back(window.number);
    std::vector<TaskHandle<ImageResult>> backgroundCaptures;
    // All captures are spawned before the first is awaited, so they can overlap in time. The
    // background capture gets the moving windows' numbers as excluded, since those windows are
    // captured separately below.
    for (const auto& [display, region] : pairs) {
        backgroundCaptures.push_back(spawn(
            *env.mainExecutor,
            imageOrNone(env.images->captureBackground(region, excluded, pixels(region.size.width, scale),
                                                      pixels(region.size.height, scale)))));
    }
    std::vector<TaskHandle<ImageResult>> windowCaptures;
    for (const CapturableWindow& window : matched) {
        windowCaptures.push_back(
            spawn(*env.mainExecutor,
                  imageOrNone(env.images->captureWindow(window.number, pixels(window.frame.size.width, scale),
                                                        pixels(window.frame.size.height, scale)))));
    }
    std::vector<ImageResult> backgrounds = co_await joinAll(std::move(backgroundCaptures));
    std::vector<ImageResult> windowImages = co_await joinAll(std::move(windowCaptures));
    const auto failed = [](const ImageResult& image) { return !image; };
    if (std::any_of(backgrounds.begin(), backgrounds.end(), failed) ||
        std::any_of(windowImages.begin(), windowImages.end(), failed))
        co_return refuse("capture failed");

    cancelled = co_await isTaskCancelled();
    if (!isCaptureCurrent(requests, stillCurrent, cancelled) || uptimeSeconds() - start >= kImageLifetime)
        co_return refuse("capture expired or invalidated");

    // Reads the frames once more, since a window that moved during the capture would start from
    // the wrong place. Without readFrames, live stays empty and the transition is refused.
    std::vector<WindowDescriptor> descriptors;
    for (const WindowFrameRequest& request : requests) descriptors.push_back(request.window);
    std::unordered_map<WindowIdentifier, Rect> live;
    if (env.readFrames) {
        Task<std::unordered_map<WindowIdentifier, Rect>> reading = env.readFrames(std::move(descriptors));
        live = co_await std::move(reading);
    }
    cancelled = co_await isTaskCancelled();
    bool framesHeld =
        isCaptureCurrent(requests, stillCurrent, cancelled) && uptimeSeconds() - start < kImageLifetime;
    for (const WindowFrameRequest& request : requests) {
        if (!framesHeld) break;
        const auto found = live.find(request.window.id);
        framesHeld = request.window.frame && !live.empty() && found != live.end() &&
                     framesMatchWithinTolerance(found->second, *request.window.frame);
    }
    if (!framesHeld) co_return refuse("frames changed during capture");

    // A missing or failed window list is no reason to refuse: with frontToBack empty, all windows
    // compare equal and keep the order of the requests.
    std::vector<std::uint32_t> frontToBack;
    if (env.windowList != nullptr) {
        if (auto listed = env.windowList->onScreenWindows()) {
            for (const WindowListEntry& entry : *listed) frontToBack.push_back(entry.number);
        }
    }
    const std::vector<std::size_t> order = stackingOrder(std::vector<std::uint32_t>(excluded), frontToBack);

    logging::performance().debug("Snapshot preparation completed in %{public}.*f ms", 1,
                                 (uptimeSeconds() - start) * 1000);

    std::vector<WindowFrameRequest> orderedRequests;
    std::vector<WindowImage> orderedImages;
    for (const std::size_t index : order) {
        orderedRequests.push_back(requests[index]);
        orderedImages.push_back(std::move(*windowImages[index]));
    }
    std::vector<std::shared_ptr<WindowSnapshotCanvasSession>> sessions;
    // One session per region: its background is moved in, while the ordered images and requests
    // are handed to every session and so must not be moved.
    for (std::size_t index = 0; index < pairs.size(); ++index) {
        sessions.push_back(
            WindowSnapshotCanvasSession::make(std::move(*backgrounds[index]), orderedImages, orderedRequests,
                                              WindowSnapshotCanvasSession::defaultWaitForHandoff(*env.timers),
                                              pairs[index].second, env.sessions));
    }
    co_return WindowSnapshotCanvasTransition::make(*env.mainExecutor, std::move(sessions));
}

// Covers both the start and the target of each window, so one area serves the whole move. None for
// an empty list, a repeated window or an unusable frame; otherwise the loop has set area at least
// once, which the last line relies on. A window of 100 by 100 going from (0, 0) to (50.5, 0) gives
// a width of 151.
std::optional<Rect> WindowSnapshotAnimator::captureArea(const std::vector<WindowFrameRequest>& requests) {
    if (requests.empty()) return std::nullopt;
    std::unordered_set<WindowIdentifier> seen;
    std::optional<Rect> area;
    for (const WindowFrameRequest& request : requests) {
        if (!seen.insert(request.window.id).second) return std::nullopt;
        if (!request.window.frame || !isUsable(*request.window.frame) || !isUsable(request.targetRect()))
            return std::nullopt;
        area = unionOf(area, *request.window.frame);
        area = unionOf(area, request.targetRect());
    }
    return roundedOutward(*area);
}

// Splits the area by display. A target must lie wholly inside one display, but the current frame
// need only overlap one. With displays covering x 0 to 1000 and 1000 to 2000, a move whose area
// runs from 900 to 1100 gives the regions 900 to 1000 and 1000 to 1100.
std::vector<Rect> WindowSnapshotAnimator::captureRegions(const std::vector<WindowFrameRequest>& requests,
                                                         const std::vector<Rect>& displays) {
    const std::optional<Rect> area = captureArea(requests);
    if (!area || displays.empty() || !std::all_of(displays.begin(), displays.end(), isUsable)) return {};
    for (const WindowFrameRequest& request : requests) {
        if (!request.window.frame) return {};
        const Rect target = request.targetRect();
        const Rect frame = *request.window.frame;
        if (std::none_of(displays.begin(), displays.end(),
                         [&target](const Rect& d) { return d.contains(target); }))
            return {};
        if (std::none_of(displays.begin(), displays.end(),
                         [&frame](const Rect& d) { return isUsable(d.intersection(frame)); }))
            return {};
    }
    std::vector<Rect> regions;
    for (const Rect& display : displays) {
        const Rect region = area->intersection(display);
        if (isUsable(region)) regions.push_back(region);
    }
    return regions;
}

// Gives indices into numbers from back to front. For numbers 7, 9, 5 and frontToBack 9, 7 the
// depths are 1, 2 and -1, so the result is 2, 0, 1. The stable sort keeps unlisted windows in
// their given order.
std::vector<std::size_t> WindowSnapshotAnimator::stackingOrder(
    const std::vector<std::uint32_t>& numbers, const std::vector<std::uint32_t>& frontToBack) {
    const auto depth = [&frontToBack](std::uint32_t number) {
        const auto found = std::find(frontToBack.begin(), frontToBack.end(), number);
        // Front-most has the largest depth value once reversed; unlisted windows stand behind all.
        return found == frontToBack.end() ? std::ptrdiff_t{-1}
                                          : static_cast<std::ptrdiff_t>(frontToBack.end() - found);
    };
    std::vector<std::size_t> order(numbers.size());
    for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return depth(numbers[a]) < depth(numbers[b]); });
    return order;
}

}  // namespace quorvane

/*
 * Admits direct window commands, runs each as a task on the main executor and stores the outcome.
 * A command passes admit, marks its window busy, and keeps its task handle under the window's id
 * until the task erases it. Focus sends its accessibility work to the background pool, while the
 * frame round-trip awaits a frame reader and a frame restorer. Cancellation and lease validity are
 * tested again after suspensions, so a command that lost its permission leaves no result. The task
 * map has no lock and relies on its users staying on the main executor.
 */
#include "windows/WindowControlController.h"

#include <algorithm>
#include <utility>

#include "async/OnBackground.h"
#include "async/TaskContext.h"
#include "windows/WindowFrameRestorationService.h"
#include "windows/WindowSnapshotAnimator.h"

namespace quorvane {
namespace {

constexpr double kProbeOffset = 12;
// Compared with the window's x, not with a display's edge, so a window with a negative x, on a
// display left of the origin, also moves right.
constexpr double kProbeEdge = 24;
constexpr double kProbeNarrowing = 24;
constexpr double kProbeMinimumWidth = 120;

WindowFrameRequest requestFor(const WindowDescriptor& window, CodableFrame frame,
                              std::shared_ptr<GeometryWriteLease> lease) {
    WindowFrameRequest request;
    request.frame = frame;
    request.window = window;
    request.lease = std::move(lease);
    return request;
}

}  // namespace

std::shared_ptr<WindowControlController> WindowControlController::create(
    WindowControlService& service, std::shared_ptr<WindowFrameRestoring> frames, FrameReader readFrames,
    Environment environment) {
    return std::shared_ptr<WindowControlController>(new WindowControlController(
        service, std::move(frames), std::move(readFrames), std::move(environment)));
}

WindowControlController::WindowControlController(WindowControlService& service,
                                                 std::shared_ptr<WindowFrameRestoring> frames,
                                                 FrameReader readFrames, Environment environment)
    : commandLease_([] { return std::shared_ptr<GeometryWriteLease>(); }),
      service_(service),
      frames_(std::move(frames)),
      readFrames_(std::move(readFrames)),
      environment_(std::move(environment)) {
    // The reduce-motion lambda holds the reader's pointer and not the controller, so the restorer
    // built here keeps no reference back to its owner.
    if (!frames_) {
        ReduceMotionReading* reduceMotion = environment_.reduceMotion;
        const auto reduce = [reduceMotion] { return reduceMotion->reduceMotion(); };
        auto snapshots =
            std::make_shared<WindowSnapshotAnimator>(environment_.defaults, environment_.captureAccess,
                                                     reduce, WindowSnapshotAnimator::programCaptureDeadline);
        frames_ = std::make_shared<WindowFrameRestorationService>(
            service_, std::move(snapshots), reduce, [] { return std::shared_ptr<GeometryWriteLease>(); },
            WindowFrameRestorationService::Environment{environment_.screens, environment_.pool,
                                                       environment_.clock, environment_.uuids});
    }
}

CodableFrame WindowControlController::probeFrame(const Rect& current) {
    // A window at x 100 and 1000 wide gets a probe at x 88 and 976 wide; one at x 10 gets x 22. At
    // 130 wide the minimum wins over 106 and gives 120, and a window narrower than 120 is widened
    // to it. The y and the height stay as they are.
    const double x =
        current.origin.x < kProbeEdge ? current.origin.x + kProbeOffset : current.origin.x - kProbeOffset;
    return {x, current.origin.y, std::max(current.size.width - kProbeNarrowing, kProbeMinimumWidth),
            current.size.height};
}

std::optional<std::shared_ptr<GeometryWriteLease>> WindowControlController::admit(
    const WindowDescriptor& window) const {
    // The return value has two levels: nullopt means refused, while a held null pointer means
    // admitted without a lease. Callers test the optional first and dereference it only
    // afterwards.
    std::shared_ptr<GeometryWriteLease> lease = commandLease_();
    if (CancellationToken::current().isCancelled() || busyWindowIDs_.get().contains(window.id) ||
        !isAbsentOrValid(lease)) {
        return std::nullopt;
    }
    return lease;
}

void WindowControlController::markBusy(const WindowIdentifier& id, bool busy) {
    busyWindowIDs_.modify([&](auto& ids) {
        if (busy) {
            ids.insert(id);
        } else {
            ids.erase(id);
        }
    });
}

void WindowControlController::focus(const WindowDescriptor& window) {
    const auto lease = admit(window);
    if (!lease) return;
    // Taken before the activation, so the elapsed time the service reports includes it.
    const WallTime start = environment_.clock->wallNow();
    const bool activated = environment_.applications->activate(window.processIdentifier);
    // The operation holds the service by reference and the rest by value, and does not capture the
    // controller. Background work can therefore go on after the controller is gone, but not after
    // the service is.
    WindowControlService& service = service_;
    startWindowTask(window, *lease, [&service, window, activated, start, lease = *lease] {
        return service.focus(window, activated, start, lease);
    });
}

void WindowControlController::startWindowTask(const WindowDescriptor& window,
                                              std::shared_ptr<GeometryWriteLease> lease,
                                              std::function<WindowControlResult()> operation) {
    // The activation ran after admit looked at the busy set, so the set is asked again before the
    // window is claimed.
    if (busyWindowIDs_.get().contains(window.id)) return;
    // Marked before the spawn, so a second command for this window is refused even while the new
    // task has yet to run.
    markBusy(window.id, true);
    windowTasks_.insert_or_assign(
        window.id, spawn(*environment_.main, runWindowTask(weak_from_this(), window, std::move(lease),
                                                           std::move(operation), environment_.pool)));
}

// Works from a weak pointer, so a task waiting on the pool does not keep the controller alive.
// What the background part needs is passed by value, and the controller is locked again only to
// update its state.
Task<void> WindowControlController::runWindowTask(std::weak_ptr<WindowControlController> weak,
                                                  WindowDescriptor window,
                                                  std::shared_ptr<GeometryWriteLease> lease,
                                                  std::function<WindowControlResult()> operation,
                                                  BackgroundPool* pool) {
    const bool cancelled = co_await isTaskCancelled();
    // Time may have passed between admission and this first run of the task, so permission is
    // tested once more before the operation goes to the pool.
    if (!cancelled && isAbsentOrValid(lease)) {
        WindowControlResult result = co_await onBackground(*pool, operation);
        if (const auto self = weak.lock()) {
            // The mark must be cleared on the refused path below as well: an id left in the set
            // would make admit refuse every later command for that window.
            self->markBusy(window.id, false);
            // A command that ended after its lease lapsed or after cancellation leaves no result.
            const bool cancelledSince = co_await isTaskCancelled();
            if (!cancelledSince && isAbsentOrValid(lease)) self->recordResult(std::move(result));
        }
    } else if (const auto self = weak.lock()) {
        self->markBusy(window.id, false);
    }
    if (const auto self = weak.lock()) self->windowTasks_.erase(window.id);
}

void WindowControlController::frameRoundTrip(const WindowDescriptor& window) {
    const auto lease = admit(window);
    if (!lease) return;
    markBusy(window.id, true);
    windowTasks_.insert_or_assign(
        window.id, spawn(*environment_.main, runFrameRoundTrip(weak_from_this(), window, *lease)));
}

Task<void> WindowControlController::runFrameRoundTrip(std::weak_ptr<WindowControlController> weak,
                                                      WindowDescriptor window,
                                                      std::shared_ptr<GeometryWriteLease> lease) {
    // Unlike runWindowTask, this holds the controller for the whole run, because roundTrip uses
    // its members after each suspension and still has to send the window back.
    const auto self = weak.lock();
    if (!self) co_return;
    WindowControlResult outcome = co_await self->roundTrip(window, lease);
    self->markBusy(window.id, false);
    if (isAbsentOrValid(lease) && !(co_await isTaskCancelled())) self->recordResult(std::move(outcome));
    self->windowTasks_.erase(window.id);
}

WindowControlResult WindowControlController::roundTripOutcome(const WindowDescriptor& window, WallTime start,
                                                              bool succeeded,
                                                              WindowControlSteps steps) const {
    WindowControlResult result = resultForWindow(window, false);
    result.id = environment_.uuids->makeRandom();
    result.operation = WindowControlOperation::frameRoundTrip;
    result.succeeded = succeeded;
    // One clock reading serves both the elapsed time and the completion time, so the two agree. A
    // difference of 1.25 seconds is stored as 1250 milliseconds.
    const WallTime now = environment_.clock->wallNow();
    result.elapsedMilliseconds = (now.secondsSinceReferenceDate - start.secondsSinceReferenceDate) * 1000;
    result.steps = std::move(steps);
    result.completedAt = now;
    return result;
}

Task<WindowControlResult> WindowControlController::roundTrip(WindowDescriptor window,
                                                             std::shared_ptr<GeometryWriteLease> lease) {
    const WallTime start = environment_.clock->wallNow();
    // Each early return up to the first move gives a failed outcome with no steps, and the window
    // has not been moved by then.
    if (co_await isTaskCancelled() || !isAbsentOrValid(lease))
        co_return roundTripOutcome(window, start, false, {});
    // A named list: GCC 12 cannot keep a braced list alive across a suspension.
    std::vector<WindowDescriptor> windows(1, window);
    const WindowFrameTable frames = co_await readFrames_(std::move(windows));
    const auto found = frames.find(window.id);
    // Without a starting frame there is nowhere to return to, so the trip ends before the probe.
    if (found == frames.end()) co_return roundTripOutcome(window, start, false, {});
    if (co_await isTaskCancelled() || !isAbsentOrValid(lease))
        co_return roundTripOutcome(window, start, false, {});

    const Rect current = found->second;
    const CodableFrame probe = probeFrame(current);
    const CodableFrame back{current.origin.x, current.origin.y, current.size.width, current.size.height};
    // Both frames derive from the one read above and are validated together before the first move,
    // so the probe does not start unless the way back is usable too.
    if (!probe.validatedRect() || !back.validatedRect()) co_return roundTripOutcome(window, start, false, {});

    // Named tasks only: GCC 12 destroys temporaries of a suspending expression twice.
    Task<WindowControlResult> probing = frames_->restoreFrame(requestFor(window, probe, lease));
    const WindowControlResult first = co_await std::move(probing);
    // The return move carries no lease and is not cancelled with the command: the window goes back whatever
    // happened to the probe.
    const TaskHandle<WindowControlResult> returning =
        spawn(*environment_.main, frames_->restoreFrame(requestFor(window, back, nullptr)));
    const WindowControlResult second = co_await returning.join();

    // Probe steps first, then return steps, in the order of the moves.
    WindowControlSteps steps = first.steps;
    steps.insert(steps.end(), second.steps.begin(), second.steps.end());
    const bool succeeded =
        first.succeeded && second.succeeded && isAbsentOrValid(lease) && !(co_await isTaskCancelled());
    co_return roundTripOutcome(window, start, succeeded, std::move(steps));
}

void WindowControlController::recordResult(WindowControlResult result) {
    results_.modify([&](auto& results) {
        results.push_back(std::move(result));
        // A 501st result makes the difference 1 and erases the front entry, the oldest because
        // results are appended.
        if (results.size() > kMaximumResults)
            results.erase(results.begin(),
                          results.begin() + static_cast<std::ptrdiff_t>(results.size() - kMaximumResults));
    });
}

void WindowControlController::cancelCompatibilityMatrix() {
    // The lease and the task are stopped separately, and either one may be missing.
    if (compatibilityCancellation_) compatibilityCancellation_->invalidate();
    if (compatibilityTask_) compatibilityTask_->cancel();
}

Task<void> WindowControlController::waitForTasks() {
    if (compatibilityTask_) co_await compatibilityTask_->join();
    // The handles are copied first because each task erases its own entry from windowTasks_ when
    // it ends, which would upset a loop that awaited while walking the map. Tasks started after
    // this copy are not waited for.
    std::vector<TaskHandle<void>> tasks;
    for (const auto& [id, task] : windowTasks_) tasks.push_back(task);
    for (const auto& task : tasks) co_await task.join();
}

}  // namespace quorvane

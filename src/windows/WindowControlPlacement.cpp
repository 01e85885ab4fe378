/*
 * Places a batch of windows together and reports one result per request. applyFrames checks the
 * whole batch, then resizes, moves and verifies it, with windows grouped by owning process so that
 * groups run in parallel and the windows inside a group run one after another. A batch lease
 * shared by the groups is invalidated by the first failure, which stops the others at their next
 * check. Steps, timings and evidence travel with each window from phase to phase and are merged by
 * window id, since groups finish in no fixed order.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "model/DisplayPlacementGeometry.h"
#include "platform/AccessibilityNames.h"
#include "platform/LogCategories.h"
#include "windows/WindowControlService.h"
#include "windows/WindowFrameTolerance.h"

// The coordinated placement of a batch of windows: preflight, leases, preparation, motion, settle,
// verification, correction and outcome.
namespace quorvane {
namespace {

constexpr double kMotionSeconds = 0.28;
// Largest difference in width and in height, each taken alone, at which an unanimated placement is
// corrected even though the caller did not allow corrections.
constexpr double kDirectCorrectionLimit = 12;

bool isValidPlacementFrame(const Rect& frame) {
    return DisplayPlacementGeometry::isValidFrame(frame);
}

double area(const Rect& rect) {
    // A null rectangle, such as the intersection of two frames that do not meet, counts as no area
    // instead of being computed from its size.
    if (rect.isNull()) return 0;
    return std::abs(rect.size.width * rect.size.height);
}

// Groups by owning process, request order kept inside each group; groups in order of first appearance.
template <class T, class Pid>
std::vector<std::vector<T>> groupByProcess(std::vector<T> items, Pid pidOf) {
    std::vector<std::vector<T>> groups;
    std::map<std::int32_t, std::size_t> index;
    for (T& item : items) {
        // try_emplace stores the next group number only for a process not seen before; otherwise
        // it returns the number already given. Processes 7, 9, 7 give group 0 with two items and
        // group 1 with one.
        const auto [found, added] = index.try_emplace(pidOf(item), groups.size());
        if (added) groups.emplace_back();
        groups[found->second].push_back(std::move(item));
    }
    return groups;
}

// Runs `work` once per group, the first on the calling thread and the others on threads of their own, so a
// placement never waits on the pool it runs on (a nested correction runs another placement). Results are
// concatenated in the order the groups finish.
template <class Result, class Item, class Work>
std::vector<Result> fanOut(std::vector<std::vector<Item>> groups, ThreadSleeping& sleeping, Work work) {
    // Guards the results, the count of running groups and the joining flag. The groups themselves
    // need no lock, since each thread touches only its own.
    std::mutex mutex;
    std::vector<Result> results;
    const auto runGroup = [&](std::vector<Item>& group) {
        std::vector<Result> finished = work(std::move(group));
        std::lock_guard lock(mutex);
        for (Result& result : finished) results.push_back(std::move(result));
    };
    // This thread counts as asleep while it joins, so it must never look asleep once nothing is left to
    // wait for: a group ending while the join runs, as the last one, keeps its announcement until the join
    // has returned.
    std::size_t running = groups.empty() ? 0 : groups.size() - 1;
    // Set under the mutex once the calling thread has finished its own group. It tells the last
    // worker whether somebody is already waiting for it.
    bool joining = false;
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < groups.size(); ++i) {
        // Counted on the calling thread, so the new worker is already accounted for before it gets
        // to run.
        sleeping.enterWork();
        threads.emplace_back([&, i] {
            runGroup(groups[i]);
            bool handedOn = false;
            {
                std::lock_guard lock(mutex);
                // The decrement and the flag are read under one lock, so exactly one side makes
                // the last announcement. With three groups, the second worker to end brings the
                // count from 1 to 0 and hands its leaveWork on if the caller is joining.
                handedOn = --running == 0 && joining;
            }
            if (!handedOn) sleeping.leaveWork();
        });
    }
    if (!groups.empty()) runGroup(groups[0]);
    {
        std::lock_guard lock(mutex);
        // If the workers have all counted down by now, each has taken on its own leaveWork and
        // none is left for this thread.
        joining = running > 0;
    }
    const auto joinAll = [&] {
        for (std::thread& thread : threads) thread.join();
    };
    // Nothing is left to wait for but the threads' exit, so this join is not announced as waiting.
    if (!joining) {
        joinAll();
        return results;
    }
    // The other groups may still sleep: the join must not hold virtual time still.
    sleeping.waitForWork(joinAll);
    sleeping.leaveWork();  // the last group's
    return results;
}

}  // namespace

AnimatedFramePreparation WindowControlService::makeAnimatedFramePreparation(const AnimatedFrameWindow& record,
                                                                            bool animated) const {
    AnimatedFramePreparation preparation;
    preparation.request = record.request;
    preparation.element = record.element;
    preparation.initial = record.initial;
    preparation.preflightMilliseconds = record.preflightMilliseconds;
    preparation.timings = record.timings;
    // A window of 800 by 600 has an area of 480000. With a strip 300 wide on the destination,
    // 180000 is less than the half, 240000, and the window changes display. Exactly half does not
    // count, and without a destination display the flag stays false.
    const auto& display = record.request.destinationDisplay;
    // An animated window with less than half of its area on the destination display enters it first.
    preparation.changesDisplay = animated && display && isValidPlacementFrame(record.initial) &&
                                 area(record.initial) * 0.5 > area(record.initial.intersection(*display));
    return preparation;
}

std::vector<AnimatedFramePreparation> WindowControlService::prepareAnimatedFrames(
    std::vector<std::vector<AnimatedFramePreparation>> groups, GeometryWriteLease& batchLease,
    const AdmissionPredicate& isCurrent) const {
    return fanOut<AnimatedFramePreparation>(
        std::move(groups), sleeper(), [&](std::vector<AnimatedFramePreparation> group) {
            // Windows of one process are resized one after another; only different processes
            // overlap.
            for (auto& preparation : group)
                preparation = prepareAnimatedFrame(std::move(preparation), batchLease, isCurrent);
            return group;
        });
}

AnimatedFramePreparation WindowControlService::prepareAnimatedFrame(
    AnimatedFramePreparation preparation, GeometryWriteLease& batchLease,
    const AdmissionPredicate& isCurrent) const {
    const double start = uptimeSeconds();
    const Rect target = preparation.request.targetRect();
    // No resize up front for these: a position-only request must keep its size, a window changing
    // display is sized on entry in runMotion, and an equal size needs no write. The preparation
    // returns with nothing written.
    if (preparation.request.positionOnly || preparation.changesDisplay ||
        target.size == preparation.initial.size) {
        preparation.preparationMilliseconds = std::max(0.0, uptimeSeconds() - start) * 1000;
        return preparation;
    }
    AnimatedFrameWindow window;
    window.request = preparation.request;
    window.element = preparation.element;
    window.initial = preparation.initial;
    window.lastRequested = preparation.initial;
    window.timings = preparation.timings;
    window.ioPhase = AnimationIOPhase::preparation;
    window.preflightMilliseconds = preparation.preflightMilliseconds;
    const auto admitted = [&] {
        // The batch lease is shared with the groups on other threads, so a failure there ends this
        // preparation as well.
        return batchLease.isValid() && isCurrent() && preparation.request.isAdmitted();
    };
    // The window takes its final size where it stands, so the motion only moves it.
    const Rect prepared(preparation.initial.origin, target.size);
    bool ready = false;
    // Permission is tested on both sides of the write, because the accessibility calls take time
    // in which the batch can be withdrawn.
    if (isValidPlacementFrame(prepared) && readAnimationSafetyState(window) && admitted()) {
        window.evidence.sizeWriteAttempted = true;
        if (writeAnimatedSize(window, target.size) && admitted()) {
            if (const auto read = readFrame(window.element, "Read position after resize",
                                            "Read prepared size", window.steps)) {
                // The application may have settled on another size or shifted the window, so the
                // frame it reports replaces the old start, and the motion sets out from where the
                // window really is.
                preparation.initial = *read;
                ready = isValidPlacementFrame(*read) && admitted();
            }
        }
    }
    preparation.steps = std::move(window.steps);
    preparation.timings = window.timings;
    preparation.lastSizeWriteCompletedAt = window.lastSizeWriteCompletedAt;
    // Only the fact that a size write was attempted is carried over. There is no settled frame
    // yet, so the rest is filled in after verification.
    preparation.evidence = {window.evidence.sizeWriteAttempted, false, std::nullopt, false};
    preparation.ready = ready;
    preparation.preparationMilliseconds = std::max(0.0, uptimeSeconds() - start) * 1000;
    // One window that could not be prepared fails the whole batch, so that the windows do not move
    // without each other.
    if (!ready) batchLease.invalidate();
    return preparation;
}

std::vector<AnimatedFrameRun> WindowControlService::runAnimatedFrames(
    std::vector<std::vector<AnimatedFramePreparation>> groups, bool animated, int targetHz,
    GeometryWriteLease& batchLease, const AdmissionPredicate& isCurrent, double motionStart) const {
    // Each group gets the same motionStart, so groups on separate threads follow one clock and not
    // their own start times.
    return fanOut<AnimatedFrameRun>(
        std::move(groups), sleeper(), [&](std::vector<AnimatedFramePreparation> group) {
            return runMotion(std::move(group), animated, targetHz, batchLease, isCurrent, motionStart);
        });
}

std::vector<AnimatedFrameRun> WindowControlService::runMotion(
    std::vector<AnimatedFramePreparation> preparations, bool animated, int targetHz,
    GeometryWriteLease& batchLease, const AdmissionPredicate& isCurrent, double motionStart) const {
    std::vector<AnimatedFrameWindow> windows;
    for (AnimatedFramePreparation& preparation : preparations) {
        AnimatedFrameWindow window;
        window.request = std::move(preparation.request);
        window.element = preparation.element;
        window.initial = preparation.initial;
        window.lastRequested = preparation.initial;
        window.evidence = preparation.evidence;
        window.steps = std::move(preparation.steps);
        window.timings = preparation.timings;
        window.ioPhase = AnimationIOPhase::motion;
        window.preflightMilliseconds = preparation.preflightMilliseconds;
        window.preparationMilliseconds = preparation.preparationMilliseconds;
        window.lastSizeWriteCompletedAt = preparation.lastSizeWriteCompletedAt;
        window.changesDisplay = preparation.changesDisplay;
        windows.push_back(std::move(window));
    }
    // Starts as the batch's common time and is moved later only when a window of this group has to
    // enter another display first.
    double clockStart = motionStart;
    const auto current = [&] { return animatedRunIsCurrent(batchLease, isCurrent, windows); };
    const auto finish = [&](bool completed) {
        // Each exit goes through here: an incomplete run withdraws the batch lease, so that the
        // other groups stop too, and still returns a run for every window with the steps it
        // gathered.
        if (!completed) batchLease.invalidate();
        std::vector<AnimatedFrameRun> runs;
        for (AnimatedFrameWindow& window : windows)
            runs.push_back(finishAnimatedRun(window, targetHz, completed, motionStart));
        return runs;
    };

    // A window that moves to another display first enters it near where it was, at its final size.
    for (AnimatedFrameWindow& window : windows) {
        if (!window.changesDisplay) continue;
        const Rect target = window.request.targetRect();
        const Rect entry =
            displayEntryFrame(target, window.initial, window.request.destinationDisplay.value_or(target));
        if (!isValidPlacementFrame(entry) || !readAnimationSafetyState(window) || !current())
            return finish(false);
        const bool positionOnly = window.request.positionOnly;
        const Size last = window.lastRequested.size;
        bool entered = true;
        // A window that would grow in either direction is moved first, so it does not grow on the
        // display it is leaving. From 800 by 600, an entry size of 1000 by 500 moves first; 700 by
        // 600 shrinks first and then moves.
        if (positionOnly || entry.size == last || entry.size.width > last.width ||
            entry.size.height > last.height) {
            entered = writeAnimatedPosition(window, entry.origin);
        } else {
            window.evidence.sizeWriteAttempted = true;
            entered = writeAnimatedSize(window, entry.size) && current() &&
                      writeAnimatedPosition(window, entry.origin);
        }
        if (!entered || !current()) return finish(false);
        // The size is written once more now that the window is at its entry position. When the
        // move came first, this is its first size write here.
        if (!positionOnly) {
            if (!readAnimationSafetyState(window) || !current()) return finish(false);
            window.evidence.sizeWriteAttempted = true;
            if (!writeAnimatedSize(window, entry.size) || !current()) return finish(false);
            const std::optional<Rect> read = readFinalAnimatedFrame(window);
            // The resize may have shifted the window, so its position is written again if it
            // differs at all. A failed read is passed over here and decided by the read below.
            if (read && read->origin != entry.origin) {
                if (!readAnimationSafetyState(window) || !current() ||
                    !writeAnimatedPosition(window, entry.origin) || !current()) {
                    return finish(false);
                }
            }
        }
        if (!current()) return finish(false);
        const std::optional<Rect> entered_ = readFinalAnimatedFrame(window);
        if (!entered_ || !isValidPlacementFrame(*entered_)) return finish(false);
        // The frame the window reports, not the one asked for, becomes the start of the motion.
        window.initial = *entered_;
        window.lastRequested = *entered_;
        // Entering took time that would otherwise be missing from the motion, so this group's 0.28
        // seconds begin again after its latest entry.
        clockStart = uptimeSeconds();
    }

    std::vector<Rect> starts;
    for (const AnimatedFrameWindow& window : windows) {
        const Rect target = window.request.targetRect();
        // In an animated run the window should already have its final size, so start and target
        // share it. An unanimated run starts from the size last read.
        const Rect start(window.initial.origin, animated ? target.size : window.initial.size);
        if (!isValidPlacementFrame(start) || !isValidPlacementFrame(target)) return finish(false);
        starts.push_back(start);
    }
    if (!current()) return finish(false);
    // A request for 240 Hz runs at 120, one for 10 Hz at 30.
    const int hz = std::clamp(targetHz, 30, 120);

    const bool allInPlace = std::ranges::all_of(windows, [&](const AnimatedFrameWindow& window) {
        // The index comes from the element's address, which works because all_of passes references
        // into the vector's own storage.
        return framesMatchWithinTolerance(starts[&window - windows.data()], window.request.targetRect());
    });
    if (animated && !allInPlace) {
        // At 60 Hz, 16.8 frames round up to 17, spaced about 16.7 ms apart. This is an upper
        // limit: late frames are skipped, and the clock can end the loop sooner.
        const int frames = static_cast<int>(std::ceil(hz * kMotionSeconds));
        const double interval = 1.0 / hz;
        const double deadline = clockStart + kMotionSeconds;
        double nextFrameAt = clockStart + interval;
        int frameIndex = 0;
        while (frames > 0) {
            if (clockStart + kMotionSeconds - uptimeSeconds() <= 0) break;
            // Capped at the deadline, so the last sleep does not run past the end of the motion.
            const double wake = std::min(deadline, nextFrameAt);
            sleeper().sleep(durationFromSeconds(std::max(0.0, wake - uptimeSeconds())));
            // Read again after the sleep, which may have lasted longer than asked. The position
            // follows the time really elapsed and not the frame number, so a late frame lands
            // where it should be by then.
            const double t = uptimeSeconds() - clockStart;
            if (t >= kMotionSeconds) break;
            ++frameIndex;
            const double progress = easeSnapProgress(t / kMotionSeconds);
            for (std::size_t i = 0; i < windows.size(); ++i) {
                // Asked before each window and not once per frame, so a withdrawn batch stops
                // between two writes.
                if (!current()) return finish(false);
                const Rect& from = starts[i];
                const Rect to = windows[i].request.targetRect();
                // The start and target sizes are equal here, so the size terms add nothing and
                // only the origin changes.
                const Rect frame(from.origin.x + (to.origin.x - from.origin.x) * progress,
                                 from.origin.y + (to.origin.y - from.origin.y) * progress,
                                 from.size.width + (to.size.width - from.size.width) * progress,
                                 from.size.height + (to.size.height - from.size.height) * progress);
                if (!writeAnimationFrame(i, windows, true, current, frame, clockStart)) return finish(false);
            }
            // Late frames are dropped by realigning to the motion's frame grid, never caught up.
            nextFrameAt += interval;
            // With frames 16.7 ms apart, a frame that ends at 55 ms is in slot 3, so the next one
            // is due at slot 4, about 66.7 ms. Whichever time is later wins, so a frame finished
            // early does not pull the next one forward.
            const double aligned =
                (std::floor((uptimeSeconds() - clockStart) / interval) + 1) * interval + clockStart;
            nextFrameAt = std::max(nextFrameAt, aligned);
            if (frameIndex == frames) break;
        }
    }

    // The loop above leaves before its progress is complete, so the exact target is written here.
    // For an unanimated batch, or one already in place, this is the only frame written by this
    // pass.
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (!current()) return finish(false);
        if (!writeAnimationFrame(i, windows, animated, current, windows[i].request.targetRect(),
                                 clockStart)) {
            return finish(false);
        }
    }
    return finish(current());
}

std::vector<WindowControlResult> WindowControlService::applyFrames(
    const std::vector<WindowFrameRequest>& requests, bool animated, int targetHz, bool allowsCorrection,
    const AdmissionPredicate& isCurrent) {
    const WallTime startedAt = clock().wallNow();
    std::vector<WindowControlResult> results;

    std::unordered_map<WindowIdentifier, WindowControlSteps> preflightSteps;
    // try_emplace keeps one entry per window, so a window named twice leaves the map smaller than
    // the list: three requests for two windows give 2 against 3. Such a batch is returned
    // unattempted as a whole.
    for (const WindowFrameRequest& request : requests) preflightSteps.try_emplace(request.window.id);
    if (preflightSteps.size() < requests.size()) {
        for (const WindowFrameRequest& request : requests)
            results.push_back(unattemptedResult(request, clock().wallNow(), makeID()));
        return results;
    }

    // Preflight: every request checked before anything is written; the first failure ends it.
    const double startUptime = uptimeSeconds();
    std::vector<AnimatedFrameWindow> windows;
    windows.reserve(requests.size());
    // An empty batch does not pass and leaves through the failure branch with an empty result
    // list, so the code after it can count on at least one window.
    bool passed = !requests.empty();
    for (const WindowFrameRequest& request : requests) {
        WindowControlSteps steps;
        const Rect target = request.targetRect();
        std::optional<AccessibilityElement> element;
        std::optional<Rect> read;
        const bool ok = [&] {
            // The cheap tests come first, so a withdrawn request or an unusable target ends the
            // check before any accessibility call.
            if (!isCurrent() || !request.isAdmitted() || !isValidPlacementFrame(target)) return false;
            element = validateRetainedWindow(request.window, steps);
            if (!element) return false;
            if (!checkSettable(*element, ax::attribute::position, "Check animated position is writable",
                               steps))
                return false;
            if (!request.positionOnly &&
                !checkSettable(*element, ax::attribute::size, "Check animated size is writable", steps))
                return false;
            // Comes before the read, because the frame read next becomes the window's starting
            // frame.
            if (!endMaximized(*element, "End maximised state", steps)) return false;
            read = readFrame(*element, "Read drop position", "Read drop size", steps);
            // A position-only request writes no size, so the window must already have exactly the
            // target's size.
            return read && isValidPlacementFrame(*read) &&
                   (!request.positionOnly || read->size == target.size);
        }();
        if (!ok) {
            // The failing request never becomes an AnimatedFrameWindow, so its steps are kept by
            // id for its result. Requests after it keep an empty list.
            preflightSteps[request.window.id] = std::move(steps);
            passed = false;
            break;
        }
        AnimatedFrameWindow window;
        window.request = request;
        window.element = *element;
        window.initial = *read;
        window.lastRequested = *read;
        window.steps = std::move(steps);
        windows.push_back(std::move(window));
    }
    if (passed) {
        for (AnimatedFrameWindow& window : windows) {
            // Runs only after every request has passed the checks above, so a batch with a bad
            // request does not get this far.
            if (!checkAnimatedWindowSafety(window, SafetyReadPhase::preflight, isCurrent)) {
                passed = false;
                break;
            }
        }
    }
    const double preflightMilliseconds = std::max(0.0, uptimeSeconds() - startUptime) * 1000;
    // Returns null for a request that the preflight did not reach. The pointers stay valid because
    // the vector no longer grows from here on.
    const auto find = [&](const WindowIdentifier& id) -> AnimatedFrameWindow* {
        for (AnimatedFrameWindow& window : windows)
            if (window.request.window.id == id) return &window;
        return nullptr;
    };
    if (!passed) {
        logging::performance().debug(
            "Snap animation preflight failed: windows=%{public}ld, preflight_ms=%{public}.*f",
            static_cast<long>(requests.size()), 1, preflightMilliseconds);
        for (const WindowFrameRequest& request : requests) {
            const AnimatedFrameWindow* window = find(request.window.id);
            // Steps come from the window if it passed its own checks, otherwise from the map. Each
            // request gets a failed result, including those that had nothing wrong themselves.
            WindowControlSteps steps = window ? window->steps : preflightSteps[request.window.id];
            recordDecision("Preflight coordinated placement",
                           "A window changed or could not be safely placed. No animation started.", 0, steps);
            results.push_back(logResult(request.operation(), request.window, false, startedAt,
                                        std::move(steps), std::nullopt));
        }
        return results;
    }
    for (AnimatedFrameWindow& window : windows) window.preflightMilliseconds = preflightMilliseconds;

    std::vector<std::int32_t> pids;
    for (const AnimatedFrameWindow& window : windows) pids.push_back(window.request.window.processIdentifier);
    // From here on, each return must call releaseLeases first. An animated correction runs
    // applyFrames again for the same process while these leases are still held.
    const auto processLeases = enhancedUILeases_->acquireLeases(pids);
    const auto releaseLeases = [&] {
        for (auto lease = processLeases.rbegin(); lease != processLeases.rend(); ++lease) (*lease)->release();
    };
    // Lives on this stack and is passed to the worker threads by reference, which holds because
    // fanOut joins them before it returns.
    GeometryWriteLease batchLease;
    std::vector<AnimatedFramePreparation> preparations;
    for (const AnimatedFrameWindow& window : windows)
        preparations.push_back(makeAnimatedFramePreparation(window, animated));
    const auto pidOf = [](const AnimatedFramePreparation& preparation) {
        return preparation.request.window.processIdentifier;
    };

    if (animated) {
        preparations =
            prepareAnimatedFrames(groupByProcess(std::move(preparations), pidOf), batchLease, isCurrent);
        const bool ready = std::ranges::all_of(preparations, [](const auto& each) { return each.ready; });
        if (!ready || !batchLease.isValid() || !isCurrent()) {
            // If the batch is still current, the windows that were prepared go to
            // settleInterruptedMotion. Those that failed are left out, and nothing is settled for
            // a batch that is no longer current.
            if (isCurrent()) {
                std::vector<AnimatedFrameWindow*> settled;
                for (const AnimatedFramePreparation& preparation : preparations)
                    if (preparation.ready) settled.push_back(find(preparation.request.window.id));
                settleInterruptedMotion(settled, isCurrent);
            }
            for (const AnimatedFramePreparation& preparation : preparations) {
                logSnapAnimation(preparation.request.window, 0, targetHz, preparation.timings,
                                 "preparation_failed", 0, 0, preparation.preflightMilliseconds,
                                 preparation.preparationMilliseconds, 0, 0, 0);
            }
            for (AnimatedFrameWindow& window : windows) {
                const auto preparation = std::ranges::find_if(preparations, [&](const auto& each) {
                    return each.request.window.id == window.request.window.id;
                });
                // The window still holds only its preflight steps, so the preparation's steps are
                // added behind them to keep the order of events.
                WindowControlSteps steps = window.steps;
                std::optional<WindowFrameWriteEvidence> evidence;
                if (preparation != preparations.end()) {
                    steps.insert(steps.end(), preparation->steps.begin(), preparation->steps.end());
                    evidence = preparation->evidence;
                }
                results.push_back(logResult(window.request.operation(), window.request.window, false,
                                            startedAt, std::move(steps), evidence));
            }
            releaseLeases();
            return results;
        }
    }

    // Motion.
    const double motionStart = uptimeSeconds();
    const std::vector<AnimatedFrameRun> runs =
        runAnimatedFrames(groupByProcess(std::move(preparations), pidOf), animated, targetHz, batchLease,
                          isCurrent, motionStart);
    // Success is for the whole batch: a missing run or a single incomplete one counts as a failed
    // motion for every window.
    const bool motionCompleted = runs.size() == windows.size() &&
                                 std::ranges::all_of(runs, [](const auto& run) { return run.completed; });
    // Runs arrive in the order their groups finished and not in request order, so they are matched
    // by window id.
    const auto runOf = [&](const WindowIdentifier& id) -> const AnimatedFrameRun* {
        for (const AnimatedFrameRun& run : runs)
            if (run.windowID == id) return &run;
        return nullptr;
    };
    for (AnimatedFrameWindow& window : windows) {
        if (const AnimatedFrameRun* run = runOf(window.request.window.id)) {
            window.steps.insert(window.steps.end(), run->steps.begin(), run->steps.end());
            window.evidence = run->evidence;
        }
    }
    // Here all windows are handed over, since any of them may have stopped partway.
    if (!motionCompleted && isCurrent()) {
        std::vector<AnimatedFrameWindow*> all;
        for (AnimatedFrameWindow& window : windows) all.push_back(&window);
        settleInterruptedMotion(all, isCurrent);
    }

    // One settle wait for the whole batch, only as long as the last size write needs.
    double settleMilliseconds = 0;
    if (motionCompleted) {
        const double settleStart = uptimeSeconds();
        // Size writes completed at 10.20 and 10.25 seconds give 10.25. Without any size write this
        // stays empty, and the interval is computed from that.
        std::optional<double> latest;
        for (const AnimatedFrameRun& run : runs)
            if (run.lastSizeWriteCompletedAt)
                latest =
                    std::max(latest.value_or(*run.lastSizeWriteCompletedAt), *run.lastSizeWriteCompletedAt);
        // The wait is recorded once, in the first window's steps, although it serves the whole
        // batch.
        settleDelay("Settle coordinated placement", sizeWriteSettleInterval(latest, settleStart),
                    windows.front().steps);
        settleMilliseconds = std::max(0.0, uptimeSeconds() - settleStart) * 1000;
    }

    // Each pass must add exactly one result: the logging at the end pairs results and windows by
    // index, and callers get them in request order.
    for (AnimatedFrameWindow& window : windows) {
        const WindowFrameRequest& request = window.request;
        const Rect target = request.targetRect();
        const double verificationStart = uptimeSeconds();
        // Called before any correction begins, so the correction's time is not counted as
        // verification.
        const auto measured = [&] {
            window.verificationMilliseconds = std::max(0.0, uptimeSeconds() - verificationStart) * 1000;
        };
        // After a failed motion no frame is read back and no correction is tried; the window
        // reports failure with its evidence so far.
        if (!motionCompleted ||
            !checkAnimatedWindowSafety(window, SafetyReadPhase::verification, isCurrent)) {
            measured();
            results.push_back(logResult(request.operation(), request.window, false, startedAt, window.steps,
                                        window.evidence));
            continue;
        }
        const std::optional<Rect> read =
            readFrame(window.element, "Verify animated position", "Verify animated size", window.steps);
        // Stored even when it does not match or could not be read, so that the evidence shows what
        // was found and whether the request still held at that moment.
        window.evidence.settledFrame = read;
        window.evidence.isCurrent = isCurrent() && request.isAdmitted();
        // A position-only window must also have kept its size exactly; for the others the
        // tolerance covers the whole frame.
        const bool verified = read && framesMatchWithinTolerance(*read, target) &&
                              (!request.positionOnly || read->size == window.initial.size);
        measured();
        if (verified) {
            results.push_back(logResult(request.operation(), request.window, true, startedAt, window.steps,
                                        window.evidence));
            continue;
        }
        if (read) {
            logging::windowing().debug(
                "Animated frame mismatch for %{public}s: dx=%{public}f, dy=%{public}f, "
                "dw=%{public}f, dh=%{public}f",
                request.window.applicationName, read->minX() - target.minX(), read->minY() - target.minY(),
                read->size.width - target.size.width, read->size.height - target.size.height);
        }
        // Against a target of 800 by 600, a window of 790 by 605 is close enough, while one of 780
        // by 600 is not. Only the size counts, so a window in the wrong place can still be
        // corrected.
        const bool closeEnough = read &&
                                 std::abs(read->size.width - target.size.width) <= kDirectCorrectionLimit &&
                                 std::abs(read->size.height - target.size.height) <= kDirectCorrectionLimit;
        // Position-only requests are never corrected, since a correction may write the size. An
        // animated batch needs the caller's permission; an unanimated one can also qualify by
        // being close.
        const bool corrects = !request.positionOnly && (allowsCorrection || (!animated && closeEnough));
        if (corrects) {
            WindowControlResult correction;
            if (animated) {
                // The nested call animates again with corrections turned off, so a second mismatch
                // ends there and the recursion stays one level deep.
                std::vector<WindowControlResult> nested =
                    applyFrames({request}, true, targetHz, false, isCurrent);
                correction =
                    nested.empty() ? unattemptedResult(request, clock().wallNow(), makeID()) : nested.front();
            } else {
                // The predicate is handed over for restoreFrame to ask for itself, so a request
                // withdrawn in the meantime can still be noticed.
                correction = restoreFrame(
                    request.window, [&] { return isCurrent() && request.isAdmitted(); }, target);
            }
            WindowControlSteps steps = window.steps;
            steps.insert(steps.end(), correction.steps.begin(), correction.steps.end());
            // Success and evidence come from the correction, since it had the last word on the
            // frame, while the steps show both attempts.
            results.push_back(logResult(WindowControlOperation::restoreFrame, request.window,
                                        correction.succeeded, startedAt, std::move(steps),
                                        correction.frameWriteEvidence));
        } else if (request.positionOnly) {
            results.push_back(logResult(WindowControlOperation::restorePosition, request.window, false,
                                        startedAt, window.steps, window.evidence));
        } else {
            // With no correction to come, the frame already read gets a second comparison that
            // takes kSizeStepSlack into account. A frame that could not be read fails.
            const bool succeeded = read && frameMatchesAllowingSizeSlack(*read, target, kSizeStepSlack);
            results.push_back(logResult(WindowControlOperation::restoreFrame, request.window, succeeded,
                                        startedAt, window.steps, window.evidence));
        }
    }

    if (!runs.empty()) {
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const AnimatedFrameWindow& window = windows[i];
            const AnimatedFrameRun* run = runOf(window.request.window.id);
            if (run == nullptr) continue;
            // A failed motion has already made every result a failure, so the order of these tests
            // cannot label such a window as verified.
            const char* outcome = results[i].succeeded ? "verified"
                                  : !motionCompleted   ? "motion_failed"
                                                       : "verification_or_correction_failed";
            // The run copied its timings before the verification took place, so the reads made
            // since then are added from the window.
            AnimatedIOTimings timings = run->timings;
            timings.verificationSafetyReads = window.timings.verificationSafetyReads;
            logSnapAnimation(window.request.window, run->sampleCount, targetHz, timings, outcome,
                             run->elapsedMilliseconds, run->maximumIntervalMilliseconds,
                             run->preflightMilliseconds, run->preparationMilliseconds,
                             run->motionMilliseconds, settleMilliseconds, window.verificationMilliseconds);
        }
    }
    // Released only now, so the leases also cover the verification and any correction.
    releaseLeases();
    return results;
}

}  // namespace quorvane

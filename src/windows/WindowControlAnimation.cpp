/*
 * Moves animated windows frame by frame through the accessibility client, and times and records
 * that work. Each window's state travels in one AnimatedFrameWindow: writeAnimationFrame compares
 * a frame with the last one requested, reads the safety flags and sends position and size writes,
 * whose timings, steps and evidence collect in the same object. Admission is asked again between
 * calls, because a run may lose it while a call is in progress. The settle code uses the same
 * reads and writes to bring a window to its target outside the frame sequence. finishAnimatedRun
 * then copies the collected state into a run record, and logSnapAnimation turns timings into one
 * debug line.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/CountText.h"
#include "model/DisplayPlacementGeometry.h"
#include "platform/AccessibilityNames.h"
#include "platform/LogCategories.h"
#include "windows/WindowControlService.h"
#include "windows/WindowFrameTolerance.h"

// What the coordinated placement does to one animated window: safety checks, timed writes, the settle
// interval, interrupted settling, frame writes with their order, and the per-window records and log line.
namespace quorvane {
namespace {

bool isValid(const Rect& frame) {
    return DisplayPlacementGeometry::isValidFrame(frame);
}

// The nearest multiple of 0.5; halfway values go away from zero.
double snapToHalfPoint(double value) {
    // 10.3 doubles to 20.6, rounds to 21 and comes back as 10.5, while 10.2 goes through 20.4 and
    // 20 to 10.
    return std::round(value * 2) / 2;
}

// Anything other than preparation counts as motion, so preflight and verification reads have to be
// recorded with their phase given directly.
SafetyReadPhase safetyPhaseOf(AnimationIOPhase phase) {
    return phase == AnimationIOPhase::preparation ? SafetyReadPhase::preparation : SafetyReadPhase::motion;
}

}  // namespace

// Keeps running figures and no single durations, so a later reader can derive the mean but not the
// spread.
void AnimationCallAggregate::record(double milliseconds) {
    ++count;
    totalMilliseconds += milliseconds;
    maximumMilliseconds = std::max(maximumMilliseconds, milliseconds);
}

// Count, total and maximum in milliseconds: calls of 2, 3.5 and 1 ms give "3/6.5/3.5". snprintf
// cuts text that would not fit the buffer.
std::string AnimationCallAggregate::summary() const {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%ld/%.1f/%.1f", count, totalMilliseconds, maximumMilliseconds);
    return buffer;
}

// Leaves both operands as they were. Counts and totals add up but the maximum is the larger of the
// two: 2/5.0/3.0 with 1/4.0/4.0 gives 3/9.0/4.0.
AnimationCallAggregate AnimationCallAggregate::combined(const AnimationCallAggregate& other) const {
    return {count + other.count, totalMilliseconds + other.totalMilliseconds,
            std::max(maximumMilliseconds, other.maximumMilliseconds)};
}

void AnimatedIOTimings::recordSafetyRead(SafetyReadPhase phase, double start, double now) {
    // Both times are in seconds. The clamp keeps a reading that runs backwards from lowering the
    // total.
    const double milliseconds = std::max(0.0, now - start) * 1000;
    switch (phase) {
        case SafetyReadPhase::preflight:
            preflightSafetyReads.record(milliseconds);
            break;
        case SafetyReadPhase::preparation:
            preparationSafetyReads.record(milliseconds);
            break;
        case SafetyReadPhase::motion:
            motionSafetyReads.record(milliseconds);
            break;
        case SafetyReadPhase::verification:
            verificationSafetyReads.record(milliseconds);
            break;
    }
}

void AnimatedIOTimings::recordWrite(std::string_view attribute, AnimationIOPhase phase, double start,
                                    double now) {
    const double milliseconds = std::max(0.0, now - start) * 1000;
    const bool isSize = attribute == ax::attribute::size;
    // Preparation counts size writes only; a position write in that phase goes untimed, and so
    // does any attribute other than size and position in either phase.
    if (phase == AnimationIOPhase::preparation) {
        if (isSize) preparationSizeWrites.record(milliseconds);
    } else if (isSize) {
        motionSizeWrites.record(milliseconds);
    } else if (attribute == ax::attribute::position) {
        motionPositionWrites.record(milliseconds);
    }
}

// A cubic Bézier ease-out with control points (0.23, 1) and (0.32, 1). Progress is the curve's x,
// so the parameter has to be found before y can be computed. At parameter 0.5 x is 0.33125 and y
// is 0.875: a third of the time covers most of the distance.
double easeSnapProgress(double progress) {
    // Written as a negated comparison so that NaN also gives 0.
    if (!(progress > 0)) return 0;
    if (progress >= 1) return 1;
    double lo = 0;
    double hi = 1;
    // Bisection works because x rises steadily with the parameter. Sixteen halvings leave a
    // bracket 1/65536 wide, and its midpoint is taken below.
    for (int step = 0; step < 16; ++step) {
        const double c = (lo + hi) / 2;
        const double bx = 3 * (1 - c) * (1 - c) * c * 0.23 + 3 * (1 - c) * c * c * 0.32 + c * c * c;
        if (progress > bx) {
            lo = c;
        } else {
            hi = c;
        }
    }
    const double t = (lo + hi) / 2;
    // With both control heights at 1, the Bézier y reduces to this expression.
    return 1 - (1 - t) * (1 - t) * (1 - t);
}

// Gives a window coming from another display its first frame there: target size, centred as near
// to its old centre as the limits allow. At most a quarter of the width may hang over the left or
// right edge. On a display from 0 to 1000, a 400 wide window centred at -500 starts at x = -100,
// and one centred at 1500 at x = 700.
Rect displayEntryFrame(const Rect& target, const Rect& initial, const Rect& display) {
    const double width = target.size.width;
    const double height = target.size.height;
    const double x = std::min(std::max(display.minX() - width / 4, display.maxX() - 3 * width / 4),
                              std::max(initial.midX() - width / 2, display.minX() - width / 4));
    // The frame starts no higher than the display's top edge, unless the target itself lies
    // higher. The inner max below keeps the lower limit from falling above this one when the
    // window is too tall for the display.
    const double top = std::min(display.minY(), target.minY());
    const double y =
        std::min(std::max(display.maxY() - 3 * height / 4, top), std::max(initial.midY() - height / 2, top));
    return Rect(x, y, width, height);
}

// Durations are measured with this clock; wall time is read separately and handed to recordStep.
double WindowControlService::uptimeSeconds() const {
    return secondsOf(clock().uptime().time_since_epoch());
}

// Reads the two flags one after the other, each with its own step name and timing. The first flag
// that fails the check ends the function, so the second is then not read.
bool WindowControlService::checkAnimatedWindowSafety(AnimatedFrameWindow& window, SafetyReadPhase phase,
                                                     const AdmissionPredicate& isCurrent) const {
    if (!isCurrent() || !window.request.isAdmitted()) return false;
    const bool preflight = phase == SafetyReadPhase::preflight;
    // The time is recorded whatever the check returns, so failed reads count in the aggregates
    // too.
    const auto timedCheck = [&](std::string_view attribute, std::string_view name) {
        const double start = uptimeSeconds();
        const bool off = checkFlagIsOff(window.element, attribute, name, window.steps);
        window.timings.recordSafetyRead(phase, start, uptimeSeconds());
        return off;
    };
    if (!timedCheck(ax::attribute::fullScreen, preflight ? "Check animated window is not full screen"
                                                         : "Verify animated window is not full screen")) {
        return false;
    }
    if (!timedCheck(ax::attribute::minimized, preflight ? "Check animated window is not minimized"
                                                        : "Verify animated window is not minimized")) {
        return false;
    }
    // Asked a second time because admission may have ended while the two reads were running.
    return isCurrent() && window.request.isAdmitted();
}

// Fetches both flags in one call, for use between writes. It does not look at admission, so
// callers must check that themselves, before and after.
bool WindowControlService::readAnimationSafetyState(AnimatedFrameWindow& window) const {
    const WallTime wallStart = clock().wallNow();
    const double start = uptimeSeconds();
    const MultipleAttributeRead read =
        accessibility().copyAttributes(window.element, {ax::attribute::fullScreen, ax::attribute::minimized});
    window.timings.recordSafetyRead(safetyPhaseOf(window.ioPhase), start, uptimeSeconds());
    // Values come in the order requested: full screen, then minimized. Both must be present and
    // boolean; a window that is plainly full screen or minimized returns false without a recorded
    // step.
    if (read.error == AXError::success && read.values.size() == 2) {
        const bool* fullScreen = read.values[0].get<bool>();
        const bool* minimized = read.values[1].get<bool>();
        if (fullScreen != nullptr && minimized != nullptr) return !*fullScreen && !*minimized;
    }
    // Reached when the state could not be determined, which counts as not safe to write. The error
    // may still be success here, if a value was absent or of another type.
    recordStep("Read animation safety state", read.error, std::nullopt, wallStart, window.steps);
    return false;
}

bool WindowControlService::writeAnimatedAttribute(const AccessibilityValue& value, std::string_view attribute,
                                                  AnimatedFrameWindow& window) const {
    const WallTime wallStart = clock().wallNow();
    const double start = uptimeSeconds();
    const AXError error = accessibility().setAttribute(window.element, attribute, value);
    const double end = uptimeSeconds();
    // Stamped even when the write failed, and later passed on in the run record.
    if (attribute == ax::attribute::size) window.lastSizeWriteCompletedAt = end;
    // Only failures become steps; a successful write leaves just its timing, which keeps the step
    // list short over many frames.
    if (error != AXError::success) {
        recordStep("Write animated " + std::string(ax::words(attribute)), error, std::nullopt, wallStart,
                   window.steps);
    }
    window.timings.recordWrite(attribute, window.ioPhase, start, end);
    return error == AXError::success;
}

// A point that cannot be converted gives false before any call is made, so no step or timing is
// added for it.
bool WindowControlService::writeAnimatedPosition(AnimatedFrameWindow& window, Point position) const {
    const auto value = accessibilityPoint(position);
    return value && writeAnimatedAttribute(*value, ax::attribute::position, window);
}

bool WindowControlService::writeAnimatedSize(AnimatedFrameWindow& window, Size size) const {
    const auto value = accessibilitySize(size);
    return value && writeAnimatedAttribute(*value, ax::attribute::size, window);
}

// Seconds to wait after the last size write, counting time already passed. 0.1 s after the write
// 0.2 s remain; after 0.25 s only 0.05 would remain, so the floor of 0.08 applies. With no size
// write the floor is enough.
double WindowControlService::sizeWriteSettleInterval(std::optional<double> lastSizeWrite, double now) {
    constexpr double kFloor = 0.08;
    constexpr double kCeiling = 0.3;
    if (!lastSizeWrite) return kFloor;
    const double since = now - *lastSizeWrite;
    if (std::isfinite(*lastSizeWrite) && std::isfinite(now) && since >= 0) {
        const double remaining = kCeiling - since;
        if (remaining < 0) return kFloor;
        return std::clamp(remaining, kFloor, kCeiling);
    }
    // A time that is not finite, or a write that seems to lie in the future, says nothing about
    // the time passed, so the full wait applies.
    return kCeiling;
}

std::optional<Rect> WindowControlService::readFinalAnimatedFrame(AnimatedFrameWindow& window) const {
    return readFrame(window.element, "Read final animated position", "Read final animated size",
                     window.steps);
}

// Judges the batch as a whole: one window that loses admission makes the run out of date for the
// others too.
bool WindowControlService::animatedRunIsCurrent(const GeometryWriteLease& batchLease,
                                                const AdmissionPredicate& isCurrent,
                                                const std::vector<AnimatedFrameWindow>& windows) {
    if (!batchLease.isValid() || !isCurrent()) return false;
    return std::ranges::all_of(windows,
                               [](const AnimatedFrameWindow& window) { return window.request.isAdmitted(); });
}

void WindowControlService::settleInterruptedMotion(const std::vector<AnimatedFrameWindow*>& windows,
                                                   const AdmissionPredicate& isCurrent) const {
    for (AnimatedFrameWindow* window : windows) {
        const WindowFrameRequest& request = window->request;
        const auto admitted = [&] { return isCurrent() && request.isAdmitted(); };
        // A window no longer admitted is skipped; the rest still get their turn.
        if (!admitted()) continue;
        const Rect target = request.targetRect();
        const std::optional<Rect> read =
            readFrame(window->element, "Read interrupted position", "Read interrupted size", window->steps);
        // A frame that cannot be read, or is already close enough to the target, gets no writes.
        if (!read || framesMatchWithinTolerance(*read, target)) continue;
        // The lambda lets a return end the writes to this window without leaving the loop.
        [&] {
            if (!isValid(target) || !readAnimationSafetyState(*window) || !admitted()) return;
            // Applies only if neither side has to grow: 800 by 600 to 400 by 600 shrinks first,
            // 800 by 400 to 400 by 600 does not.
            if (!request.positionOnly && read->size != target.size && read->size.width >= target.size.width &&
                read->size.height >= target.size.height) {
                // Shrinking first keeps the window from growing over its neighbours at the new place.
                if (!writeAnimatedSize(*window, target.size) || !admitted()) return;
            }
            if (!writeAnimatedPosition(*window, target.origin) || !admitted()) return;
            if (request.positionOnly) return;
            if (!readAnimationSafetyState(*window) || !admitted()) return;
            // Requested again even after an early shrink, so that the last size request is made
            // with the window at its new place.
            if (!writeAnimatedSize(*window, target.size) || !admitted()) return;
            const std::optional<Rect> settled =
                readFrame(window->element, "Read settled position", "Read settled size", window->steps);
            // A resize may shift the origin, so the position is written once more if the frame
            // read back shows that.
            if (!settled || settled->origin == target.origin) return;
            if (!readAnimationSafetyState(*window) || !admitted()) return;
            writeAnimatedPosition(*window, target.origin);
        }();
        recordDecision("Settle interrupted motion",
                       "Placed at the target after another window's write failed", 0, window->steps);
    }
}

AnimatedFrameRun WindowControlService::finishAnimatedRun(AnimatedFrameWindow& window, int targetHz,
                                                         bool completed, double motionStart) const {
    // Runs up to the last successful sample, and is 0 without one. motionMilliseconds below runs
    // up to now: start 10.0, last sample 10.25 and now 10.3 give 250 and 300.
    const double elapsed = (window.previousSample.value_or(motionStart) - motionStart) * 1000;
    std::string message = window.changesDisplay ? "Entered from another display; " : "";
    // The cast drops the fraction, so an interval of 17.9 ms reads as 17.
    message += countText(window.sampleCount, "sample", "samples") + "; longest interval " +
               std::to_string(static_cast<long long>(window.maximumInterval * 1000)) + " ms; target " +
               std::to_string(targetHz) + " Hz";
    // Must come before the steps are copied, or the run record would lack this entry.
    recordDecision("Animation frame pacing", std::move(message), elapsed, window.steps);
    AnimatedFrameRun run;
    run.windowID = window.request.window.id;
    run.completed = completed;
    run.steps = window.steps;
    run.evidence = window.evidence;
    run.timings = window.timings;
    run.preflightMilliseconds = window.preflightMilliseconds;
    run.preparationMilliseconds = window.preparationMilliseconds;
    run.sampleCount = window.sampleCount;
    run.motionMilliseconds = std::max(0.0, uptimeSeconds() - motionStart) * 1000;
    run.elapsedMilliseconds = elapsed;
    run.maximumIntervalMilliseconds = window.maximumInterval * 1000;
    run.lastSizeWriteCompletedAt = window.lastSizeWriteCompletedAt;
    return run;
}

void WindowControlService::logSnapAnimation(const WindowDescriptor& window, int samples, int targetHz,
                                            const AnimatedIOTimings& timings, std::string_view outcome,
                                            double elapsed, double maximumInterval, double preflight,
                                            double prepare, double motion, double settle,
                                            double verify) const {
    // Sums over the phases, logged beside the per-phase figures so that the share of each can be
    // seen.
    const AnimationCallAggregate safetyReads =
        timings.preflightSafetyReads.combined(timings.preparationSafetyReads)
            .combined(timings.motionSafetyReads)
            .combined(timings.verificationSafetyReads);
    const AnimationCallAggregate sizeWrites =
        timings.preparationSizeWrites.combined(timings.motionSizeWrites);
    // Each literal 1 in the arguments is the precision taken by the `.*` of the number after it.
    // The arguments must keep the exact order of the format.
    logging::performance().debug(
        "Snap animation for %{public}s: outcome=%{public}s, samples=%{public}ld, elapsed_ms=%{public}.*f, "
        "max_interval_ms=%{public}.*f, target_hz=%{public}ld, "
        "phase_ms=preflight:%{public}.*f;prepare:%{public}.*f;motion:%{public}.*f;settle:%{public}.*f;verify:"
        "%{"
        "public}.*f, safety_reads_n_total_max_ms=%{public}s, "
        "preflight_safety_reads_n_total_max_ms=%{public}s, "
        "prep_safety_reads_n_total_max_ms=%{public}s, motion_safety_reads_n_total_max_ms=%{public}s, "
        "verify_safety_reads_n_total_max_ms=%{public}s, size_writes_n_total_max_ms=%{public}s, "
        "prep_size_writes_n_total_max_ms=%{public}s, motion_size_writes_n_total_max_ms=%{public}s, "
        "position_writes_n_total_max_ms=%{public}s",
        window.applicationName, outcome, static_cast<long>(samples), 1, elapsed, 1, maximumInterval,
        static_cast<long>(targetHz), 1, preflight, 1, prepare, 1, motion, 1, settle, 1, verify,
        safetyReads.summary(), timings.preflightSafetyReads.summary(),
        timings.preparationSafetyReads.summary(), timings.motionSafetyReads.summary(),
        timings.verificationSafetyReads.summary(), sizeWrites.summary(),
        timings.preparationSizeWrites.summary(), timings.motionSizeWrites.summary(),
        timings.motionPositionWrites.summary());
}

// Brings one window to one frame, with at most two attempts, and returns false if neither succeeds
// or the run stops being current. Pacing figures change only on success.
bool WindowControlService::writeAnimationFrame(std::size_t index, std::vector<AnimatedFrameWindow>& windows,
                                               bool animated, const std::function<bool()>& isRunCurrent,
                                               const Rect& frame, double clockStart) const {
    AnimatedFrameWindow& window = windows[index];
    const WindowFrameRequest& request = window.request;
    const Rect target = request.targetRect();
    // An exact comparison: the last call must pass the target itself. A frame merely close to it
    // is treated as intermediate and rounded.
    const bool isFinal = frame == target;
    Rect written = frame;
    // Intermediate frames go to half points, so tiny changes can round to the same place and need
    // no write. The final frame keeps its exact numbers.
    if (!isFinal) {
        written.origin = {snapToHalfPoint(frame.origin.x), snapToHalfPoint(frame.origin.y)};
        written.size = request.positionOnly
                           ? window.initial.size
                           : Size{snapToHalfPoint(frame.size.width), snapToHalfPoint(frame.size.height)};
    }
    const auto size = [&](Size value) {
        window.evidence.sizeWriteAttempted = true;
        return writeAnimatedSize(window, value);
    };
    const auto position = [&](Point value) { return writeAnimatedPosition(window, value); };
    const auto safe = [&] { return readAnimationSafetyState(window) && isRunCurrent(); };
    // Called when no more writes are due for the target.
    const auto reach = [&] {
        window.evidence.finalTargetWritten = true;
        window.lastRequested = target;
    };

    // One attempt; the closing currency check is its result once all its writes went through.
    const auto attempt = [&]() -> bool {
        // The last requested frame changes only after an attempt's writes went through, so a retry
        // compares with the same frame and repeats a write that had already succeeded.
        const Rect last = window.lastRequested;
        if (!isValid(written) || !isValid(target) || !readAnimationSafetyState(window) || !isRunCurrent()) {
            return false;
        }
        if (animated && !request.positionOnly) {
            // While animated, intermediate frames only move the window; size is left to the final
            // frame.
            if (!isFinal) {
                if (last.origin != written.origin && !position(written.origin)) return false;
                window.lastRequested = written;
                return isRunCurrent();
            }
            if (!position(target.origin) || !isRunCurrent()) return false;
            std::optional<Rect> read = readFinalAnimatedFrame(window);
            if (!read || !isRunCurrent()) return false;
            // No size write is needed if the window already has the target size.
            if (read->size == target.size) {
                reach();
                return true;
            }
            if (!safe() || !size(target.size) || !isRunCurrent()) return false;
            read = readFinalAnimatedFrame(window);
            if (!read || !isRunCurrent()) return false;
            // Checks whether the resize moved the window; if so, the position is written again
            // after a fresh safety check.
            if (read->origin == target.origin) {
                reach();
                return true;
            }
            if (!safe() || !position(target.origin)) return false;
            reach();
            return isRunCurrent();
        }
        if (request.positionOnly) {
            // The final position is sent even if it equals the last request, since the window may
            // not be where it was asked to go.
            if ((isFinal || last.origin != written.origin) && !position(written.origin)) return false;
            if (isFinal) {
                reach();
            } else {
                window.lastRequested = written;
            }
            return isRunCurrent();
        }
        if (isFinal) {
            // Size, position, then size again: the second size request is made at the target
            // place, where the first was made at the old one.
            if (!size(target.size) || !isRunCurrent() || !position(target.origin) || !isRunCurrent())
                return false;
            if (!safe() || !size(target.size) || !isRunCurrent()) return false;
            const std::optional<Rect> read = readFinalAnimatedFrame(window);
            // A failed read does not fail the attempt here, unlike in the animated branch; only a
            // frame read with a different origin leads to another position write.
            if (read && read->origin != target.origin) {
                if (!safe() || !position(target.origin)) return false;
            }
            reach();
            return isRunCurrent();
        }
        if (written.size == last.size) {
            if (last.origin != written.origin && !position(written.origin)) return false;
        } else {
            // Growing to the left or top moves first. From x 100, width 400 to x 50, width 450 the
            // right edge goes 500, 450, 500; resizing first would push it out to 550.
            const bool growsTowardsTopLeft =
                (written.size.width > last.size.width && last.minX() > written.minX()) ||
                (written.size.height > last.size.height && last.minY() > written.minY());
            if (growsTowardsTopLeft) {
                if (!position(written.origin) || !isRunCurrent() || !size(written.size)) return false;
            } else {
                // Otherwise size goes first. Shrinking from x 100, width 400 to x 200, width 300
                // takes the right edge from 500 to 400 and back, where moving first would reach
                // 600.
                if (!size(written.size) || !isRunCurrent() || !position(written.origin)) return false;
            }
        }
        window.lastRequested = written;
        return isRunCurrent();
    };

    bool succeeded = attempt();
    // One retry for a passing failure, but none once the run is out of date.
    if (!succeeded && isRunCurrent()) succeeded = attempt();
    if (!succeeded) return false;
    const double now = uptimeSeconds();
    // The first sample has no predecessor and is measured from the start of the clock. Time lost
    // to a retry is part of the interval.
    const double interval = now - window.previousSample.value_or(clockStart);
    window.maximumInterval = std::max(window.maximumInterval, interval);
    window.previousSample = now;
    ++window.sampleCount;
    return true;
}

}  // namespace quorvane

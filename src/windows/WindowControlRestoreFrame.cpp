/*
 * Applies a target rectangle to a window through accessibility calls and returns a logged result
 * that holds the recorded steps. A run of gates comes first, and failing one of them returns a
 * failed result without write evidence. After the gates a lease is held while small lambdas write,
 * wait and read back, sharing one step list and one evidence record. The writing can stop early,
 * yet control still reaches the closing recheck, the verification, the log and the release.
 */
#include <algorithm>
#include <cmath>

#include "model/DisplayPlacementGeometry.h"
#include "platform/AccessibilityNames.h"
#include "windows/WindowControlService.h"
#include "windows/WindowFrameTolerance.h"

// Restoring one window's frame: size first, settle waits, one correction, and a verdict that accepts the
// application's size step.
namespace quorvane {
namespace {

constexpr double kSizeSettleSeconds = 0.3;
constexpr double kPositionSettleSeconds = 0.08;
// Compared with a strict greater-than for width and height separately: a width off by exactly 3 is
// left alone, one off by 3.5 is written again.
constexpr double kRestoreFrameTolerance = 3;

// Infinity would pass the greater-than-zero tests, so finiteness is tested separately. The origin
// may be negative, as on a display left of the main one.
bool isAdmissibleTarget(const Rect& target) {
    return std::isfinite(target.origin.x) && std::isfinite(target.origin.y) &&
           std::isfinite(target.size.width) && std::isfinite(target.size.height) && target.size.width > 0 &&
           target.size.height > 0;
}

// Steps without an error code count as not failed, so an empty list gives true.
bool noStepFailed(const WindowControlSteps& steps) {
    return std::ranges::none_of(steps, [](const WindowControlStep& step) {
        return step.axErrorCode.has_value() && *step.axErrorCode != 0;
    });
}

}  // namespace

WindowControlResult WindowControlService::restoreFrame(const WindowDescriptor& window,
                                                       const AdmissionPredicate& isAdmitted,
                                                       const Rect& target) const {
    const WallTime start = clock().wallNow();
    WindowControlSteps steps;
    // Moves the step list away, so it may only be called as part of a return.
    const auto failedAdmission = [&] {
        return logResult(WindowControlOperation::restoreFrame, window, false, start, std::move(steps),
                         std::nullopt);
    };

    if (!isAdmitted() || !isAdmissibleTarget(target)) return failedAdmission();
    const std::optional<AccessibilityElement> retained = validateRetainedWindow(window, steps);
    if (!retained) return failedAdmission();
    const AccessibilityElement element = *retained;
    const bool positionWritable =
        checkSettable(element, ax::attribute::position, "Check position is writable", steps);
    const bool sizeWritable = checkSettable(element, ax::attribute::size, "Check size is writable", steps);
    // Admission is asked again because the calls above take time. Both writable checks have
    // already run, so the steps show both answers even when the first is no.
    if (!isAdmitted() || !positionWritable || !sizeWritable) return failedAdmission();
    if (!checkFlagIsOff(element, ax::attribute::fullScreen, "Verify window is not full screen", steps))
        return failedAdmission();
    if (!checkFlagIsOff(element, ax::attribute::minimized, "Verify window is not minimized", steps))
        return failedAdmission();
    if (!endMaximized(element, "End maximised state", steps)) return failedAdmission();

    // Acquired after the last early return of the method. The returns further down leave only a
    // lambda, so whichever of them ends the writing, the release at the end is still reached.
    const auto lease = enhancedUILeases_->acquire(window.processIdentifier);
    WindowFrameWriteEvidence evidence;
    bool settledVerdict = false;
    const auto recheck = [&] { return recheckBeforeWrite(isAdmitted, element, steps); };
    const auto writeSize = [&] {
        const bool written = writeGeometry(element, ax::attribute::size, target, "Restore saved size", steps);
        settleDelay("Wait after saved size", kSizeSettleSeconds, steps);
        // Set even when the write failed, since it records the attempt and not its outcome.
        evidence.sizeWriteAttempted = true;
        return written;
    };
    const auto writePosition = [&] {
        const bool written =
            writeGeometry(element, ax::attribute::position, target, "Restore saved position", steps);
        settleDelay("Wait after saved position", kPositionSettleSeconds, steps);
        // Looks at the whole step list, so an error code from any earlier step keeps this false
        // even if this write succeeds. A correction assigns it anew.
        evidence.finalTargetWritten = written && noStepFailed(steps);
        return written;
    };
    const auto readBack = [&] {
        return readFrame(element, "Read restored position", "Read restored size", steps);
    };

    // Each write and read goes on only while the recheck before it passes; the first failure ends the
    // writing and goes to the evidence.
    [&] {
        if (!DisplayPlacementGeometry::isValidFrame(target)) return;
        if (!recheck() || !writeSize()) return;
        if (!recheck() || !writePosition()) return;
        if (!recheck()) return;
        evidence.settledFrame = readBack();
        if (!evidence.settledFrame) return;
        if (!framesMatchWithinTolerance(*evidence.settledFrame, target)) {
            const Rect& settled = *evidence.settledFrame;
            // For a target of 800 by 600, a settled height of 590 is off by 10, so size and
            // position are both written again. With 802 by 600 only the position is.
            if (std::abs(settled.size.width - target.size.width) > kRestoreFrameTolerance ||
                std::abs(settled.size.height - target.size.height) > kRestoreFrameTolerance) {
                if (!recheck() || !writeSize()) return;
            }
            if (!recheck() || !writePosition()) return;
            if (!recheck()) return;
            const std::optional<Rect> corrected = readBack();
            // The first frame read stays in the evidence here, but the verdict remains false.
            if (!corrected) return;
            evidence.settledFrame = corrected;
        }
        settledVerdict =
            recheck() && frameMatchesAllowingSizeSlack(*evidence.settledFrame, target, kSizeStepSlack);
    }();

    // Runs even when the writing stopped early, and must come before the steps are moved into the
    // result.
    evidence.isCurrent = recheck();
    const bool verified =
        verifyFrameStep(evidence.settledFrame, "Verify saved frame within three points", true, steps, target);
    const bool succeeded = isAdmitted() && settledVerdict && verified;
    WindowControlResult result =
        logResult(WindowControlOperation::restoreFrame, window, succeeded, start, std::move(steps), evidence);
    lease->release();
    return result;
}

}  // namespace quorvane

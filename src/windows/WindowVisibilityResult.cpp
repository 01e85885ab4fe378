/*
 * Builds the evidence records of minimise and restore attempts and renders them as text. The
 * common base copies the window's descriptive fields; the three results for windows that were left
 * alone add one explanatory step and a completion time to it, while an attempt that ran fills in
 * its own states, steps and timing afterwards.
 */
#include "windows/WindowVisibilityResult.h"

#include <algorithm>

#include "windows/EvidenceText.h"

namespace quorvane {
namespace {

// Draws two identifiers, first for the result and then for its step. Both minimised states stay
// absent, the elapsed time stays 0 and writeAttempted stays false, which tells readers that the
// window was not touched.
WindowVisibilityResult unattempted(const WindowDescriptor& window, WallTime now, UuidGenerating& uuids,
                                   WindowVisibilityOperation operation, WindowVisibilityOutcome outcome,
                                   const char* stepName, const char* message) {
    WindowVisibilityResult result =
        WindowVisibilityResult::forWindow(window, uuids.makeRandom(), operation, outcome);
    // The code is absent because no accessibility call was made; 0 would claim a call that
    // succeeded.
    result.steps.push_back({uuids.makeRandom(), stepName, std::nullopt, message, 0});
    result.completedAt = now;
    return result;
}

}  // namespace

// The outcome is failed, not skipped, so a batch counts it as a failure. The operation is fixed to
// minimise because a restore has no admission check.
WindowVisibilityResult WindowVisibilityResult::admissionFailure(const WindowDescriptor& window, WallTime now,
                                                                UuidGenerating& uuids) {
    return unattempted(window, now, uuids, WindowVisibilityOperation::minimize,
                       WindowVisibilityOutcome::failed, "Check window command admission",
                       "Window management changed before this window could be hidden.");
}

WindowVisibilityResult WindowVisibilityResult::ownershipSkip(const WindowDescriptor& window, WallTime now,
                                                             UuidGenerating& uuids) {
    return unattempted(window, now, uuids, WindowVisibilityOperation::restore,
                       WindowVisibilityOutcome::skippedNotOwned, "Check Quorvane ownership",
                       "skipped because Quorvane does not own this window's minimized state");
}

WindowVisibilityResult WindowVisibilityResult::assignmentSkip(const WindowDescriptor& window, WallTime now,
                                                              UuidGenerating& uuids) {
    return unattempted(window, now, uuids, WindowVisibilityOperation::minimize,
                       WindowVisibilityOutcome::skippedUnassigned, "Check project assignment",
                       "skipped because this window is unassigned");
}

std::string summary(const WindowVisibilityResult& result) {
    return evidenceSummary(
        {rawValue(result.outcome), result.applicationName, result.windowTitle, rawValue(result.operation)},
        result.elapsedMilliseconds);
}

std::string summary(const WindowVisibilityStep& step) {
    // The optional code is passed on as it is, so a step without a call stays distinguishable from
    // one that returned 0.
    return evidenceStepSummary(step.name, step.message, step.axErrorCode, step.elapsedMilliseconds);
}

// Leaves the minimised states, steps, timing and writeAttempted at their defaults; the caller has
// to set those that apply.
WindowVisibilityResult WindowVisibilityResult::forWindow(const WindowDescriptor& window, Uuid id,
                                                         WindowVisibilityOperation operation,
                                                         WindowVisibilityOutcome outcome) {
    WindowVisibilityResult result;
    result.id = id;
    result.operation = operation;
    result.outcome = outcome;
    result.windowID = window.id;
    result.applicationName = window.applicationName;
    result.bundleIdentifier = window.bundleIdentifier;
    result.windowTitle = window.evidenceTitle();
    result.windowType = window.windowType();
    return result;
}

// Skipped and already satisfied windows do not count: changed, skippedNotOwned, failed, failed
// gives 2.
int WindowVisibilityBatchResult::failureCount() const {
    return static_cast<int>(std::ranges::count_if(results, [](const WindowVisibilityResult& result) {
        return result.outcome == WindowVisibilityOutcome::failed;
    }));
}

}  // namespace quorvane

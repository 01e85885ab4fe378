/*
 * Builds result records from a window descriptor or a frame request, and turns results and steps
 * into text by handing their fields to the shared evidence formatters.
 */
#include "windows/WindowControlResult.h"

#include "windows/EvidenceText.h"

namespace quorvane {

std::string summary(const WindowControlResult& result) {
    return evidenceSummary({result.succeeded ? "Passed" : "Failed", result.applicationName,
                            result.windowTitle, rawValue(result.operation)},
                           result.elapsedMilliseconds);
}

std::string summary(const WindowControlStep& step) {
    return evidenceStepSummary(step.name, step.message, step.axErrorCode, step.elapsedMilliseconds);
}

// Leaves the id, operation, success flag and times at their defaults, so a caller must fill in
// those that apply.
WindowControlResult resultForWindow(const WindowDescriptor& window, bool unknownWhenEmpty) {
    WindowControlResult result;
    result.windowID = window.id;
    result.applicationName = window.applicationName;
    result.bundleIdentifier = window.bundleIdentifier;
    result.windowTitle = window.evidenceTitle();
    result.windowType = window.windowType();
    if (unknownWhenEmpty && result.windowType.empty()) result.windowType = "Unknown";
    return result;
}

WindowControlResult unattemptedResult(const WindowFrameRequest& request, WallTime now, Uuid id) {
    WindowControlResult result = resultForWindow(request.window, false);
    result.id = id;
    // Without this, a position-only request would keep the default operation and be reported as
    // "Restore frame" instead of "Restore position".
    result.operation = request.operation();
    result.succeeded = false;
    result.completedAt = now;
    return result;
}

}  // namespace quorvane

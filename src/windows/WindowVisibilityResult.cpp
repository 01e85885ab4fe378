#include "windows/WindowVisibilityResult.h"

#include <algorithm>

#include "model/LocalizedText.h"

namespace quorvane {
namespace {

WindowVisibilityResult unattempted(const WindowDescriptor& window, WallTime now, UuidGenerating& uuids,
                                   WindowVisibilityOperation operation, WindowVisibilityOutcome outcome,
                                   const char* stepName, const char* message) {
    WindowVisibilityResult result;
    result.id = uuids.makeRandom();
    result.operation = operation;
    result.outcome = outcome;
    result.windowID = window.id;
    result.applicationName = window.applicationName;
    result.bundleIdentifier = window.bundleIdentifier;
    result.windowTitle = window.evidenceTitle();
    result.windowType = window.windowType();
    result.steps.push_back({uuids.makeRandom(), stepName, std::nullopt, message, 0});
    result.completedAt = now;
    return result;
}

std::string milliseconds(double value) {
    return localizedDecimal(value, 1) + " ms";
}

}  // namespace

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
    std::string text(rawValue(result.outcome));
    for (const std::string_view part : {std::string_view(result.applicationName),
                                        std::string_view(result.windowTitle), rawValue(result.operation)}) {
        text += " · ";
        text += part;
    }
    return text + " · " + milliseconds(result.elapsedMilliseconds);
}

std::string summary(const WindowVisibilityStep& step) {
    const std::string code =
        step.axErrorCode ? "AXError " + std::to_string(*step.axErrorCode) : std::string("No AXError");
    return step.name + ": " + step.message + ", " + code + ", " + milliseconds(step.elapsedMilliseconds);
}

int WindowVisibilityBatchResult::failureCount() const {
    return static_cast<int>(std::ranges::count_if(results, [](const WindowVisibilityResult& result) {
        return result.outcome == WindowVisibilityOutcome::failed;
    }));
}

}  // namespace quorvane

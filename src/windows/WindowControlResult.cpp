#include "windows/WindowControlResult.h"

#include "model/LocalizedText.h"

namespace quorvane {
namespace {

constexpr std::string_view kSeparator = " · ";

std::string milliseconds(double value) {
    return localizedDecimal(value, 1) + " ms";
}

}  // namespace

std::string summary(const WindowControlResult& result) {
    std::string text = result.succeeded ? "Passed" : "Failed";
    for (const std::string_view part : {std::string_view(result.applicationName),
                                        std::string_view(result.windowTitle), rawValue(result.operation)}) {
        text += kSeparator;
        text += part;
    }
    text += kSeparator;
    text += milliseconds(result.elapsedMilliseconds);
    return text;
}

std::string summary(const WindowControlStep& step) {
    const std::string code =
        step.axErrorCode ? "AXError " + std::to_string(*step.axErrorCode) : std::string("No AXError");
    return step.name + ": " + step.message + ", " + code + ", " + milliseconds(step.elapsedMilliseconds);
}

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
    result.operation = request.operation();
    result.succeeded = false;
    result.completedAt = now;
    return result;
}

}  // namespace quorvane

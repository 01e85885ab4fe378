#include "windows/WindowObservationTypes.h"

namespace quorvane {

std::string WindowObservationEvent::description() const {
    std::string text =
        std::string(rawValue(kind)) + " · " + applicationName + " · PID " + std::to_string(processIdentifier);
    if (windowIdentifier) text += " · window " + std::to_string(windowIdentifier->accessibilityElementHash);
    if (windowType) text += " · " + *windowType;
    return text;
}

std::string WindowObservationIssue::description() const {
    std::string text =
        applicationName + " · " + bundleIdentifier + " · " + windowType + " · " + operation + " · " + message;
    if (errorCode) text += " · AXError " + std::to_string(*errorCode);
    return text;
}

}  // namespace quorvane

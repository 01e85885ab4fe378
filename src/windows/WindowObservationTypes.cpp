/*
 * Builds the one-line texts of observation events and issues by joining their fields with a middle
 * dot and adding optional parts only when present.
 */
#include "windows/WindowObservationTypes.h"

#include "platform/AXError.h"

namespace quorvane {

std::string WindowObservationEvent::description() const {
    std::string text =
        std::string(rawValue(kind)) + " · " + applicationName + " · PID " + std::to_string(processIdentifier);
    if (windowIdentifier) text += " · window " + std::to_string(windowIdentifier->accessibilityElementHash);
    if (windowType) text += " · " + *windowType;
    return text;
}

std::string WindowObservationIssue::description() const {
    // The error code is tested for presence, not value, so a stored 0 still adds a suffix; without
    // a code the text ends at the message.
    std::string text =
        applicationName + " · " + bundleIdentifier + " · " + windowType + " · " + operation + " · " + message;
    // A message that already is the status's words gets only the code after it.
    if (errorCode)
        text += message == quorvane::message(static_cast<AXError>(*errorCode))
                    ? " (" + std::to_string(*errorCode) + ")"
                    : " · " + statusText(*errorCode);
    return text;
}

}  // namespace quorvane

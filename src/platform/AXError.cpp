/*
 * Turns accessibility result codes into fixed English text. The message function maps a code to
 * words, and the two statusText overloads add the number and treat zero or an absent code as no
 * error.
 */
#include "platform/AXError.h"

#include <string>

namespace quorvane {

std::string_view message(AXError error) {
    switch (error) {
        case AXError::success:
            return "success";
        case AXError::failure:
            return "failed";
        case AXError::illegalArgument:
            return "illegal argument";
        case AXError::invalidUIElement:
            return "window is gone";
        case AXError::invalidUIElementObserver:
            return "window watcher is gone";
        case AXError::cannotComplete:
            return "timed out";
        case AXError::attributeUnsupported:
            return "not supported";
        case AXError::actionUnsupported:
            return "action not supported";
        case AXError::notificationUnsupported:
            return "event not supported";
        case AXError::notImplemented:
            return "not implemented";
        case AXError::notificationAlreadyRegistered:
            return "event already watched";
        case AXError::notificationNotRegistered:
            return "event not watched";
        case AXError::apiDisabled:
            return "no window manager is running";
        case AXError::noValue:
            return "no value";
        case AXError::parameterizedAttributeUnsupported:
            return "query not supported";
        case AXError::notEnoughPrecision:
            return "not enough precision";
    }
    // Reached by values outside the enumeration, which the fixed underlying type allows. The
    // switch has no default label, so a compiler can warn when a new enumerator lacks its text.
    return "unknown error";
}

std::string statusText(std::int32_t errorCode) {
    // Zero is answered before the lookup, which would give "success (0)". Otherwise -25212 becomes
    // "no value (-25212)" and -1 becomes "unknown error (-1)".
    if (errorCode == 0) return "no error";
    return std::string(message(static_cast<AXError>(errorCode))) + " (" + std::to_string(errorCode) + ")";
}

std::string statusText(std::optional<std::int32_t> errorCode) {
    return errorCode ? statusText(*errorCode) : std::string("no error");
}

}  // namespace quorvane

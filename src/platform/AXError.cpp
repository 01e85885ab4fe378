#include "platform/AXError.h"

namespace quorvane {

std::string_view message(AXError error) {
    switch (error) {
        case AXError::success:
            return "success";
        case AXError::failure:
            return "failure";
        case AXError::illegalArgument:
            return "illegal argument";
        case AXError::invalidUIElement:
            return "invalid UI element";
        case AXError::invalidUIElementObserver:
            return "invalid UI element observer";
        case AXError::cannotComplete:
            return "cannot complete";
        case AXError::attributeUnsupported:
            return "attribute unsupported";
        case AXError::actionUnsupported:
            return "action unsupported";
        case AXError::notificationUnsupported:
            return "notification unsupported";
        case AXError::notImplemented:
            return "not implemented";
        case AXError::notificationAlreadyRegistered:
            return "notification already registered";
        case AXError::notificationNotRegistered:
            return "notification not registered";
        case AXError::apiDisabled:
            return "Accessibility API disabled";
        case AXError::noValue:
            return "no value";
        case AXError::parameterizedAttributeUnsupported:
            return "parameterized attribute unsupported";
        case AXError::notEnoughPrecision:
            return "not enough precision";
    }
    return "unknown Accessibility error";
}

}  // namespace quorvane

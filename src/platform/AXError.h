#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// Result code of an accessibility call. The numeric values are part of the system's vocabulary: they
// appear in step records, issues and logs, so every backend reports the same number for the same
// situation. Codes outside the named cases can still be carried (a backend or a script may produce them).
enum class AXError : std::int32_t {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,
    invalidUIElementObserver = -25203,
    cannotComplete = -25204,
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notificationUnsupported = -25207,
    notImplemented = -25208,
    notificationAlreadyRegistered = -25209,
    notificationNotRegistered = -25210,
    apiDisabled = -25211,
    noValue = -25212,
    parameterizedAttributeUnsupported = -25213,
    notEnoughPrecision = -25214,
};

constexpr std::int32_t code(AXError error) {
    return static_cast<std::int32_t>(error);
}

// The backend's status in words, one fixed text per code, e.g. "timed out", "window is gone"; "unknown
// error" for any other code.
std::string_view message(AXError error);

// The status as people read it in steps, views and logs: the words with the code after them, e.g.
// "timed out (-25204)"; "no error" for 0 and for no code at all.
std::string statusText(std::int32_t errorCode);
std::string statusText(std::optional<std::int32_t> errorCode);

}  // namespace quorvane

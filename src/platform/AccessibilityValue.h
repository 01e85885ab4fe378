#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/AXError.h"
#include "platform/AccessibilityElement.h"
#include "platform/Geometry.h"

namespace quorvane {

using AccessibilityElementList = std::vector<AccessibilityElement>;

// A value read from or written to an attribute. Positions are points and sizes are sizes in global
// top-left coordinates; numbers are doubles.
using AccessibilityValue =
    std::variant<bool, double, std::string, Point, Size, AccessibilityElement, AccessibilityElementList>;

// How a read turned out for a caller that expects a value of one type.
enum class ReadOutcome {
    value,      // success with a value of the expected type
    empty,      // success without a value
    otherType,  // success with a value of another type
    error,      // the call failed; the code says why
};

// The answer of one attribute read: an error code, or success with or without a value.
struct AttributeRead {
    AXError error = AXError::success;
    std::optional<AccessibilityValue> value{};  // only ever present on success

    static AttributeRead failed(AXError error) { return {error, std::nullopt}; }
    static AttributeRead of(AccessibilityValue value) { return {AXError::success, std::move(value)}; }
    static AttributeRead empty() { return {}; }

    bool succeeded() const { return error == AXError::success; }

    // The value when the read succeeded with a value of type T.
    template <class T>
    const T* get() const {
        return succeeded() && value ? std::get_if<T>(&*value) : nullptr;
    }

    template <class T>
    ReadOutcome outcome() const {
        if (!succeeded()) return ReadOutcome::error;
        if (!value) return ReadOutcome::empty;
        return std::holds_alternative<T>(*value) ? ReadOutcome::value : ReadOutcome::otherType;
    }

    friend bool operator==(const AttributeRead&, const AttributeRead&) = default;
};

// The answer of a read of several attributes at once: the call's own code and, when it succeeded, one
// entry per requested attribute in request order (each entry may carry its own error).
struct MultipleAttributeRead {
    AXError error = AXError::success;
    std::vector<AttributeRead> values{};

    friend bool operator==(const MultipleAttributeRead&, const MultipleAttributeRead&) = default;
};

struct SettableCheck {
    AXError error = AXError::success;
    bool settable = false;

    friend bool operator==(const SettableCheck&, const SettableCheck&) = default;
};

struct ProcessIdentifierRead {
    AXError error = AXError::success;
    std::int32_t processIdentifier = 0;

    friend bool operator==(const ProcessIdentifierRead&, const ProcessIdentifierRead&) = default;
};

struct WindowNumberRead {
    AXError error = AXError::success;
    std::uint32_t windowNumber = 0;

    friend bool operator==(const WindowNumberRead&, const WindowNumberRead&) = default;
};

// What a window scan reads of one window, each part with its own outcome.
struct WindowScanRead {
    MultipleAttributeRead attributes{};  // the attributes asked for, in order
    AttributeRead position{};
    AttributeRead size{};
    std::optional<WindowNumberRead> number{};  // when asked for
    SettableCheck movable{};                   // whether the position can be set
    SettableCheck resizable{};                 // whether the size can be set

    friend bool operator==(const WindowScanRead&, const WindowScanRead&) = default;
};

}  // namespace quorvane

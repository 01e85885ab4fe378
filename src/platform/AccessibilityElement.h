#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quorvane {

enum class AccessibilityElementKind : std::uint8_t { systemWide, application, window };

// A handle on something the accessibility interface can be asked about: the system as a whole, one
// application (by process identifier) or one window. It is a plain value, safe to copy and compare on any
// thread; whether it still designates something live is only known by asking the client.
//
// A window is named by a backend token that the backend never reuses while the system runs (it is
// non-zero and below 2^62), so two windows never share a handle and a window keeps its handle for life.
struct AccessibilityElement {
    AccessibilityElementKind kind = AccessibilityElementKind::systemWide;
    std::int32_t processIdentifier = 0;  // application elements only
    std::uint64_t windowToken = 0;       // window elements only

    static constexpr AccessibilityElement systemWide() { return {}; }
    static constexpr AccessibilityElement application(std::int32_t pid) {
        return {AccessibilityElementKind::application, pid, 0};
    }
    static constexpr AccessibilityElement window(std::uint64_t token) {
        return {AccessibilityElementKind::window, 0, token};
    }

    bool isWindow() const { return kind == AccessibilityElementKind::window; }
    bool isApplication() const { return kind == AccessibilityElementKind::application; }

    // The element's platform hash: stable for the element's life and distinct between elements (window
    // tokens are used as they are; applications and the system-wide element sit above 2^62).
    std::uint64_t hash() const;

    friend bool operator==(const AccessibilityElement&, const AccessibilityElement&) = default;
};

}  // namespace quorvane

template <>
struct std::hash<quorvane::AccessibilityElement> {
    std::size_t operator()(const quorvane::AccessibilityElement& element) const noexcept {
        return static_cast<std::size_t>(element.hash());
    }
};

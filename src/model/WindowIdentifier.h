#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "model/Hashing.h"

namespace quorvane {

// A live window for as long as this program and the owning process run.
struct WindowIdentifier {
    std::int32_t processIdentifier = 0;
    // The platform's hash of the window's accessibility element.
    std::uint64_t accessibilityElementHash = 0;

    friend bool operator==(const WindowIdentifier&, const WindowIdentifier&) = default;
};

}  // namespace quorvane

template <>
struct std::hash<quorvane::WindowIdentifier> {
    std::size_t operator()(const quorvane::WindowIdentifier& id) const noexcept {
        std::size_t seed = 0;
        quorvane::hashCombine(seed, id.processIdentifier);
        quorvane::hashCombine(seed, id.accessibilityElementHash);
        return seed;
    }
};

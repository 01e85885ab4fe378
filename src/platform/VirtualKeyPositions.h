#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane {

// The XKB key name (without angle brackets, e.g. "AE01") of the physical key that a stored virtual key
// code stands for: 0 is "AC01" (A on a US keyboard), 18 is "AE01" (1), 122 is "FK01" (F1). None for a
// code above 127 or one without a key.
std::optional<std::string_view> xkbKeyName(std::uint32_t keyCode);

}  // namespace quorvane

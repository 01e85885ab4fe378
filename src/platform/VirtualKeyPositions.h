#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The XKB key name (without angle brackets, e.g. "AE01") of the physical key that a stored virtual key
// code stands for: 0 is "AC01" (A on a US keyboard), 18 is "AE01" (1), 122 is "FK01" (F1). None for a
// code above 127 or one without a key.
std::optional<std::string_view> xkbKeyName(std::uint32_t keyCode);

// The character in U+F700–U+F8FF that a function key (F1–F20, arrows, Home, End, page up and down,
// forward delete, help, clear) stands for in key equivalents; none for other codes.
std::optional<char32_t> functionKeyCharacter(std::uint32_t keyCode);

// The UTF-8 text of a function key's character, else the empty string.
std::string functionKeyText(std::uint32_t keyCode);

}  // namespace quorvane

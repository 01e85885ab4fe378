#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

// Function keys produce characters of U+F700–U+F8FF as their key equivalent.
constexpr bool isFunctionKeyCharacter(char32_t scalar) {
    return scalar >= 0xF700 && scalar <= 0xF8FF;
}

// The name of a chord's key in chord texts: the first 8 characters of an ordinary key equivalent
// (empty for an empty one); "F1"…"F35" for U+F704…U+F726; the fixed name of the other named function
// keys (arrows, home, end, page up and down, forward delete, clear, help); else "Key " and the key code.
std::string shortcutKeyName(std::string_view keyEquivalent, std::uint32_t keyCode);

// True for a scalar that types visible text: not a control or format character (categories Cc, Cf)
// and not in the private-use range U+E000–U+F8FF, which holds the function-key characters.
bool isPrintableShortcutScalar(char32_t scalar);

// True when at least one scalar of the UTF-8 text is printable by `isPrintableShortcutScalar`.
bool containsPrintableShortcutScalar(std::string_view text);

}  // namespace quorvane

/*
 * Names the key of a chord and tells whether text holds anything visible. Naming looks at the
 * first scalar: ordinary text is cut to a short prefix, while a function-key character is tried as
 * a numbered key, then in the table, and last falls back to the key code.
 */
#include "model/ShortcutKeyName.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "model/UnicodeText.h"

namespace quorvane {
namespace {

// displayedKeyName matches these symbols literally to turn them into words, so a symbol changed
// here must be changed there too.
constexpr std::array<std::pair<char32_t, std::string_view>, 11> kSpecialKeyNames{{
    {0xF700, "\u2191"},  // up arrow
    {0xF701, "\u2193"},  // down arrow
    {0xF702, "\u2190"},  // left arrow
    {0xF703, "\u2192"},  // right arrow
    {0xF729, "\u2196"},  // home
    {0xF72B, "\u2198"},  // end
    {0xF72C, "\u21DE"},  // page up
    {0xF72D, "\u21DF"},  // page down
    {0xF728, "\u2326"},  // forward delete
    {0xF739, "\u2327"},  // clear
    {0xF746, "Help"},    // help
}};

constexpr char32_t kFirstNumberedFunctionKey = 0xF704;  // F1
constexpr char32_t kLastNumberedFunctionKey = 0xF726;   // F35

}  // namespace

std::string shortcutKeyName(std::string_view keyEquivalent, std::uint32_t keyCode) {
    const std::optional<char32_t> first = firstScalar(keyEquivalent);
    if (!first || !isFunctionKeyCharacter(*first)) return characterPrefix(keyEquivalent, 8);
    // Subtracting one less than the first key makes the count start at 1: U+F708 - U+F703 gives
    // "F5".
    if (*first >= kFirstNumberedFunctionKey && *first <= kLastNumberedFunctionKey)
        return "F" + std::to_string(*first - (kFirstNumberedFunctionKey - 1));
    for (const auto& [scalar, name] : kSpecialKeyNames)
        if (scalar == *first) return std::string(name);
    // U+F727, for example, lies outside the numbered range and the table, so with key code 50 it
    // reads "Key 50".
    return "Key " + std::to_string(keyCode);
}

bool isPrintableShortcutScalar(char32_t scalar) {
    // Surrogate code points and values above U+10FFFF are no scalars and type nothing.
    if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return false;
    // Private-use scalars have a category of their own, which the test below would let through.
    if (scalar >= 0xE000 && scalar <= 0xF8FF) return false;
    const auto category = u_charType(static_cast<UChar32>(scalar));
    return category != U_CONTROL_CHAR && category != U_FORMAT_CHAR;
}

bool containsPrintableShortcutScalar(std::string_view text) {
    while (!text.empty()) {
        const auto scalar = firstScalar(text);
        if (!scalar) return false;
        if (isPrintableShortcutScalar(*scalar)) return true;
        const char32_t c = *scalar;
        // The step is the scalar's UTF-8 length, 3 bytes for U+F700. An ill-formed byte never gets
        // here: it decodes to U+FFFD, which is printable and has already returned true.
        const std::size_t length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        text.remove_prefix(std::min(length, text.size()));
    }
    return false;
}

}  // namespace quorvane

/*
 * Pins down how a key's typed text and key code become a short display name, and which scalars
 * count as printable. Ordinary text is cut to eight characters. A first scalar from U+F700 to
 * U+F8FF selects a fixed name instead, or the key code supplies the name when there is none. The
 * second test checks the printable rule on its own, one scalar at a time.
 */
#include "model/ShortcutKeyName.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

struct NameCase {
    std::string keyEquivalent;
    std::uint32_t keyCode;
    std::string name;
};

TEST(ShortcutKeyNameTest, NamesOrdinaryAndFunctionKeys) {
    const NameCase cases[] = {
        {"abcdefghij", 0, "abcdefgh"},
        {"", 7, ""},
        {"k", 40, "k"},
        // Eight user-perceived characters, not eight bytes.
        {"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9", 0,
         "\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9"},
        {"\uF704", 122, "F1"},
        {"\uF708", 96, "F5"},
        {"\uF726", 0, "F35"},
        {"\uF727", 105, "Key 105"},
        {"\uF8FF", 3, "Key 3"},
        {"\uF700", 126, "\u2191"},
        {"\uF703", 124, "\u2192"},
        {"\uF72C", 116, "\u21DE"},
        {"\uF728", 117, "\u2326"},
        {"\uF746", 114, "Help"},
        // Only the first scalar decides.
        {"\uF704x", 0, "F1"},
        {"\uF900", 0, "\uF900"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shortcutKeyName(c.keyEquivalent, c.keyCode), c.name);
    }
}

TEST(ShortcutKeyNameTest, PrintableScalarsExcludeControlFormatAndPrivateUse) {
    // U+F8FF and U+F900 stand on either side of the upper edge of private use.
    const std::pair<char32_t, bool> cases[] = {
        {U'a', true},    {0xF900, true},  {0x00E9, true},  {0x0009, false}, {0x007F, false},
        {0x200B, false}, {0xE000, false}, {0xF700, false}, {0xF8FF, false}, {0xD800, false},
    };
    for (const auto& [scalar, printable] : cases) {
        SCOPED_TRACE(static_cast<std::uint32_t>(scalar));
        EXPECT_EQ(isPrintableShortcutScalar(scalar), printable);
    }
}

}  // namespace
}  // namespace quorvane

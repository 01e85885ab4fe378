/*
 * Checks that a key code with modifiers gives the character of the keyboard group in use. The
 * layout object is made once, before the keymap is replaced and the groups are switched, so each
 * answer must come from the current keymap and not from one read at construction.
 */
#include "shortcuts/CurrentKeyboardLayout.h"

#include <gtest/gtest.h>

#include "ShortcutTestSupport.h"

namespace quorvane {
namespace {

using namespace shortcuttest;

// A text of nullopt means no translation at all, as for key code 128; a key that types nothing,
// such as F1, still has a text.
struct TranslationCase {
    SimLayout layout;
    std::uint32_t keyCode;
    ShortcutModifiers modifiers;
    std::optional<std::string> text;
};

TEST(CurrentKeyboardLayoutTest, TranslatesThroughTheCurrentGroup) {
    SimKeyboardFixture fixture;
    CurrentKeyboardLayout layout(fixture.desktop.keyboardLayout());
    fixture.desktop.keyboardLayout().replaceKeymap({SimLayout::us, SimLayout::german});
    const TranslationCase cases[] = {
        {SimLayout::us, 0, {}, "a"},
        {SimLayout::us, 0, shift, "A"},
        {SimLayout::us, 0, option, "a"},  // Alt types no other character
        {SimLayout::us, 18, shift | option, "!"},
        {SimLayout::us, 18, control | command, "1"},  // only shift and option count
        {SimLayout::us, 128, {}, std::nullopt},
        {SimLayout::german, 16, {}, "z"},
        {SimLayout::german, 16, shift, "Z"},
        {SimLayout::german, 50, {}, "^"},     // dead circumflex: its spacing accent
        {SimLayout::german, 24, shift, "`"},  // dead grave
        {SimLayout::german, 20, shift, "\u00A7"},
        {SimLayout::german, 128, shift, std::nullopt},
        {SimLayout::german, 122, {}, ""},  // F1 types nothing
    };
    for (const TranslationCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.keyCode << " with " << int(c.modifiers.rawValue));
        // The numbers follow the order given to replaceKeymap.
        fixture.desktop.keyboardLayout().switchGroup(c.layout == SimLayout::us ? 0 : 1);
        EXPECT_EQ(layout.character(c.keyCode, c.modifiers), c.text);
    }
}

}  // namespace
}  // namespace quorvane

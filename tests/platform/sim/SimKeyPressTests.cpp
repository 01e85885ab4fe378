/*
 * Checks how the simulated keyboard layout turns an X key code and modifier state into a stored
 * key code, hotkey modifiers and characters. The table goes from stored code to X code and back
 * through readKeyPress.
 */
#include <gtest/gtest.h>

#include "async/ManualExecutor.h"
#include "platform/HotKeyGrabbing.h"
#include "platform/sim/SimKeyboardLayout.h"

namespace quorvane {
namespace {

// X modifier state bits as the server reports them.
constexpr std::uint16_t shiftMask = 1, lockMask = 2, controlMask = 4, mod1 = 8, mod2 = 16, mod4 = 64,
                        mod5 = 128, secondGroup = 0x2000;

TEST(SimKeyPress, ReadsTheStoredCodeModifiersAndUnmodifiedCharacters) {
    ManualExecutor main;
    SimKeyboardLayout layout(main);
    struct Case {
        const char* name;
        std::uint32_t keyCode;  // stored code, turned into the X code
        std::uint16_t state;
        std::uint8_t modifiers;
        std::string characters;
    };
    // Super reads as command and mod1 as option. In the third row, state 4 + 2 + 16 + 128 + 0x2000
    // = 0x2096 comes out as control alone, since the other bits are dropped. Shift is reported but
    // does not turn "a" into "A".
    const Case cases[] = {
        {"super 1", 18, mod4, hotkey::command, "1"},
        {"shift alt A types a without modifiers", 0, shiftMask | mod1, hotkey::shift | hotkey::option, "a"},
        {"control with locks, level 5 and the second group", 0,
         controlMask | lockMask | mod2 | mod5 | secondGroup, hotkey::control, "a"},
        {"F5", 96, 0, 0, "\xEF\x9C\x88"},
        {"up arrow", 126, mod1, hotkey::option, "\xEF\x9C\x80"},
        {"space", 49, 0, 0, " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto x11Code = SimKeyboardLayout::x11KeyCode(c.keyCode);
        ASSERT_TRUE(x11Code);
        EXPECT_EQ(layout.readKeyPress(*x11Code, c.state),
                  (KeyPressReading{c.keyCode, c.modifiers, c.characters}));
    }
    // An X code without a stored code gives no key code and no characters, yet its modifiers are
    // still read.
    EXPECT_EQ(layout.readKeyPress(255, mod4), (KeyPressReading{std::nullopt, hotkey::command, ""}));

    // The German keyboard types z where the US one types y.
    layout.replaceKeymap({SimLayout::german});
    EXPECT_EQ(layout.readKeyPress(*SimKeyboardLayout::x11KeyCode(16), 0).characters, "z");
}

}  // namespace
}  // namespace quorvane

/*
 * Checks the warnings setup shows for shortcuts that cannot be registered or would get in the way
 * of typing. Each chord is judged against a simulated keyboard layout, and the list form then puts
 * the project's name before its warning.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "async/ManualExecutor.h"
#include "platform/sim/SimKeyboardLayout.h"
#include "shortcuts/CurrentKeyboardLayout.h"
#include "ui/models/OnboardingShortcutWarnings.h"

namespace quorvane::testing {
namespace {

constexpr std::uint32_t keyA = 0;
constexpr std::uint32_t keyF5 = 96;
constexpr std::uint32_t keyLeftArrow = 123;

// Wraps a combined bit mask, so a case can write C | O for Ctrl with Alt.
ShortcutModifiers mods(std::uint8_t bits) {
    return ShortcutModifiers{bits};
}

TEST(OnboardingShortcutWarningsTest, ShortcutsThatCannotWorkAreNamedOnAUSLayout) {
    // Declared in order of dependence: the keyboard uses the executor and the layout uses the
    // keyboard, so they are destroyed in the reverse order.
    ManualExecutor main;
    SimKeyboardLayout keyboard(main);
    CurrentKeyboardLayout layout(keyboard);
    constexpr auto O = ShortcutModifiers::optionBit, C = ShortcutModifiers::controlBit,
                   S = ShortcutModifiers::shiftBit, F = ShortcutModifiers::functionBit;
    const std::string missing =
        "This shortcut has no Ctrl, Alt or Super, so Quorvane does not register it. Re-record this shortcut.";
    const std::string heldFn =
        "This shortcut was saved with Fn held, so Quorvane does not register it. Re-record this shortcut.";
    struct Case {
        const char* name;
        ShortcutChord chord;
        std::optional<std::string> warning;
    };
    // The key matters as well as the modifiers. Alt warns on a letter but not on an arrow, and Fn
    // blocks a letter's shortcut but is merely ignored on F5.
    const std::vector<Case> cases{
        {"Alt+A types", {keyA, mods(O), "a"}, "Alt+A types a character on your keyboard; add Ctrl or Super."},
        {"Ctrl+Alt+A", {keyA, mods(C | O), "a"}, std::nullopt},
        {"Shift+A", {keyA, mods(S), "A"}, missing},
        {"Fn held on a letter", {keyA, mods(F | O), "a"}, heldFn},
        {"Alt and an arrow", {keyLeftArrow, mods(O), "\uF702"}, std::nullopt},
        {"Fn with Alt+F5",
         {keyF5, mods(F | O), "\uF708"},
         "This shortcut was saved with Fn, which Quorvane now ignores. Re-record this shortcut."},
    };
    for (const Case& c : cases) EXPECT_EQ(onboardingShortcutWarning(c.chord, layout), c.warning) << c.name;

    // A project without a shortcut adds no line, so two projects give one warning.
    VirtualProject withShortcut;
    withShortcut.name = "School";
    withShortcut.shortcut = ShortcutChord{keyA, mods(S), "A"};
    VirtualProject without;
    without.name = "Personal";
    EXPECT_EQ(onboardingShortcutWarnings({without, withShortcut}, layout),
              std::vector<std::string>{"School: " + missing});
}

}  // namespace
}  // namespace quorvane::testing

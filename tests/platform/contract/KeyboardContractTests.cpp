/*
 * Pins down how global hot keys and keyboard layouts behave in each keyboard environment. Chords
 * are grabbed under a caller-chosen id, key presses are simulated, and the handler given to start
 * records the ids it receives. Layout tests switch to another layout, wait for the change to be
 * announced and only then read key texts or press keys. Keys are named by key code, not by the
 * character they type.
 */
#include <vector>

#include "platform/contract/KeyboardEnvironment.h"

namespace quorvane::contract {
namespace {

constexpr std::uint32_t key1 = 18;  // the 1 of the number row
constexpr std::uint32_t key2 = 19;
constexpr std::uint8_t controlOption = hotkey::control | hotkey::option;

// GoogleTest reports a parameterised suite without any instantiation as a failure; this allows a
// build that has no keyboard environment.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KeyboardContractTest);

TEST_P(KeyboardContractTest, GrabbedChordsReachTheHandlerUntilReleased) {
    std::vector<std::uint32_t> pressed;
    ASSERT_EQ(env().hotKeys().start([&](std::uint32_t id) { pressed.push_back(id); }), 0);
    EXPECT_EQ(env().hotKeys().grab(7, key1, controlOption), std::nullopt);
    EXPECT_EQ(env().hotKeys().grab(8, key2, controlOption), std::nullopt);
    env().press(key2, controlOption);
    ASSERT_TRUE(env().waitUntil([&] { return !pressed.empty(); }));
    env().settle();
    EXPECT_EQ(pressed, (std::vector<std::uint32_t>{8}));

    EXPECT_EQ(env().hotKeys().ungrab(8), 0);
    // Releasing an id that is no longer grabbed still returns 0, so callers may release twice.
    EXPECT_EQ(env().hotKeys().ungrab(8), 0);
    // The released chord is pressed before the one still held. If it still reached the handler, a
    // second 8 would be recorded and the result could not be 8, 7.
    env().press(key2, controlOption);
    env().press(key1, controlOption);
    ASSERT_TRUE(env().waitUntil([&] { return pressed.size() == 2; }));
    env().settle();
    EXPECT_EQ(pressed, (std::vector<std::uint32_t>{8, 7}));
}

TEST_P(KeyboardContractTest, AChordHeldElsewhereIsTakenAndNothingIsLeftGrabbed) {
    ASSERT_EQ(env().hotKeys().start([](std::uint32_t) {}), 0);
    env().holdElsewhere(key1, hotkey::command);
    EXPECT_EQ(env().hotKeys().grab(1, key1, hotkey::command), HotKeyGrabFailure::taken());
    // The same key with other modifiers is free.
    EXPECT_EQ(env().hotKeys().grab(2, key1, hotkey::command | hotkey::shift), std::nullopt);
    EXPECT_EQ(env().hotKeys().grab(3, 52, hotkey::command), HotKeyGrabFailure::noKey());
}

TEST_P(KeyboardContractTest, GrabsFailBeforeTheStart) {
    const auto failure = env().hotKeys().grab(1, key1, controlOption);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, HotKeyGrabFailure::Kind::failed);
}

struct TextCase {
    std::uint32_t keyCode;
    bool shift;
    bool option;
    std::optional<std::string> text;
};

TEST_P(KeyboardContractTest, KeysTypeTheTextOfTheCurrentLayout) {
    // Key 122 gives an empty string, as it types no text, while 52 gives nullopt, matching the
    // noKey answer for its grab. Option does not alter the text: key 0 gives "a" with or without
    // it.
    const TextCase us[] = {
        {0, false, false, "a"},   {0, true, false, "A"},   {0, false, true, "a"},
        {key1, true, false, "!"}, {16, false, false, "y"}, {50, false, false, "`"},
        {49, false, false, " "},  {122, false, false, ""}, {52, false, false, std::nullopt},
    };
    for (const TextCase& c : us) {
        SCOPED_TRACE(::testing::Message()
                     << "us " << c.keyCode << " shift " << c.shift << " option " << c.option);
        EXPECT_EQ(env().layout().keyText(c.keyCode, c.shift, c.option), c.text);
    }

    int changes = 0;
    const EventSubscription subscription = env().layout().subscribeLayoutChanges([&] { ++changes; });
    env().useLayout("de");
    ASSERT_TRUE(env().waitUntil([&] { return changes > 0; }));
    // Key 16 typed y before and z now, and key 6 types y. Keys 50 and 24 are dead keys on a German
    // layout, yet the accent itself is expected.
    const TextCase german[] = {
        {16, false, false, "z"},      {6, false, false, "y"},  {20, true, false, "\u00A7"},
        {41, false, false, "\u00F6"}, {50, false, false, "^"}, {24, false, false, "\u00B4"},
        {key1, false, true, "1"},
    };
    for (const TextCase& c : german) {
        SCOPED_TRACE(::testing::Message() << "de " << c.keyCode << " shift " << c.shift);
        EXPECT_EQ(env().layout().keyText(c.keyCode, c.shift, c.option), c.text);
    }
}

TEST_P(KeyboardContractTest, GrabsFollowTheKeymap) {
    std::vector<std::uint32_t> pressed;
    ASSERT_EQ(env().hotKeys().start([&](std::uint32_t id) { pressed.push_back(id); }), 0);
    ASSERT_EQ(env().hotKeys().grab(4, 16, controlOption), std::nullopt);  // the key of y on a US keyboard
    int changes = 0;
    const EventSubscription subscription = env().layout().subscribeLayoutChanges([&] { ++changes; });
    env().useLayout("de");
    ASSERT_TRUE(env().waitUntil([&] { return changes > 0; }));
    env().press(16, controlOption);
    ASSERT_TRUE(env().waitUntil([&] { return !pressed.empty(); }));
    // The grab stays on the physical key: 16 types z under this layout but still reports id 4.
    EXPECT_EQ(pressed, (std::vector<std::uint32_t>{4}));
}

}  // namespace
}  // namespace quorvane::contract

/*
 * Checks what a shortcut recorder does with each kind of key press and when it reports through its
 * callbacks. The fixture builds a recorder holding Ctrl+1 on a simulated keyboard layout and turns
 * the three callbacks into plain values the tests can compare. A press goes into handleKey, which
 * returns an outcome; the chord, the refusal text and the change callback must then agree with
 * that outcome. The second test covers the start and end of recording, including a recorder
 * destroyed midway.
 */
#include "ui/models/ShortcutRecorderModel.h"

#include <gtest/gtest.h>

#include "async/ManualExecutor.h"
#include "platform/VirtualKeyPositions.h"
#include "platform/sim/SimKeyboardLayout.h"
#include "shortcuts/CurrentKeyboardLayout.h"

namespace quorvane {
namespace {

// Modifier bits as a key press carries them; they are combined with a bitwise or.
constexpr std::uint8_t command = 1, option = 2, control = 4, shift = 8;

// The members build on each other in declaration order: executor, simulated layout, current
// layout, recorder. Moving one above something it refers to would break the construction.
class RecorderModelTest : public ::testing::Test {
protected:
    RecorderModelTest() {
        recorder->onChange = [this](const std::optional<ShortcutChord>& chord) {
            changes.push_back(chord ? chord->displayString() : "none");
        };
        recorder->onRejection = [this](const std::optional<std::string>& text) { rejection = text; };
        recorder->onRecordingChange = [this](bool recording) { recordingChanges.push_back(recording); };
    }

    ManualExecutor main;
    SimKeyboardLayout simLayout{main};
    CurrentKeyboardLayout layout{simLayout};
    // Held by pointer so that a test can destroy the recorder while the vectors its callbacks
    // write to still exist.
    std::unique_ptr<ShortcutRecorderModel> recorder =
        std::make_unique<ShortcutRecorderModel>(ShortcutChord{18, ShortcutModifiers::control(), "1"}, layout);
    std::vector<std::string> changes;
    // Starts with a text so that a callback clearing the refusal can be told from no callback at
    // all.
    std::optional<std::string> rejection = "old refusal";
    std::vector<bool> recordingChanges;
};

// Accepted and cleared presses empty the refusal and change the chord. A refused press sets a new
// text and keeps Ctrl+1, and the remaining outcomes touch neither.
TEST_F(RecorderModelTest, EveryKindOfPressBeepsRefusesRecordsOrEnds) {
    struct Case {
        const char* name;
        RecorderKeyPress press;
        RecorderKeyOutcome outcome;
        std::optional<std::string> rejection;
        std::string shortcut;  // the field's chord afterwards
    };
    const std::string f5 = functionKeyText(96), up = functionKeyText(126);
    const Case cases[] = {
        {"A",
         {0, 0, "a"},
         RecorderKeyOutcome::refused,
         "A would stop working in every other app; add Ctrl, Alt or Super.",
         "Ctrl+1"},
        {"shift A",
         {0, shift, "a"},
         RecorderKeyOutcome::refused,
         "Shift+A would stop working in every other app; add Ctrl, Alt or Super.",
         "Ctrl+1"},
        {"option A types a",
         {0, option, "a"},
         RecorderKeyOutcome::refused,
         "Alt+A types a character on your keyboard; add Ctrl or Super.",
         "Ctrl+1"},
        {"option F5", {96, option, f5}, RecorderKeyOutcome::accepted, std::nullopt, "Alt+F5"},
        {"option up", {126, option, up}, RecorderKeyOutcome::accepted, std::nullopt, "Alt+Up"},
        {"command Q", {12, command, "q"}, RecorderKeyOutcome::accepted, std::nullopt, "Super+Q"},
        {"control A", {0, control, "a"}, RecorderKeyOutcome::accepted, std::nullopt, "Ctrl+A"},
        {"command space", {49, command, " "}, RecorderKeyOutcome::beep, "old refusal", "Ctrl+1"},
        {"return", {36, control, "\r"}, RecorderKeyOutcome::beep, "old refusal", "Ctrl+1"},
        {"no characters", {10, control, ""}, RecorderKeyOutcome::beep, "old refusal", "Ctrl+1"},
        {"escape", {53, command, "\x1b"}, RecorderKeyOutcome::cancelled, "old refusal", "Ctrl+1"},
        {"delete", {51, 0, "\b"}, RecorderKeyOutcome::cleared, std::nullopt, "Click to record"},
        {"forward delete", {117, 0, ""}, RecorderKeyOutcome::cleared, std::nullopt, "Click to record"},
        {"tab", {48, 0, "\t"}, RecorderKeyOutcome::focusNext, "old refusal", "Ctrl+1"},
        {"shift tab", {48, shift, "\t"}, RecorderKeyOutcome::focusPrevious, "old refusal", "Ctrl+1"},
        {"shift alone", {56, shift, ""}, RecorderKeyOutcome::ignored, "old refusal", "Ctrl+1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back what the previous row changed. The change list is emptied last, so that only
        // reports made by handleKey are counted.
        recorder->setShortcut(ShortcutChord{18, ShortcutModifiers::control(), "1"});
        rejection = "old refusal";
        changes.clear();
        EXPECT_EQ(recorder->handleKey(c.press), c.outcome);
        EXPECT_EQ(rejection, c.rejection);
        EXPECT_EQ(recorder->labelText(), c.shortcut);
        const bool reported =
            c.outcome == RecorderKeyOutcome::accepted || c.outcome == RecorderKeyOutcome::cleared;
        EXPECT_EQ(changes.size(), reported ? 1u : 0u);
    }
    // A recorded chord never carries the function bit, and a function key keeps its name.
    recorder->handleKey({96, command | 16, f5});
    // The press carries 2 | 16 = 18, yet the stored chord holds command alone, and its text is F5
    // instead of the characters the key sent.
    EXPECT_EQ(recorder->shortcut(), (ShortcutChord{96, ShortcutModifiers::command(), "F5"}));
}

TEST_F(RecorderModelTest, StartAndEndReachTheCallbackOnceEachAlsoWhenDestroyed) {
    EXPECT_EQ(recorder->labelText(), "Ctrl+1");
    EXPECT_EQ(recorder->accessibilityValue(), "Ctrl+1");
    recorder->beginRecording();
    // Beginning while already recording, like ending twice below, reports nothing more, so the
    // list holds one true and one false.
    recorder->beginRecording();
    EXPECT_EQ(rejection, std::nullopt);  // the old refusal is cleared
    EXPECT_EQ(recorder->labelText(), "Type shortcut…");
    EXPECT_EQ(recorder->accessibilityValue(), "Recording. Type a shortcut. Escape cancels.");
    recorder->endRecording();
    recorder->endRecording();
    EXPECT_EQ(recordingChanges, (std::vector<bool>{true, false}));

    recorder->setShortcut(std::nullopt);
    EXPECT_EQ(recorder->accessibilityValue(), "No shortcut");
    recorder->beginRecording();
    // Destroying a recorder that is still recording reports the end as well, which adds the last
    // false.
    recorder.reset();
    EXPECT_EQ(recordingChanges, (std::vector<bool>{true, false, true, false}));
}

}  // namespace
}  // namespace quorvane

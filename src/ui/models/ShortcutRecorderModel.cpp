/*
 * Sorts each key press by key code first, then builds a chord from what is left and tests whether
 * it would take ordinary typing. Handling a key never ends recording: the returned outcome tells
 * the view what to do, and the view calls endRecording. Callbacks are optional, and the stored
 * chord is updated before a change is reported.
 */
#include "ui/models/ShortcutRecorderModel.h"

#include "model/ShortcutKeyName.h"
#include "model/UnicodeText.h"

namespace quorvane {
namespace {

constexpr std::uint32_t tabKey = 48;
constexpr std::uint32_t deleteKey = 51;
constexpr std::uint32_t escapeKey = 53;
constexpr std::uint32_t forwardDeleteKey = 117;

// Command, shift, caps lock, option, control (left and right) and fn sit at 54–63.
bool isModifierKey(std::uint32_t keyCode) {
    return keyCode >= 54 && keyCode <= 63;
}

}  // namespace

ShortcutRecorderModel::~ShortcutRecorderModel() {
    // Can still call onRecordingChange, so whatever that callback uses must outlive the model.
    endRecording();
}

void ShortcutRecorderModel::beginRecording() {
    if (isRecording_) return;
    // Set before the callbacks run, so they read the new state and a nested call returns at once.
    isRecording_ = true;
    if (onRecordingChange) onRecordingChange(true);
    if (onRejection) onRejection(std::nullopt);
}

void ShortcutRecorderModel::endRecording() {
    if (!isRecording_) return;
    isRecording_ = false;
    if (onRecordingChange) onRecordingChange(false);
}

RecorderKeyOutcome ShortcutRecorderModel::handleKey(const RecorderKeyPress& press) {
    // Escape, the delete keys and Tab are handled whatever modifiers are held, so none of them can
    // be part of a recorded chord.
    if (press.keyCode == escapeKey) return RecorderKeyOutcome::cancelled;
    if (press.keyCode == deleteKey || press.keyCode == forwardDeleteKey) {
        shortcut_.reset();
        if (onChange) onChange(std::nullopt);
        if (onRejection) onRejection(std::nullopt);
        return RecorderKeyOutcome::cleared;
    }
    if (press.keyCode == tabKey) {
        return (press.modifiers & ShortcutModifiers::shiftBit) != 0 ? RecorderKeyOutcome::focusPrevious
                                                                    : RecorderKeyOutcome::focusNext;
    }
    if (isModifierKey(press.keyCode)) return RecorderKeyOutcome::ignored;

    // Drops bits other than the four hot-key ones: with the values listed in the header, 21 (16 +
    // 4 + 1) becomes 5, control and command.
    const ShortcutModifiers modifiers{static_cast<std::uint8_t>(
        press.modifiers & (ShortcutModifiers::commandBit | ShortcutModifiers::optionBit |
                           ShortcutModifiers::controlBit | ShortcutModifiers::shiftBit))};
    const std::string_view trimmed = trimmingWhitespaceAndNewlines(press.characters);
    // White space counts as no characters, so a key that reports only a space ends here.
    if (trimmed.empty()) return RecorderKeyOutcome::beep;

    const ShortcutChord chord{press.keyCode, modifiers, shortcutKeyName(trimmed, press.keyCode)};
    std::optional<std::string> refusal;
    const bool command = modifiers.contains(ShortcutModifiers::command());
    const bool control = modifiers.contains(ShortcutModifiers::control());
    const bool option = modifiers.contains(ShortcutModifiers::option());
    // Shift alone is not enough, since Shift with a letter is ordinary typing.
    if (!command && !control && !option) {
        refusal = chord.displayString() + " would stop working in every other app; add Ctrl, Alt or Super.";
    } else if (!command && !control) {
        // Option is held here without command or control. The layout is asked with option and any
        // shift kept, because that combination may type a character; if it yields nothing
        // printable, the chord is accepted.
        const auto typed = keyboardLayout_.character(
            press.keyCode,
            modifiers.subtracting(ShortcutModifiers::command() | ShortcutModifiers::control()));
        if (typed && containsPrintableShortcutScalar(*typed)) {
            refusal = chord.displayString() + " types a character on your keyboard; add Ctrl or Super.";
        }
    }
    // The previous chord stays and onChange is not called.
    if (refusal) {
        if (onRejection) onRejection(refusal);
        return RecorderKeyOutcome::refused;
    }
    if (onRejection) onRejection(std::nullopt);
    shortcut_ = chord;
    if (onChange) onChange(chord);
    return RecorderKeyOutcome::accepted;
}

std::string ShortcutRecorderModel::labelText() const {
    if (isRecording_) return "Type shortcut…";
    return shortcut_ ? shortcut_->displayString() : "Click to record";
}

std::string ShortcutRecorderModel::accessibilityValue() const {
    if (isRecording_) return "Recording. Type a shortcut. Escape cancels.";
    return shortcut_ ? shortcut_->displayString() : "No shortcut";
}

}  // namespace quorvane

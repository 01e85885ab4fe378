#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "model/ShortcutChord.h"
#include "shortcuts/KeyboardLayoutTranslating.h"

namespace quorvane {

// One key press as the recorder reads it.
struct RecorderKeyPress {
    std::uint32_t keyCode = 0;
    // Hot-key bits: command 1, option 2, control 4, shift 8.
    std::uint8_t modifiers = 0;
    // What the key types ignoring modifiers; a function key's character of U+F700–U+F8FF.
    std::string characters;
};

// What the view does after a key press.
enum class RecorderKeyOutcome {
    ignored,    // a modifier key alone: wait for the rest of the chord
    beep,       // no usable characters; recording goes on
    refused,    // beep; the refusal text was reported; recording goes on
    accepted,   // the chord was reported; end recording
    cleared,    // the chord was removed; end recording
    cancelled,  // Escape: end recording, the chord stays
    focusNext,  // Tab: move the focus on, which ends recording
    focusPrevious,
};

// The click-to-record shortcut field without its widget: turns the next key press into a chord, refuses
// chords that would take ordinary typing, and reports the start and end of recording exactly once each
// (also when it is destroyed while recording). Main thread only.
class ShortcutRecorderModel {
public:
    std::function<void(const std::optional<ShortcutChord>&)> onChange;
    std::function<void(const std::optional<std::string>&)> onRejection;
    std::function<void(bool)> onRecordingChange;

    ShortcutRecorderModel(std::optional<ShortcutChord> shortcut, KeyboardLayoutTranslating& keyboardLayout)
        : shortcut_(std::move(shortcut)), keyboardLayout_(keyboardLayout) {}
    ~ShortcutRecorderModel();
    ShortcutRecorderModel(const ShortcutRecorderModel&) = delete;
    ShortcutRecorderModel& operator=(const ShortcutRecorderModel&) = delete;

    // The field took the keyboard focus.
    void beginRecording();
    // The field lost the focus, was hidden or goes away.
    void endRecording();
    RecorderKeyOutcome handleKey(const RecorderKeyPress& press);

    // Puts a chord from the page into the field without reporting it.
    void setShortcut(std::optional<ShortcutChord> shortcut) { shortcut_ = std::move(shortcut); }
    const std::optional<ShortcutChord>& shortcut() const { return shortcut_; }
    bool isRecording() const { return isRecording_; }

    std::string labelText() const;
    std::string accessibilityValue() const;

    static constexpr const char* accessibilityLabel = "Project shortcut recorder";

private:
    std::optional<ShortcutChord> shortcut_;
    KeyboardLayoutTranslating& keyboardLayout_;
    bool isRecording_ = false;
};

}  // namespace quorvane

/*
 * Answers questions about key text, key presses and layout changes by passing them on to a shared
 * X11Keyboard, and keeps no layout data of its own.
 */
#pragma once

#include "platform/KeyboardLayoutReading.h"
#include "platform/x11/X11Keyboard.h"

namespace quorvane {

// The X server's current XKB keymap and group.
class SystemKeyboardLayout final : public KeyboardLayoutReading {
public:
    explicit SystemKeyboardLayout(X11Keyboard& keyboard) : keyboard_(keyboard) {}

    std::optional<std::string> keyText(std::uint32_t keyCode, bool shift, bool option) override {
        return keyboard_.keyText(keyCode, shift, option);
    }
    KeyPressReading readKeyPress(std::uint32_t x11KeyCode, std::uint16_t state) override {
        return keyboard_.readKeyPress(x11KeyCode, state);
    }
    EventSubscription subscribeLayoutChanges(std::function<void()> handler) override {
        return keyboard_.subscribeLayoutChanges(std::move(handler));
    }

private:
    // Held by reference and not owned, so the keyboard must outlive this object.
    X11Keyboard& keyboard_;
};

}  // namespace quorvane

#pragma once

#include "platform/KeyboardHolding.h"
#include "platform/x11/X11Keyboard.h"

namespace quorvane {

// The X keyboard frozen on the keyboard's own connection, the keys typed meanwhile kept by the server until
// the hold ends (see X11Keyboard).
class SystemKeyboardHold final : public KeyboardHolding {
public:
    // Before any hot key is grabbed: from then on each hot key's press begins a hold.
    explicit SystemKeyboardHold(X11Keyboard& keyboard) : keyboard_(keyboard) { keyboard_.holdAfterHotKeys(); }

    std::uint64_t hold() override { return keyboard_.hold(); }
    void release(std::uint64_t number) override { keyboard_.releaseHold(number); }
    void aim(std::uint64_t number, std::uint32_t windowNumber) override {
        keyboard_.aimHold(number, windowNumber);
    }

private:
    X11Keyboard& keyboard_;
};

}  // namespace quorvane

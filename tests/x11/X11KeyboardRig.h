#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11TestSupport.h"
#include "platform/x11/SystemHotKeys.h"
#include "platform/x11/SystemKeyboardLayout.h"
#include "platform/x11/X11Keyboard.h"

// The keyboard backend on a private X session, with the user's keys sent by xdotool, layouts changed by
// setxkbmap, and another client that holds chords.
namespace quorvane::x11test {

class X11KeyboardRig {
public:
    X11KeyboardRig();
    ~X11KeyboardRig();

    bool ready() const { return keyboard_ != nullptr && other_ != nullptr; }
    X11TestDesktop& desktop() { return desktop_; }
    X11Keyboard& keyboard() { return *keyboard_; }
    SystemHotKeys& hotKeys() { return *hotKeys_; }
    SystemKeyboardLayout& layout() { return *layout_; }

    // xdotool key with the modifiers (hotkey bits) and the key at the virtual code in the current layout.
    bool press(std::uint32_t keyCode, std::uint8_t modifiers);
    // xdotool key with a keysym sequence, e.g. "Num_Lock".
    bool pressKeysym(const std::string& keys);
    // The other client grabs the chord with exactly these modifiers (no lock variants); the X error code,
    // 0 when it got the grab.
    std::uint8_t holdElsewhere(std::uint32_t keyCode, std::uint8_t modifiers, std::uint16_t extraMask = 0);
    bool useLayout(const std::string& name);

private:
    std::optional<std::uint8_t> x11Key(std::uint32_t keyCode);

    X11TestDesktop desktop_;
    std::unique_ptr<X11Keyboard> keyboard_;
    std::unique_ptr<SystemHotKeys> hotKeys_;
    std::unique_ptr<SystemKeyboardLayout> layout_;
    xcb_connection_t* other_ = nullptr;
};

}  // namespace quorvane::x11test

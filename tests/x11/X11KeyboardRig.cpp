/*
 * Joins the keyboard backend to a private X session and plays two outsiders: a user typing through
 * xdotool and a second client that grabs chords over its own connection. Construction stops at the
 * first failure, so ready() must hold before press() or holdElsewhere(), which use the pointers
 * unchecked.
 */
#include "X11KeyboardRig.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

#include "platform/VirtualKeyPositions.h"

namespace quorvane::x11test {

X11KeyboardRig::X11KeyboardRig() {
    if (!desktop_.ready()) return;
    auto keyboard = X11Keyboard::connect(desktop_.main(), desktop_.session().display(), 5s);
    if (!keyboard) {
        ADD_FAILURE() << "no keyboard connection: " << message(keyboard.error());
        return;
    }
    keyboard_ = std::move(keyboard).value();
    hotKeys_ = std::make_unique<SystemHotKeys>(*keyboard_);
    layout_ = std::make_unique<SystemKeyboardLayout>(*keyboard_);
    other_ = xcb_connect(desktop_.session().display().c_str(), nullptr);
    // xcb_connect returns an object even on failure, and it must still be disconnected. Null then
    // makes ready() false and keeps the destructor from disconnecting twice.
    if (xcb_connection_has_error(other_) != 0) {
        xcb_disconnect(other_);
        other_ = nullptr;
    }
}

X11KeyboardRig::~X11KeyboardRig() {
    if (other_ != nullptr) xcb_disconnect(other_);
    // Both objects were built on *keyboard_, so they go before it.
    layout_.reset();
    hotKeys_.reset();
    keyboard_.reset();
    desktop_.main().runUntilIdle();
}

bool X11KeyboardRig::press(std::uint32_t keyCode, std::uint8_t modifiers) {
    // xdotool wants the key's unmodified text, not its code: where code 18 types "1", control and
    // option give "ctrl+alt+1".
    const auto text = layout_->keyText(keyCode, false, false);
    if (!text || text->empty()) return false;
    std::string keys;
    if ((modifiers & hotkey::control) != 0) keys += "ctrl+";
    if ((modifiers & hotkey::option) != 0) keys += "alt+";
    if ((modifiers & hotkey::shift) != 0) keys += "shift+";
    if ((modifiers & hotkey::command) != 0) keys += "super+";
    return pressKeysym(keys + *text);
}

bool X11KeyboardRig::pressKeysym(const std::string& keys) {
    return desktop_.run("xdotool", {"key", keys});
}

std::optional<std::uint8_t> X11KeyboardRig::x11Key(std::uint32_t keyCode) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(other_);
    // The keymap is read again on each call, so a layout set by useLayout() is taken into account.
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context, other_, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    std::optional<std::uint8_t> key;
    if (const auto name = xkbKeyName(keyCode); name && keymap != nullptr) {
        const xkb_keycode_t keycode = xkb_keymap_key_by_name(keymap, std::string(*name).c_str());
        if (keycode != XKB_KEYCODE_INVALID) key = static_cast<std::uint8_t>(keycode);
    }
    if (keymap != nullptr) xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return key;
}

std::uint8_t X11KeyboardRig::holdElsewhere(std::uint32_t keyCode, std::uint8_t modifiers,
                                           std::uint16_t extraMask) {
    // xkbcommon's X11 queries in x11Key() need the extension set up on this connection first. The
    // 255 marks a failure before any grab was tried.
    if (xkb_x11_setup_xkb_extension(other_, 1, 0, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                    nullptr, nullptr) == 0)
        return 255;
    const auto key = x11Key(keyCode);
    if (!key) return 255;
    // The rig's keymap: Alt is Mod1, Super Mod4.
    std::uint16_t mask = extraMask;
    // Control and option give 4 | 8 = 12; with XCB_MOD_MASK_LOCK as extraMask it is 14, which the
    // server treats as a separate grab.
    if ((modifiers & hotkey::control) != 0) mask |= XCB_MOD_MASK_CONTROL;
    if ((modifiers & hotkey::option) != 0) mask |= XCB_MOD_MASK_1;
    if ((modifiers & hotkey::shift) != 0) mask |= XCB_MOD_MASK_SHIFT;
    if ((modifiers & hotkey::command) != 0) mask |= XCB_MOD_MASK_4;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other_)).data->root;
    // The check waits for the server's answer, so on return the grab is either in force or
    // refused.
    xcb_generic_error_t* error = xcb_request_check(
        other_, xcb_grab_key_checked(other_, 0, root, mask, *key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const std::uint8_t code = error != nullptr ? error->error_code : 0;
    std::free(error);
    return code;
}

bool X11KeyboardRig::useLayout(const std::string& name) {
    return desktop_.run("setxkbmap", {"-layout", name});
}

}  // namespace quorvane::x11test

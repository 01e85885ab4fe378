#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/EventSubscription.h"

namespace quorvane {

// One key press of the X server read back into stored terms.
struct KeyPressReading {
    // The stored virtual key code of the pressed key; none for a key without one.
    std::optional<std::uint32_t> keyCode;
    // The held modifiers as hot-key bits: Super → command, Alt → option, Control, Shift. Locks, levels 3
    // and 5 and the group are left out.
    std::uint8_t modifiers = 0;
    // What the key types without modifiers in the current group; a function key (F-keys, arrows, Home,
    // End, page keys, forward delete, help, clear) gives its character of U+F700–U+F8FF.
    std::string characters;

    friend bool operator==(const KeyPressReading&, const KeyPressReading&) = default;
};

// The current keyboard layout: what a key at a physical position types. Main thread only.
class KeyboardLayoutReading {
public:
    virtual ~KeyboardLayoutReading() = default;

    // The text (UTF-8) that the key at the virtual key code types with shift and option as given, in
    // the current layout and group; a dead key gives its spacing accent, a key without text the empty
    // string. None for a code without a key in the layout.
    virtual std::optional<std::string> keyText(std::uint32_t keyCode, bool shift, bool option) = 0;

    // Reads a key press given as the X key code and modifier state of the event.
    virtual KeyPressReading readKeyPress(std::uint32_t x11KeyCode, std::uint16_t state) = 0;

    // Called on the main thread after the layout, its group or the keymap changed.
    virtual EventSubscription subscribeLayoutChanges(std::function<void()> handler) = 0;
};

}  // namespace quorvane

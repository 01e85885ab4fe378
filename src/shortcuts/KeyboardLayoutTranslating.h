#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/ShortcutChord.h"

namespace quorvane {

// The current keyboard layout, replaceable in views and tests.
class KeyboardLayoutTranslating {
public:
    virtual ~KeyboardLayoutTranslating() = default;

    // The text that the key types with these modifiers in the current layout (dead keys not entered);
    // absent for a key code above 127 or when the layout cannot translate. Main thread only.
    virtual std::optional<std::string> character(std::uint32_t keyCode, ShortcutModifiers modifiers) = 0;
};

}  // namespace quorvane

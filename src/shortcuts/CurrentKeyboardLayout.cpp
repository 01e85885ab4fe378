/*
 * Forwards a key code with its shift and option bits to the platform's layout reader and returns
 * the answer unchanged.
 */
#include "shortcuts/CurrentKeyboardLayout.h"

namespace quorvane {

std::optional<std::string> CurrentKeyboardLayout::character(std::uint32_t keyCode,
                                                            ShortcutModifiers modifiers) {
    // 127 still passes; 128 does not.
    if (keyCode > 127) return std::nullopt;
    return layout_.keyText(keyCode, modifiers.contains(ShortcutModifiers::shift()),
                           modifiers.contains(ShortcutModifiers::option()));
}

}  // namespace quorvane

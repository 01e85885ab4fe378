#pragma once

#include "platform/KeyboardLayoutReading.h"
#include "shortcuts/KeyboardLayoutTranslating.h"

namespace quorvane {

// The translation through the keyboard layout the platform reports now; it keeps nothing of its own.
class CurrentKeyboardLayout final : public KeyboardLayoutTranslating {
public:
    explicit CurrentKeyboardLayout(KeyboardLayoutReading& layout) : layout_(layout) {}

    // Only the shift and option bits count; a code above 127 gives nothing without asking the platform.
    std::optional<std::string> character(std::uint32_t keyCode, ShortcutModifiers modifiers) override;

private:
    KeyboardLayoutReading& layout_;
};

}  // namespace quorvane

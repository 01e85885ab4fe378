#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/EventSubscription.h"

namespace quorvane {

// The current keyboard layout: what a key at a physical position types. Main thread only.
class KeyboardLayoutReading {
public:
    virtual ~KeyboardLayoutReading() = default;

    // The text (UTF-8) that the key at the virtual key code types with shift and option as given, in
    // the current layout and group; a dead key gives its spacing accent, a key without text the empty
    // string. None for a code without a key in the layout.
    virtual std::optional<std::string> keyText(std::uint32_t keyCode, bool shift, bool option) = 0;

    // Called on the main thread after the layout, its group or the keymap changed.
    virtual EventSubscription subscribeLayoutChanges(std::function<void()> handler) = 0;
};

}  // namespace quorvane

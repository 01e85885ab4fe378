#pragma once

#include <functional>

#include "platform/Geometry.h"

namespace quorvane {

// An input event that reached the open board: the board's panel holds the pointer and the keyboard, so
// it sees presses outside it too.
struct BoardInputEvent {
    enum class Kind { mouseDown, keyDown, grabLost };
    enum class Target {
        panel,
        // A popover or menu of the board.
        panelChild,
        // The tray icon.
        statusItem,
        // A normal window of this application (the settings window).
        applicationWindow,
        // Anywhere else: other applications' windows, the desktop.
        elsewhere,
    };
    enum class Key { other, tab, escape, comma };

    Kind kind = Kind::mouseDown;
    Target target = Target::elsewhere;
    // Global top-left space.
    Point location{};
    Key key = Key::other;
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool super = false;

    friend bool operator==(const BoardInputEvent&, const BoardInputEvent&) = default;
};

// Follows the input of the open board. Main thread.
class BoardInputMonitoring {
public:
    virtual ~BoardInputMonitoring() = default;

    // Until `remove`, every input event of the open board goes to `handler`; true consumes it.
    virtual void install(std::function<bool(const BoardInputEvent&)> handler) = 0;
    virtual void remove() = 0;
};

}  // namespace quorvane

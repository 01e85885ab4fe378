#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/AccessibilityElement.h"
#include "platform/EventSubscription.h"
#include "platform/Geometry.h"

namespace quorvane {

// One press, release, drag or key press anywhere on the desktop, as the input monitor reports it.
struct GlobalInputEvent {
    enum class Kind : std::uint8_t { leftDown, leftUp, leftDragged, rightDown, keyDown };

    Kind kind = Kind::leftDown;
    // Where the pointer was, global top-left coordinates (read once per batch of events).
    Point location;
    // Key presses only: whether the key was Escape. Nothing else about a key is reported.
    bool isEscape = false;
    // The event fell in one of the program's own windows (it still reaches that window).
    bool inOwnWindow = false;
    // Presses only: the application window the press fell in, when the desktop lists it as one (not on
    // a window manager's frame or a desktop background), with its process.
    std::optional<AccessibilityElement> window;
    std::int32_t windowProcessIdentifier = 0;

    friend bool operator==(const GlobalInputEvent&, const GlobalInputEvent&) = default;
};

// Which kinds of events a subscription asks for.
enum class GlobalInputMask : std::uint8_t {
    none = 0,
    leftDown = 1 << 0,
    leftUp = 1 << 1,
    leftDragged = 1 << 2,
    rightDown = 1 << 3,
    keyDown = 1 << 4,
};

constexpr GlobalInputMask operator|(GlobalInputMask a, GlobalInputMask b) {
    return static_cast<GlobalInputMask>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}

constexpr bool contains(GlobalInputMask mask, GlobalInputEvent::Kind kind) {
    return (static_cast<std::uint8_t>(mask) & (1u << static_cast<std::uint8_t>(kind))) != 0;
}

// Watches the pointer buttons and the keyboard of the whole desktop, without taking anything from the
// applications that receive the events. Key presses are watched only while a subscription asks for them,
// and pointer motion only while the left button is down.
class GlobalInputMonitoring {
public:
    using Handler = std::function<void(const GlobalInputEvent&)>;

    virtual ~GlobalInputMonitoring() = default;

    // Delivers the events of `mask` to `handler` on the main executor until the subscription ends. An
    // inactive subscription when the platform cannot watch input (the handler is then never called).
    virtual EventSubscription monitorInput(GlobalInputMask mask, Handler handler) = 0;
    // Calls `done` on the main executor once every event of the input the desktop took before this call
    // has reached the subscriptions: what the user did up to now is known, whichever way the desktop's
    // reports of it arrive. At once when nothing is watched.
    virtual void afterPendingInput(std::function<void()> done) = 0;
};

// Tells when the user switches to another virtual desktop.
class DesktopSwitchObserving {
public:
    virtual ~DesktopSwitchObserving() = default;

    // Calls `handler` on the main executor after each switch until the subscription ends.
    virtual EventSubscription observeDesktopSwitches(std::function<void()> handler) = 0;
};

}  // namespace quorvane

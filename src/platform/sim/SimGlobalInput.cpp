/*
 * Passes played events straight to the subscribed handlers, on the caller's stack and without an
 * executor. Each input subscription wraps its handler in a filter on its own mask, and those that
 * ask for key presses also keep a shared count up to date.
 */
#include "platform/sim/SimGlobalInput.h"

#include <utility>

namespace quorvane {

EventSubscription SimGlobalInput::monitorInput(GlobalInputMask mask, Handler handler) {
    const bool keys = contains(mask, GlobalInputEvent::Kind::keyDown);
    if (keys) ++*keySubscriptions_;
    auto filtered = [mask, handler = std::move(handler)](GlobalInputMask, const GlobalInputEvent& event) {
        if (contains(mask, event.kind)) handler(event);
    };
    auto inner = std::make_shared<EventSubscription>(subscribers_.add(std::move(filtered)));
    // The activity check must come before the cancel, which would end the inner subscription and
    // leave the count too high. Holding the count by shared pointer keeps it valid even if this
    // object goes first.
    return EventSubscription([inner, keys, count = keySubscriptions_] {
        if (keys && inner->isActive()) --*count;
        inner->cancel();
    });
}

EventSubscription SimGlobalInput::observeDesktopSwitches(std::function<void()> handler) {
    return desktopSwitches_.add(std::move(handler));
}

void SimGlobalInput::play(const GlobalInputEvent& event) const {
    // The mask argument is a filler: the filters ignore it and compare the event's kind with the
    // mask they captured.
    subscribers_.call(GlobalInputMask::none, event);
}

void SimGlobalInput::leftDown(Point location, bool inOwnWindow) const {
    play({GlobalInputEvent::Kind::leftDown, location, false, inOwnWindow, std::nullopt, 0});
}

void SimGlobalInput::leftDownIn(const AccessibilityElement& window, std::int32_t processIdentifier) const {
    play({GlobalInputEvent::Kind::leftDown, {}, false, false, window, processIdentifier});
}

void SimGlobalInput::leftDragged(Point location) const {
    play({GlobalInputEvent::Kind::leftDragged, location, false, false, std::nullopt, 0});
}

void SimGlobalInput::leftUp(Point location) const {
    play({GlobalInputEvent::Kind::leftUp, location, false, false, std::nullopt, 0});
}

void SimGlobalInput::keyDown(bool isEscape, bool inOwnWindow) const {
    play({GlobalInputEvent::Kind::keyDown, {}, isEscape, inOwnWindow, std::nullopt, 0});
}

std::size_t SimGlobalInput::keySubscriptionCount() const {
    return *keySubscriptions_;
}

}  // namespace quorvane

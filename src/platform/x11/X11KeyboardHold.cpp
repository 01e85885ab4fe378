#include <algorithm>
#include <optional>
#include <vector>

#include "platform/KeyboardHolding.h"
#include "platform/LogCategories.h"
#include "platform/x11/X11Keyboard.h"

// The keyboard hold: the keyboard frozen while the server keeps what is typed, and let go when the hold
// ends. The server delivers every key itself, from the device that made it; this program sends none.
namespace quorvane {
namespace {

constexpr auto keyboardHoldRequestTimeout = std::chrono::milliseconds(500);
// How soon a step that found the connection busy tries again.
constexpr auto keyboardHoldRetryInterval = std::chrono::milliseconds(20);

X11Deadline keyboardHoldDeadline() {
    return std::chrono::steady_clock::now() + keyboardHoldRequestTimeout;
}

std::chrono::milliseconds keyboardHoldTimeLeft(std::chrono::steady_clock::time_point ends) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(ends - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

}  // namespace

std::uint64_t X11Keyboard::hold() {
    if (!thread_.running()) return 0;
    std::uint64_t number = 0;
    {
        // Only a shortcut's press begins a hold; the main thread joins it. A synchronous grab of the
        // keyboard taken from the main thread while the window manager shows a window again kept fluxbox
        // from giving the focus back (X11RestoreFocusTest), so a switch from the board or the settings
        // holds nothing.
        const std::lock_guard lock(holdMutex_);
        if (!holdRequests_.running || holdRequests_.releaseAsked) return 0;
        holdRequests_.joined = true;
        number = holdRequests_.number;
    }
    wake();
    return number;
}

void X11Keyboard::releaseHold(std::uint64_t number) {
    {
        const std::lock_guard lock(holdMutex_);
        if (number == 0 || !holdRequests_.running || holdRequests_.number != number) return;
        holdRequests_.releaseAsked = true;
    }
    wake();
}

void X11Keyboard::aimHold(std::uint64_t number, std::uint32_t window) {
    const std::lock_guard lock(holdMutex_);
    if (holdRequests_.running && holdRequests_.number == number) holdRequests_.aim = window;
}

void X11Keyboard::forgetHold(std::uint64_t number) {
    const std::lock_guard lock(holdMutex_);
    if (holdRequests_.number == number) holdRequests_.running = false;
}

bool X11Keyboard::letGo(std::optional<std::uint8_t> mode) {
    X11Exchange exchange(*connection_, keyboardHoldDeadline());
    if (!exchange.holdsConnection()) return false;
    if (mode)
        exchange.expect(xcb_allow_events_checked(exchange.raw(), *mode, XCB_CURRENT_TIME));
    else
        exchange.expect(xcb_ungrab_keyboard_checked(exchange.raw(), XCB_CURRENT_TIME));
    // Sent whether or not the answer comes in time: the server acts on it in its order.
    exchange.wait();
    return true;
}

void X11Keyboard::holdForHotKey(std::uint8_t key) {
    std::uint64_t number = 0;
    {
        const std::lock_guard lock(holdMutex_);
        if (!holdRequests_.running || holdRequests_.releaseAsked)
            holdRequests_ = {holdRequests_.number + 1, true, false, false};
        number = holdRequests_.number;
    }
    const bool began = holdState_ == HoldState::idle;
    if (began || number != heldNumber_) holdBegan_ = std::chrono::steady_clock::now();
    heldNumber_ = number;
    holdEnded_ = false;
    activatingKey_ = key;
    holdState_ = HoldState::stepping;
    if (!began) {
        // A hot key pressed while the last one is down: the grab steps on until this one is up.
        if (!letGo(XCB_ALLOW_SYNC_KEYBOARD)) pendingRelease_ = XCB_ALLOW_SYNC_KEYBOARD;
        return;
    }
    // The passive grab becomes an active one, which outlasts the hot key, and the server reports the next
    // key.
    const std::optional<std::uint8_t> status = grabFrozen();
    if (status == XCB_GRAB_STATUS_SUCCESS) return;
    // No hold: the server delivers what it kept, and the hot key's release, to the focus.
    logging::shortcuts().notice("Could not hold the keyboard during a project switch: no answer in time");
    holdState_ = HoldState::idle;
    activatingKey_.reset();
    forgetHold(number);
    if (!letGo(std::nullopt)) pendingRelease_.emplace();
}

void X11Keyboard::handleGrabbedKey(bool press, std::uint8_t key, std::uint16_t state) {
    const auto hotKey = press ? hotKeyFor(key, state) : std::nullopt;
    const auto allow = [this](std::optional<std::uint8_t> mode) {
        if (!letGo(mode)) pendingRelease_ = mode;
    };
    switch (holdState_) {
        case HoldState::idle:
            // A hot key's grab fired and froze the keyboard. A press of a grab that is no hot key any more
            // goes to the focus as if it had not been grabbed.
            if (!press) return;
            if (!hotKey) {
                allow(XCB_ALLOW_REPLAY_KEYBOARD);
                return;
            }
            holdForHotKey(key);
            postPress(*hotKey);
            return;
        case HoldState::stepping:
            if (!press && key == activatingKey_) {
                // The hot key is up, and the server knows: what follows waits in the server until the hold
                // ends, or goes on now when it has ended.
                activatingKey_.reset();
                if (!holdEnded_) {
                    holdState_ = HoldState::frozen;
                    return;
                }
                holdEnded_ = false;
                holdState_ = HoldState::idle;
                allow(std::nullopt);
                return;
            }
            if (!press || key == activatingKey_) {
                // The chord's keys going up, and the hot key's own repeats, end at the grab: the focused
                // window saw neither key go down.
                allow(XCB_ALLOW_SYNC_KEYBOARD);
                return;
            }
            if (hotKey) {
                holdForHotKey(key);
                postPress(*hotKey);
                return;
            }
            // A key pressed while the hot key is still down: the hold ends, and the server delivers that key
            // and what follows to the focus, as they came.
            holdState_ = HoldState::idle;
            activatingKey_.reset();
            holdEnded_ = false;
            forgetHold(heldNumber_);
            allow(XCB_ALLOW_REPLAY_KEYBOARD);
            return;
        case HoldState::frozen:
            // A frozen keyboard reports nothing.
            return;
    }
}

std::optional<std::chrono::milliseconds> X11Keyboard::serveHold() {
    HoldRequests requests;
    {
        const std::lock_guard lock(holdMutex_);
        requests = holdRequests_;
    }
    if (connection_->isBroken()) {
        // The server is gone, and every grab with it.
        holdState_ = HoldState::idle;
        activatingKey_.reset();
        holdEnded_ = false;
        pendingRelease_.reset();
        if (requests.running) forgetHold(requests.number);
        return std::nullopt;
    }
    if (pendingRelease_) {
        if (!letGo(*pendingRelease_)) return keyboardHoldRetryInterval;
        pendingRelease_.reset();
    }
    const auto now = std::chrono::steady_clock::now();
    const bool asked = requests.running && !requests.releaseAsked;
    if (holdState_ == HoldState::idle) {
        if (requests.running && requests.number != heldNumber_) forgetHold(requests.number);
        return std::nullopt;
    }
    // A hold asked for as the last one ends keeps the keyboard held: it joins it.
    if (asked && requests.number != heldNumber_) {
        heldNumber_ = requests.number;
        holdBegan_ = now;
        holdEnded_ = false;
    }
    if (holdEnded_) {
        // A hot key held down for long after its hold: its grab goes, and its repeats reach the focus.
        const auto ends = endedAt_ + KeyboardHolding::longestHold;
        if (now < ends) return keyboardHoldTimeLeft(ends);
        if (!letGo(std::nullopt)) return keyboardHoldRetryInterval;
        holdState_ = HoldState::idle;
        activatingKey_.reset();
        holdEnded_ = false;
        return std::nullopt;
    }
    const bool current = requests.number == heldNumber_;
    // A shortcut's hold that nothing joined started no switch; one a switch runs in lasts as long as a
    // switch may take.
    const auto ends = holdBegan_ + (current && requests.joined ? KeyboardHolding::longestHold
                                                               : KeyboardHolding::unjoinedHold);
    if (current && asked && now < ends) return keyboardHoldTimeLeft(ends);
    if (current && asked) focusForRunOut(requests.aim);
    if (!endHold()) return keyboardHoldRetryInterval;
    if (holdEnded_) return keyboardHoldTimeLeft(endedAt_ + KeyboardHolding::longestHold);
    return std::nullopt;
}

std::optional<std::uint8_t> X11Keyboard::grabFrozen() {
    X11Exchange exchange(*connection_, keyboardHoldDeadline());
    if (!exchange.holdsConnection()) return std::nullopt;
    // Synchronous: the keyboard stays frozen, and what is typed from then on waits in the server.
    const auto grab = exchange.expect(xcb_grab_keyboard(
        exchange.raw(), 0, connection_->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
    exchange.expect(xcb_allow_events_checked(exchange.raw(), XCB_ALLOW_SYNC_KEYBOARD, XCB_CURRENT_TIME));
    const auto focus = exchange.expect(xcb_get_input_focus(exchange.raw()));
    if (exchange.wait() != X11Status::answered) return std::nullopt;
    if (const auto* reply = exchange.reply<xcb_get_input_focus_reply_t>(focus)) focusAtHold_ = reply->focus;
    const auto* reply = exchange.reply<xcb_grab_keyboard_reply_t>(grab);
    return reply != nullptr ? std::optional<std::uint8_t>(reply->status) : std::nullopt;
}

void X11Keyboard::focusForRunOut(std::uint32_t aim) {
    // The focus and the windows it lies in, up to the root: the window a client focuses may be one of its
    // own inside the one aimed at.
    std::vector<xcb_window_t> focused;
    {
        X11Exchange exchange(*connection_, keyboardHoldDeadline());
        if (!exchange.holdsConnection()) return;
        const auto slot = exchange.expect(xcb_get_input_focus(exchange.raw()));
        if (exchange.wait() != X11Status::answered) return;
        if (const auto* reply = exchange.reply<xcb_get_input_focus_reply_t>(slot))
            focused.push_back(reply->focus);
    }
    while (!focused.empty() && focused.back() > XCB_INPUT_FOCUS_POINTER_ROOT && focused.size() < 8) {
        X11Exchange exchange(*connection_, keyboardHoldDeadline());
        if (!exchange.holdsConnection()) return;
        const auto slot = exchange.expect(xcb_query_tree(exchange.raw(), focused.back()));
        if (exchange.wait() != X11Status::answered) return;
        const auto* reply = exchange.reply<xcb_query_tree_reply_t>(slot);
        if (reply == nullptr || reply->parent == XCB_NONE || reply->parent == reply->root) break;
        focused.push_back(reply->parent);
    }
    for (const xcb_window_t target : {static_cast<xcb_window_t>(aim), focusAtHold_}) {
        if (target <= XCB_INPUT_FOCUS_POINTER_ROOT) continue;
        if (std::find(focused.begin(), focused.end(), target) != focused.end()) return;
        // A window that is not shown (minimised since) cannot take the focus: the next one may.
        X11Exchange exchange(*connection_, keyboardHoldDeadline());
        if (!exchange.holdsConnection()) return;
        const auto slot = exchange.expect(
            xcb_set_input_focus_checked(exchange.raw(), XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME));
        if (exchange.wait() == X11Status::answered && exchange.errorCode(slot) == 0) return;
    }
}

bool X11Keyboard::endHold() {
    forgetHold(heldNumber_);
    if (holdState_ == HoldState::stepping) {
        // The hot key is still down: the grab steps on until it is up, so that it types nothing.
        holdEnded_ = true;
        endedAt_ = std::chrono::steady_clock::now();
        return true;
    }
    if (!letGo(std::nullopt)) return false;
    holdState_ = HoldState::idle;
    return true;
}

}  // namespace quorvane

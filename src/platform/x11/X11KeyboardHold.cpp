#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/KeyboardHolding.h"
#include "platform/LogCategories.h"
#include "platform/x11/X11Keyboard.h"

// The keyboard hold: an active grab of the keyboard on the keyboard's connection, and the keys it
// received replayed through XTest when it ends.
namespace quorvane {
namespace {

constexpr auto keyboardHoldRequestTimeout = std::chrono::milliseconds(500);
// How soon a hold whose end found the connection busy tries again.
constexpr auto keyboardHoldRetryInterval = std::chrono::milliseconds(20);

X11Deadline keyboardHoldDeadline() {
    return std::chrono::steady_clock::now() + keyboardHoldRequestTimeout;
}

bool heldKeyBitSet(const std::array<std::uint8_t, 32>& keys, std::uint8_t key) {
    return (keys[key / 8] & (1u << (key % 8))) != 0;
}

void clearHeldKeyBit(std::array<std::uint8_t, 32>& keys, std::uint8_t key) {
    keys[key / 8] = static_cast<std::uint8_t>(keys[key / 8] & ~(1u << (key % 8)));
}

}  // namespace

std::uint64_t X11Keyboard::hold() {
    if (!hasXTest_ || !thread_.running()) return 0;
    std::uint64_t number = 0;
    {
        const std::lock_guard lock(holdMutex_);
        if (!holdRequests_.running || holdRequests_.releaseAsked)
            holdRequests_ = {holdRequests_.number + 1, true, false, true};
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

void X11Keyboard::forgetHold(std::uint64_t number) {
    const std::lock_guard lock(holdMutex_);
    if (holdRequests_.number == number) holdRequests_.running = false;
}

void X11Keyboard::thaw() {
    X11Exchange exchange(*connection_, keyboardHoldDeadline());
    if (!exchange.holdsConnection()) return;  // tried again shortly
    exchange.expect(xcb_allow_events_checked(exchange.raw(), XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME));
    exchange.wait();
    thawPending_ = false;
}

void X11Keyboard::holdAfterHotKey() {
    if (holding_ || !hasXTest_) {
        thaw();
        return;
    }
    std::uint64_t number = 0;
    {
        const std::lock_guard lock(holdMutex_);
        if (!holdRequests_.running || holdRequests_.releaseAsked)
            holdRequests_ = {holdRequests_.number + 1, true, false, false};
        number = holdRequests_.number;
    }
    takeHold(number);
}

std::optional<std::chrono::milliseconds> X11Keyboard::serveHold() {
    HoldRequests requests;
    {
        const std::lock_guard lock(holdMutex_);
        requests = holdRequests_;
    }
    if (connection_->isBroken()) {
        // The server is gone, and every grab with it.
        holding_ = false;
        heldKeys_.clear();
        if (requests.running) forgetHold(requests.number);
        return std::nullopt;
    }
    if (requests.running && requests.number != heldNumber_ && !requests.releaseAsked && !holding_)
        takeHold(requests.number);
    else if (requests.running && requests.releaseAsked && !holding_)
        forgetHold(requests.number);  // ended before it was taken
    if (!holding_) return std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    const bool current = requests.number == heldNumber_;
    const bool released = current && requests.releaseAsked;
    // A shortcut's hold that nothing joined started no switch; one a switch runs in lasts as long as a
    // switch may take.
    const auto ends = holdBegan_ + (current && requests.joined ? KeyboardHolding::longestHold
                                                               : KeyboardHolding::unjoinedHold);
    if (released || now >= ends) {
        if (endHold()) return std::nullopt;
        return keyboardHoldRetryInterval;
    }
    return std::chrono::ceil<std::chrono::milliseconds>(ends - now);
}

void X11Keyboard::takeHold(std::uint64_t number) {
    heldNumber_ = number;
    std::uint8_t status = XCB_GRAB_STATUS_FROZEN;
    std::array<std::uint8_t, 32> down{};
    {
        X11Exchange exchange(*connection_, keyboardHoldDeadline());
        if (exchange.holdsConnection()) {
            xcb_connection_t* raw = exchange.raw();
            // The grab freezes the keyboard until the keys down are read, so that each key event after
            // them reaches the grab: none counts as down before the hold and is left out. Letting the
            // keyboard go also lets go of a hot key's freeze.
            const auto grab = exchange.expect(xcb_grab_keyboard(raw, 0, connection_->root(), XCB_CURRENT_TIME,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
            const auto keys = exchange.expect(xcb_query_keymap(raw));
            exchange.expect(xcb_allow_events_checked(raw, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME));
            if (exchange.wait() == X11Status::answered) {
                if (const auto* reply = exchange.reply<xcb_grab_keyboard_reply_t>(grab))
                    status = reply->status;
                if (const auto* reply = exchange.reply<xcb_query_keymap_reply_t>(keys))
                    std::copy(std::begin(reply->keys), std::end(reply->keys), down.begin());
                thawPending_ = false;
            }
        }
    }
    if (status != XCB_GRAB_STATUS_SUCCESS) {
        // Another program holds the keyboard (a menu, say): the keys go where it sends them.
        logging::shortcuts().notice(
            "Could not hold the keyboard during a project switch: grab status %{public}u",
            static_cast<unsigned>(status));
        forgetHold(number);
        return;
    }
    holding_ = true;
    holdBegan_ = std::chrono::steady_clock::now();
    downBeforeHold_ = down;
    heldKeys_.clear();
}

bool X11Keyboard::endHold() {
    // A key down before the hold is the user's chord or a key still held: its repeats and its release
    // stay out. A key pressed during the hold and still down keeps its press only.
    std::array<std::uint8_t, 32> before = downBeforeHold_;
    const auto replayable = [&before](const std::vector<HeldKey>& keys) {
        std::vector<HeldKey> replay;
        for (const HeldKey& held : keys) {
            if (heldKeyBitSet(before, held.key)) {
                if (!held.press) clearHeldKeyBit(before, held.key);
                continue;
            }
            replay.push_back(held);
        }
        return replay;
    };
    std::vector<HeldKey> replay = replayable(heldKeys_);
    // The server has the keys pressed during the hold and still down as down already: they go up first,
    // so that the keys replayed before them see the modifiers the user had then, and come down again in
    // their place.
    std::array<std::uint8_t, 32> stillDown{};
    for (const HeldKey& held : replay) {
        if (held.press)
            stillDown[held.key / 8] =
                static_cast<std::uint8_t>(stillDown[held.key / 8] | (1u << (held.key % 8)));
        else
            clearHeldKeyBit(stillDown, held.key);
    }
    std::vector<HeldKey> sent;
    for (unsigned key = 0; key < 256; ++key)
        if (heldKeyBitSet(stillDown, static_cast<std::uint8_t>(key)))
            sent.push_back({false, static_cast<std::uint8_t>(key)});
    sent.insert(sent.end(), replay.begin(), replay.end());

    // The sequence number of the ungrab: the key events the server sent before it came from the grab.
    std::optional<std::uint32_t> ungrabSequence;
    const auto send = [this, &ungrabSequence](bool ungrab,
                                              const std::vector<HeldKey>& keys) -> std::optional<bool> {
        X11Exchange exchange(*connection_, keyboardHoldDeadline());
        if (!exchange.holdsConnection()) return std::nullopt;
        if (ungrab) {
            const xcb_void_cookie_t cookie = xcb_ungrab_keyboard_checked(exchange.raw(), XCB_CURRENT_TIME);
            ungrabSequence = cookie.sequence;
            exchange.expect(cookie);
        }
        for (const HeldKey& held : keys)
            exchange.expect(xcb_test_fake_input_checked(exchange.raw(),
                                                        held.press ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                                                        held.key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0));
        return exchange.wait() == X11Status::answered;
    };
    // The ungrab and the replay in one go, so that keys typed from now on follow the replayed ones. A
    // connection busy with another request keeps the hold and its keys for another try.
    const std::optional<bool> answered = send(true, sent);
    if (!answered) return false;
    bool sentAll = *answered;
    // A key still down goes up at the focused window from now on, not here: were it kept as held, its next
    // press would pass for a repeat and no hot key would fire.
    down_.clear();
    holding_ = false;
    heldKeys_.clear();
    forgetHold(heldNumber_);
    // What the grab received after the last read comes before the answer: it follows at once.
    std::vector<HeldKey> late;
    std::vector<xcb_generic_event_t*> others;
    {
        X11Exchange exchange(*connection_, keyboardHoldDeadline());
        if (exchange.holdsConnection()) {
            while (xcb_generic_event_t* event = connection_->nextEvent()) {
                const std::uint8_t type = event->response_type & 0x7f;
                // A later press is a hot key's, replayed or typed: handled as any.
                const bool grabbed =
                    ungrabSequence && static_cast<std::int32_t>(event->full_sequence - *ungrabSequence) < 0;
                if (grabbed && (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)) {
                    const auto key = reinterpret_cast<const xcb_key_press_event_t*>(event)->detail;
                    if (type == XCB_KEY_RELEASE) down_.erase(key);
                    late.push_back({type == XCB_KEY_PRESS, key});
                    std::free(event);
                } else {
                    others.push_back(event);
                }
            }
        }
    }
    if (const std::vector<HeldKey> lateReplay = replayable(late); !lateReplay.empty())
        sentAll = send(false, lateReplay).value_or(false) && sentAll;
    if (!sentAll) logging::shortcuts().error("Could not hand on the keys typed during a project switch");
    for (xcb_generic_event_t* event : others) {
        handle(event);
        std::free(event);
    }
    return true;
}

}  // namespace quorvane

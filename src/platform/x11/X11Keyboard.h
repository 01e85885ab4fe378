#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/Executor.h"
#include "platform/ChangeSubscribers.h"
#include "platform/EventSubscription.h"
#include "platform/Expected.h"
#include "platform/HotKeyGrabbing.h"
#include "platform/KeyboardLayoutReading.h"
#include "platform/linux/WakeableThread.h"
#include "platform/x11/X11Connection.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace quorvane {

// The keyboard on a connection of its own: the current XKB keymap and group (followed as the server
// changes them), hot-key grabs on the root for every lock variant, and the presses of those grabs. A
// thread of its own reads the connection; presses and layout changes are posted to the main executor.
// Key data is never logged or kept beyond matching a press to a grab or handing held keys on.
//
// It also holds the keyboard for a moment (KeyboardHolding): an active grab of the keyboard on this
// connection, whose presses and releases the thread keeps and, when the hold ends, replays in order
// through XTest to the window with the focus. The hot keys' passive grabs freeze the keyboard as they
// fire, so the keys typed right after a shortcut wait in the server until the thread has taken the hold
// and let the keyboard go again: on the thread alone, never waiting for the main thread. The thread ends
// a hold by itself after `KeyboardHolding::unjoinedHold` or `longestHold` (once the main thread joined it);
// closing the connection releases every grab.
class X11Keyboard {
public:
    static Expected<std::unique_ptr<X11Keyboard>, X11ConnectError> connect(
        MainExecutor& executor, const std::optional<std::string>& display, std::chrono::milliseconds timeout);
    ~X11Keyboard();
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    // HotKeyGrabbing, main thread.
    std::int32_t start(HotKeyGrabbing::PressHandler onPress);
    std::optional<HotKeyGrabFailure> grab(std::uint32_t id, std::uint32_t keyCode, std::uint8_t modifiers);
    std::int32_t ungrab(std::uint32_t id);
    void setLossHandler(HotKeyGrabbing::LossHandler onLoss);

    // KeyboardLayoutReading, main thread.
    std::optional<std::string> keyText(std::uint32_t keyCode, bool shift, bool option);
    EventSubscription subscribeLayoutChanges(std::function<void()> handler);
    KeyPressReading readKeyPress(std::uint32_t x11KeyCode, std::uint16_t state);

    // KeyboardHolding, main thread.
    std::uint64_t hold();
    void releaseHold(std::uint64_t number);
    // From now on a hot key's press begins a hold, which its handler is to join and end (the program's
    // switch does); before any grab. Without it hot keys hold nothing.
    void holdAfterHotKeys() { holdsAfterHotKeys_ = true; }

    // Reads the keymap from the server again and answers `keyText` from it, without the cached keymap
    // (for measurements).
    std::optional<std::string> keyTextFromFreshKeymap(std::uint32_t keyCode, bool shift, bool option);
    // How many round trips this connection's requests made.
    std::uint64_t roundTrips() const { return connection_->roundTrips(); }

private:
    struct Grab {
        std::uint32_t keyCode = 0;   // the stored virtual code
        std::uint8_t modifiers = 0;  // hotkey bits
        std::uint8_t x11Key = 0;     // the keycode in the current keymap
        std::uint16_t x11Mask = 0;   // the real modifier mask
    };
    struct Masks {
        std::uint16_t shift = 0, lock = 0, control = 0, alt = 0, super = 0, numLock = 0;
    };
    // A key event received during a hold.
    struct HeldKey {
        bool press = false;
        std::uint8_t key = 0;
    };
    // The holds asked for, under holdMutex_.
    struct HoldRequests {
        std::uint64_t number = 0;   // the latest hold begun
        bool running = false;       // hold `number` is asked for or held
        bool releaseAsked = false;  // its caller asked to end it
        bool joined = false;        // the main thread began or joined it
    };
    struct Shared {
        std::mutex mutex;
        HotKeyGrabbing::PressHandler handler;
        HotKeyGrabbing::LossHandler lossHandler;
        std::set<std::uint32_t> live;
    };

    X11Keyboard(MainExecutor& executor, std::unique_ptr<X11Connection> connection);

    bool setUp(std::chrono::milliseconds timeout);
    // Reads the keymap and the modifier mapping; under mutex_.
    bool readKeymap();
    std::optional<std::uint8_t> x11KeyFor(xkb_keymap* keymap, std::uint32_t keyCode) const;
    std::uint16_t maskFor(std::uint8_t modifiers) const;
    // Grabs or ungrabs the four lock variants in one exchange; none, or why it failed. Under mutex_.
    std::optional<HotKeyGrabFailure> grabVariants(std::uint8_t key, std::uint16_t mask);
    // Releases the variants made with the lock masks `locks`.
    std::int32_t ungrabVariants(std::uint8_t key, std::uint16_t mask, const Masks& locks);
    static std::optional<std::string> translate(xkb_keymap* keymap, std::uint32_t group,
                                                std::uint32_t keyCode, bool shift, bool option);

    void run();
    void handle(const xcb_generic_event_t* event);
    // Reader thread: a hot key's press froze the keyboard; takes the hold (when holds can be had) and lets
    // the keyboard go on.
    void holdAfterHotKey();
    // Reader thread: lets a keyboard that a hot key froze go on.
    void thaw();
    // Reader thread: takes a hold asked for, ends one that is over; the time until the hold must end.
    std::optional<std::chrono::milliseconds> serveHold();
    // Reader thread: grabs the keyboard for hold `number` (and lets a frozen one go on).
    void takeHold(std::uint64_t number);
    // Reader thread: ungrabs the keyboard and replays what it received; false when the connection stayed
    // busy and the hold goes on.
    bool endHold();
    void forgetHold(std::uint64_t number);
    // Reads the new keymap and grabs every live grab again; false when the keymap could not be read.
    bool keymapChanged();
    void wake();

    MainExecutor& executor_;
    std::unique_ptr<X11Connection> connection_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    ChangeSubscribers layoutSubscribers_;

    // Guarded by mutex_ (taken before any exchange on the connection).
    std::mutex mutex_;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    std::int32_t deviceID_ = -1;
    std::uint32_t group_ = 0;
    Masks masks_;
    std::map<std::uint32_t, Grab> grabs_;
    bool started_ = false;

    std::uint8_t xkbEvent_ = 0;
    bool hasXTest_ = false;
    std::atomic<bool> holdsAfterHotKeys_ = false;

    std::mutex holdMutex_;
    HoldRequests holdRequests_;

    // Reader thread only.
    bool thawPending_ = false;  // a hot key froze the keyboard and it is not let go yet
    bool holding_ = false;      // the keyboard is grabbed for hold `heldNumber_`
    std::uint64_t heldNumber_ = 0;
    std::chrono::steady_clock::time_point holdBegan_{};
    std::array<std::uint8_t, 32> downBeforeHold_{};  // the keys down as the hold began, one bit each
    std::vector<HeldKey> heldKeys_;
    std::set<std::uint8_t> down_;  // keys held, so a repeat is not a second press
    bool keymapDirty_ = false;
    WakeableThread thread_{"keyboard"};
};

}  // namespace quorvane

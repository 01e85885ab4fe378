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
// Key data is never logged or kept beyond matching a press to a grab.
//
// It also holds the keyboard for a moment (KeyboardHolding) without taking a key from the user: what is
// typed meanwhile waits in the server's own queue, and the server delivers it when the hold ends, as each
// key came from its device: lock keys, the group, modifiers and repeats act once. A hot key's passive grab
// is synchronous, so its press freezes the keyboard as it fires; the thread makes the grab an active one at
// once, so that it outlasts the hot key, and steps through what the server reports to it one key at a time
// (AllowEvents SyncKeyboard) until the hot key goes up: the chord's keys going up and the hot key's repeats
// end at the grab, and the server learns at once that they are up (a key the server takes for down while
// the keyboard is frozen would repeat after its release). From the hot key's release on the keyboard stays
// frozen until the hold ends. A second hot key begins or joins the next hold; any other key pressed before
// the hot key is up is handed back at once (ReplayKeyboard): the hold ends and the server delivers it and
// what follows to the focus. Only a hot key begins a hold; the main thread joins it. The thread ends
// a hold by itself after `KeyboardHolding::unjoinedHold` or `longestHold` (once the main thread joined it),
// whatever the main thread does; closing the connection releases every grab.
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
    void aimHold(std::uint64_t number, std::uint32_t window);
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
    // What the keyboard's grab of this connection is, on the reader thread.
    enum class HoldState {
        idle,      // no grab of the keyboard but the passive hot-key grabs
        stepping,  // grabbed, a key at a time, until hot key `activatingKey_` goes up
        frozen,    // grabbed and frozen for hold `heldNumber_`
    };
    // The holds asked for, under holdMutex_.
    struct HoldRequests {
        std::uint64_t number = 0;   // the latest hold begun
        bool running = false;       // hold `number` is asked for or held
        bool releaseAsked = false;  // its caller asked to end it
        bool joined = false;        // the main thread began or joined it
        std::uint32_t aim = 0;      // the window its keys are meant for, if known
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
    // Reader thread: a key event that a grab of this connection received.
    void handleGrabbedKey(bool press, std::uint8_t key, std::uint16_t state);
    // Reader thread: the id of the live grab a press with this key and state matches.
    std::optional<std::uint32_t> hotKeyFor(std::uint8_t key, std::uint16_t state);
    // Reader thread: hands hot key `id`'s press to the main thread.
    void postPress(std::uint32_t id);
    // Reader thread: hot key `key` was pressed: its hold begins, or it joins the one that runs.
    void holdForHotKey(std::uint8_t key);
    // Reader thread: takes a hold asked for, ends one that is over; the time until the next step is due.
    std::optional<std::chrono::milliseconds> serveHold();
    // Reader thread: makes a hot key's grab an active, synchronous one, notes the focus of the moment in
    // `focusAtHold_` and lets the server report the next key. The grab's status; none when no answer came
    // in time or the connection stayed busy.
    std::optional<std::uint8_t> grabFrozen();
    // Reader thread: lets the server go on with the keys it kept; false when the connection stayed busy.
    bool endHold();
    // Reader thread: a hold runs out before its caller ends it: the focus goes to window `aim` (else the
    // one focused as the hold began) unless it is there already, so that the keys go there.
    void focusForRunOut(std::uint32_t aim);
    // Reader thread: sends AllowEvents `mode`, or UngrabKeyboard when none; false when the connection
    // stayed busy (then `pendingRelease_` keeps it for the next turn).
    bool letGo(std::optional<std::uint8_t> mode);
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
    std::atomic<bool> holdsAfterHotKeys_ = false;

    std::mutex holdMutex_;
    HoldRequests holdRequests_;

    // Reader thread only.
    HoldState holdState_ = HoldState::idle;
    std::optional<std::uint8_t> activatingKey_;  // the hot key held down while stepping
    bool holdEnded_ = false;                     // stepping after hold `heldNumber_` ended
    std::uint64_t heldNumber_ = 0;
    std::chrono::steady_clock::time_point holdBegan_{};
    std::chrono::steady_clock::time_point endedAt_{};  // when the hold ended while stepping
    xcb_window_t focusAtHold_ = XCB_NONE;              // the focus as the hold began
    // A release of the keyboard that found the connection busy: an AllowEvents mode, or an ungrab.
    std::optional<std::optional<std::uint8_t>> pendingRelease_;
    std::set<std::uint8_t> down_;  // hot keys held without holds, so a repeat is not a second press
    bool keymapDirty_ = false;
    WakeableThread thread_{"keyboard"};
};

}  // namespace quorvane

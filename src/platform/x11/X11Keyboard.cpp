/*
 * Grabs hot keys on an X connection of its own, translates keys to text and follows keyboard
 * changes. Callers grab, release and translate under mutex_, while the reader thread takes events,
 * turns presses into tasks for the executor, and rebuilds keymap_ and masks_ when the keyboard
 * changes. Grabs are stored by position code and abstract modifiers next to the X keycode and mask
 * they currently map to, so keymapChanged() can move them. Handlers and the set of live ids sit in
 * a shared block with its own mutex, which posted tasks keep alive. The shown paths take mutex_
 * before an exchange and do not hold it together with the shared block's mutex.
 */
#include "platform/x11/X11Keyboard.h"

#include <poll.h>
#include <unistd.h>
// xcb's XKB header names a field "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/LogCategories.h"
#include "platform/VirtualKeyPositions.h"

namespace quorvane {
namespace {

// Bounds each exchange after set-up, which uses the caller's timeout instead.
constexpr auto requestTimeout = std::chrono::milliseconds(2000);
// How long run() waits before it reads a keymap again that it failed to read.
constexpr auto keyboardRetryInterval = std::chrono::milliseconds(100);
// The status of a grab or release that got no answer in time (X errors are positive).
constexpr std::int32_t noAnswerStatus = -1;

X11Deadline keyboardDeadlineAfter(std::chrono::milliseconds timeout) {
    return std::chrono::steady_clock::now() + timeout;
}

// The spacing accent a dead key stands for, as the text a chord shows for it.
std::optional<std::string_view> spacingAccent(xkb_keysym_t keysym) {
    // Dead keys produce no text of their own in xkbcommon, so without this table a chord on one
    // would show nothing.
    static constexpr std::array<std::pair<xkb_keysym_t, std::string_view>, 13> accents{{
        {XKB_KEY_dead_grave, "`"},
        {XKB_KEY_dead_acute, "\u00B4"},
        {XKB_KEY_dead_circumflex, "^"},
        {XKB_KEY_dead_tilde, "~"},
        {XKB_KEY_dead_macron, "\u00AF"},
        {XKB_KEY_dead_breve, "\u02D8"},
        {XKB_KEY_dead_abovedot, "\u02D9"},
        {XKB_KEY_dead_diaeresis, "\u00A8"},
        {XKB_KEY_dead_abovering, "\u02DA"},
        {XKB_KEY_dead_doubleacute, "\u02DD"},
        {XKB_KEY_dead_caron, "\u02C7"},
        {XKB_KEY_dead_cedilla, "\u00B8"},
        {XKB_KEY_dead_ogonek, "\u02DB"},
    }};
    for (const auto& [dead, accent] : accents)
        if (dead == keysym) return accent;
    // Not one of the dead keys listed; translate() then asks xkbcommon for the text.
    return std::nullopt;
}

}  // namespace

// Sets everything up before the thread starts, so a failure returns an error without a thread ever
// having run. The raw pointer given to the thread stays good, because the destructor stops the
// thread before anything else.
Expected<std::unique_ptr<X11Keyboard>, X11ConnectError> X11Keyboard::connect(
    MainExecutor& executor, const std::optional<std::string>& display, std::chrono::milliseconds timeout) {
    auto connection = X11Connection::open(display, timeout, true);
    if (!connection) return Unexpected{connection.error()};
    std::unique_ptr<X11Keyboard> keyboard(new X11Keyboard(executor, std::move(connection).value()));
    if (!keyboard->setUp(timeout)) return Unexpected{X11ConnectError::noAnswer};
    keyboard->thread_.start([raw = keyboard.get()] { raw->run(); });
    return keyboard;
}

X11Keyboard::X11Keyboard(MainExecutor& executor, std::unique_ptr<X11Connection> connection)
    : executor_(executor), connection_(std::move(connection)) {}

// The thread may be replacing keymap_, so it has to end before the keymap is released.
X11Keyboard::~X11Keyboard() {
    thread_.stop();
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    if (context_ != nullptr) xkb_context_unref(context_);
    // Closing the connection releases its grabs.
}

// Selects the events first and reads the keymap second; a change in between is then queued as an
// event and not lost.
bool X11Keyboard::setUp(std::chrono::milliseconds timeout) {
    const std::lock_guard lock(mutex_);
    {
        X11Exchange exchange(*connection_, keyboardDeadlineAfter(timeout));
        if (!exchange.holdsConnection()) return false;
        xcb_connection_t* raw = exchange.raw();
        // Fills xkbEvent_ with the event code the server gave the extension, which handle()
        // compares against.
        if (xkb_x11_setup_xkb_extension(raw, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                        XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkbEvent_,
                                        nullptr) == 0)
            return false;
        deviceID_ = xkb_x11_get_core_keyboard_device_id(raw);
        if (deviceID_ < 0) return false;
        // A new keymap (setxkbmap), a changed map, and a change of the group.
        constexpr std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY |
                                         XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
        constexpr std::uint16_t mapParts =
            XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
            XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
            XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        constexpr std::uint16_t groupParts = XCB_XKB_STATE_PART_GROUP_STATE | XCB_XKB_STATE_PART_GROUP_BASE |
                                             XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
        // Narrows the events to those that matter: a new keyboard only when its keycodes differ,
        // and a state change only when the group is involved. Otherwise pressing any modifier
        // would send an event. The affect fields say which bits to set, the details fields to
        // what.
        xcb_xkb_select_events_details_t details{};
        details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.affectState = groupParts;
        details.stateDetails = groupParts;
        // The two zeros after the event mask are the clear and select-all masks; with both empty,
        // the map parts and `details` decide what is reported.
        exchange.expect(xcb_xkb_select_events_aux_checked(raw, static_cast<xcb_xkb_device_spec_t>(deviceID_),
                                                          events, 0, 0, mapParts, mapParts, &details));
        // A held key repeats as presses only: one press per hold.
        exchange.expect(xcb_xkb_per_client_flags(raw, XCB_XKB_ID_USE_CORE_KBD,
                                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0));
        // The block closes the exchange here, before readKeymap() opens the next one.
        if (exchange.wait() != X11Status::answered) return false;
    }
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    return context_ != nullptr && readKeymap();
}

// Replaces the keymap, the group and the modifier masks. Both callers hold mutex_, which guards
// all three. On false the previous keymap and masks are still in place, so grabs and translations
// carry on with them.
bool X11Keyboard::readKeymap() {
    X11Exchange exchange(*connection_, keyboardDeadlineAfter(requestTimeout));
    if (!exchange.holdsConnection()) return false;
    xcb_connection_t* raw = exchange.raw();
    xkb_keymap* keymap =
        xkb_x11_keymap_new_from_device(context_, raw, deviceID_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) return false;
    // The state is needed just long enough to learn the active group. If it cannot be read, group_
    // keeps its value.
    if (xkb_state* state = xkb_x11_state_new_from_device(keymap, raw, deviceID_)) {
        group_ = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
        xkb_state_unref(state);
    }
    // The old keymap is released only now that its successor exists.
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    keymap_ = keymap;

    // The real modifiers that carry Alt, Super and NumLock, from the modifier mapping.
    Masks masks{XCB_MOD_MASK_SHIFT, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_CONTROL, 0, 0, 0};
    // The reply lists the keycodes of the eight modifiers one row after another. Which row holds
    // Alt, Super or NumLock depends on the configuration, so it is looked up by the symbols on the
    // keys.
    const auto slot = exchange.expect(xcb_get_modifier_mapping(raw));
    if (exchange.wait() == X11Status::answered) {
        if (const auto* reply = exchange.reply<xcb_get_modifier_mapping_reply_t>(slot)) {
            const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply);
            const int perModifier = reply->keycodes_per_modifier;
            for (int modifier = 0; modifier < 8; ++modifier) {
                for (int i = 0; i < perModifier; ++i) {
                    // With 4 keycodes per modifier, the second entry of Mod1 (modifier 3) is at 3
                    // * 4 + 1 = 13, and its bit is 1 << 3 = 8.
                    const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
                    // Rows shorter than the longest are padded with zeros.
                    if (keycode == 0) continue;
                    const xkb_keysym_t* syms = nullptr;
                    // Looks at the first group and the unshifted level, where the modifier keys
                    // have their own symbols.
                    const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, 0, &syms);
                    const auto bit = static_cast<std::uint16_t>(1u << modifier);
                    for (int s = 0; s < count; ++s) {
                        if (syms[s] == XKB_KEY_Alt_L || syms[s] == XKB_KEY_Alt_R) masks.alt |= bit;
                        if (syms[s] == XKB_KEY_Super_L || syms[s] == XKB_KEY_Super_R) masks.super |= bit;
                        if (syms[s] == XKB_KEY_Num_Lock) masks.numLock |= bit;
                    }
                }
            }
        }
    }
    // The customary places stand in when no key was found or the mapping got no answer. The keymap
    // itself was read, so the call still succeeds.
    if (masks.alt == 0) masks.alt = XCB_MOD_MASK_1;
    if (masks.super == 0) masks.super = XCB_MOD_MASK_4;
    if (masks.numLock == 0) masks.numLock = XCB_MOD_MASK_2;
    masks_ = masks;
    return true;
}

// Goes from the stored position code to the XKB key name and from there to the keycode the given
// keymap has for it. Core grabs and key events carry 8-bit keycodes, so anything above 255 cannot
// be grabbed.
std::optional<std::uint8_t> X11Keyboard::x11KeyFor(xkb_keymap* keymap, std::uint32_t keyCode) const {
    const std::optional<std::string_view> name = xkbKeyName(keyCode);
    if (!name || keymap == nullptr) return std::nullopt;
    // The name is copied into a string because xkbcommon expects a terminating zero, which a
    // string_view does not promise.
    const xkb_keycode_t keycode = xkb_keymap_key_by_name(keymap, std::string(*name).c_str());
    if (keycode == XKB_KEYCODE_INVALID || keycode > 255) return std::nullopt;
    return static_cast<std::uint8_t>(keycode);
}

// Translates the stored modifiers with the masks of the current mapping. Command plus Shift, with
// Super on Mod4, gives 0x40 | 0x01 = 0x41.
std::uint16_t X11Keyboard::maskFor(std::uint8_t modifiers) const {
    std::uint16_t mask = 0;
    if ((modifiers & hotkey::command) != 0) mask |= masks_.super;
    if ((modifiers & hotkey::option) != 0) mask |= masks_.alt;
    if ((modifiers & hotkey::control) != 0) mask |= masks_.control;
    if ((modifiers & hotkey::shift) != 0) mask |= masks_.shift;
    return mask;
}

// Must come before grab(), which refuses until started_ is set. The first handler given is kept;
// later calls do not replace it. The two mutexes are taken one after the other, not nested.
std::int32_t X11Keyboard::start(HotKeyGrabbing::PressHandler onPress) {
    {
        const std::lock_guard lock(mutex_);
        started_ = true;
    }
    const std::lock_guard lock(shared_->mutex);
    if (!shared_->handler) shared_->handler = std::move(onPress);
    return connection_->isBroken() ? noAnswerStatus : 0;
}

std::optional<HotKeyGrabFailure> X11Keyboard::grab(std::uint32_t id, std::uint32_t keyCode,
                                                   std::uint8_t modifiers) {
    std::optional<HotKeyGrabFailure> failure;
    {
        const std::lock_guard lock(mutex_);
        if (!started_) return HotKeyGrabFailure::failed(noAnswerStatus);
        // Resolved against the keymap in force now; keymapChanged() resolves the stored code again
        // when the keyboard changes.
        const std::optional<std::uint8_t> key = x11KeyFor(keymap_, keyCode);
        if (!key) return HotKeyGrabFailure::noKey();
        modifiers &= hotkey::all;
        const std::uint16_t mask = maskFor(modifiers);
        // The server lets a client grab a chord twice; the system's own grabs count as taken.
        for (const auto& [other, grab] : grabs_)
            if (grab.x11Key == *key && grab.x11Mask == mask) return HotKeyGrabFailure::taken();
        failure = grabVariants(*key, mask);
        // The original code and modifiers are kept beside the X values, as the X values alone
        // would not tell where the hot key belongs in another keymap.
        if (!failure) grabs_[id] = {keyCode, modifiers, *key, mask};
    }
    if (!failure) {
        // Tasks check this set before calling a handler, so the id enters it only after the server
        // granted the grab.
        const std::lock_guard lock(shared_->mutex);
        shared_->live.insert(id);
    }
    // Done on failure as well: the exchange may have read events off the socket into the queue,
    // where the sleeping reader would not see them.
    wake();
    return failure;
}

// Takes the id out of the live set first, so a press already posted but not yet run is dropped.
std::int32_t X11Keyboard::ungrab(std::uint32_t id) {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->live.erase(id);
    }
    std::int32_t status = 0;
    {
        const std::lock_guard lock(mutex_);
        const auto found = grabs_.find(id);
        // An unknown or already released id counts as done.
        if (found == grabs_.end()) return 0;
        const Grab grab = found->second;
        grabs_.erase(found);
        // A key of 0 marks a grab lost in a keyboard change: the server holds nothing for it.
        if (grab.x11Key != 0) status = ungrabVariants(grab.x11Key, grab.x11Mask, masks_);
    }
    wake();
    return status;
}

// Takes the chord in every combination of Caps Lock and Num Lock, or not at all. X matches the
// modifiers of a grab exactly, so a single grab would stop working as soon as one of the locks is
// on.
std::optional<HotKeyGrabFailure> X11Keyboard::grabVariants(std::uint8_t key, std::uint16_t mask) {
    // For a mask of 0x40 with Lock at 0x02 and NumLock at 0x10, the grabs are 0x40, 0x42, 0x50 and
    // 0x52.
    const std::array<std::uint16_t, 4> variants{0, masks_.lock, masks_.numLock,
                                                static_cast<std::uint16_t>(masks_.lock | masks_.numLock)};
    std::array<std::uint8_t, 4> errors{};
    X11Status status = X11Status::timedOut;
    {
        // A press freezes the keyboard until the reader thread lets it go, so that the keys typed right
        // after it wait in the server for the hold; without the thread nothing would let it go.
        const std::uint8_t keyboardMode =
            thread_.running() && holdsAfterHotKeys_ ? XCB_GRAB_MODE_SYNC : XCB_GRAB_MODE_ASYNC;
        X11Exchange exchange(*connection_, keyboardDeadlineAfter(requestTimeout));
        // The four requests go out together and are awaited once, so they share a round trip.
        std::array<X11Exchange::Slot, 4> slots{};
        for (std::size_t i = 0; i < variants.size(); ++i) {
            slots[i] = exchange.expect(xcb_grab_key_checked(exchange.raw(), 0, connection_->root(),
                                                            static_cast<std::uint16_t>(mask | variants[i]),
                                                            key, XCB_GRAB_MODE_ASYNC, keyboardMode));
        }
        status = exchange.wait();
        for (std::size_t i = 0; i < variants.size(); ++i) errors[i] = exchange.errorCode(slots[i]);
    }
    std::optional<HotKeyGrabFailure> failure;
    if (status != X11Status::answered) {
        failure = HotKeyGrabFailure::failed(noAnswerStatus);
    } else {
        // A chord held by another client takes precedence over other errors; among the rest the
        // first one is reported. Errors of {0, 10, 0, 0} give "taken", as 10 is XCB_ACCESS, and
        // the three granted variants are released below.
        for (const std::uint8_t error : errors) {
            if (error == XCB_ACCESS) failure = HotKeyGrabFailure::taken();
            if (error != 0 && !failure) failure = HotKeyGrabFailure::failed(error);
        }
    }
    if (!failure) return std::nullopt;
    // All or nothing: the variants already taken go again (all of them when the answer is unknown).
    X11Exchange exchange(*connection_, keyboardDeadlineAfter(requestTimeout));
    for (std::size_t i = 0; i < variants.size(); ++i) {
        // With an answer in hand, refused variants have nothing to release. Without one, all four
        // are released, as X ignores the release of a grab that does not exist.
        if (status == X11Status::answered && errors[i] != 0) continue;
        exchange.expect(xcb_ungrab_key_checked(exchange.raw(), key, connection_->root(),
                                               static_cast<std::uint16_t>(mask | variants[i])));
    }
    exchange.wait();
    return failure;
}

// The lock masks come in as a parameter because a grab has to be released with the masks it was
// made with. After a keyboard change these are the earlier ones, not masks_.
std::int32_t X11Keyboard::ungrabVariants(std::uint8_t key, std::uint16_t mask, const Masks& locks) {
    const std::array<std::uint16_t, 4> variants{0, locks.lock, locks.numLock,
                                                static_cast<std::uint16_t>(locks.lock | locks.numLock)};
    X11Exchange exchange(*connection_, keyboardDeadlineAfter(requestTimeout));
    std::array<X11Exchange::Slot, 4> slots{};
    for (std::size_t i = 0; i < variants.size(); ++i) {
        slots[i] = exchange.expect(xcb_ungrab_key_checked(exchange.raw(), key, connection_->root(),
                                                          static_cast<std::uint16_t>(mask | variants[i])));
    }
    if (exchange.wait() != X11Status::answered) return noAnswerStatus;
    // The first error stands for the whole release.
    for (const auto slot : slots)
        if (const std::uint8_t error = exchange.errorCode(slot)) return error;
    return 0;
}

std::optional<std::string> X11Keyboard::keyText(std::uint32_t keyCode, bool shift, bool option) {
    const std::lock_guard lock(mutex_);
    return translate(keymap_, group_, keyCode, shift, option);
}

// Asks the server for the keymap instead of using the stored one, which may lag behind until the
// reader has handled a change. The result serves this answer alone: keymap_ stays as it is, and
// the group is the last one known.
std::optional<std::string> X11Keyboard::keyTextFromFreshKeymap(std::uint32_t keyCode, bool shift,
                                                               bool option) {
    const std::lock_guard lock(mutex_);
    X11Exchange exchange(*connection_, keyboardDeadlineAfter(requestTimeout));
    if (!exchange.holdsConnection()) return std::nullopt;
    xkb_keymap* keymap =
        xkb_x11_keymap_new_from_device(context_, exchange.raw(), deviceID_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) return std::nullopt;
    auto text = translate(keymap, group_, keyCode, shift, option);
    xkb_keymap_unref(keymap);
    wake();  // the exchange may have queued events for the reader
    return text;
}

// Works on a state created for the call, so keys or locks the user holds at the moment have no
// influence. None means the keymap lacks the key; an empty string means the key exists but types
// nothing.
std::optional<std::string> X11Keyboard::translate(xkb_keymap* keymap, std::uint32_t group,
                                                  std::uint32_t keyCode, bool shift, bool option) {
    const std::optional<std::string_view> name = xkbKeyName(keyCode);
    if (!name || keymap == nullptr) return std::nullopt;
    const xkb_keycode_t keycode = xkb_keymap_key_by_name(keymap, std::string(*name).c_str());
    if (keycode == XKB_KEYCODE_INVALID) return std::nullopt;
    xkb_state* state = xkb_state_new(keymap);
    if (state == nullptr) return std::nullopt;
    xkb_mod_mask_t mods = 0;
    if (shift) mods |= 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    if (option) mods |= 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_ALT);
    // The chosen modifiers count as held down, and the group goes in as the locked layout, so the
    // text is that of the active layout.
    xkb_state_update_mask(state, mods, 0, 0, 0, 0, group);
    std::string text;
    // Checked first, since a dead key would come back from the UTF-8 call with a size of 0.
    if (const auto accent = spacingAccent(xkb_state_key_get_one_sym(state, keycode))) {
        text = *accent;
    } else {
        const int size = xkb_state_key_get_utf8(state, keycode, nullptr, 0);
        if (size > 0) {
            // The reported size leaves out the terminating zero that the second call writes. A
            // two-byte letter gets a buffer of 3, which is cut back to 2 afterwards.
            text.resize(static_cast<std::size_t>(size) + 1);
            xkb_state_key_get_utf8(state, keycode, text.data(), text.size());
            text.resize(static_cast<std::size_t>(size));
        }
    }
    xkb_state_unref(state);
    return text;
}

// The reverse of maskFor() and x11KeyFor(), for a key event turned back into a stored code and
// modifiers. Lock bits in the state are ignored.
KeyPressReading X11Keyboard::readKeyPress(std::uint32_t x11KeyCode, std::uint16_t state) {
    const std::lock_guard lock(mutex_);
    KeyPressReading reading;
    if ((state & masks_.super) != 0) reading.modifiers |= hotkey::command;
    if ((state & masks_.alt) != 0) reading.modifiers |= hotkey::option;
    if ((state & masks_.control) != 0) reading.modifiers |= hotkey::control;
    if ((state & masks_.shift) != 0) reading.modifiers |= hotkey::shift;
    // The stored codes name positions: find the one whose key is the pressed one.
    for (std::uint32_t code = 0; code < 128 && !reading.keyCode; ++code) {
        // There is no reverse table, so each of the 128 codes is mapped forward until one gives
        // the pressed key. Codes without a key compare unequal, and the lowest match wins.
        if (x11KeyFor(keymap_, code) == x11KeyCode) reading.keyCode = code;
    }
    // A key without a stored code still reports its modifiers.
    if (!reading.keyCode) return reading;
    reading.characters = functionKeyText(*reading.keyCode);
    if (reading.characters.empty()) {
        // Read without modifiers, so Shift plus A gives the key's plain letter; the modifiers are
        // already reported on their own.
        reading.characters = translate(keymap_, group_, *reading.keyCode, false, false).value_or("");
    }
    return reading;
}

EventSubscription X11Keyboard::subscribeLayoutChanges(std::function<void()> handler) {
    return layoutSubscribers_.subscribe(std::move(handler));
}

void X11Keyboard::wake() {
    thread_.wake();
}

// Takes the queued events, handles them, and sleeps only after a pass that found none and a last
// look at the queue. Handling can itself talk to the server and thereby queue more, which is why a
// pass that handled something starts over.
void X11Keyboard::run() {
    std::vector<xcb_generic_event_t*> events;
    while (!thread_.stopping()) {
        {
            // Waits for a request of the main thread to finish, then takes what it queued too.
            X11Exchange exchange(*connection_, keyboardDeadlineAfter(requestTimeout));
            if (exchange.holdsConnection())
                while (xcb_generic_event_t* event = connection_->nextEvent()) events.push_back(event);
        }
        // Handled after the exchange has ended. handle() takes mutex_, while grab() takes mutex_
        // first and an exchange second; nesting them the other way round here could leave both
        // threads waiting for each other.
        for (xcb_generic_event_t* event : events) {
            handle(event);
            std::free(event);
        }
        const std::optional<std::chrono::milliseconds> holdLeft = serveHold();
        // A keymap that could not be read is tried again shortly.
        if (keymapDirty_) keymapDirty_ = !keymapChanged();
        const bool broken = connection_->isBroken();
        // Noted before the list is emptied, as it decides whether to go round again.
        const bool handled = !events.empty();
        events.clear();
        if (handled) continue;  // reading may have queued more
        {
            // An exchange since the read (a grab's step, a keymap) may have read events off the socket into
            // the connection's queue, where waiting on the socket would not see them.
            X11Exchange exchange(*connection_, keyboardDeadlineAfter(requestTimeout));
            if (exchange.holdsConnection())
                if (xcb_generic_event_t* event = xcb_poll_for_queued_event(exchange.raw()))
                    events.push_back(event);
        }
        // The event found stays in the list and is handled on the next pass, ahead of those read
        // after it.
        if (!events.empty()) continue;
        // A negative timeout means no limit. A keymap still to be read sets 100 ms, and a hold
        // with 30 ms left shortens that to 30; with neither, the thread sleeps until an event or a
        // wake.
        int timeout = keymapDirty_ ? static_cast<int>(keyboardRetryInterval.count()) : -1;
        if (holdLeft && (timeout < 0 || holdLeft->count() < timeout))
            timeout = static_cast<int>(holdLeft->count());
        // Once the connection is broken its socket would count as ready forever, so it is left out
        // of the wait.
        thread_.wait(broken ? -1 : connection_->fileDescriptor(), POLLIN, timeout);
    }
    // The last look at the queue can leave an event in the list just as the thread is told to
    // stop.
    for (xcb_generic_event_t* event : events) std::free(event);
    // Closing the connection lets go of the keyboard and of the keys the server keeps for it.
}

void X11Keyboard::handle(const xcb_generic_event_t* event) {
    // Drops the bit that marks events sent by other clients, leaving the plain event code.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        // Only this connection's grabs receive keys: the hot keys' and a hold's.
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (holdsAfterHotKeys_) {
            handleGrabbedKey(type == XCB_KEY_PRESS, key->detail, key->state);
            return;
        }
        if (type == XCB_KEY_RELEASE) {
            // Ends the hold, so the next press of the key counts as new.
            down_.erase(key->detail);
            return;
        }
        // down_ relies on the detectable auto-repeat asked for in setUp(): a key held long enough
        // sends press, press, press, release, and the first press alone inserts its keycode. With
        // the server's default, a release before each repeat would make every one look new.
        if (!down_.insert(key->detail).second) return;  // a repeat of a held hot key
        if (const std::optional<std::uint32_t> id = hotKeyFor(key->detail, key->state)) postPress(*id);
    } else if (type == xkbEvent_) {
        // XKB events share one event code and tell their kind in xkbType, at the same place in
        // each. The group is therefore read only after the kind is known to be a state change.
        const auto* xkb = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
        if (xkb->xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkb->xkbType == XCB_XKB_MAP_NOTIFY) {
            // Only marked here: run() reads the keymap once after the batch, however many of these
            // arrive together.
            keymapDirty_ = true;
        } else if (xkb->xkbType == XCB_XKB_STATE_NOTIFY) {
            bool changed = false;
            {
                const std::lock_guard lock(mutex_);
                // Compared before it is stored, so state events that leave the effective group
                // alone announce nothing.
                changed = group_ != xkb->group;
                group_ = xkb->group;
            }
            if (changed) layoutSubscribers_.announce(executor_);
        }
    }
}

// Finds the grab a key event belongs to by its current X key and mask. Lost grabs have key 0,
// which no key event carries.
std::optional<std::uint32_t> X11Keyboard::hotKeyFor(std::uint8_t key, std::uint16_t state) {
    const std::lock_guard lock(mutex_);
    // Lock and button bits are left out of the comparison, as the same hot key is grabbed with and
    // without them. A state of 0x52 (Super, NumLock, Lock) is reduced to 0x40 and matches the mask
    // 0x40.
    const std::uint16_t relevant = masks_.shift | masks_.control | masks_.alt | masks_.super;
    for (const auto& [id, grab] : grabs_)
        if (grab.x11Key == key && (state & relevant) == grab.x11Mask) return id;
    return std::nullopt;
}

// Moves the press from the reader thread to the executor. The task holds the shared block and not
// this object, so it may run after the keyboard is gone.
void X11Keyboard::postPress(std::uint32_t id) {
    executor_.post([shared = shared_, id] {
        HotKeyGrabbing::PressHandler handler;
        {
            const std::lock_guard lock(shared->mutex);
            // Tested when the task runs, so a hot key released after the press was posted no
            // longer fires.
            if (!shared->live.contains(id)) return;
            handler = shared->handler;
        }
        // Called with the lock released: the handler may well call ungrab(), which takes the same
        // mutex.
        if (handler) handler(id);
    });
}

void X11Keyboard::setLossHandler(HotKeyGrabbing::LossHandler onLoss) {
    const std::lock_guard lock(shared_->mutex);
    // Tasks read the handler when they run, so one set now also receives losses already posted.
    shared_->lossHandler = std::move(onLoss);
}

// Reads the keymap again and moves the grabs to where their keys and modifiers are now. On false
// nothing was changed, and run() keeps keymapDirty_ set to try again.
bool X11Keyboard::keymapChanged() {
    std::vector<std::pair<std::uint32_t, HotKeyGrabFailure>> lost;
    {
        const std::lock_guard lock(mutex_);
        // Copied before readKeymap() overwrites masks_, because the existing grabs can be released
        // only with the masks they were made with.
        const Masks before = masks_;
        if (!readKeymap()) return false;
        // The lock masks are part of the four variants, so a change of either one renews the grabs
        // even where key and mask stay the same.
        const bool locksMoved = before.lock != masks_.lock || before.numLock != masks_.numLock;
        // The same positions may be other keycodes now, and the modifiers other masks. A grab that
        // stays the same is left alone: releasing it for a moment would lose presses in between.
        for (auto& [id, grab] : grabs_) {
            const std::optional<std::uint8_t> key = x11KeyFor(keymap_, grab.keyCode);
            const std::uint16_t mask = maskFor(grab.modifiers);
            if (key && grab.x11Key == *key && grab.x11Mask == mask && !locksMoved) continue;
            if (grab.x11Key != 0) ungrabVariants(grab.x11Key, grab.x11Mask, before);
            // Stays 0 when the new grab fails. The entry itself remains, so a later keyboard
            // change tries it again from its stored code.
            grab.x11Key = 0;
            const std::optional<HotKeyGrabFailure> failure =
                key ? grabVariants(*key, mask) : HotKeyGrabFailure::noKey();
            if (!failure) {
                // No failure implies that the key was found, since a missing key yields noKey().
                grab.x11Key = *key;
                grab.x11Mask = mask;
            } else {
                // The grab matches no press now; its owner hears of it and reports the shortcut.
                logging::shortcuts().error(
                    "Could not grab hot key ID %{public}u again after a keyboard change", id);
                lost.emplace_back(id, *failure);
            }
        }
    }
    // Posted once mutex_ is released. Like a press, a loss is dropped when the id was released
    // before the task runs.
    for (const auto& [id, failure] : lost) {
        executor_.post([shared = shared_, id = id, failure = failure] {
            HotKeyGrabbing::LossHandler handler;
            {
                const std::lock_guard lock(shared->mutex);
                if (!shared->live.contains(id)) return;
                handler = shared->lossHandler;
            }
            if (handler) handler(id, failure);
        });
    }
    // Comes after the new keymap is in place, so a subscriber that asks keyText() gets the new
    // text.
    layoutSubscribers_.announce(executor_);
    return true;
}

}  // namespace quorvane

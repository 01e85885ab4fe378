/*
 * Turns XInput raw events from one X connection into global input events for handlers on the main
 * executor. Subscriptions change the listener counts, from which select() derives what the server
 * sends. On the reader thread run() drains the queue into a batch and adds the pointer's place,
 * ownership and listed window, and deliver() posts the result. Both threads talk to the server in
 * short exchanges, and a method ends one before it opens the next. The shared alive_ flag lets
 * posted jobs and late cancellations outlast the object.
 */
#include "platform/x11/SystemGlobalInput.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/PointerLocating.h"

#include "platform/x11/X11Connection.h"

namespace quorvane {
namespace {

constexpr std::uint32_t kEscapeKeysym = 0xff1b;
constexpr std::uint32_t kLeftButton = 1;
constexpr std::uint32_t kRightButton = 3;
// How deep the pointer's window is looked for below the root: a frame, the window manager's own windows
// inside it, the client and the client's own children.
constexpr int kPointerDepth = 8;

X11Deadline inputDeadlineAfter(std::chrono::milliseconds timeout) {
    return std::chrono::steady_clock::now() + timeout;
}

}  // namespace

std::unique_ptr<SystemGlobalInput> SystemGlobalInput::connect(
    Executor& main, const std::optional<std::string>& display, PointerLocating& pointer,
    std::int32_t ownProcessIdentifier, std::chrono::milliseconds timeout, WindowLookup listedWindow) {
    auto opened = X11Connection::open(display, timeout, true);
    if (!opened) return nullptr;
    std::unique_ptr<X11Connection> connection = std::move(opened).value();
    std::uint8_t opcode = 0;
    {
        // The block ends this exchange before the constructor opens its own on the same
        // connection.
        X11Exchange exchange(*connection, inputDeadlineAfter(timeout));
        const char name[] = "XInputExtension";
        const auto extension = exchange.expect(xcb_query_extension(exchange.raw(), sizeof name - 1, name));
        const auto version = exchange.expect(xcb_input_xi_query_version(exchange.raw(), 2, 2));
        if (exchange.wait() != X11Status::answered) return nullptr;
        const auto* present = exchange.reply<xcb_query_extension_reply_t>(extension);
        const auto* supported = exchange.reply<xcb_input_xi_query_version_reply_t>(version);
        if (present == nullptr || !present->present || supported == nullptr) return nullptr;
        if (supported->major_version < 2 || (supported->major_version == 2 && supported->minor_version < 2))
            return nullptr;
        // Generic events carry this number, by which run() tells XInput's from those of other
        // extensions.
        opcode = present->major_opcode;
    }
    return std::unique_ptr<SystemGlobalInput>(new SystemGlobalInput(main, std::move(connection), opcode,
                                                                    pointer, ownProcessIdentifier, timeout,
                                                                    std::move(listedWindow)));
}

SystemGlobalInput::SystemGlobalInput(Executor& main, std::unique_ptr<X11Connection> connection,
                                     std::uint8_t xinputOpcode, PointerLocating& pointer,
                                     std::int32_t ownProcessIdentifier, std::chrono::milliseconds timeout,
                                     WindowLookup listedWindow)
    : main_(main),
      connection_(std::move(connection)),
      xinputOpcode_(xinputOpcode),
      pointer_(pointer),
      ownProcessIdentifier_(ownProcessIdentifier),
      timeout_(timeout),
      listedWindow_(std::move(listedWindow)) {
    {
        X11Exchange exchange(*connection_, inputDeadlineAfter(timeout_));
        const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
        exchange.expect(xcb_change_window_attributes_checked(exchange.raw(), connection_->root(),
                                                             XCB_CW_EVENT_MASK, mask));
        exchange.wait();
    }
    // escapeKeys_ has no lock: it is filled here before the reader starts, and from then on run()
    // alone refreshes it.
    readEscapeKeys();
    thread_.start([this] { run(); });
}

SystemGlobalInput::~SystemGlobalInput() {
    // Cleared first, so that jobs already posted skip the handlers and subscriptions cancelled
    // later leave this object alone. The thread must end before the members run() uses are
    // destroyed.
    alive_->store(false);
    thread_.stop();
}

// The counts go up before select(), which reads them. The server sends the union of what the
// subscriptions need and the filter drops the rest: a subscription for leftDown still makes the
// server send right presses, but its handler is not called for them.
EventSubscription SystemGlobalInput::monitorInput(GlobalInputMask mask, Handler handler) {
    const bool keys = contains(mask, GlobalInputEvent::Kind::keyDown);
    ++listeners_;
    if (keys) ++keyListeners_;
    select();
    auto filtered = [mask, handler = std::move(handler)](GlobalInputEvent event) {
        if (contains(mask, event.kind)) handler(event);
    };
    auto inner = std::make_shared<EventSubscription>(handlers_->add(std::move(filtered)));
    return EventSubscription([this, inner, keys, alive = alive_] {
        inner->cancel();
        // The captured flag outlives the object; once it is false the counters may be gone and
        // must not be touched.
        if (!alive->load()) return;
        --listeners_;
        if (keys) --keyListeners_;
        select();
    });
}

EventSubscription SystemGlobalInput::observeDesktopSwitches(std::function<void()> handler) {
    return desktopSwitches_->add(std::move(handler));
}

void SystemGlobalInput::afterPendingInput(std::function<void()> done) {
    {
        // Pairs with the end of run(), which clears reading_ and takes the remaining functions
        // under the same lock. A function is thus either queued in time for the reader or posted
        // below, not lost between the two.
        const std::lock_guard lock(catchUpMutex_);
        if (reading_) {
            catchUps_.push_back(std::move(done));
            // A moved-from std::function is in an unspecified state, so it is emptied by hand for
            // the test below.
            done = nullptr;
        }
    }
    // The reader has stopped: nothing more will come.
    if (done) main_.post(std::move(done));
    thread_.wake();
}

void SystemGlobalInput::select() {
    // The main thread and the reader both come here. Holding the lock from reading the counts to
    // the end of the request keeps an older mask from reaching the server after a newer one.
    const std::lock_guard lock(selectMutex_);
    std::uint32_t events = 0;
    if (listeners_ > 0) {
        events |= XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
        // Motion only while the left button is down: a drag, never the pointer's wandering.
        if (leftDown_) events |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    }
    if (keyListeners_ > 0) events |= XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS;
    // The request wants a header followed directly by its mask words; the 1 announces one 32-bit
    // word. Without listeners the mask is 0, and sending it replaces the earlier selection, which
    // ends the events.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, events};
    X11Exchange exchange(*connection_, inputDeadlineAfter(timeout_));
    exchange.expect(
        xcb_input_xi_select_events_checked(exchange.raw(), connection_->root(), 1, &selection.head));
    exchange.wait();
    // Events this exchange read off the socket wait in the queue: wake the reader for them.
    thread_.wake();
}

void SystemGlobalInput::readEscapeKeys() {
    X11Exchange exchange(*connection_, inputDeadlineAfter(timeout_));
    const xcb_setup_t* info = xcb_get_setup(exchange.raw());
    const std::uint8_t first = info->min_keycode;
    // X keycodes lie in 8 to 255, so the largest count is 255 - 8 + 1 = 248 and fits in a byte.
    const std::uint8_t count = static_cast<std::uint8_t>(info->max_keycode - info->min_keycode + 1);
    const auto slot = exchange.expect(xcb_get_keyboard_mapping(exchange.raw(), first, count));
    if (exchange.wait() != X11Status::answered) return;
    const auto* reply = exchange.reply<xcb_get_keyboard_mapping_reply_t>(slot);
    if (reply == nullptr || reply->keysyms_per_keycode == 0) return;
    auto* mapping = const_cast<xcb_get_keyboard_mapping_reply_t*>(reply);
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping);
    // Cleared after a usable reply has come, so a failed read keeps the previous keys.
    escapeKeys_.clear();
    for (int index = 0; index < length; ++index) {
        // The keysyms of one key follow those of the key before it. With first 8 and 7 keysyms per
        // key, index 7 gives 8 + 7 / 7 = 9. Escape counts at any position within a key, and
        // several keys may have it.
        if (keysyms[index] == kEscapeKeysym)
            escapeKeys_.insert(static_cast<std::uint8_t>(first + index / reply->keysyms_per_keycode));
    }
}

// Compares the program's process id with the one the X-Resource extension gives for the window's
// client. Without the extension, a reply or a local process id the answer is false, so the window
// counts as another program's.
bool SystemGlobalInput::isOwnWindow(std::uint32_t window) {
    if (window == XCB_NONE || !connection_->hasResourceExtension()) return false;
    X11Exchange exchange(*connection_, inputDeadlineAfter(timeout_));
    const xcb_res_client_id_spec_t client{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const auto slot = exchange.expect(xcb_res_query_client_ids(exchange.raw(), 1, &client));
    if (exchange.wait() != X11Status::answered) return false;
    auto* reply =
        const_cast<xcb_res_query_client_ids_reply_t*>(exchange.reply<xcb_res_query_client_ids_reply_t>(slot));
    if (reply == nullptr) return false;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem > 0;
         xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(it.data) >= 1)
            return static_cast<std::int32_t>(*xcb_res_client_id_value_value(it.data)) ==
                   ownProcessIdentifier_;
    }
    return false;
}

SystemGlobalInput::UnderPointer SystemGlobalInput::underPointer() {
    // From the root's child under the pointer (an overlay, or a window manager frame) down to the deepest
    // window there; the program's own is the root's child or the window inside it.
    UnderPointer found;
    std::uint32_t parent = connection_->root();
    std::uint32_t frame = XCB_NONE;
    for (int depth = 0; depth < kPointerDepth; ++depth) {
        std::uint32_t child = XCB_NONE;
        {
            X11Exchange exchange(*connection_, inputDeadlineAfter(timeout_));
            const auto slot = exchange.expect(xcb_query_pointer(exchange.raw(), parent));
            if (exchange.wait() != X11Status::answered) break;
            if (const auto* reply = exchange.reply<xcb_query_pointer_reply_t>(slot)) child = reply->child;
        }
        if (child == XCB_NONE) break;
        // Comes before the lookup and ends the search, so a window of the program's own is not
        // also reported as listed.
        if (depth < 2 && isOwnWindow(child)) {
            found.own = true;
            break;
        }
        if (depth == 0) frame = child;
        // The search goes inward and stops at the first listed window: a client without a frame is
        // found at depth 0, one directly inside its frame at depth 1. Without a lookup there is
        // just ownership to learn, and two levels settle that.
        if (listedWindow_) {
            found.listed = listedWindow_(child);
            if (found.listed) break;
        } else if (depth >= 1) {
            break;
        }
        parent = child;
    }
    // A press on a frame's title bar or border, or on a window the manager is still mapping into its frame
    // as it brings it back, is a press on the window that frame holds: the manager activates it.
    if (!found.own && !found.listed && frame != XCB_NONE && listedWindow_) found.listed = listedInside(frame);
    return found;
}

// Searches breadth-first: a whole level is looked up before its children are queried, so a
// shallower listed window wins over a deeper one. With the frame at depth 0, it reaches depth 7 at
// most.
std::optional<SystemGlobalInput::ListedWindow> SystemGlobalInput::listedInside(std::uint32_t frame) {
    // A frame holds one client among the manager's own windows (openbox: some forty).
    constexpr std::size_t kMostVisited = 256;
    std::vector<std::uint32_t> level{frame};
    std::size_t visited = 0;
    for (int depth = 1; depth < kPointerDepth && !level.empty(); ++depth) {
        std::vector<std::uint32_t> next;
        for (const std::uint32_t window : level) {
            X11Exchange exchange(*connection_, inputDeadlineAfter(timeout_));
            const auto slot = exchange.expect(xcb_query_tree(exchange.raw(), window));
            if (exchange.wait() != X11Status::answered) return std::nullopt;
            auto* reply = const_cast<xcb_query_tree_reply_t*>(exchange.reply<xcb_query_tree_reply_t>(slot));
            if (reply == nullptr) continue;
            const xcb_window_t* children = xcb_query_tree_children(reply);
            next.insert(next.end(), children, children + xcb_query_tree_children_length(reply));
        }
        for (const std::uint32_t window : next) {
            if (auto listed = listedWindow_(window)) return listed;
            // Counted across levels and after the lookup, so the 256th unlisted window ends the
            // search. This bounds the round trips a crowded frame can cost while input waits.
            if (++visited >= kMostVisited) return std::nullopt;
        }
        level = std::move(next);
    }
    return std::nullopt;
}

// Key presses go to the focused window, so they are judged by the focus and not by the pointer. No
// focus, focus on the root or a failed query counts as not the program's own.
bool SystemGlobalInput::isOwnFocus() {
    xcb_window_t focus = XCB_NONE;
    {
        X11Exchange exchange(*connection_, inputDeadlineAfter(timeout_));
        const auto slot = exchange.expect(xcb_get_input_focus(exchange.raw()));
        if (exchange.wait() != X11Status::answered) return false;
        if (const auto* reply = exchange.reply<xcb_get_input_focus_reply_t>(slot)) focus = reply->focus;
    }
    // The exchange has ended: the next one may take the connection.
    return focus != XCB_NONE && focus != connection_->root() && isOwnWindow(focus);
}

// One pass takes the waiting catch-up functions, drains the queue, renews the selection if the
// left button changed, resolves the batch, posts it and then sleeps.
void SystemGlobalInput::run() {
    const xcb_atom_t currentDesktop = connection_->atoms()[X11Atom::netCurrentDesktop];
    while (!thread_.stopping()) {
        std::vector<Raw> batch;
        bool desktopSwitched = false;
        bool reselect = false;
        std::vector<std::function<void()>> caughtUp;
        {
            const std::lock_guard lock(catchUpMutex_);
            // Taken before the round trip below: a function queued after this point waits for the
            // next pass and a round trip of its own.
            caughtUp.swap(catchUps_);
        }
        if (!caughtUp.empty()) {
            // Once the answer is in, every event the server sent before it waits in the queue.
            X11Exchange exchange(*connection_, inputDeadlineAfter(timeout_));
            exchange.expect(xcb_get_input_focus(exchange.raw()));
            exchange.wait();
        }
        while (xcb_generic_event_t* event = connection_->nextEvent()) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_GE_GENERIC) {
                const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
                if (generic->extension == xinputOpcode_) {
                    const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
                    switch (generic->event_type) {
                        case XCB_INPUT_RAW_BUTTON_PRESS:
                            if (raw->detail == kLeftButton) {
                                batch.push_back({GlobalInputEvent::Kind::leftDown});
                                leftDown_ = true;
                                // select() runs once the queue is drained, with the final button
                                // state: a press and its release in one batch leave motion
                                // unselected.
                                reselect = true;
                            } else if (raw->detail == kRightButton) {
                                batch.push_back({GlobalInputEvent::Kind::rightDown});
                            }
                            break;
                        case XCB_INPUT_RAW_BUTTON_RELEASE:
                            if (raw->detail == kLeftButton) {
                                batch.push_back({GlobalInputEvent::Kind::leftUp});
                                leftDown_ = false;
                                reselect = true;
                            }
                            break;
                        case XCB_INPUT_RAW_MOTION:
                            // Motions in a row collapse into one, as the batch has a single
                            // pointer place anyway: press, three motions and release become
                            // leftDown, leftDragged, leftUp. Motion still queued after the release
                            // is dropped.
                            if (leftDown_ &&
                                (batch.empty() || batch.back().kind != GlobalInputEvent::Kind::leftDragged))
                                batch.push_back({GlobalInputEvent::Kind::leftDragged});
                            break;
                        case XCB_INPUT_RAW_KEY_PRESS: {
                            const auto* key = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
                            batch.push_back({GlobalInputEvent::Kind::keyDown,
                                             escapeKeys_.contains(static_cast<std::uint8_t>(key->detail))});
                            break;
                        }
                        default:
                            break;
                    }
                }
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (property->window == connection_->root() && property->atom == currentDesktop)
                    desktopSwitched = true;
            } else if (type == XCB_MAPPING_NOTIFY) {
                // Read at once, so that key presses later in the queue are matched against the new
                // mapping.
                readEscapeKeys();
            }
            std::free(event);
        }
        if (reselect) select();
        if (!batch.empty() || desktopSwitched || !caughtUp.empty()) {
            // One pointer query for the whole batch; ownership is asked only for presses and keys.
            std::vector<GlobalInputEvent> events;
            Point location;
            std::optional<UnderPointer> under;
            std::optional<bool> ownFocus;
            bool located = false;
            for (const Raw& raw : batch) {
                GlobalInputEvent event{raw.kind, {}, raw.isEscape, false, std::nullopt, 0};
                if (raw.kind == GlobalInputEvent::Kind::keyDown) {
                    if (!ownFocus) ownFocus = isOwnFocus();
                    event.inOwnWindow = *ownFocus;
                } else {
                    if (!located) {
                        location = pointer_.pointerLocation();
                        located = true;
                    }
                    event.location = location;
                    // A drag gets just its place, a release also ownership, and a press the listed
                    // window as well.
                    if (raw.kind != GlobalInputEvent::Kind::leftDragged) {
                        if (!under) under = underPointer();
                        event.inOwnWindow = under->own;
                        if (raw.kind != GlobalInputEvent::Kind::leftUp && under->listed) {
                            event.window = under->listed->element;
                            event.windowProcessIdentifier = under->listed->processIdentifier;
                        }
                    }
                }
                events.push_back(event);
            }
            // Events and catch-up functions travel in one job, which keeps the functions behind
            // the events that came before them.
            deliver(std::move(events), desktopSwitched, std::move(caughtUp));
        }
        if (connection_->isBroken()) break;
        thread_.wait(connection_->fileDescriptor(), POLLIN, -1);
    }
    std::vector<std::function<void()>> waiting;
    {
        const std::lock_guard lock(catchUpMutex_);
        reading_ = false;
        waiting.swap(catchUps_);
    }
    // Functions that came too late for a pass are still called, so their callers are not left
    // waiting.
    if (!waiting.empty()) deliver({}, false, std::move(waiting));
}

void SystemGlobalInput::deliver(std::vector<GlobalInputEvent> events, bool desktopSwitched,
                                std::vector<std::function<void()>> caughtUp) {
    // Captures the shared pointers and not the object, as the job may run after the destructor.
    main_.post([handlers = handlers_, switches = desktopSwitches_, alive = alive_, events = std::move(events),
                desktopSwitched, caughtUp = std::move(caughtUp)] {
        if (alive->load()) {
            for (const GlobalInputEvent& event : events) handlers->call(event);
            if (desktopSwitched) switches->call();
        }
        // Called even when the object is gone: the caller waits for an answer, with or without
        // input.
        for (const auto& done : caughtUp) done();
    });
}

}  // namespace quorvane

/*
 * Keeps a model of the managed windows and their applications and reports how it differs from what
 * the server answers. Events mostly just leave marks: handle() notes what may have changed,
 * refresh() reads the marked parts again, and update(), addClient(), removeClient() and
 * setActive() compare the answers with the model and notify. A read that gets no answer leaves or
 * restores its marks, so run() can repeat it after a pause. The model belongs to the constructor
 * until the thread starts and to that thread afterwards. Callers of synchronize() meet the thread
 * through two counters under syncMutex_.
 */
#include "platform/x11/X11EventReader.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/AccessibilityNames.h"

namespace quorvane {
namespace {

// The longest run() sleeps after a refresh() without an answer. An event or a wake ends the sleep
// sooner.
constexpr auto readerRetryInterval = std::chrono::milliseconds(100);

// Counted on the steady clock, so setting the wall clock neither stretches nor cuts a wait.
X11Deadline readerDeadlineAfter(std::chrono::milliseconds timeout) {
    return std::chrono::steady_clock::now() + timeout;
}

}  // namespace

// The atoms are taken from the member connection_, not from the parameter, which has been moved
// from by then. That relies on connection_ being declared before atoms_.
X11EventReader::X11EventReader(std::shared_ptr<X11DesktopState> state,
                               std::unique_ptr<X11Connection> connection)
    : state_(std::move(state)), connection_(std::move(connection)), atoms_(connection_->atoms()) {
    {
        // The inner block ends this exchange before refresh() opens one of its own on the same
        // connection.
        X11Exchange exchange(*connection_, readerDeadlineAfter(state_->options.requestTimeout));
        const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
        // Events are selected before the first read. A property that changes between the two then
        // arrives as an event and is read again; in the other order the change would go unnoticed.
        exchange.expect(xcb_change_window_attributes_checked(exchange.raw(), connection_->root(),
                                                             XCB_CW_EVENT_MASK, mask));
        if (connection_->randrFirstEvent()) {
            exchange.expect(xcb_randr_select_input_checked(exchange.raw(), connection_->root(),
                                                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
                                                               XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE));
        }
        exchange.wait();
    }
    // Both rootDirty_ and randrDirty_ start out true, so this first call reads everything. If it
    // gets no answer the marks stay, and the thread's first pass tries again.
    refresh();
    // Started last, because from here on the model may be touched by the reader thread alone.
    thread_.start([this] { run(); });
}

// The thread runs on this object's members, so it has to end before they are destroyed.
X11EventReader::~X11EventReader() {
    thread_.stop();
}

// Each call draws a ticket and waits until the completed count reaches it. Suppose two callers
// draw 7 and 8 before the thread looks: it serves 8 in one round trip, and both waits end because
// 8 >= 7 and 8 >= 8.
bool X11EventReader::synchronize(std::chrono::milliseconds timeout) {
    if (!thread_.running()) return false;
    std::uint64_t target = 0;
    {
        const std::lock_guard lock(syncMutex_);
        target = ++syncRequested_;
    }
    thread_.wake();
    std::unique_lock lock(syncMutex_);
    // Testing the counter instead of relying on the signal covers a completion that came before
    // this wait began.
    return synced_.wait_for(lock, timeout, [&] { return syncCompleted_ >= target; });
}

// Each pass takes the first step that is due and starts over: drain events, read what they marked,
// complete a synchronisation, begin the next one, and sleep when none of these is left. Going back
// to the top after a read or a round trip matters, since either may have moved events from the
// socket into the connection's queue, where the sleep would not notice them.
void X11EventReader::run() {
    bool broken = false;
    bool retry = false;
    std::uint64_t completing = 0;  // a synchronisation whose events are being handled
    while (!thread_.stopping()) {
        if (!broken) {
            drainEvents();
            if (connection_->isBroken()) {
                // Set once and not taken back, so the loss is announced a single time and no
                // further reads are made. The thread keeps running until it is stopped.
                broken = true;
                state_->announceConnectionLoss();
                setTrusted(false);
            }
        }
        const bool dirty = rootDirty_ || randrDirty_ || !dirty_.empty() || !unidentified_.empty();
        // After an unanswered read, `retry` holds the next one back until the wait below has
        // passed; otherwise a silent server would be asked again without a pause.
        if (!broken && dirty && !retry) {
            // Reading may queue further events: they are drained before anything sleeps.
            retry = !refresh();
            continue;
        }
        // Completion comes on a later pass than the round trip, because the events that arrived
        // ahead of the reply must first go through the drain and the read at the top of the loop.
        if (completing != 0) {
            {
                // The counter changes under the mutex so that a waiter cannot test it, miss the
                // change and then sleep through the signal.
                const std::lock_guard lock(syncMutex_);
                syncCompleted_ = completing;
            }
            synced_.notify_all();
            completing = 0;
        }
        if (const std::uint64_t target = requestedSynchronization(); target != 0) {
            // Every event the server sent before this reply is queued once the reply is in.
            X11Exchange exchange(*connection_, readerDeadlineAfter(state_->options.requestTimeout));
            exchange.expect(xcb_get_input_focus(exchange.raw()));
            exchange.wait();
            completing = target;
            continue;
        }
        const int timeout = retry ? static_cast<int>(readerRetryInterval.count()) : -1;
        // A closed socket counts as ready in poll and would wake the loop endlessly, so after a
        // loss no descriptor is passed.
        thread_.wait(broken ? -1 : connection_->fileDescriptor(), POLLIN, timeout);
        // Cleared whatever ended the wait: the next pass may read again.
        retry = false;
    }
}

// Gives the newest ticket, so one round trip serves all the older ones too. Zero can stand for
// none because the first ticket drawn is 1.
std::uint64_t X11EventReader::requestedSynchronization() {
    const std::lock_guard lock(syncMutex_);
    return syncRequested_ != syncCompleted_ ? syncRequested_ : 0;
}

// Handles what is queued as one batch. Marks collected in sets make repeated events for a window
// cost one read, and titles are announced at the end for the same reason.
void X11EventReader::drainEvents() {
    displayChangeAnnounced_ = false;
    while (xcb_generic_event_t* event = connection_->nextEvent()) {
        handle(event);
        // xcb allocates events with malloc and leaves them to the caller to free.
        std::free(event);
        // Relaxed is enough for a plain count: no other data is published through it.
        handled_.fetch_add(1, std::memory_order_relaxed);
    }
    announceTitleChanges();
}

void X11EventReader::announceTitleChanges() {
    // A client that retitles sets both names, often with its icon name: one notification per window.
    for (const xcb_window_t window : std::exchange(retitled_, {})) {
        // The window may have been destroyed later in the same batch. A client without a pid has
        // no application to address, so its title change is dropped.
        const auto found = clients_.find(window);
        if (found == clients_.end() || !found->second.facts.identity.pid) continue;
        state_->notify(*found->second.facts.identity.pid, AccessibilityElement::window(found->second.token),
                       ax::notification::titleChanged);
    }
}

void X11EventReader::handle(const xcb_generic_event_t* event) {
    // The top bit marks an event sent by another client through SendEvent. Window managers report
    // moves that way, so the bit is masked off: 150 & 0x7f gives 22, an ordinary ConfigureNotify.
    const std::uint8_t type = event->response_type & 0x7f;
    switch (type) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            // Root properties are not read here; one mark covers the five of them, and refresh()
            // fetches them together.
            if (property->window == connection_->root()) {
                for (const auto atom :
                     {X11Atom::netClientList, X11Atom::netActiveWindow, X11Atom::netSupportingWmCheck,
                      X11Atom::netCurrentDesktop, X11Atom::netSupported}) {
                    if (property->atom == atoms_[atom]) rootDirty_ = true;
                }
            } else if (clients_.contains(property->window)) {
                const xcb_atom_t atom = property->atom;
                if (atom == atoms_[X11Atom::netFrameExtents] || atom == atoms_[X11Atom::netWmState] ||
                    atom == atoms_[X11Atom::wmState]) {
                    dirty_.insert(property->window);
                } else if (atom == atoms_[X11Atom::i3FloatingWindow]) {
                    // i3 marks a window it floats and takes the mark away when it tiles it again.
                    clients_.at(property->window).remarked = true;
                    dirty_.insert(property->window);
                } else if (atom == atoms_[X11Atom::netWmName] || atom == XCB_ATOM_WM_NAME) {
                    retitled_.insert(property->window);
                } else if (atom == atoms_[X11Atom::netWmPid] || atom == XCB_ATOM_WM_CLASS ||
                           atom == atoms_[X11Atom::gtkApplicationId]) {
                    // Some clients name their process only after the window manager took them on.
                    unidentified_.insert(property->window);
                }
            }
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            // The geometry in the event is ignored in favour of a fresh read of the outer frame. A
            // drag that queues thirty of these events leaves one entry in the set.
            if (clients_.contains(configure->window)) dirty_.insert(configure->window);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const xcb_window_t window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
            // Without its check window the window manager may be gone, so the root is read again
            // to decide on trust.
            if (window == wmCheck_) rootDirty_ = true;
            if (clients_.contains(window)) {
                removeClient(window);
                rootDirty_ = true;
            }
            // Asking for the frame of a destroyed window would be wasted.
            dirty_.erase(window);
            state_->windowGone(window);
            break;
        }
        default:
            // The server assigns RandR its event numbers at run time, so they cannot be case
            // labels. With a first event of 89, a screen change arrives as 89 and the other
            // notifications as 90.
            if (const auto first = connection_->randrFirstEvent();
                first &&
                (type == *first + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == *first + XCB_RANDR_NOTIFY)) {
                // Announced at once, ahead of the notifications this batch's window events give.
                if (!displayChangeAnnounced_) state_->announceDisplayChange();
                // One change of the display layout can send several events. The flag limits them
                // to one announcement per batch, and drainEvents() resets it.
                displayChangeAnnounced_ = true;
                randrDirty_ = true;
            }
            break;
    }
}

// Works in up to two round trips. The first reads the marked windows and the root properties; the
// second, needed only when the root changed, reads the windows that are new in the client list and
// the check window. Marks are taken out before asking, so whatever is marked later belongs to the
// next call.
bool X11EventReader::refresh() {
    const bool rootChanged = rootDirty_;
    const std::set<xcb_window_t> changed = std::exchange(dirty_, {});
    const std::set<xcb_window_t> unidentified = std::exchange(unidentified_, {});
    X11RootState root;
    std::map<xcb_window_t, X11WindowState> changedFacts;
    {
        X11Query query(*connection_, readerDeadlineAfter(state_->options.requestTimeout));
        if (rootChanged) {
            query.root(X11RootFacts::clientList | X11RootFacts::activeWindow | X11RootFacts::wmCheck |
                       X11RootFacts::currentDesktop | X11RootFacts::supported);
        }
        for (const xcb_window_t window : changed)
            query.window(window, X11WindowFacts::outerFrame | X11WindowFacts::state);
        for (const xcb_window_t window : unidentified) {
            query.window(window, X11WindowFacts::pid | X11WindowFacts::windowClass | X11WindowFacts::type);
        }
        if (query.run() != X11Status::answered) {
            // Nothing has been applied yet, so putting the marks back restores the state before
            // the call. rootDirty_ has not been cleared at this point and needs no repair.
            dirty_.insert(changed.begin(), changed.end());
            unidentified_.insert(unidentified.begin(), unidentified.end());
            return false;
        }
        root = query.rootState();
        // Copied out, since update() runs after this query has ended.
        for (const xcb_window_t window : changed) changedFacts.emplace(window, query.windowState(window));
        for (const xcb_window_t window : unidentified) {
            if (query.windowState(window).exists) reidentify(window, query.windowState(window));
        }
    }
    // Cleared once the answer is in. A root property that changes after the read sends another
    // event, which sets the mark again.
    rootDirty_ = false;
    for (const auto& [window, facts] : changedFacts) {
        if (facts.exists) {
            update(window, facts);
        } else if (clients_.contains(window)) {
            // The window vanished before its DestroyNotify was handled. When that event comes, the
            // client is no longer known and is not reported twice.
            removeClient(window);
        }
    }

    if (rootChanged) {
        std::vector<xcb_window_t> fresh;
        // Compares the list with the model in both directions: with A and B known and a list of B
        // and C, C is fresh and A is gone.
        for (const xcb_window_t window : root.clientList) {
            if (!clients_.contains(window)) fresh.push_back(window);
        }
        std::vector<xcb_window_t> gone;
        for (const auto& [window, client] : clients_) {
            if (std::find(root.clientList.begin(), root.clientList.end(), window) == root.clientList.end()) {
                gone.push_back(window);
            }
        }
        X11Query query(*connection_, readerDeadlineAfter(state_->options.requestTimeout));
        for (const xcb_window_t window : fresh) {
            query.watch(window);
            query.window(window, X11WindowFacts::pid | X11WindowFacts::windowClass | X11WindowFacts::type |
                                     X11WindowFacts::outerFrame | X11WindowFacts::state);
        }
        if (root.wmCheck != XCB_NONE) {
            // Watched for its destruction, which handle() answers with another read of the root.
            query.watch(root.wmCheck);
            query.window(root.wmCheck, X11WindowFacts::wmCheck | X11WindowFacts::title);
        }
        if (query.run() != X11Status::answered) {
            // The client list has not been applied yet, so marking the root is enough: the next
            // call works out fresh and gone windows anew.
            rootDirty_ = true;
            return false;
        }
        // The order shapes what observers see: closed windows first, then new ones, then the
        // applications, and the focus last, because setActive() looks the process up in running_.
        for (const xcb_window_t window : gone) removeClient(window);
        for (const xcb_window_t window : fresh) {
            const X11WindowState& facts = query.windowState(window);
            if (facts.exists) addClient(window, facts);
        }
        // addClient() does this for windows with a pid. Here it also ends applications whose last
        // window was just removed.
        updateApplications();
        setActive(root.activeWindow);
        const X11WindowState& check = query.windowState(root.wmCheck);
        wmCheck_ = root.wmCheck;
        // A window manager that died can leave its root property behind, naming a window that is
        // gone or whose number now belongs to another. Requiring the window to name itself in the
        // same property rules that out.
        const bool managed =
            root.wmCheck != XCB_NONE && check.exists && check.supportingWmCheck == root.wmCheck;
        state_->setSupported(root.supported, managed ? check.title : std::nullopt);
        setTrusted(managed);
    }
    if (randrDirty_) readPrimaryOrigin();
    return true;
}

// Tells the difference between the stored client and the new facts, then stores them. Without a
// pid the changes are recorded silently.
void X11EventReader::update(xcb_window_t window, const X11WindowState& facts) {
    const auto found = clients_.find(window);
    if (found == clients_.end()) return;
    Client& client = found->second;
    const std::int32_t pid = client.facts.identity.pid.value_or(0);
    const auto element = AccessibilityElement::window(client.token);
    const std::optional<Rect> frame = outerFrame(facts);
    // False while either frame is unknown, so the first frame learned counts as no change. A
    // window going from 800x600 to 1000x600 at the same origin is told as resized and not as
    // moved.
    const bool resized = frame && client.frame && frame->size != client.frame->size;
    if (frame && client.frame && pid != 0) {
        if (frame->origin != client.frame->origin) state_->notify(pid, element, ax::notification::moved);
        if (resized) state_->notify(pid, element, ax::notification::resized);
    }
    // A read without a frame keeps the last known one for the next comparison.
    if (frame) client.frame = frame;
    // Entering or leaving full screen changes whether the window takes part in a layout, and so does i3
    // floating it or tiling it again (whether it may be moved at all). Window managers may change the state
    // after the frame, in an update of its own, and i3 may float a window at the size and place it had:
    // that change is told as a resize too, so that the window is read again once the state shows.
    const bool fullScreen = isFullScreen(facts, atoms_);
    // Taken and cleared in one step, so a mark causes at most one resize notification, and none
    // when the frame already gave one.
    const bool remarked = std::exchange(client.remarked, false);
    if ((fullScreen != client.fullScreen || remarked) && !resized && pid != 0)
        state_->notify(pid, element, ax::notification::resized);
    client.fullScreen = fullScreen;
    const bool minimized = isMinimized(facts, atoms_);
    if (minimized != client.minimized && pid != 0) {
        state_->notify(
            pid, element,
            minimized ? ax::notification::windowMiniaturized : ax::notification::windowDeminiaturized);
    }
    client.minimized = minimized;
}

// Handles a client whose pid, class or application id was set late.
void X11EventReader::reidentify(xcb_window_t window, const X11WindowState& facts) {
    const auto found = clients_.find(window);
    if (found == clients_.end()) return;
    X11Client& client = found->second.facts;
    X11WindowIdentity identity{facts.pid, facts.windowClass, facts.applicationId};
    // Properties are often rewritten with the value they had; that ends here.
    if (identity == client.identity) return;
    // addClient() kept silent about a window without a pid, so its creation is announced now. A
    // change from one pid to another does not count as a creation.
    const bool named = !client.identity.pid && identity.pid;
    client.identity = identity;
    client.state.types = facts.types;
    if (identity.pid) state_->registry.remember(window, identity);
    // Comes before the notification, so that the application is launched before its window
    // appears.
    updateApplications();
    if (named)
        state_->notify(*identity.pid, AccessibilityElement::window(found->second.token),
                       ax::notification::windowCreated);
}

void X11EventReader::addClient(xcb_window_t window, const X11WindowState& facts) {
    X11WindowIdentity identity{facts.pid, facts.windowClass, facts.applicationId};
    // Kept once the process is named; until then the next read asks again.
    if (identity.pid) state_->registry.remember(window, identity);
    Client client{state_->registry.tokenFor(window), X11Client{window, std::move(identity), facts},
                  outerFrame(facts), isMinimized(facts, atoms_), isFullScreen(facts, atoms_)};
    // Both values are copied before the client is moved into the map.
    const auto pid = client.facts.identity.pid;
    const auto element = AccessibilityElement::window(client.token);
    // Has to precede updateApplications(), which derives the running applications from this map.
    clients_.insert_or_assign(window, std::move(client));
    if (pid) {
        updateApplications();  // the application is announced before its windows
        state_->notify(*pid, element, ax::notification::windowCreated);
    }
}

void X11EventReader::removeClient(xcb_window_t window) {
    const auto found = clients_.find(window);
    if (found == clients_.end()) return;
    // Copied first, because erasing the entry ends the life of the client they come from.
    const auto pid = found->second.facts.identity.pid;
    const auto element = AccessibilityElement::window(found->second.token);
    clients_.erase(found);
    // lastActive_ is left alone: setActive() still needs it to recognise the answer to a request
    // of this program.
    if (window == active_) active_ = XCB_NONE;
    if (pid) state_->notify(*pid, element, ax::notification::elementDestroyed);
}

void X11EventReader::setActive(xcb_window_t window) {
    if (window == active_) return;
    // Window managers may pass through no active window on the way: the previous one is the last that
    // was active.
    using Answer = X11DesktopState::OwnRequestAnswer;
    const Answer answer = window != XCB_NONE ? state_->answersOwnRequest(lastActive_, window) : Answer::none;
    const bool selfCaused = answer != Answer::none;
    active_ = window;
    if (window != XCB_NONE) lastActive_ = window;
    const auto found = clients_.find(window);
    const std::int32_t pid = found != clients_.end() ? found->second.facts.identity.pid.value_or(0) : 0;
    // The window the window manager picked after the system minimised the active one was chosen by
    // neither the user nor the application: its focus is not announced as the application's.
    if (pid != 0 && answer != Answer::iconifyHandOff) {
        state_->notify(pid, AccessibilityElement::window(found->second.token),
                       ax::notification::focusedWindowChanged);
    }
    // Moving between two windows of one application changes the focused window but activates
    // nothing.
    if (pid == activePid_) return;
    activePid_ = pid;
    if (const auto application = running_.find(pid); application != running_.end()) {
        state_->announce(ApplicationEventKind::activated, application->second, selfCaused);
    }
}

// An application runs as long as at least one client carries its pid. Terminations are announced
// before launches.
void X11EventReader::updateApplications() {
    std::map<std::int32_t, std::vector<const X11Client*>> byPid;
    for (const auto& [window, client] : clients_) {
        if (client.facts.identity.pid) byPid[*client.facts.identity.pid].push_back(&client.facts);
    }
    for (auto it = running_.begin(); it != running_.end();) {
        if (byPid.contains(it->first)) {
            ++it;
            continue;
        }
        // Forgotten, so that a later process with the same pid is announced as activated again.
        if (it->first == activePid_) activePid_ = 0;
        state_->announce(ApplicationEventKind::terminated, it->second);
        it = running_.erase(it);
    }
    for (const auto& [pid, windows] : byPid) {
        if (running_.contains(pid)) continue;
        // Described once, from the windows known at that moment. The reference stays valid because
        // map nodes do not move.
        const auto& application = running_.emplace(pid, state_->describe(pid, windows)).first->second;
        state_->announce(ApplicationEventKind::launched, application);
    }
}

void X11EventReader::readPrimaryOrigin() {
    // Cleared up front and set again when the answer fails to come, so the next pass asks once
    // more.
    randrDirty_ = false;
    if (!connection_->randrFirstEvent()) return;
    X11Exchange exchange(*connection_, readerDeadlineAfter(state_->options.requestTimeout));
    const auto slot = exchange.expect(xcb_randr_get_monitors(exchange.raw(), connection_->root(), 1));
    if (exchange.wait() != X11Status::answered) {
        randrDirty_ = true;
        return;
    }
    const auto* reply = exchange.reply<xcb_randr_get_monitors_reply_t>(slot);
    if (reply == nullptr) return;  // no RandR 1.5: the root's origin stays the reference
    std::optional<Point> first;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const Point origin{static_cast<double>(it.data->x), static_cast<double>(it.data->y)};
        if (it.data->primary != 0) {
            state_->setPrimaryOrigin(origin);
            return;
        }
        // Used when no monitor is marked primary. With monitors at x = 0 and x = 1920 and the
        // second one primary, the origin is (1920, 0); with neither primary it is the first one's,
        // (0, 0).
        if (!first) first = origin;
    }
    state_->setPrimaryOrigin(first.value_or(Point{}));
}

// The exchange yields the previous value, so a read that confirms the trust already held announces
// nothing.
void X11EventReader::setTrusted(bool trusted) {
    if (state_->trusted.exchange(trusted) != trusted) state_->announceTrustChange();
}

}  // namespace quorvane

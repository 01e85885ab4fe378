/*
 * Holds the shared state of the X11 desktop: reads go out as queries bounded by a deadline,
 * requests go out through an exchange, and news goes to observers and subscribers. A read of many
 * windows starts in clients(), whose snapshot activateApplication and applicationsOf work on;
 * windows found missing go through windowGone, which drops what was kept for them. One mutex
 * guards the mutable tables; it is released before round trips and before observer or subscriber
 * handlers run, so those handlers may call back in. Activation and iconify requests are noted
 * before they are sent, so that answersOwnRequest can match a later change of the active window to
 * them.
 */
#include "platform/x11/X11DesktopState.h"

#include <algorithm>
#include <cmath>

#include "platform/x11/X11ApplicationIdentity.h"
#include "platform/x11/X11ClientMessages.h"

namespace quorvane {
namespace {

// How long a request of the system's own can still explain a change of the active window. The window
// manager answers within milliseconds; the margin covers a loaded machine.
constexpr auto ownRequestLifetime = std::chrono::seconds(2);

}  // namespace

// The entry index reads this->options because the parameter of the same name has been moved from
// by then. This relies on options being declared before desktopEntries in the class: members are
// initialised in declaration order, whatever order this list has.
X11DesktopState::X11DesktopState(MainExecutor& executor, BackgroundPool& pool, TimerScheduling& timers,
                                 const ProcessInformationReading& processes,
                                 std::unique_ptr<X11Connection> connection, X11DesktopOptions options)
    : executor(executor),
      pool(pool),
      timers(timers),
      processes(processes),
      options(std::move(options)),
      desktopEntries(this->options.applicationFolders, this->options.locale),
      connection_(std::move(connection)) {}

// Copies the point out under the lock, so a reader never sees one coordinate of an old origin with
// one of a new.
Point X11DesktopState::primaryOrigin() const {
    const std::lock_guard lock(mutex_);
    return primaryOrigin_;
}

void X11DesktopState::setPrimaryOrigin(Point origin) {
    const std::lock_guard lock(mutex_);
    primaryOrigin_ = origin;
}

X11WindowManagerSupport X11DesktopState::windowManagerSupport() const {
    const std::lock_guard lock(mutex_);
    return support_;
}

void X11DesktopState::setSupported(const std::vector<xcb_atom_t>& supported,
                                   const std::optional<std::string>& name) {
    const auto& atoms = connection_->atoms();
    const auto lists = [&](X11Atom atom) {
        return std::find(supported.begin(), supported.end(), atoms[atom]) != supported.end();
    };
    const std::lock_guard lock(mutex_);
    // Filled by position, so the order must follow the fields of X11WindowManagerSupport; two
    // swapped flags would still compile.
    support_ = {lists(X11Atom::netWmActionMinimize), lists(X11Atom::netWmAllowedActions),
                lists(X11Atom::netFrameExtents), x11::tilesUnmarkedWindows(name)};
}

X11Deadline X11DesktopState::deadlineFor(const AccessibilityElement& element) const {
    std::chrono::nanoseconds timeout = options.requestTimeout;
    {
        const std::lock_guard lock(mutex_);
        // The element's own entry wins over the system-wide one. With 0.5 set on the element the
        // deadline is 500 ms from now; with only a system-wide 3 it is 3 s; with neither it is
        // options.requestTimeout.
        auto found = messagingTimeouts_.find(element.hash());
        if (found == messagingTimeouts_.end())
            found = messagingTimeouts_.find(AccessibilityElement::systemWide().hash());
        if (found != messagingTimeouts_.end()) {
            timeout = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::duration<double>(found->second));
        }
    }
    return std::chrono::steady_clock::now() + timeout;
}

AXError X11DesktopState::setMessagingTimeout(const AccessibilityElement& element, double seconds) {
    // NaN and the infinities are refused here as well as negative numbers, since they could not be
    // turned into a duration in deadlineFor.
    if (!std::isfinite(seconds) || seconds < 0) return AXError::illegalArgument;
    if (element.isWindow() && !registry.window(element.windowToken)) return AXError::invalidUIElement;
    const std::lock_guard lock(mutex_);
    // Zero removes the entry instead of storing a timeout of no length: the element falls back to
    // the system-wide timeout, and the system-wide element itself to the built-in default.
    if (seconds == 0) {
        messagingTimeouts_.erase(element.hash());
    } else {
        // Beyond a day a timeout means nothing more, and the deadline arithmetic stays in range.
        messagingTimeouts_[element.hash()] = std::min(seconds, 86400.0);
    }
    return AXError::success;
}

// Works in two passes: the root window's lists first, then the facts of the windows they name. On
// any status but answered the client list is empty, so callers must look at the status before they
// take that for "no windows".
X11ClientSnapshot X11DesktopState::clients(X11Deadline deadline, X11WindowFacts facts, X11RootFacts rootFacts,
                                           std::optional<std::int32_t> pid) {
    X11ClientSnapshot snapshot;
    // Opened before the first round trip so that it spans all the snapshot learns; remember() gets
    // it together with each new identity.
    snapshot.read = registry.beginRead();
    {
        X11Query query(*connection_, deadline);
        query.root(X11RootFacts::stacking | X11RootFacts::clientList | X11RootFacts::activeWindow |
                   X11RootFacts::currentDesktop | rootFacts);
        snapshot.status = query.run();
        if (snapshot.status != X11Status::answered) return snapshot;
        snapshot.root = query.rootState();
    }
    // Every window either list names. xfwm4 lists a window it takes on in the client list at once but in
    // the stacking list only at its next restack, which a lone new window may never bring: such a window
    // is taken as the frontmost, where the window manager put it (openbox, the other way round, stacks a
    // window before it lists it).
    const auto& stacking = snapshot.root.stacking;
    // Both lists are walked from their end. With client list A, B, C and stacking B, A (bottom
    // first), C is missing from the stacking and goes first, then A, then B.
    std::vector<xcb_window_t> frontToBack;
    for (auto it = snapshot.root.clientList.rbegin(); it != snapshot.root.clientList.rend(); ++it)
        if (std::find(stacking.begin(), stacking.end(), *it) == stacking.end()) frontToBack.push_back(*it);
    frontToBack.insert(frontToBack.end(), stacking.rbegin(), stacking.rend());
    X11Query query(*connection_, deadline);
    bool asked = false;
    std::vector<xcb_window_t> read;
    for (const xcb_window_t window : frontToBack) {
        X11WindowFacts wanted = facts;
        // A window whose process is known can be skipped without asking the server. An unknown one
        // must be read even when a pid is given, because only the answer tells whose it is; the
        // check after the second pass then drops it if it belongs to another process.
        if (const auto known = registry.identity(window)) {
            if (pid && known->pid != pid) continue;
        } else {
            wanted = wanted | X11WindowFacts::pid | X11WindowFacts::windowClass;
        }
        read.push_back(window);
        // A known window of which no facts are wanted needs no request. When that holds for each
        // window left, the second round trip is skipped altogether.
        if (wanted == X11WindowFacts::none) continue;
        query.window(window, wanted);
        asked = true;
    }
    if (asked) {
        snapshot.status = query.run();
        if (snapshot.status != X11Status::answered) return snapshot;
    }
    for (const xcb_window_t window : read) {
        const X11WindowState& state = query.windowState(window);
        // The window was in the lists of the first pass but was destroyed before the second one
        // reached it.
        if (!state.exists) {
            windowGone(window);
            continue;
        }
        auto identity = registry.identity(window);
        if (!identity) {
            identity = X11WindowIdentity{state.pid, state.windowClass, state.applicationId};
            // Kept once the process is named; until then the next read asks again.
            if (identity->pid) registry.remember(window, *identity, *snapshot.read);
        }
        if (pid && identity->pid != pid) continue;
        snapshot.clients.push_back({window, std::move(*identity), state});
    }
    return snapshot;
}

X11DesktopState::WindowRead X11DesktopState::readWindow(const AccessibilityElement& element,
                                                        X11WindowFacts facts, X11RootFacts rootFacts) {
    const auto window = element.isWindow() ? registry.window(element.windowToken) : std::nullopt;
    if (!window) return {AXError::invalidUIElement};
    // Facts about the root and the window share one query, so a single run() answers both.
    X11Query query(*connection_, deadlineFor(element));
    if (rootFacts != X11RootFacts::none) query.root(rootFacts);
    // The geometry also proves the window exists.
    query.window(*window, facts | X11WindowFacts::geometry);
    if (query.run() != X11Status::answered) return {AXError::cannotComplete};
    if (!query.windowState(*window).exists) {
        windowGone(*window);
        return {AXError::invalidUIElement};
    }
    // Destroyed while the read ran: what answered may be a new window with the same id.
    if (registry.window(element.windowToken) != window) return {AXError::invalidUIElement};
    return {AXError::success, *window, query.windowState(*window), query.rootState()};
}

AXError X11DesktopState::activateApplication(std::int32_t pid, X11Deadline deadline) {
    const X11ClientSnapshot snapshot =
        clients(deadline, X11WindowFacts::state | X11WindowFacts::desktop | X11WindowFacts::input,
                X11RootFacts::none, pid);
    if (snapshot.status != X11Status::answered) return AXError::cannotComplete;
    // These point into snapshot.clients, so the snapshot has to stay alive and unchanged until the
    // last use below.
    std::vector<const X11Client*> windows;  // front to back
    for (const auto& client : snapshot.clients) {
        if (client.identity.pid == pid && isOnCurrentDesktop(client.state, snapshot.root.currentDesktop)) {
            windows.push_back(&client);
        }
    }
    // A window that takes no input is never made active: activating it would only be waited for in vain.
    const auto takesInput = [](const X11Client* client) { return client->state.takesInput; };
    // Decided before anything is sent, so a failure leaves the stacking as it was. It also
    // guarantees that the fallback search further down finds a window and never dereferences the
    // end.
    if (std::none_of(windows.begin(), windows.end(), takesInput)) return AXError::failure;
    const auto& atoms = connection_->atoms();
    const auto shown = std::find_if(windows.begin(), windows.end(), [&](const X11Client* client) {
        return takesInput(client) && !isMinimized(client->state, atoms);
    });
    X11Exchange exchange(*connection_, deadline);
    // Raised from back to front, since each raise puts its window above the ones before. For
    // windows A, B, C from the front, the order is C, B, A, which leaves A on top and the order
    // among them intact. Minimised windows are left alone.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (!isMinimized((*it)->state, atoms)) x11::requestRaise(exchange, (*it)->window);
    }
    // The frontmost window that takes input and is not minimised gets the focus. If those that
    // take input are all minimised, the frontmost of them is activated instead.
    requestActivation(
        exchange,
        (shown != windows.end() ? *shown : *std::find_if(windows.begin(), windows.end(), takesInput))
            ->window);
    return exchange.wait() == X11Status::answered ? AXError::success : AXError::cannotComplete;
}

void X11DesktopState::requestActivation(X11Exchange& exchange, xcb_window_t window) {
    // Noted before sending, so that a change of the active window handled as soon as the request
    // is out already finds the note.
    noteOwnRequest(window, false);
    x11::requestActivation(exchange, window);
}

std::optional<std::string> X11DesktopState::windowManagerName(X11Deadline deadline) {
    xcb_window_t check = XCB_NONE;
    {
        X11Query query(connection(), deadline);
        query.root(X11RootFacts::wmCheck);
        if (query.run() != X11Status::answered) return std::nullopt;
        check = query.rootState().wmCheck;
    }
    if (check == XCB_NONE) return std::nullopt;
    // A second query is needed because the window to ask about is only known from the answer to
    // the first. Both share the caller's deadline, so together they take no longer than one would
    // be allowed to.
    X11Query query(connection(), deadline);
    query.window(check, X11WindowFacts::wmCheck | X11WindowFacts::title);
    if (query.run() != X11Status::answered) return std::nullopt;
    const X11WindowState& window = query.windowState(check);
    // The check window has to name itself: if the root names window 0x400001, that window's own
    // property must say 0x400001 too. A window manager that died may leave the root property
    // behind, and the id may be gone or belong to some other window by now.
    if (!window.exists || window.supportingWmCheck != check) return std::nullopt;
    if (!window.title || window.title->empty()) return std::nullopt;
    return window.title;
}

void X11DesktopState::requestRestore(X11Exchange& exchange, xcb_window_t window) {
    x11::requestRestore(exchange, window);
}

void X11DesktopState::requestIconify(X11Exchange& exchange, xcb_window_t window) {
    noteOwnRequest(window, true);
    x11::requestIconify(exchange, window);
}

void X11DesktopState::noteOwnRequest(xcb_window_t window, bool iconify) {
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard lock(mutex_);
    // Expired notes go, and so does an earlier note of the same kind for the same window. Each
    // window thus has at most one activation and one iconify pending, and since a repeated request
    // is appended with a new time, the list stays oldest first.
    std::erase_if(ownRequests_, [&](const OwnRequest& request) {
        return now - request.at > ownRequestLifetime ||
               (request.window == window && request.iconify == iconify);
    });
    ownRequests_.push_back({window, iconify, now});
}

X11DesktopState::OwnRequestAnswer X11DesktopState::answersOwnRequest(xcb_window_t previous,
                                                                     xcb_window_t current) {
    const auto now = std::chrono::steady_clock::now();
    // Both can be pending when the window manager's steps in between went unseen; the window asked for
    // is what the change shows.
    bool activation = false;
    bool handOff = false;
    const std::lock_guard lock(mutex_);
    // The predicate also records what it finds: each note is visited, so one pass can set both
    // flags. An iconify is answered when its window was the previous one, an activation when its
    // window is the current one. After iconifying A, a change from A to B is a hand-off; if B's
    // activation was pending as well, both notes are dropped and the activation is reported.
    std::erase_if(ownRequests_, [&](const OwnRequest& request) {
        if (now - request.at > ownRequestLifetime) return true;
        const bool answered =
            request.iconify ? previous != XCB_NONE && request.window == previous : request.window == current;
        (request.iconify ? handOff : activation) |= answered;
        // An activation of the window that was active already changed nothing and never will: once the
        // focus leaves that window it is no longer pending, so the user's return to it is the user's.
        return answered || (!request.iconify && request.window == previous);
    });
    // Written on each call, so any change that is not purely a hand-off clears it. After
    // iconifying A, the change A to B stores A; a following change B to C that answers no iconify
    // resets it to XCB_NONE.
    handedOffFrom_ = !activation && handOff ? previous : XCB_NONE;
    if (activation) return OwnRequestAnswer::activation;
    return handOff ? OwnRequestAnswer::iconifyHandOff : OwnRequestAnswer::none;
}

bool X11DesktopState::lostFocusToOwnIconify(xcb_window_t window) const {
    const std::lock_guard lock(mutex_);
    // XCB_NONE is also the stored value for "no hand-off", so without the first test a call with
    // no window would return true.
    return window != XCB_NONE && handedOffFrom_ == window;
}

void X11DesktopState::windowGone(xcb_window_t window) {
    // Done before taking the mutex, so this lock is not held while the registry is at work. A
    // window without a token ends here, which makes repeated calls for one window harmless.
    const auto token = registry.forget(window);
    if (!token) return;
    const std::lock_guard lock(mutex_);
    messagingTimeouts_.erase(AccessibilityElement::window(*token).hash());
    for (const auto& observer : observers_) {
        auto& registrations = observer->registrations;
        // The set sorts by number, then by name, and an empty name sorts before the others, so
        // this finds the first entry of the token. For token 7 the loop erases (7, "a") and (7,
        // "b") and stops at (8, "a"); erase returns the next valid iterator.
        auto it = registrations.lower_bound({*token, std::string()});
        while (it != registrations.end() && it->first == *token) it = registrations.erase(it);
    }
}

std::shared_ptr<X11DesktopState::Observer> X11DesktopState::addObserver(
    std::int32_t pid, AccessibilityNotificationHandler handler) {
    auto observer = std::make_shared<Observer>();
    observer->pid = pid;
    observer->handler = std::move(handler);
    const std::lock_guard lock(mutex_);
    // The list shares ownership with the caller, so dropping the returned pointer does not end the
    // observer; stopObserver does. Until changeRegistrations adds an entry, notify passes it over.
    observers_.push_back(observer);
    return observer;
}

void X11DesktopState::stopObserver(const std::shared_ptr<Observer>& observer) {
    // The exchange lets just one caller do the clean-up. The flag is raised before waiting for the
    // lock, so jobs already posted by notify skip the handler from this moment on; a handler
    // already running is not waited for.
    if (observer->stopped.exchange(true)) return;
    const std::lock_guard lock(mutex_);
    std::erase(observers_, observer);
    observer->registrations.clear();
}

AXError X11DesktopState::changeRegistrations(
    Observer& observer,
    const std::function<AXError(std::set<std::pair<std::uint64_t, std::string>>&)>& change) {
    const std::lock_guard lock(mutex_);
    // Tested under the lock that stopObserver takes to clear the registrations. A change that gets
    // in before is cleared afterwards, and one that comes later is refused, so a stopped observer
    // never keeps entries. The callback must not call methods that take this mutex, which is not
    // recursive.
    if (observer.stopped) return AXError::invalidUIElementObserver;
    return change(observer.registrations);
}

void X11DesktopState::notify(std::int32_t pid, const AccessibilityElement& element, std::string_view name) {
    const std::pair<std::uint64_t, std::string> onElement{element.hash(), std::string(name)};
    const std::pair<std::uint64_t, std::string> onApplication{AccessibilityElement::application(pid).hash(),
                                                              std::string(name)};
    // Gathered under the lock and posted after it. An observer registered both on the element and
    // on its application is added once and so gets one delivery.
    std::vector<std::shared_ptr<Observer>> targets;
    {
        const std::lock_guard lock(mutex_);
        for (const auto& observer : observers_) {
            if (observer->pid != pid || observer->stopped) continue;
            if (observer->registrations.contains(onElement) ||
                observer->registrations.contains(onApplication)) {
                targets.push_back(observer);
            }
        }
    }
    for (auto& observer : targets) {
        // The job holds a share of the observer, which keeps the handler alive until it runs. The
        // flag is tested again then, because the observer may have been stopped while the job was
        // queued.
        executor.post([observer = std::move(observer), element, notification = std::string(name)] {
            if (!observer->stopped) observer->handler(element, notification);
        });
    }
}

EventSubscription X11DesktopState::subscribeApplications(ApplicationEventHandler handler) {
    auto subscriber = std::make_shared<ApplicationSubscriber>(std::move(handler));
    {
        const std::lock_guard lock(mutex_);
        applicationSubscribers_.push_back(subscriber);
    }
    // Holds the state weakly, so a subscription neither keeps it alive nor breaks by outliving it.
    // Clearing the flag first silences events already queued; erasing from the list only keeps
    // later ones away. The weak pointer works only if the state is owned by a shared_ptr.
    return EventSubscription([weak = weak_from_this(), subscriber] {
        subscriber->active = false;
        if (const auto self = weak.lock()) {
            const std::lock_guard lock(self->mutex_);
            std::erase(self->applicationSubscribers_, subscriber);
        }
    });
}

void X11DesktopState::announce(ApplicationEventKind kind, const RunningApplication& application,
                               bool selfCaused) {
    std::vector<std::shared_ptr<ApplicationSubscriber>> subscribers;
    {
        const std::lock_guard lock(mutex_);
        // The job works on this copy: a subscriber added after this point does not get the event,
        // and one cancelled before the job runs is skipped through its flag.
        subscribers = applicationSubscribers_;
    }
    if (subscribers.empty()) return;
    executor.post(
        [subscribers = std::move(subscribers), event = ApplicationEvent{kind, application, selfCaused}] {
            for (const auto& subscriber : subscribers) {
                if (subscriber->active) subscriber->handler(event);
            }
        });
}

// The member pointer selects which of the plain subscriber lists is meant, so trust, display and
// connection loss share one implementation.
EventSubscription X11DesktopState::subscribePlain(PlainSubscribers X11DesktopState::*list,
                                                  std::function<void()> handler) {
    auto subscriber = std::make_shared<PlainSubscriber>(std::move(handler));
    {
        const std::lock_guard lock(mutex_);
        (this->*list).push_back(subscriber);
    }
    return EventSubscription([weak = weak_from_this(), subscriber, list] {
        subscriber->active = false;
        if (const auto self = weak.lock()) {
            const std::lock_guard lock(self->mutex_);
            // shared_ptr has no ->* operator, hence the raw pointer; self still keeps the state
            // alive for the statement.
            std::erase(self.get()->*list, subscriber);
        }
    });
}

void X11DesktopState::announcePlain(PlainSubscribers X11DesktopState::*list, bool onThisThread) {
    PlainSubscribers subscribers;
    {
        const std::lock_guard lock(mutex_);
        subscribers = this->*list;
    }
    if (subscribers.empty()) return;
    auto deliver = [subscribers = std::move(subscribers)] {
        for (const auto& subscriber : subscribers) {
            if (subscriber->active) subscriber->handler();
        }
    };
    // The lock is already released here, so a handler called directly may subscribe or cancel
    // without a deadlock. On this path the call returns only after the handlers have run.
    if (onThisThread) {
        deliver();
    } else {
        executor.post(std::move(deliver));
    }
}

EventSubscription X11DesktopState::subscribeTrust(std::function<void()> handler) {
    return subscribePlain(&X11DesktopState::trustSubscribers_, std::move(handler));
}

void X11DesktopState::announceTrustChange() {
    // Only tells the subscribers; the trusted flag is separate and has to be set by the caller
    // before this.
    announcePlain(&X11DesktopState::trustSubscribers_);
}

EventSubscription X11DesktopState::subscribeDisplayChanges(std::function<void()> handler) {
    return subscribePlain(&X11DesktopState::displaySubscribers_, std::move(handler));
}

void X11DesktopState::announceDisplayChange() {
    announcePlain(&X11DesktopState::displaySubscribers_);
}

EventSubscription X11DesktopState::subscribeConnectionLoss(std::function<void()> handler) {
    // Subscribed before the look, so that a loss announced meanwhile is never missed (at worst seen twice).
    EventSubscription subscription = subscribePlain(&X11DesktopState::connectionLossSubscribers_, handler);
    bool lost = false;
    {
        const std::lock_guard lock(mutex_);
        lost = connectionLost_;
    }
    // Called on the subscribing thread and outside the lock. The list was given a copy of the
    // handler, not the moved original, because it may be needed here.
    if (lost) handler();
    return subscription;
}

void X11DesktopState::announceConnectionLoss() {
    {
        const std::lock_guard lock(mutex_);
        // Set before the list is copied, while subscribeConnectionLoss adds itself before it reads
        // the flag. Whichever takes the lock first, a subscriber is either in the copy or sees the
        // flag.
        connectionLost_ = true;
    }
    announcePlain(&X11DesktopState::connectionLossSubscribers_, true);
}

RunningApplication X11DesktopState::describe(std::int32_t pid, const std::vector<const X11Client*>& windows) {
    const auto startDate = processes.processStartDate(pid);
    // Worked out on each call, even when the rest comes from the cache, because it depends on the
    // windows the process has at the moment.
    const bool regular = std::any_of(windows.begin(), windows.end(), [&](const X11Client* client) {
        return isRegularWindow(client->state, connection_->atoms());
    });
    {
        const std::lock_guard lock(mutex_);
        // The start date guards against reused process ids. If pid 4242 was stored with start
        // 100.0 and now reports 250.5, it is another process and is identified anew. Two unknown
        // start dates compare equal, so the stored description is used then.
        if (const auto found = described_.find(pid);
            found != described_.end() && found->second.startDate == startDate) {
            RunningApplication application = found->second.application;
            application.isRegular = regular;
            return application;
        }
    }
    const auto named = std::find_if(windows.begin(), windows.end(), [](const X11Client* client) {
        return client->identity.applicationId || client->identity.windowClass;
    });
    // A named object and not a temporary, since representative may refer to it until the
    // identification is done.
    const X11WindowIdentity none{};
    const X11WindowIdentity& representative = named != windows.end() ? (*named)->identity : none;
    const X11ApplicationIdentity identity =
        identifyApplication(pid, representative.applicationId, representative.windowClass, desktopEntries);
    RunningApplication application{
        .processIdentifier = pid,
        .applicationIdentifier = identity.identifier,
        .hasPersistentApplicationIdentifier = identity.persistent,
        .localizedName = identity.name,
        .isHidden = false,
        .isRegular = regular,
        .launchDate = startDate ? std::optional(WallTime{*startDate}) : std::nullopt,
    };
    // The lock was free during the identification, so two threads may both have done the work for
    // one pid; the later result simply replaces the earlier.
    const std::lock_guard lock(mutex_);
    described_.insert_or_assign(pid, DescribedProcess{startDate, application});
    return application;
}

std::vector<RunningApplication> X11DesktopState::applicationsOf(const X11ClientSnapshot& snapshot) {
    std::map<std::int32_t, std::vector<const X11Client*>> byPid;
    for (const auto& client : snapshot.clients) {
        // Windows without a known process belong to no application and are left out. The pointers
        // refer to the snapshot, which must outlive this call's use of them.
        if (client.identity.pid) byPid[*client.identity.pid].push_back(&client);
    }
    // Order by the first window each process got managed, which is the order they started showing up.
    std::vector<std::int32_t> order;
    // Only the first window of a process counts: a client list with the pids 10, 20, 10 gives the
    // order 10, 20. A window the lists name but the snapshot has no client for, such as one that
    // vanished in between, is skipped.
    const auto add = [&](xcb_window_t window) {
        const auto client = std::find_if(snapshot.clients.begin(), snapshot.clients.end(),
                                         [&](const X11Client& c) { return c.window == window; });
        if (client == snapshot.clients.end() || !client->identity.pid) return;
        if (std::find(order.begin(), order.end(), *client->identity.pid) == order.end()) {
            order.push_back(*client->identity.pid);
        }
    };
    for (const xcb_window_t window : snapshot.root.clientList) add(window);
    // Then every process with a window only the stacking list names yet: openbox stacks a window it takes on
    // before it adds it to the client list, and the window may already be shown then.
    for (const xcb_window_t window : snapshot.root.stacking) add(window);
    std::vector<RunningApplication> applications;
    for (const std::int32_t pid : order) applications.push_back(describe(pid, byPid[pid]));
    {
        const std::lock_guard lock(mutex_);
        // Descriptions of processes without a window in this snapshot are dropped, which keeps the
        // cache from growing with each process ever seen. A snapshot limited to one pid would
        // therefore empty the cache of the others, and they would be identified again at their
        // next describe().
        std::erase_if(described_, [&](const auto& entry) { return !byPid.contains(entry.first); });
    }
    return applications;
}

void X11DesktopState::close() {
    // Only raises a flag for isClosing() to report; observers, subscriptions and the connection
    // stay as they are.
    closing_ = true;
}

}  // namespace quorvane

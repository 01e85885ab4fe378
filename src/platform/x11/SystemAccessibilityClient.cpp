/*
 * Presents X11 windows and processes as accessibility elements: it reads their attributes, writes
 * them, performs the raise action and creates observers. A call first checks the access flag of
 * the shared X11DesktopState, then gathers the needed facts from the server in one read and
 * derives its answers from that. Writes go out in an X11Exchange; where the window manager's
 * reaction matters, a polling loop follows, and it must start after the exchange has ended, since
 * the exchange holds the connection. An application is known here by its windows, so a process
 * without one counts as an invalid element.
 */
#include "platform/x11/SystemAccessibilityClient.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "platform/AccessibilityNames.h"
#include "platform/x11/X11ClientMessages.h"
#include "platform/x11/X11DesktopState.h"
#include "platform/x11/X11Query.h"

namespace quorvane {
namespace {

namespace attr = ax::attribute;
using State = X11DesktopState;

// How long a frame write to a window manager that names no allowed actions may take to show, and how
// often it is looked at meanwhile.
constexpr auto frameSettleTime = std::chrono::milliseconds(300);
constexpr auto frameSettleInterval = std::chrono::milliseconds(10);

// --- windows ---

// What reading a window attribute needs from the server; none for attributes windows do not have.
std::optional<X11WindowFacts> readFacts(std::string_view attribute) {
    // Role is a constant and document never has a value, so neither needs anything from the
    // server. That differs from nullopt, which marks an attribute windows do not have and which
    // windowSettable reports as unsupported.
    if (attribute == attr::role || attribute == attr::document) return X11WindowFacts::none;
    if (attribute == attr::subrole) return X11WindowFacts::type;
    if (attribute == attr::title) return X11WindowFacts::title;
    if (attribute == attr::identifier) return X11WindowFacts::role;
    if (attribute == attr::minimized || attribute == attr::fullScreen || attribute == attr::maximized)
        return X11WindowFacts::state;
    // Focus is decided by the root's active window, not by a fact of the window itself. Callers
    // ask for it separately when readsActiveWindow says so.
    if (attribute == attr::focused || attribute == attr::main) return X11WindowFacts::none;
    if (attribute == attr::position || attribute == attr::size) return X11WindowFacts::outerFrame;
    return std::nullopt;
}

bool readsActiveWindow(std::string_view attribute) {
    return attribute == attr::focused || attribute == attr::main;
}

AttributeRead text(const std::optional<std::string>& value) {
    // A missing text is reported as noValue, so it stays distinct from a text that is present but
    // empty.
    return value ? AttributeRead::of(*value) : AttributeRead::failed(AXError::noValue);
}

// Turns a finished window read into one attribute's value without asking the server again, so the
// attributes of a batch agree with each other. The read must have asked for the facts that
// readFacts names for the attribute, and for the root's active window where readsActiveWindow is
// true.
AttributeRead windowValue(const State::WindowRead& read, std::string_view attribute, const X11Atoms& atoms,
                          Point primary) {
    const X11WindowState& window = read.state;
    if (attribute == attr::role) return AttributeRead::of(std::string(ax::role::window));
    if (attribute == attr::subrole) return AttributeRead::of(std::string(subroleOf(window, atoms)));
    if (attribute == attr::title) return text(window.title);
    if (attribute == attr::identifier) return text(window.role);
    if (attribute == attr::document) return AttributeRead::failed(AXError::noValue);
    if (attribute == attr::minimized) return AttributeRead::of(isMinimized(window, atoms));
    if (attribute == attr::fullScreen) return AttributeRead::of(isFullScreen(window, atoms));
    if (attribute == attr::maximized) return AttributeRead::of(isMaximized(window, atoms));
    if (readsActiveWindow(attribute)) return AttributeRead::of(read.root.activeWindow == read.window);
    if (attribute == attr::position || attribute == attr::size) {
        const auto frame = outerFrame(window);
        // Position and size are both taken from the outer frame, so without one both fail instead
        // of reporting a made-up rectangle.
        if (!frame) return AttributeRead::failed(AXError::failure);
        if (attribute == attr::size) return AttributeRead::of(frame->size);
        // Positions are given relative to the primary origin: a frame at x 2000 with the primary
        // at x 1920 reads as 80. setAttribute adds the origin back, and the two must stay inverse
        // to each other.
        return AttributeRead::of(Point{frame->origin.x - primary.x, frame->origin.y - primary.y});
    }
    return AttributeRead::failed(AXError::attributeUnsupported);
}

// What deciding whether a window attribute can be written needs.
constexpr X11WindowFacts settableFacts = X11WindowFacts::allowedActions | X11WindowFacts::sizeHints |
                                         X11WindowFacts::input | X11WindowFacts::state;

// Decides from a read that holds settableFacts whether a write is worth sending. Success with
// false means the attribute exists but cannot be written now; an unknown attribute gives
// attributeUnsupported. isAttributeSettable, setAttribute and scanWindow share this decision, so
// what is reported as settable matches what a write accepts.
SettableCheck windowSettable(const X11WindowState& window, std::string_view attribute, const X11Atoms& atoms,
                             const X11WindowManagerSupport& support) {
    if (!readFacts(attribute)) return {AXError::attributeUnsupported, false};
    // Some window managers take the move and resize actions away from a maximised window, as its frame
    // stays the work area's while it is maximised: a window that leaves that state before it is written
    // allows what it allows then.
    const bool endsMaximized = isMaximized(window, atoms) && !isFullScreen(window, atoms);
    // A window that a tiling window manager places itself is not moved by asking.
    const bool placedByManager = support.tilesUnmarkedWindows && !window.markedFloating;
    if (attribute == attr::position) {
        return {AXError::success,
                !placedByManager && (endsMaximized || allows(window, atoms[X11Atom::netWmActionMove]))};
    }
    // A fixed size rules out resizing even for a maximised window, which may still be movable.
    if (attribute == attr::size) {
        return {AXError::success, !placedByManager &&
                                      (endsMaximized || allows(window, atoms[X11Atom::netWmActionResize])) &&
                                      !window.fixedSize};
    }
    // A window manager that does not name the minimise action (a tiling one) cannot minimise at all.
    if (attribute == attr::minimized) {
        return {AXError::success, support.minimizes && allows(window, atoms[X11Atom::netWmActionMinimize])};
    }
    if (attribute == attr::fullScreen) {
        return {AXError::success, allows(window, atoms[X11Atom::netWmActionFullscreen])};
    }
    // Ending the maximised state: window managers take any request for it, whatever actions they name.
    if (attribute == attr::maximized) return {AXError::success, isMaximized(window, atoms)};
    // A window that takes no input never becomes the active window: its focus cannot be set.
    return {AXError::success, readsActiveWindow(attribute) && window.takesInput};
}

// Waits for a frame write to show: success once the frame differs from `before`, failure when it still has
// not after the settle time (the window manager ignored the write, as a tiling one does for tiled windows).
AXError awaitFrameChange(State& state, const AccessibilityElement& element, const Rect& before,
                         X11Deadline deadline) {
    // The earlier limit wins: with 100 ms left until the deadline the wait ends after about 100
    // ms, with two seconds left it ends after the 300 ms settle time.
    const X11Deadline until = std::min(deadline, std::chrono::steady_clock::now() + frameSettleTime);
    for (;;) {
        const auto read = state.readWindow(element, X11WindowFacts::outerFrame);
        if (read.error != AXError::success) return read.error;
        // Any difference from the old frame counts, not equality with the requested one, so a
        // window that lands on another size than asked still reports success. A read without a
        // frame proves nothing and the loop goes on.
        if (const auto frame = outerFrame(read.state); frame && *frame != before) return AXError::success;
        // The clock is looked at after the read, so the frame is examined at least once even when
        // the limit has already passed.
        if (std::chrono::steady_clock::now() >= until) return AXError::failure;
        std::this_thread::sleep_for(frameSettleInterval);
    }
}

// Waits for the window manager to take a window out of the maximised state: it puts the window back where
// it was in the same step, so a frame read after this is the one the window keeps. Failure when the window
// is still maximised at the deadline.
AXError awaitUnmaximized(State& state, const AccessibilityElement& element, X11Deadline deadline) {
    const X11Atoms& atoms = state.connection().atoms();
    // Unlike awaitFrameChange this has no settle time of its own and may use up the whole
    // deadline.
    for (;;) {
        const auto read = state.readWindow(element, X11WindowFacts::state);
        if (read.error != AXError::success) return read.error;
        if (!isMaximized(read.state, atoms)) return AXError::success;
        if (std::chrono::steady_clock::now() >= deadline) return AXError::failure;
        std::this_thread::sleep_for(frameSettleInterval);
    }
}

// NaN and infinities are turned away here, before setAttribute builds a request from the numbers
// and compares them after rounding.
bool isFinite(Point point) {
    return std::isfinite(point.x) && std::isfinite(point.y);
}
bool isFinite(Size size) {
    return std::isfinite(size.width) && std::isfinite(size.height);
}

// --- applications ---

struct ApplicationView {
    AXError error = AXError::success;
    X11ClientSnapshot snapshot;
    // These point into the clients of snapshot, so they are valid only as long as the snapshot
    // they were taken from; a copy of the view would not get pointers of its own.
    std::vector<const X11Client*> windows;  // every window of the process, front to back
};

// The facts an application's attributes are read from.
constexpr X11WindowFacts applicationFacts =
    X11WindowFacts::desktop | X11WindowFacts::type | X11WindowFacts::state;

// Collects the windows of one process from a client list read within the application's own
// deadline. A server that does not answer gives cannotComplete, while an answer without a window
// of this pid gives invalidUIElement. Callers use that second error as their test for whether the
// application exists, so it has to stay distinct from the first.
ApplicationView viewApplication(State& state, std::int32_t pid) {
    ApplicationView view;
    view.snapshot = state.clients(state.deadlineFor(AccessibilityElement::application(pid)), applicationFacts,
                                  X11RootFacts::clientList, pid);
    if (view.snapshot.status != X11Status::answered) {
        view.error = AXError::cannotComplete;
        return view;
    }
    for (const auto& client : view.snapshot.clients) {
        if (client.identity.pid == pid) view.windows.push_back(&client);
    }
    if (view.windows.empty()) view.error = AXError::invalidUIElement;
    return view;
}

// Derives one application attribute from a snapshot and the clients already picked out for the
// pid. The caller picks them, so a single application and a batch that shares one snapshot go
// through the same code. The clients must come from that snapshot, since its root decides which of
// them is active.
AttributeRead applicationValue(State& state, std::int32_t pid, const X11ClientSnapshot& snapshot,
                               const std::vector<const X11Client*>& clients, std::string_view attribute) {
    const auto& root = snapshot.root;
    // This finds the process's own active window, or the end when the active window belongs to
    // another process or there is none. Both frontmost and focusedWindow rest on it, so an
    // application is frontmost exactly when one of its windows is active.
    const auto active = std::find_if(clients.begin(), clients.end(), [&](const X11Client* client) {
        return client->window == root.activeWindow;
    });
    if (attribute == attr::role) return AttributeRead::of(std::string(ax::role::application));
    if (attribute == attr::title) return text(state.describe(pid, clients).localizedName);
    if (attribute == attr::windows) {
        AccessibilityElementList windows;
        for (const X11Client* client : clients) {
            // Only the list is limited to the current desktop. An application whose windows are
            // all on other desktops is still a valid element and gets an empty list, not an error.
            if (!isOnCurrentDesktop(client->state, root.currentDesktop)) continue;
            // A window for which the registry gives no token cannot be named as an element and is
            // left out.
            if (const auto token = state.registry.tokenFor(client->window, *snapshot.read))
                windows.push_back(AccessibilityElement::window(*token));
        }
        return AttributeRead::of(std::move(windows));
    }
    if (attribute == attr::focusedWindow) {
        // The end must be ruled out before the iterator is followed. No active window and no token
        // both end as noValue.
        const auto token = active == clients.end()
                               ? std::nullopt
                               : state.registry.tokenFor((*active)->window, *snapshot.read);
        if (!token) return AttributeRead::failed(AXError::noValue);
        return AttributeRead::of(AccessibilityElement::window(*token));
    }
    if (attribute == attr::frontmost) return AttributeRead::of(active != clients.end());
    return AttributeRead::failed(AXError::attributeUnsupported);
}

// The server answers a focus request before the window manager acts on it. A focus write returns once the
// root's active window satisfies `shows`, or with cannotComplete at the deadline, so a read right after it
// sees its result.
template <class Shows>
AXError awaitActiveWindow(State& state, X11Deadline deadline, Shows shows) {
    for (;;) {
        // An answer shows one moment only, so each round asks again with a new query, limited to
        // the active window.
        X11Query query(state.connection(), deadline);
        query.root(X11RootFacts::activeWindow);
        if (query.run() != X11Status::answered) return AXError::cannotComplete;
        if (shows(query.rootState().activeWindow)) return AXError::success;
        // The deadline is tested after the answer has been examined, so a focus change seen in the
        // last round still counts as success.
        if (std::chrono::steady_clock::now() >= deadline) return AXError::cannotComplete;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// This list has to match the attributes that applicationValue answers. Reads find an unsupported
// attribute by falling through there, while settable checks and writes rely on this test.
bool isApplicationAttribute(std::string_view attribute) {
    return attribute == attr::role || attribute == attr::title || attribute == attr::windows ||
           attribute == attr::focusedWindow || attribute == attr::frontmost;
}

// --- observers ---

class SystemAccessibilityObserver final : public AccessibilityObserver {
public:
    SystemAccessibilityObserver(std::shared_ptr<State> state, std::shared_ptr<State::Observer> observer)
        : state_(std::move(state)), observer_(std::move(observer)) {}

    // Dropping the observer stops it as well, so stopObserver runs a second time for an observer
    // that was already stopped by hand.
    ~SystemAccessibilityObserver() override { stop(); }

    AXError addNotification(const AccessibilityElement& element, std::string_view notification) override {
        return change(element, notification, [&](auto& registrations, auto key) {
            // The registrations hold each key once, so a failed insertion means this element and
            // notification are already registered.
            return registrations.insert(std::move(key)).second ? AXError::success
                                                               : AXError::notificationAlreadyRegistered;
        });
    }

    AXError removeNotification(const AccessibilityElement& element, std::string_view notification) override {
        return change(element, notification, [&](auto& registrations, auto key) {
            return registrations.erase(key) != 0 ? AXError::success : AXError::notificationNotRegistered;
        });
    }

    void stop() override { state_->stopObserver(observer_); }

private:
    // Common path of adding and removing. It checks the observer, the access flag, the
    // notification's name and then the element, and only after that lets apply work on the
    // registrations, through changeRegistrations. The element comes last because checking it means
    // asking the server. A removal takes the same checks, so for a window that can no longer be
    // read it returns the error of that read.
    template <class Apply>
    AXError change(const AccessibilityElement& element, std::string_view notification, Apply apply) {
        if (observer_->stopped) return AXError::invalidUIElementObserver;
        if (!state_->trusted) return AXError::apiDisabled;
        if (!ax::notification::isSupported(notification)) {
            return AXError::notificationUnsupported;
        }
        if (const AXError error = checkElement(element); error != AXError::success) return error;
        // Registrations are kept per element and notification: the same notification on two
        // windows of the application makes two entries, which are removed one by one.
        std::pair<std::uint64_t, std::string> key{element.hash(), std::string(notification)};
        return state_->changeRegistrations(
            *observer_, [&](auto& registrations) { return apply(registrations, std::move(key)); });
    }

    // The element must be the observed application or one of its live windows.
    AXError checkElement(const AccessibilityElement& element) {
        switch (element.kind) {
            case AccessibilityElementKind::application:
                if (element.processIdentifier != observer_->pid) return AXError::illegalArgument;
                // The pid matching is not enough: the process must also still have a window, or
                // this returns invalidUIElement.
                return viewApplication(*state_, observer_->pid).error;
            case AccessibilityElementKind::window: {
                const auto read = state_->readWindow(element, X11WindowFacts::pid);
                if (read.error != AXError::success) return read.error;
                // A window that names no process has an empty pid, which equals no number, so it
                // is refused as not belonging to the application.
                return read.state.pid == observer_->pid ? AXError::success : AXError::illegalArgument;
            }
            case AccessibilityElementKind::systemWide:
                break;
        }
        return AXError::illegalArgument;
    }

    std::shared_ptr<State> state_;
    std::shared_ptr<State::Observer> observer_;
};

}  // namespace

SystemAccessibilityClient::SystemAccessibilityClient(std::shared_ptr<X11DesktopState> state)
    : state_(std::move(state)) {}

// A batch of one. An error of the whole read, such as a window that is gone, is returned as the
// attribute's own; otherwise the single value is handed on, which may itself be a failure such as
// noValue.
AttributeRead SystemAccessibilityClient::copyAttribute(const AccessibilityElement& element,
                                                       std::string_view attribute) {
    MultipleAttributeRead read = copyAttributes(element, {attribute});
    if (read.error != AXError::success) return AttributeRead::failed(read.error);
    return std::move(read.values.front());
}

// Reads all attributes of an element from one answer of the server, so they describe the same
// moment. The result's error speaks for the element as a whole; when it is success, values holds
// one entry per attribute in the order asked, and each entry can fail by itself.
MultipleAttributeRead SystemAccessibilityClient::copyAttributes(
    const AccessibilityElement& element, const std::vector<std::string_view>& attributes) {
    MultipleAttributeRead result;
    if (!state_->trusted) return {AXError::apiDisabled};
    if (attributes.empty()) return {AXError::illegalArgument};
    switch (element.kind) {
        case AccessibilityElementKind::window: {
            X11WindowFacts facts = X11WindowFacts::none;
            X11RootFacts rootFacts = X11RootFacts::none;
            for (const auto attribute : attributes) {
                // The facts of all attributes are merged into one request. An unknown attribute
                // adds nothing to it and later gets attributeUnsupported in its own place, so it
                // neither spoils the others nor shifts their positions.
                facts = facts | readFacts(attribute).value_or(X11WindowFacts::none);
                if (readsActiveWindow(attribute)) rootFacts = X11RootFacts::activeWindow;
            }
            const auto read = state_->readWindow(element, facts, rootFacts);
            if (read.error != AXError::success) return {read.error};
            const Point primary = state_->primaryOrigin();
            for (const auto attribute : attributes) {
                result.values.push_back(windowValue(read, attribute, state_->connection().atoms(), primary));
            }
            return result;
        }
        case AccessibilityElementKind::application: {
            const std::int32_t pid = element.processIdentifier;
            const ApplicationView view = viewApplication(*state_, pid);
            if (view.error != AXError::success) return {view.error};
            for (const auto attribute : attributes)
                result.values.push_back(
                    applicationValue(*state_, pid, view.snapshot, view.windows, attribute));
            return result;
        }
        case AccessibilityElementKind::systemWide:
            break;
    }
    // The system-wide element has no attributes here, but each one asked for still gets an entry,
    // which keeps the result as long as the request.
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        result.values.push_back(AttributeRead::failed(AXError::attributeUnsupported));
    }
    return result;
}

std::vector<MultipleAttributeRead> SystemAccessibilityClient::copyApplicationsAttributes(
    const std::vector<std::int32_t>& pids, const std::vector<std::string_view>& attributes) {
    if (!state_->trusted || attributes.empty() || pids.size() < 2)
        return AccessibilityClient::copyApplicationsAttributes(pids, attributes);
    // One read of every client for all of them, bounded by the shortest of their timeouts.
    X11Deadline deadline = X11Deadline::max();
    for (const std::int32_t pid : pids)
        deadline = std::min(deadline, state_->deadlineFor(AccessibilityElement::application(pid)));
    // Without a pid the snapshot is not narrowed to one process; the loop below sorts the clients
    // out by pid.
    const X11ClientSnapshot snapshot =
        state_->clients(deadline, applicationFacts, X11RootFacts::clientList, std::nullopt);
    // There is one result per pid, in the order of pids. An unanswered snapshot fails them all
    // with cannotComplete, while a process without windows fails only its own entry.
    std::vector<MultipleAttributeRead> results;
    results.reserve(pids.size());
    for (const std::int32_t pid : pids) {
        if (snapshot.status != X11Status::answered) {
            results.push_back({AXError::cannotComplete});
            continue;
        }
        std::vector<const X11Client*> clients;
        for (const auto& client : snapshot.clients)
            if (client.identity.pid == pid) clients.push_back(&client);
        if (clients.empty()) {
            results.push_back({AXError::invalidUIElement});
            continue;
        }
        MultipleAttributeRead read;
        for (const auto attribute : attributes)
            read.values.push_back(applicationValue(*state_, pid, snapshot, clients, attribute));
        results.push_back(std::move(read));
    }
    return results;
}

SettableCheck SystemAccessibilityClient::isAttributeSettable(const AccessibilityElement& element,
                                                             std::string_view attribute) {
    if (!state_->trusted) return {AXError::apiDisabled, false};
    switch (element.kind) {
        case AccessibilityElementKind::window: {
            const auto read = state_->readWindow(element, settableFacts);
            if (read.error != AXError::success) return {read.error, false};
            return windowSettable(read.state, attribute, state_->connection().atoms(),
                                  state_->windowManagerSupport());
        }
        case AccessibilityElementKind::application: {
            const ApplicationView view = viewApplication(*state_, element.processIdentifier);
            if (view.error != AXError::success) return {view.error, false};
            if (!isApplicationAttribute(attribute)) return {AXError::attributeUnsupported, false};
            // Of the application attributes only these two can be written, and setAttribute
            // refuses the others with failure.
            return {AXError::success, attribute == attr::frontmost || attribute == attr::focusedWindow};
        }
        case AccessibilityElementKind::systemWide:
            break;
    }
    return {AXError::attributeUnsupported, false};
}

// Checks the element and the attribute before anything is sent, then splits by kind. Application
// writes activate and wait until the focus shows. For windows, a frame write may wait for the
// frame to change and leaving the maximised state waits for that state to end; the remaining
// writes return once the server has answered. The deadline is taken once at the start, so the
// waits that follow share it instead of each getting a full timeout.
AXError SystemAccessibilityClient::setAttribute(const AccessibilityElement& element,
                                                std::string_view attribute, const AccessibilityValue& value) {
    if (!state_->trusted) return AXError::apiDisabled;
    const X11Atoms& atoms = state_->connection().atoms();
    const X11Deadline deadline = state_->deadlineFor(element);
    if (element.isApplication()) {
        const std::int32_t pid = element.processIdentifier;
        const ApplicationView view = viewApplication(*state_, pid);
        if (view.error != AXError::success) return view.error;
        if (!isApplicationAttribute(attribute)) return AXError::attributeUnsupported;
        if (attribute == attr::frontmost) {
            const bool* front = std::get_if<bool>(&value);
            if (front == nullptr) return AXError::illegalArgument;
            // There is no request for giving up the front, so false is accepted and changes
            // nothing.
            if (!*front) return AXError::success;
            const AXError activated = state_->activateApplication(pid, deadline);
            if (activated != AXError::success) return activated;
            // The window manager's choice is open here: whichever of the process's windows becomes
            // active satisfies the write.
            return awaitActiveWindow(*state_, deadline, [&](xcb_window_t active) {
                return std::any_of(view.windows.begin(), view.windows.end(),
                                   [&](const X11Client* client) { return client->window == active; });
            });
        }
        if (attribute != attr::focusedWindow) return AXError::failure;
        const auto* target = std::get_if<AccessibilityElement>(&value);
        if (target == nullptr || !target->isWindow()) return AXError::illegalArgument;
        // An unknown token gives an empty optional, which equals no client's window. The search
        // then finds nothing and the check below returns, so window can be dereferenced after it.
        const auto window = state_->registry.window(target->windowToken);
        const auto own = std::find_if(view.windows.begin(), view.windows.end(),
                                      [&](const X11Client* client) { return window == client->window; });
        if (own == view.windows.end() || isMinimized((*own)->state, atoms)) return AXError::illegalArgument;
        // Waiting for a window that takes no input to become active would only wait out the deadline.
        if (const auto input = state_->readWindow(*target, X11WindowFacts::input);
            input.error == AXError::success && !input.state.takesInput)
            return AXError::failure;
        {
            // The exchange holds the connection until it ends; the wait below needs it.
            X11Exchange exchange(state_->connection(), deadline);
            // Raise and activation travel in the same exchange, with the raise first, and a single
            // wait covers both.
            x11::requestRaise(exchange, *window);
            state_->requestActivation(exchange, *window);
            if (exchange.wait() != X11Status::answered) return AXError::cannotComplete;
        }
        return awaitActiveWindow(*state_, deadline, [&](xcb_window_t active) { return active == *window; });
    }
    if (!element.isWindow()) return AXError::attributeUnsupported;

    // One read serves all the branches below: the facts for the settable check, the frame as it is
    // before a move, and the active window that a minimise needs to know.
    const auto read =
        state_->readWindow(element, settableFacts | X11WindowFacts::outerFrame, X11RootFacts::activeWindow);
    if (read.error != AXError::success) return read.error;
    const X11WindowManagerSupport support = state_->windowManagerSupport();
    // This comes before the value is looked at, so a write of the wrong type to an attribute that
    // cannot be set gives failure, not illegalArgument.
    const SettableCheck check = windowSettable(read.state, attribute, atoms, support);
    if (check.error != AXError::success) return check.error;
    if (!check.settable) return AXError::failure;

    if (attribute == attr::position || attribute == attr::size) {
        const Point primary = state_->primaryOrigin();
        const auto before = outerFrame(read.state);
        // Extents measured from the frame window mean the window manager publishes none for the window.
        const bool byClientCorner = !support.namesFrameExtents || read.state.extentsMeasured;
        X11MoveResize request;
        bool unchanged = false;  // the frame is already as asked
        if (const auto* position = std::get_if<Point>(&value);
            position != nullptr && attribute == attr::position) {
            if (!isFinite(*position)) return AXError::illegalArgument;
            // The inverse of windowValue: a position of 80 with the primary origin at 1920 asks
            // for 2000 in root coordinates.
            const Point origin{position->x + primary.x, position->y + primary.y};
            request =
                moveResizeFor(origin, std::nullopt, read.state.extents, read.state.border, byClientCorner);
            // Rounding decides whether there is anything to wait for: asking for x 100.4 when the
            // frame is at 100 rounds to 100 and, if y agrees too, changes nothing. Without this
            // flag awaitFrameChange would wait for a difference that never comes and report
            // failure.
            unchanged = before && std::round(origin.x) == before->origin.x &&
                        std::round(origin.y) == before->origin.y;
        } else if (const auto* size = std::get_if<Size>(&value); size != nullptr && attribute == attr::size) {
            if (!isFinite(*size)) return AXError::illegalArgument;
            request =
                moveResizeFor(std::nullopt, *size, read.state.extents, read.state.border, byClientCorner);
            unchanged = before && std::round(size->width) == before->size.width &&
                        std::round(size->height) == before->size.height;
        } else {
            return AXError::illegalArgument;
        }
        {
            // The block ends the exchange before awaitFrameChange below reads the window over the
            // same connection.
            X11Exchange exchange(state_->connection(), deadline);
            x11::requestMoveResize(exchange, read.window, request);
            if (exchange.wait() != X11Status::answered) return AXError::cannotComplete;
        }
        // Without allowed actions nothing tells in advance whether the window manager moves the window:
        // the write counts once the frame shows it.
        if (support.namesAllowedActions || unchanged || !before) return AXError::success;
        // The condition above has already returned for a missing frame, so before can be
        // dereferenced.
        return awaitFrameChange(*state_, element, *before, deadline);
    }
    const bool* flag = std::get_if<bool>(&value);
    if (flag == nullptr) return AXError::illegalArgument;
    const bool minimized = isMinimized(read.state, atoms);
    // A window manager not known to show a window again unfocused is asked to activate it, as all of them
    // show and focus the window they activate. So is a window whose focus only the system's own minimise
    // took: the user was in it, and gets it back.
    const bool restoresQuietly = attribute == attr::minimized && !*flag && minimized &&
                                 !state_->lostFocusToOwnIconify(read.window) &&
                                 x11::restoresWithoutFocus(state_->windowManagerName(deadline));
    if (attribute == attr::maximized) {
        // This attribute can only be ended: writing true is refused, and the settable check has
        // already turned away a window that is not maximised.
        if (*flag) return AXError::illegalArgument;
        {
            // The exchange holds the connection until it ends; the wait below needs it.
            X11Exchange exchange(state_->connection(), deadline);
            x11::requestUnmaximize(exchange, read.window);
            if (exchange.wait() != X11Status::answered) return AXError::cannotComplete;
        }
        return awaitUnmaximized(*state_, element, deadline);
    }
    // The maximised case opened its own exchange and returned, as it has to wait afterwards. The
    // cases below do not poll, so one exchange can stay open for them until the function ends.
    X11Exchange exchange(state_->connection(), deadline);
    {  // AXMinimized, AXFullScreen, AXMain, AXFocused
        if (attribute == attr::minimized) {
            // The window is already as asked, so this succeeds without sending a request.
            if (*flag == minimized) return AXError::success;
            if (*flag) {
                // Only the active window's minimise makes the window manager hand the focus on.
                if (read.root.activeWindow == read.window) {
                    state_->requestIconify(exchange, read.window);
                } else {
                    x11::requestIconify(exchange, read.window);
                }
            } else if (restoresQuietly) {
                state_->requestRestore(exchange, read.window);
            } else {
                state_->requestActivation(exchange, read.window);
            }
        } else if (attribute == attr::fullScreen) {
            if (*flag == isFullScreen(read.state, atoms)) return AXError::success;
            x11::requestFullScreen(exchange, read.window, *flag);
        } else {  // AXMain, AXFocused
            // Focus cannot be taken away by a write: false is accepted and does nothing.
            if (!*flag) return AXError::success;
            // Activating a minimised window would show it again, so a focus write refuses one
            // instead of restoring it as a side effect.
            if (minimized) return AXError::failure;
            x11::requestRaise(exchange, read.window);
            state_->requestActivation(exchange, read.window);
        }
    }
    // Success means that the server answered the requests, not that the window manager has acted
    // on them, so a read straight after a minimise or full-screen write may still show the old
    // state.
    return exchange.wait() == X11Status::answered ? AXError::success : AXError::cannotComplete;
}

// Raise is the one action supported, and only for windows. The window is read before the action's
// name is checked, so a window that is gone reports its read error whichever action was asked for.
// Applications likewise report their own error before actionUnsupported.
AXError SystemAccessibilityClient::performAction(const AccessibilityElement& element,
                                                 std::string_view action) {
    if (!state_->trusted) return AXError::apiDisabled;
    if (element.isApplication()) {
        const AXError error = viewApplication(*state_, element.processIdentifier).error;
        return error != AXError::success ? error : AXError::actionUnsupported;
    }
    if (!element.isWindow()) return AXError::actionUnsupported;
    const auto read = state_->readWindow(element, X11WindowFacts::state | X11WindowFacts::input);
    if (read.error != AXError::success) return read.error;
    if (action != ax::action::raise) return AXError::actionUnsupported;
    const X11Deadline deadline = state_->deadlineFor(element);
    // A minimised window is only restacked: activating it would show it. One that takes no input is only
    // restacked too: it never becomes the active window.
    const bool activates = !isMinimized(read.state, state_->connection().atoms()) && read.state.takesInput;
    {
        X11Exchange exchange(state_->connection(), deadline);
        x11::requestRaise(exchange, read.window);
        if (activates) state_->requestActivation(exchange, read.window);
        if (exchange.wait() != X11Status::answered) return AXError::cannotComplete;
    }
    // A window that was only restacked does not become active, so waiting for it would last until
    // the deadline and then fail.
    if (!activates) return AXError::success;
    return awaitActiveWindow(*state_, deadline, [&](xcb_window_t active) { return active == read.window; });
}

// For an application the pid stored in the element is returned without asking the server, so
// success does not show that the process still runs. For a window it is read afresh, and a window
// that names no process gives noValue.
ProcessIdentifierRead SystemAccessibilityClient::pid(const AccessibilityElement& element) {
    if (!state_->trusted) return {AXError::apiDisabled, 0};
    switch (element.kind) {
        case AccessibilityElementKind::application:
            return {AXError::success, element.processIdentifier};
        case AccessibilityElementKind::window: {
            const auto read = state_->readWindow(element, X11WindowFacts::pid);
            if (read.error != AXError::success) return {read.error, 0};
            if (!read.state.pid) return {AXError::noValue, 0};
            return {AXError::success, *read.state.pid};
        }
        case AccessibilityElementKind::systemWide:
            break;
    }
    return {AXError::illegalArgument, 0};
}

WindowNumberRead SystemAccessibilityClient::windowNumber(const AccessibilityElement& element) {
    if (!state_->trusted) return {AXError::apiDisabled, 0};
    if (!element.isWindow()) return {AXError::illegalArgument, 0};
    // No facts are needed, as the number is the X window itself; the read is there to resolve the
    // element and to report its error.
    const auto read = state_->readWindow(element, X11WindowFacts::none);
    if (read.error != AXError::success) return {read.error, 0};
    return {AXError::success, read.window};
}

// Answers what a scan of a window needs in one read: the attributes asked for, the frame, the
// number if wanted, and whether the window can be moved and resized. The values thus belong to one
// moment and cost one read instead of one for each part. Elements that are not windows, empty
// requests and missing access go to the base class.
WindowScanRead SystemAccessibilityClient::scanWindow(const AccessibilityElement& window,
                                                     const std::vector<std::string_view>& attributes,
                                                     bool withWindowNumber) {
    if (!state_->trusted || attributes.empty() || !window.isWindow())
        return AccessibilityClient::scanWindow(window, attributes, withWindowNumber);
    // The frame and the settable facts are added whatever the caller asks for, because position,
    // size, movable and resizable are always filled in.
    X11WindowFacts facts = settableFacts | X11WindowFacts::outerFrame;
    X11RootFacts rootFacts = X11RootFacts::none;
    for (const auto attribute : attributes) {
        facts = facts | readFacts(attribute).value_or(X11WindowFacts::none);
        if (readsActiveWindow(attribute)) rootFacts = X11RootFacts::activeWindow;
    }
    const auto read = state_->readWindow(window, facts, rootFacts);
    WindowScanRead scan;
    if (read.error != AXError::success) {
        // The window went or did not answer: each part fails as it would have alone.
        scan.attributes = {read.error};
        scan.position = scan.size = AttributeRead::failed(read.error);
        if (withWindowNumber) scan.number = WindowNumberRead{read.error, 0};
        scan.movable = scan.resizable = {read.error, false};
        return scan;
    }
    const X11Atoms& atoms = state_->connection().atoms();
    const Point primary = state_->primaryOrigin();
    // Values are pushed in the order of attributes, so callers can match them by index as with
    // copyAttributes.
    for (const auto attribute : attributes)
        scan.attributes.values.push_back(windowValue(read, attribute, atoms, primary));
    scan.position = windowValue(read, attr::position, atoms, primary);
    scan.size = windowValue(read, attr::size, atoms, primary);
    if (withWindowNumber) scan.number = WindowNumberRead{AXError::success, read.window};
    // Taken once and used for both checks, so movable and resizable are judged by the same window
    // manager support.
    const X11WindowManagerSupport support = state_->windowManagerSupport();
    scan.movable = windowSettable(read.state, attr::position, atoms, support);
    scan.resizable = windowSettable(read.state, attr::size, atoms, support);
    return scan;
}

AXError SystemAccessibilityClient::setMessagingTimeout(const AccessibilityElement& element, double seconds) {
    return state_->setMessagingTimeout(element, seconds);
}

// Creates an observer for a process that has at least one window. The handler, the access flag and
// the process are checked in that order, and addObserver is reached only when all three hold, so a
// refused call registers nothing with the desktop state. The returned object starts without
// registrations of its own making; the caller adds them through addNotification.
ObserverCreation SystemAccessibilityClient::createObserver(std::int32_t pid,
                                                           AccessibilityNotificationHandler handler) {
    if (!handler) return {AXError::illegalArgument, nullptr};
    if (!state_->trusted) return {AXError::apiDisabled, nullptr};
    if (const AXError error = viewApplication(*state_, pid).error; error != AXError::success)
        return {error, nullptr};
    return {AXError::success, std::make_unique<SystemAccessibilityObserver>(
                                  state_, state_->addObserver(pid, std::move(handler)))};
}

}  // namespace quorvane

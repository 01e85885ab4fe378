/*
 * Answers whether an EWMH window manager runs on the X server and which abilities it offers, over
 * the connection in the shared desktop state. Each query has to end before the next one starts on
 * that connection, which sets the order of calls and the inner scopes here. When the server does
 * not answer, the trust check falls back on the state's last verdict and the abilities come back
 * empty. Only the Wayland check keeps its result here, behind its own mutex.
 */
#include "platform/x11/SystemAccessibilityTrust.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/x11/X11ClientMessages.h"
#include "platform/x11/X11DesktopState.h"
#include "platform/x11/X11ToolkitWindows.h"

namespace quorvane {

SystemAccessibilityTrust::SystemAccessibilityTrust(std::shared_ptr<X11DesktopState> state)
    : state_(std::move(state)) {}

// Needs two round trips, since the second asks about the window that the first one names. Both
// share one deadline, so a slow first answer leaves less time for the second.
bool SystemAccessibilityTrust::isTrusted(bool) {
    const X11Deadline deadline = state_->deadlineFor(AccessibilityElement::systemWide());
    xcb_window_t check = XCB_NONE;
    {
        X11Query query(state_->connection(), deadline);
        query.root(X11RootFacts::wmCheck);
        if (query.run() != X11Status::answered) return state_->trusted;
        check = query.rootState().wmCheck;
    }
    if (check == XCB_NONE) return false;
    X11Query query(state_->connection(), deadline);
    query.window(check, X11WindowFacts::wmCheck);
    if (query.run() != X11Status::answered) return state_->trusted;
    const X11WindowState& window = query.windowState(check);
    // The root property can outlive the window manager that set it, and its window id may be gone
    // or reused. Requiring the window to name itself rules out such a leftover.
    return window.exists && window.supportingWmCheck == check;
}

std::optional<std::string> SystemAccessibilityTrust::windowManagerName() {
    return state_->windowManagerName(state_->deadlineFor(AccessibilityElement::systemWide()));
}

WindowManagerAbilities SystemAccessibilityTrust::windowManagerAbilities() {
    // Asked before the query below, which holds the connection while it lives.
    const bool wayland = inWaylandSession();
    const bool restoresWithoutFocus = x11::restoresWithoutFocus(windowManagerName());
    X11Query query(state_->connection(), state_->deadlineFor(AccessibilityElement::systemWide()));
    query.root(X11RootFacts::wmCheck | X11RootFacts::supported);
    // Without an answer or a window manager every ability is reported as absent, the Wayland one
    // included, whatever was found above.
    if (query.run() != X11Status::answered || query.rootState().wmCheck == XCB_NONE) return {};
    const std::vector<xcb_atom_t>& supported = query.rootState().supported;
    const auto& atoms = state_->connection().atoms();
    const auto lists = [&](X11Atom atom) {
        return std::find(supported.begin(), supported.end(), atoms[atom]) != supported.end();
    };
    // Minimising needs the hidden state and the minimise action: i3 names the hidden state, which it gives
    // windows in tabs it does not show, but no minimise action, and it ignores every request to minimise.
    const bool minimises = lists(X11Atom::netWmStateHidden) && lists(X11Atom::netWmActionMinimize);
    return {lists(X11Atom::netClientList), minimises, lists(X11Atom::netActiveWindow), wayland,
            restoresWithoutFocus};
}

bool SystemAccessibilityTrust::inWaylandSession() {
    const std::lock_guard lock(waylandMutex_);
    if (waylandSession_) return *waylandSession_;
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const bool saysWayland =
        (type != nullptr && std::string_view(type) == "wayland") || (display != nullptr && *display != '\0');
    // A session that does not claim Wayland is settled from the environment alone, with no request
    // to the server.
    if (!saysWayland) return *(waylandSession_ = false);
    X11Exchange exchange(state_->connection(), state_->deadlineFor(AccessibilityElement::systemWide()));
    // This false is not stored, so the next call asks the server again; storing it would turn one
    // missed exchange into a lasting answer.
    if (!exchange.holdsConnection()) return false;
    return *(waylandSession_ = isXwaylandConnection(exchange.raw()));
}

EventSubscription SystemAccessibilityTrust::subscribeTrustChanges(std::function<void()> handler) {
    return state_->subscribeTrust(std::move(handler));
}

}  // namespace quorvane

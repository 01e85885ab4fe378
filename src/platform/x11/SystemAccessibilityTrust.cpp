#include "platform/x11/SystemAccessibilityTrust.h"

#include "platform/x11/X11DesktopState.h"

namespace quorvane {

SystemAccessibilityTrust::SystemAccessibilityTrust(std::shared_ptr<X11DesktopState> state)
    : state_(std::move(state)) {}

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
    return window.exists && window.supportingWmCheck == check;
}

EventSubscription SystemAccessibilityTrust::subscribeTrustChanges(std::function<void()> handler) {
    return state_->subscribeTrust(std::move(handler));
}

}  // namespace quorvane

/*
 * Tells whether a compositing manager runs on the connection's screen, in two round trips that
 * share one deadline: the first looks up the atom of the screen's manager selection, the second
 * asks who owns it.
 */
#include "platform/x11/SystemScreenCaptureAccess.h"

#include <string>

#include "platform/x11/X11DesktopState.h"

namespace quorvane {

SystemScreenCaptureAccess::SystemScreenCaptureAccess(std::shared_ptr<X11DesktopState> state)
    : state_(std::move(state)) {}

bool SystemScreenCaptureAccess::preflight() {
    X11Connection& connection = state_->connection();
    const X11Deadline deadline = state_->deadlineFor(AccessibilityElement::systemWide());
    const std::string name = "_NET_WM_CM_S" + std::to_string(connection.screenNumber());
    xcb_atom_t selection = XCB_NONE;
    {
        X11Exchange exchange(connection, deadline);
        // Only an existing atom: without one no manager ever claimed the selection.
        const auto slot = exchange.expect(
            xcb_intern_atom(exchange.raw(), 1, static_cast<std::uint16_t>(name.size()), name.data()));
        if (exchange.wait() != X11Status::answered) return false;
        const auto* reply = exchange.reply<xcb_intern_atom_reply_t>(slot);
        if (reply == nullptr || reply->atom == XCB_NONE) return false;
        // Copied out of the block, whose end closes the first exchange and so lets the second one
        // have the connection.
        selection = reply->atom;
    }
    X11Exchange exchange(connection, deadline);
    const auto slot = exchange.expect(xcb_get_selection_owner(exchange.raw(), selection));
    if (exchange.wait() != X11Status::answered) return false;
    const auto* reply = exchange.reply<xcb_get_selection_owner_reply_t>(slot);
    // An atom outlives the program that interned it, so a manager that has exited leaves the name
    // without an owner.
    return reply != nullptr && reply->owner != XCB_NONE;
}

}  // namespace quorvane

#include "platform/x11/SystemOverlayStacking.h"

#include <xcb/xcb.h>

#include "platform/x11/X11DesktopState.h"

namespace quorvane {
namespace {

// Frames nest a client a few windows deep at most; a longer chain means something is wrong.
constexpr int kMaximumDepth = 8;

}  // namespace

SystemOverlayStacking::SystemOverlayStacking(std::shared_ptr<X11DesktopState> state)
    : state_(std::move(state)) {}

void SystemOverlayStacking::restack(std::uint64_t overlay, std::uint32_t relativeTo, bool above) {
    X11Connection& connection = state_->connection();
    const X11Deadline deadline = state_->deadlineFor(AccessibilityElement::systemWide());
    xcb_window_t sibling = relativeTo;
    for (int depth = 0; depth < kMaximumDepth; ++depth) {
        X11Exchange exchange(connection, deadline);
        const auto slot = exchange.expect(xcb_query_tree(exchange.raw(), sibling));
        // A window that has gone is ignored: the overlay stays where it is.
        if (exchange.wait() != X11Status::answered) return;
        const auto* reply = exchange.reply<xcb_query_tree_reply_t>(slot);
        if (reply == nullptr) return;
        if (reply->parent == connection.root() || reply->parent == XCB_NONE) break;
        sibling = reply->parent;
    }
    const std::uint32_t values[] = {
        sibling, static_cast<std::uint32_t>(above ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW)};
    X11Exchange exchange(connection, deadline);
    exchange.expect(xcb_configure_window_checked(exchange.raw(), static_cast<xcb_window_t>(overlay),
                                                 XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                                                 values));
    exchange.wait();
}

}  // namespace quorvane

/*
 * Asks the server where the pointer is on the root window and makes the answer relative to the
 * primary display, keeping it for calls that get no reply.
 */
#include "platform/x11/SystemPointer.h"

#include "platform/x11/X11DesktopState.h"

namespace quorvane {

SystemPointer::SystemPointer(std::shared_ptr<X11DesktopState> state) : state_(std::move(state)) {}

Point SystemPointer::pointerLocation() {
    X11Exchange exchange(state_->connection(), state_->deadlineFor(AccessibilityElement::systemWide()));
    const auto slot = exchange.expect(xcb_query_pointer(exchange.raw(), state_->connection().root()));
    const std::lock_guard lock(mutex_);
    if (exchange.wait() == X11Status::answered) {
        if (const auto* reply = exchange.reply<xcb_query_pointer_reply_t>(slot)) {
            const Point primary = state_->primaryOrigin();
            // With the primary display at root (1920, 0), root position (2000, 300) becomes (80,
            // 300).
            last_ = Point{reply->root_x - primary.x, reply->root_y - primary.y};
        }
    }
    return last_;
}

}  // namespace quorvane

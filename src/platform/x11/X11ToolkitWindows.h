#pragma once

#include <cstdint>

namespace quorvane {

// Asks the window manager to activate `window`, a window of a connection opened elsewhere (the toolkit's,
// given as its `xcb_connection_t*`), as a pager does for the user (_NET_ACTIVE_WINDOW, source 2, no time).
// Nothing when the connection is broken or the server knows no such request. The connection's thread.
void requestWindowManagerActivation(void* connection, std::uint32_t window);

// Whether an event of the toolkit's connection (its `xcb_generic_event_t*`) tells that the keyboard focus
// left its window. Focus that follows only the pointer, not the window, does not count.
bool isToolkitFocusLoss(const void* event);

}  // namespace quorvane

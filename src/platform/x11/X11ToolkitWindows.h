#pragma once

#include <cstdint>

namespace quorvane {

// Asks the window manager to activate `window`, a window of a connection opened elsewhere (the toolkit's,
// given as its `xcb_connection_t*`), as a pager does for the user (_NET_ACTIVE_WINDOW, source 2, no time).
// Nothing when the connection is broken or the server knows no such request. The connection's thread.
void requestWindowManagerActivation(void* connection, std::uint32_t window);

}  // namespace quorvane

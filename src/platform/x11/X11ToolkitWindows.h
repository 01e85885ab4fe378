#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane {

// Asks the window manager to activate `window`, a window of a connection opened elsewhere (the toolkit's,
// given as its `xcb_connection_t*`), as a pager does for the user (_NET_ACTIVE_WINDOW, source 2, no time).
// Nothing when the connection is broken or the server knows no such request. The connection's thread.
void requestWindowManagerActivation(void* connection, std::uint32_t window);

// Whether a tray owns the XEmbed tray selection (`_NET_SYSTEM_TRAY_S0`) on a connection opened elsewhere (the
// toolkit's); false on a broken connection. A round trip on the connection's thread.
bool systemTraySelectionOwned(void* connection);

// Whether a connection opened elsewhere (the toolkit's) is to XWayland, the X server of a Wayland
// compositor. There the compositor gives its keyboard to X clients only while one of their windows has the
// X focus: a keyboard grab alone receives no key. A round trip on the connection's thread.
bool isXwaylandConnection(void* connection);

// The atom of `name` on a connection opened elsewhere (the toolkit's); 0 (none) on a broken connection. A
// round trip on the connection's thread.
std::uint32_t toolkitAtom(void* connection, std::string_view name);

// Whether an event of the toolkit's connection (its `xcb_generic_event_t*`) tells that property `atom` of
// `window` changed.
bool isPropertyChange(const void* event, std::uint32_t window, std::uint32_t atom);

// Gives the X keyboard focus to `window`, a mapped window of a connection opened elsewhere (the toolkit's),
// at the current time, so that no earlier focus change outranks it. The connection's thread.
void focusToolkitWindow(void* connection, std::uint32_t window);

// How an event of the toolkit's connection (its `xcb_generic_event_t*`) moves the keyboard focus: true when
// it came to one of its windows, false when it left them; none for other events and for moves that do not
// count: focus that follows only the pointer, the window manager's passing keyboard grab (a key binding
// such as its close key) and a move into a window's own child.
std::optional<bool> toolkitFocusChange(const void* event);

// Whether an event of the toolkit's connection (its `xcb_generic_event_t*`) tells that the keyboard focus
// left its window. Focus that follows only the pointer, not the window, does not count.
bool isToolkitFocusLoss(const void* event);

}  // namespace quorvane

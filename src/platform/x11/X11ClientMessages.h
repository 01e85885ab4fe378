#pragma once

#include <optional>
#include <string>

#include <xcb/xcb.h>

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowState.h"

// Requests to the window manager, as EWMH and ICCCM client messages to the root window. Each is sent in
// an exchange and needs no answer; the window manager acts on it when it reads it. Requests name the
// sender as a pager (source 2), which window managers obey without focus-stealing checks.
namespace quorvane::x11 {

// _NET_MOVERESIZE_WINDOW with static gravity.
void requestMoveResize(X11Exchange& exchange, xcb_window_t window, const X11MoveResize& request);
// _NET_ACTIVE_WINDOW: focus the window (showing it when minimised).
void requestActivation(X11Exchange& exchange, xcb_window_t window);
// Shows a minimised window again without asking for the focus, and raises it: _NET_WM_STATE remove
// _NET_WM_STATE_HIDDEN, then a map of the client window (ICCCM: a MapRequest of an Iconic window asks for
// NormalState), then _NET_RESTACK_WINDOW. What window managers as installed do with an iconic xterm:
//
//   request                               openbox           metacity           fluxbox
//   _NET_ACTIVE_WINDOW, time 0 or now     shown, focused    shown, focused     shown, focused
//   _NET_ACTIVE_WINDOW, an old time       shown, focused    ignored            shown, focused
//   map                                   shown, focused    shown, unfocused   shown, focused
//   _NET_WM_STATE remove HIDDEN           shown, unfocused  ignored            shown, focused
//
// (either source, application or pager). Openbox takes the state request and then ignores the map of a
// window it shows already; metacity ignores the state request and takes the map. Neither raises a window
// it shows unfocused: the restack does, without focusing it. Fluxbox focuses every window it shows again.
void requestRestore(X11Exchange& exchange, xcb_window_t window);
// Whether the window manager of that name (`_NET_WM_NAME` of its `_NET_SUPPORTING_WM_CHECK` window) is
// one that `requestRestore` shows windows to without focusing them: openbox and metacity, by the table
// above. Any other keeps `requestActivation`, which focuses the window it shows under all of them.
bool restoresWithoutFocus(const std::optional<std::string>& windowManagerName);
// Whether the window manager of that name places every window it does not mark as floating
// (I3_FLOATING_WINDOW) and leaves that window's own moves and resizes unanswered: i3.
bool tilesUnmarkedWindows(const std::optional<std::string>& windowManagerName);
// _NET_RESTACK_WINDOW: put the window above its siblings.
void requestRaise(X11Exchange& exchange, xcb_window_t window);
// WM_CHANGE_STATE to IconicState: minimise the window.
void requestIconify(X11Exchange& exchange, xcb_window_t window);
// _NET_WM_STATE add or remove _NET_WM_STATE_FULLSCREEN.
void requestFullScreen(X11Exchange& exchange, xcb_window_t window, bool fullScreen);
// _NET_WM_STATE remove _NET_WM_STATE_MAXIMIZED_VERT and _NET_WM_STATE_MAXIMIZED_HORZ.
void requestUnmaximize(X11Exchange& exchange, xcb_window_t window);
// _NET_WM_STATE add or remove _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER of one of our own
// windows, sent as the application that owns it (source 1).
void requestTaskbarListing(X11Exchange& exchange, xcb_window_t window, bool listed);

}  // namespace quorvane::x11

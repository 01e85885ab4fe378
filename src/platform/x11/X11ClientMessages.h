#pragma once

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

#pragma once

namespace quorvane {

// What the running window manager says it does, of what the system needs from it (`_NET_SUPPORTED` on
// X11): listing its windows, minimising them, and naming the active one.
struct WindowManagerAbilities {
    bool listsWindows = true;
    bool minimises = true;
    bool namesActiveWindow = true;
    // The X server is XWayland in a Wayland session: the compositor's native Wayland windows are out of
    // X11's sight, and an X11 key grab fires only while an X11 window has the focus.
    bool waylandSession = false;

    bool complete() const { return listsWindows && minimises && namesActiveWindow; }
    friend bool operator==(const WindowManagerAbilities&, const WindowManagerAbilities&) = default;
};

}  // namespace quorvane

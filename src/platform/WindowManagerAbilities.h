#pragma once

namespace quorvane {

// What the running window manager says it does, of what the system needs from it (`_NET_SUPPORTED` on
// X11): listing its windows, minimising them, and naming the active one. And what it is known to do:
// whether it can show a minimised window again without focusing it.
struct WindowManagerAbilities {
    bool listsWindows = true;
    bool minimises = true;
    bool namesActiveWindow = true;
    // The X server is XWayland in a Wayland session: the compositor's native Wayland windows are out of
    // X11's sight, and an X11 key grab fires only while an X11 window has the focus.
    bool waylandSession = false;
    // It shows a minimised window again, when asked, without giving it the focus. Known by trying, for
    // the window managers named in `x11::restoresWithoutFocus`; any other may focus each window it shows
    // again, and the system expects that focus as its own doing.
    bool restoresWithoutFocus = false;

    bool complete() const { return listsWindows && minimises && namesActiveWindow; }
    friend bool operator==(const WindowManagerAbilities&, const WindowManagerAbilities&) = default;
};

}  // namespace quorvane

#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstddef>
#include <string_view>

namespace quorvane {

// The atoms the backend speaks, beyond the predefined ones (WM_NAME, WM_CLASS, WM_TRANSIENT_FOR,
// WM_NORMAL_HINTS, WM_HINTS, CARDINAL, WINDOW, ATOM, STRING).
enum class X11Atom : std::size_t {
    utf8String,
    wmState,
    wmChangeState,
    wmWindowRole,
    wmProtocols,
    wmTakeFocus,
    netSupportingWmCheck,
    netClientList,
    netClientListStacking,
    netActiveWindow,
    netCurrentDesktop,
    netWmDesktop,
    netWmName,
    netWmPid,
    netWmState,
    netWmStateHidden,
    netWmStateFullscreen,
    netWmStateMaximizedVert,
    netWmStateMaximizedHorz,
    netWmStateAbove,
    netWmStateBelow,
    netWmStateSkipTaskbar,
    netWmStateSkipPager,
    netWmWindowType,
    netWmWindowTypeNormal,
    netWmWindowTypeDialog,
    netWmWindowTypeUtility,
    netWmWindowTypeToolbar,
    netWmWindowTypeDock,
    netWmWindowTypeDesktop,
    netWmWindowTypeSplash,
    netWmWindowTypeNotification,
    netWmAllowedActions,
    netWmActionMove,
    netWmActionResize,
    netWmActionMinimize,
    netWmActionFullscreen,
    netFrameExtents,
    netMoveresizeWindow,
    netRestackWindow,
    netWmWindowOpacity,
    gtkApplicationId,
    compoundText,
    netSupported,
    i3FloatingWindow,
    count,
};

// The server's numbers for the atoms above, interned once per connection.
class X11Atoms {
public:
    static constexpr std::size_t count = static_cast<std::size_t>(X11Atom::count);

    static std::string_view name(X11Atom atom);

    xcb_atom_t operator[](X11Atom atom) const { return values_[static_cast<std::size_t>(atom)]; }
    void set(X11Atom atom, xcb_atom_t value) { values_[static_cast<std::size_t>(atom)] = value; }

private:
    std::array<xcb_atom_t, count> values_{};
};

}  // namespace quorvane

/*
 * Derives answers about an X11 client window from facts already gathered in an X11WindowState, and
 * turns a requested outer frame into the values of a move and resize request. The functions keep
 * no state and send nothing to the server. outerFrame adds border and extents to the client area,
 * and moveResizeFor takes them off again, so the two must agree on what counts as the frame. The
 * remaining functions compare the window's atoms with the known ones.
 */
#include "platform/x11/X11WindowState.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/AccessibilityNames.h"

namespace quorvane {
namespace {

bool contains(const std::vector<xcb_atom_t>& atoms, xcb_atom_t atom) {
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

constexpr std::uint32_t iconicStateValue = 3;
constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

// Clamps before the cast, because converting a double outside the range of the integer type is
// undefined behaviour. Halves round away from zero, so -10.5 becomes -11.
std::int32_t clampedCoordinate(double value) {
    constexpr double limit = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(std::round(value), -limit, limit));
}

// The lower bound also catches sizes that went negative once frame and border were taken off: an
// outer width of 5 with 8 of extents gives -3 and is sent as 1.
std::uint32_t clampedLength(double value) {
    return static_cast<std::uint32_t>(std::clamp(std::round(value), 1.0, 65535.0));
}

}  // namespace

std::optional<Rect> outerFrame(const X11WindowState& window) {
    if (!window.size || !window.rootPosition) return std::nullopt;
    const auto& e = window.extents;
    const double border = window.border;
    // The root position lies inside the border, so the border comes off as well as the extent.
    // With position (105, 130), border 1, left 4 and top 24 the origin is (100, 105); a width of
    // 800 with right 4 becomes 810.
    return Rect(window.rootPosition->x - border - e.left, window.rootPosition->y - border - e.top,
                window.size->width + 2 * border + e.left + e.right,
                window.size->height + 2 * border + e.top + e.bottom);
}

X11MoveResize moveResizeFor(std::optional<Point> outerOrigin, std::optional<Size> outerSize,
                            const X11FrameExtents& extents, std::uint32_t border, bool byClientCorner) {
    X11MoveResize request;
    request.gravity = byClientCorner ? X11Gravity::fixed : X11Gravity::northWest;
    if (outerOrigin) {
        // The border is not added, since static gravity means the client's corner with its border
        // included. For an outer x of 100 and a left extent of 4 the request says 104.
        request.x = clampedCoordinate(outerOrigin->x + (byClientCorner ? extents.left : 0));
        request.y = clampedCoordinate(outerOrigin->y + (byClientCorner ? extents.top : 0));
    }
    if (outerSize) {
        const double border2 = 2.0 * border;
        request.width = clampedLength(outerSize->width - extents.left - extents.right - border2);
        request.height = clampedLength(outerSize->height - extents.top - extents.bottom - border2);
    }
    return request;
}

std::string_view subroleOf(const X11WindowState& window, const X11Atoms& atoms) {
    // The first type the window names that the backend knows decides, as the window manager reads it.
    for (const xcb_atom_t type : window.types) {
        if (type == atoms[X11Atom::netWmWindowTypeNormal]) {
            // An explicit normal type on a transient window gives unknown, whereas a transient
            // window without a type is a dialog below.
            return window.transient ? ax::subrole::unknown : ax::subrole::standardWindow;
        }
        if (type == atoms[X11Atom::netWmWindowTypeDialog]) return ax::subrole::dialog;
        if (type == atoms[X11Atom::netWmWindowTypeUtility] ||
            type == atoms[X11Atom::netWmWindowTypeToolbar]) {
            return ax::subrole::floatingWindow;
        }
        if (type == atoms[X11Atom::netWmWindowTypeDock] || type == atoms[X11Atom::netWmWindowTypeDesktop] ||
            type == atoms[X11Atom::netWmWindowTypeSplash] ||
            type == atoms[X11Atom::netWmWindowTypeNotification]) {
            return ax::subrole::unknown;
        }
    }
    // Types were named but none matched above, which is kept apart from naming no type at all.
    if (!window.types.empty()) return ax::subrole::unknown;
    // Without a type, a transient window is a dialog and any other a normal window.
    return window.transient ? ax::subrole::dialog : ax::subrole::standardWindow;
}

bool isMinimized(const X11WindowState& window, const X11Atoms& atoms) {
    return contains(window.netState, atoms[X11Atom::netWmStateHidden]) || window.wmState == iconicStateValue;
}

bool isFullScreen(const X11WindowState& window, const X11Atoms& atoms) {
    return contains(window.netState, atoms[X11Atom::netWmStateFullscreen]);
}

bool isMaximized(const X11WindowState& window, const X11Atoms& atoms) {
    return contains(window.netState, atoms[X11Atom::netWmStateMaximizedVert]) ||
           contains(window.netState, atoms[X11Atom::netWmStateMaximizedHorz]);
}

// A missing list allows the action, but a list that is present and empty allows none.
bool allows(const X11WindowState& window, xcb_atom_t action) {
    return !window.allowedActions || contains(*window.allowedActions, action);
}

// The order decides when several apply: a dock that is also marked above still gets dockLayer.
int layerOf(const X11WindowState& window, const X11Atoms& atoms, int dockLayer) {
    if (contains(window.types, atoms[X11Atom::netWmWindowTypeDock])) return dockLayer;
    if (contains(window.netState, atoms[X11Atom::netWmStateAbove])) return 3;
    if (contains(window.netState, atoms[X11Atom::netWmStateBelow])) return -1;
    return 0;
}

bool isOnCurrentDesktop(const X11WindowState& window, std::optional<std::uint32_t> currentDesktop) {
    // A desktop unknown on either side counts as the current one, so such a window is not treated
    // as hidden elsewhere.
    return !window.desktop || !currentDesktop || *window.desktop == allDesktops ||
           *window.desktop == *currentDesktop;
}

bool isRegularWindow(const X11WindowState& window, const X11Atoms& atoms) {
    // Looks through the whole type list, unlike subroleOf, which stops at the first known type. A
    // window listing normal and then dock is therefore a standard window there but not a regular
    // one here.
    for (const auto type : {X11Atom::netWmWindowTypeDock, X11Atom::netWmWindowTypeDesktop,
                            X11Atom::netWmWindowTypeSplash, X11Atom::netWmWindowTypeNotification}) {
        if (contains(window.types, atoms[type])) return false;
    }
    return true;
}

}  // namespace quorvane

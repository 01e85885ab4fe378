#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Geometry.h"
#include "platform/x11/X11Atoms.h"

namespace quorvane {

// The facts of a client window a query can fetch, as bits.
enum class X11WindowFacts : std::uint32_t {
    none = 0,
    geometry = 1u << 0,      // size and border width
    position = 1u << 1,      // the top-left corner inside the border, on the root
    frameExtents = 1u << 2,  // the window manager's frame around it
    title = 1u << 3,         // _NET_WM_NAME, else WM_NAME
    role = 1u << 4,          // WM_WINDOW_ROLE
    state = 1u << 5,         // _NET_WM_STATE and WM_STATE
    type = 1u << 6,          // _NET_WM_WINDOW_TYPE and WM_TRANSIENT_FOR
    // _NET_WM_ALLOWED_ACTIONS, and i3's mark of a window it floats
    allowedActions = 1u << 7,
    sizeHints = 1u << 8,
    pid = 1u << 9,
    desktop = 1u << 10,
    windowClass = 1u << 11,  // WM_CLASS and _GTK_APPLICATION_ID
    opacity = 1u << 12,
    mapState = 1u << 13,
    wmCheck = 1u << 14,  // _NET_SUPPORTING_WM_CHECK on the window itself
    input = 1u << 15,    // the input hint of WM_HINTS and WM_TAKE_FOCUS in WM_PROTOCOLS
    outerFrame = geometry | position | frameExtents,
};

constexpr X11WindowFacts operator|(X11WindowFacts a, X11WindowFacts b) {
    return static_cast<X11WindowFacts>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool includes(X11WindowFacts set, X11WindowFacts facts) {
    return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(facts)) ==
           static_cast<std::uint32_t>(facts);
}

struct X11FrameExtents {
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;

    friend bool operator==(const X11FrameExtents&, const X11FrameExtents&) = default;
};

struct X11WindowClass {
    std::string instance{};
    std::string className{};

    friend bool operator==(const X11WindowClass&, const X11WindowClass&) = default;
};

// What a query learned about one client window. Only the facts asked for are filled in; a property the
// window does not have stays empty.
struct X11WindowState {
    bool exists = true;  // false when the server no longer knows the window

    std::optional<Size> size{};
    std::uint32_t border = 0;
    std::optional<Point> rootPosition{};  // top-left corner inside the border, in root coordinates
    X11FrameExtents extents{};            // zero without a frame
    // The window manager names no extents: they were measured from its frame window instead.
    bool extentsMeasured = false;
    std::optional<std::string> title{};
    std::optional<std::string> role{};
    std::vector<xcb_atom_t> netState{};
    std::optional<std::uint32_t> wmState{};
    std::vector<xcb_atom_t> types{};
    bool transient = false;
    std::optional<std::vector<xcb_atom_t>> allowedActions{};  // none: the window manager names none
    bool fixedSize = false;                                   // minimum size equals maximum size
    bool markedFloating = false;                              // I3_FLOATING_WINDOW: i3 floats it
    std::optional<std::int32_t> pid{};
    std::optional<std::uint32_t> desktop{};
    std::optional<X11WindowClass> windowClass{};
    std::optional<std::string> applicationId{};
    std::optional<double> opacity{};
    bool viewable = false;
    // The client takes the keyboard focus: its input hint is not false, or it offers WM_TAKE_FOCUS. One
    // that does neither (xeyes) is never made active by a window manager.
    bool takesInput = true;
    xcb_window_t supportingWmCheck = XCB_NONE;
};

// The outer frame in root coordinates: the client area and its border grown by the frame extents.
std::optional<Rect> outerFrame(const X11WindowState& window);

// How the window manager reads a requested position: as the frame's top-left corner (north-west), or as
// the client's own top-left corner, border included (static).
enum class X11Gravity : std::uint32_t { northWest = 1, fixed = 10 };

// What a _NET_MOVERESIZE_WINDOW request carries for an outer frame change: a position in the gravity's
// sense and the client's own size. Position and size are each optional, as in the request.
struct X11MoveResize {
    X11Gravity gravity = X11Gravity::northWest;
    std::optional<std::int32_t> x{};
    std::optional<std::int32_t> y{};
    std::optional<std::uint32_t> width{};
    std::optional<std::uint32_t> height{};

    friend bool operator==(const X11MoveResize&, const X11MoveResize&) = default;
};

// The request that puts the outer frame's origin and/or size (root coordinates) where asked, for a
// window with these extents and border. A window manager that supports frame extents is asked for the
// frame's own corner (north-west gravity: exact even where it still counts a border the client had before
// it was managed); one that does not reads any position as the client's corner, border included, so that
// is what it is asked for (static gravity). Sizes below one pixel of client area become one pixel.
X11MoveResize moveResizeFor(std::optional<Point> outerOrigin, std::optional<Size> outerSize,
                            const X11FrameExtents& extents, std::uint32_t border, bool byClientCorner);

// "AXStandardWindow", "AXDialog", "AXFloatingWindow" or "AXUnknown" by window type and transience.
std::string_view subroleOf(const X11WindowState& window, const X11Atoms& atoms);

bool isMinimized(const X11WindowState& window, const X11Atoms& atoms);
bool isFullScreen(const X11WindowState& window, const X11Atoms& atoms);
// Maximised in either direction.
bool isMaximized(const X11WindowState& window, const X11Atoms& atoms);

// Whether the window manager allows the action on the window; a window manager that names no allowed
// actions allows everything.
bool allows(const X11WindowState& window, xcb_atom_t action);

// The stacking layer: docks at `dockLayer`, "above" windows over ordinary ones, "below" under them.
int layerOf(const X11WindowState& window, const X11Atoms& atoms, int dockLayer);

// Shown on the current desktop (or on all of them, or the window manager has no desktops).
bool isOnCurrentDesktop(const X11WindowState& window, std::optional<std::uint32_t> currentDesktop);

// An ordinary application window rather than a dock, desktop, splash or notification.
bool isRegularWindow(const X11WindowState& window, const X11Atoms& atoms);

}  // namespace quorvane

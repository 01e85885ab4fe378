#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowState.h"

namespace quorvane {

enum class X11RootFacts : std::uint32_t {
    none = 0,
    clientList = 1u << 0,  // _NET_CLIENT_LIST
    stacking = 1u << 1,    // _NET_CLIENT_LIST_STACKING
    activeWindow = 1u << 2,
    currentDesktop = 1u << 3,
    wmCheck = 1u << 4,    // _NET_SUPPORTING_WM_CHECK on the root
    supported = 1u << 5,  // _NET_SUPPORTED
};

constexpr X11RootFacts operator|(X11RootFacts a, X11RootFacts b) {
    return static_cast<X11RootFacts>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool includes(X11RootFacts set, X11RootFacts facts) {
    return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(facts)) ==
           static_cast<std::uint32_t>(facts);
}

struct X11RootState {
    std::vector<xcb_window_t> clientList{};  // in the order the window manager took them on
    std::vector<xcb_window_t> stacking{};    // bottom to top
    xcb_window_t activeWindow = XCB_NONE;
    std::optional<std::uint32_t> currentDesktop{};
    xcb_window_t wmCheck = XCB_NONE;
    std::vector<xcb_atom_t> supported{};  // what the window manager says it supports
};

// Facts about the root and any number of windows, fetched in one round trip.
class X11Query {
public:
    X11Query(X11Connection& connection, X11Deadline deadline) : exchange_(connection, deadline) {}

    void root(X11RootFacts facts);
    void window(xcb_window_t window, X11WindowFacts facts);
    // Asks, for this connection, for the window's structure and property events, before the facts
    // fetched with it are read, so no later change goes unseen.
    void watch(xcb_window_t window);

    X11Status run();

    const X11RootState& rootState() const { return root_; }
    // The state of a window asked about (an empty one for any other window).
    const X11WindowState& windowState(xcb_window_t window) const;

private:
    using Slot = X11Exchange::Slot;
    struct Pending {
        X11WindowFacts facts = X11WindowFacts::none;
        std::vector<std::pair<X11WindowFacts, std::vector<Slot>>> slots;
        std::optional<Slot> watch;
    };

    Slot property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint32_t length);
    void collectRoot();
    void collectWindow(xcb_window_t window, const Pending& pending, X11WindowState& state);
    // For reparented windows without _NET_FRAME_EXTENTS: the extents measured from the window manager's
    // frame window (the window's ancestor that is a child of the root); one round trip per level.
    X11Status measureFrames();

    X11Exchange exchange_;
    X11RootFacts rootFacts_ = X11RootFacts::none;
    std::vector<std::pair<X11RootFacts, Slot>> rootSlots_;
    std::map<xcb_window_t, Pending> pending_;
    std::map<xcb_window_t, xcb_window_t> unframed_;  // window -> its parent, when it has no extents
    X11RootState root_;
    std::map<xcb_window_t, X11WindowState> windows_;
};

}  // namespace quorvane

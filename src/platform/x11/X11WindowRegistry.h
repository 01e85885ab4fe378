#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/x11/X11WindowState.h"

namespace quorvane {

// The facts that stay the same for a client window's whole life, kept once read.
struct X11WindowIdentity {
    std::optional<std::int32_t> pid{};
    std::optional<X11WindowClass> windowClass{};
    std::optional<std::string> applicationId{};

    friend bool operator==(const X11WindowIdentity&, const X11WindowIdentity&) = default;
};

// Element tokens for client windows. A window gets a token the first time the backend meets it and keeps
// it until it is destroyed. Tokens are never given out twice, so an element never designates a later
// window that the server gave the same id. Thread safe.
class X11WindowRegistry {
public:
    std::uint64_t tokenFor(xcb_window_t window);
    std::optional<xcb_window_t> window(std::uint64_t token) const;

    // The window is gone: its token designates nothing from now on, and its id may come back as a new
    // window with a new token. Returns the token it had.
    std::optional<std::uint64_t> forget(xcb_window_t window);

    std::optional<X11WindowIdentity> identity(xcb_window_t window) const;
    void remember(xcb_window_t window, X11WindowIdentity identity);

private:
    mutable std::mutex mutex_;
    std::uint64_t nextToken_ = 1;
    std::unordered_map<xcb_window_t, std::uint64_t> tokens_;
    std::unordered_map<std::uint64_t, xcb_window_t> windows_;
    std::unordered_map<xcb_window_t, X11WindowIdentity> identities_;
};

}  // namespace quorvane

#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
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
//
// The event reader learns of a destruction in the server's order, so what it hands out is always of the
// live window. A read of the server on another thread may answer for a window that the reader then sees
// destroyed, and whose id a new window may already carry: such a read gives that id neither a token nor an
// identity (the destroyed window's facts would otherwise pass for the new window's).
class X11WindowRegistry {
public:
    // Held while a read of the server is in use; the destructions seen meanwhile are kept until then.
    class Read {
    public:
        Read(X11WindowRegistry& registry, std::uint64_t mark) : registry_(registry), mark_(mark) {}
        ~Read() { registry_.endRead(mark_); }
        Read(const Read&) = delete;
        Read& operator=(const Read&) = delete;

        std::uint64_t mark() const { return mark_; }

    private:
        X11WindowRegistry& registry_;
        std::uint64_t mark_;
    };

    // Begins a read; called before the read's first request is sent.
    std::shared_ptr<const Read> beginRead();

    // For the event reader: the token of a window it knows to be alive.
    std::uint64_t tokenFor(xcb_window_t window);
    // For a read: the window's token, none when the window was destroyed after the read began.
    std::optional<std::uint64_t> tokenFor(xcb_window_t window, const Read& read);
    std::optional<xcb_window_t> window(std::uint64_t token) const;
    // The token the window has, none when the backend never met it as a client.
    std::optional<std::uint64_t> knownToken(xcb_window_t window) const;

    // The window is gone: its token designates nothing from now on, and its id may come back as a new
    // window with a new token. Returns the token it had.
    std::optional<std::uint64_t> forget(xcb_window_t window);

    std::optional<X11WindowIdentity> identity(xcb_window_t window) const;
    // For the event reader.
    void remember(xcb_window_t window, X11WindowIdentity identity);
    // For a read: nothing is kept when the window was destroyed after the read began.
    void remember(xcb_window_t window, X11WindowIdentity identity, const Read& read);

    // What is kept per window (tokens, identities, destructions reads in use may still need).
    struct Counts {
        std::size_t tokens = 0;
        std::size_t identities = 0;
        std::size_t destructions = 0;

        friend bool operator==(const Counts&, const Counts&) = default;
    };
    Counts counts() const;

private:
    void endRead(std::uint64_t mark);
    std::uint64_t tokenLocked(xcb_window_t window);
    bool destroyedSince(xcb_window_t window, std::uint64_t mark) const;

    mutable std::mutex mutex_;
    std::uint64_t nextToken_ = 1;
    std::unordered_map<xcb_window_t, std::uint64_t> tokens_;
    std::unordered_map<std::uint64_t, xcb_window_t> windows_;
    std::unordered_map<xcb_window_t, X11WindowIdentity> identities_;
    // Destructions are counted; those seen while reads are in use are kept by id with their count.
    std::uint64_t destructions_ = 0;
    std::unordered_map<xcb_window_t, std::uint64_t> destroyedAt_;
    std::multiset<std::uint64_t> readsInUse_;
};

}  // namespace quorvane

#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DesktopReadError.h"
#include "platform/Expected.h"
#include "platform/x11/X11Atoms.h"

namespace quorvane {

using X11Deadline = std::chrono::steady_clock::time_point;

enum class X11ConnectError {
    cannotConnect,  // no server at the display
    refused,        // the server is there and refused the connection (authorisation, too many clients)
    noAnswer,       // the server did not answer in time
};

std::string_view message(X11ConnectError error);

// How waiting for the server ended.
enum class X11Status {
    answered,        // every expected answer arrived (each may still be an X error)
    timedOut,        // the deadline passed first
    connectionLost,  // the connection broke
};

// The failure a read of the whole desktop reports for a wait that did not end answered; none for one that
// did.
std::optional<DesktopReadError> readFailure(X11Status status);

// One connection to the X server. Requests are answered through exchanges, one at a time; xcb itself is
// thread safe, the one-at-a-time rule is what lets a waiting exchange sleep on the socket without another
// thread taking its answers away.
class X11Connection {
public:
    // Connects to `display` (none: $DISPLAY) and interns the atoms within `timeout`. A connection that
    // keeps events queues them for `nextEvent`; any other drops whatever events reach it.
    static Expected<std::unique_ptr<X11Connection>, X11ConnectError> open(
        const std::optional<std::string>& display, std::chrono::milliseconds timeout, bool keepsEvents);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_window_t root() const { return root_; }
    // The number of the screen the connection uses (the n of per-screen names such as _NET_WM_CM_Sn).
    int screenNumber() const { return screenNumber_; }
    const X11Atoms& atoms() const { return atoms_; }
    int fileDescriptor() const;
    bool isBroken() const;
    // The first event number of the RandR extension, when the server has it.
    std::optional<std::uint8_t> randrFirstEvent() const { return randrFirstEvent_; }
    // Whether the server has the X Resource extension, which names the process of a window's client.
    bool hasResourceExtension() const { return hasResourceExtension_; }

    // How many times an exchange waited for the server.
    std::uint64_t roundTrips() const { return roundTrips_.load(std::memory_order_relaxed); }
    // How many requests exchanges waited for.
    std::uint64_t requests() const { return requests_.load(std::memory_order_relaxed); }

    // The next queued event, reading what the socket holds; null when there is none. Only for the thread
    // that owns a connection keeping events. The caller frees the event.
    xcb_generic_event_t* nextEvent();

private:
    friend class X11Exchange;

    X11Connection(xcb_connection_t* connection, bool keepsEvents);

    xcb_connection_t* connection_;
    bool keepsEvents_;
    xcb_window_t root_ = XCB_NONE;
    int screenNumber_ = 0;
    X11Atoms atoms_;
    std::optional<std::uint8_t> randrFirstEvent_;
    bool hasResourceExtension_ = false;
    std::timed_mutex mutex_;
    std::atomic<std::uint64_t> roundTrips_{0};
    std::atomic<std::uint64_t> requests_{0};
};

// Requests sent together and answered together: one round trip. An exchange holds its connection from
// construction to destruction (waiting at most until its deadline to get it), so build it, send, wait and
// drop it promptly. Answers that arrive after a time-out are thrown away when they come.
class X11Exchange {
public:
    using Slot = std::size_t;

    X11Exchange(X11Connection& connection, X11Deadline deadline);
    ~X11Exchange();
    X11Exchange(const X11Exchange&) = delete;
    X11Exchange& operator=(const X11Exchange&) = delete;

    // False when the connection stayed busy until the deadline; requests then go nowhere.
    bool holdsConnection() const { return held_; }
    xcb_connection_t* raw() const { return connection_.connection_; }
    X11Connection& connection() const { return connection_; }

    // Records a request to wait for: one with a reply, or a `_checked` request without one.
    template <class Cookie>
    Slot expect(Cookie cookie) {
        return expectSequence(cookie.sequence, std::is_same_v<Cookie, xcb_void_cookie_t>);
    }

    // Sends everything and waits for every expected answer until the deadline.
    X11Status wait();

    // The reply of a slot, null when it failed, was not answered or has none.
    template <class Reply>
    const Reply* reply(Slot slot) const {
        return static_cast<const Reply*>(answers_[slot].reply);
    }
    // The X error code of a slot (XCB_WINDOW for BadWindow and so on); 0 when it has none.
    std::uint8_t errorCode(Slot slot) const;

private:
    struct Answer {
        unsigned int sequence = 0;
        bool done = false;
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
    };

    Slot expectSequence(unsigned int sequence, bool withoutReply);

    X11Connection& connection_;
    X11Deadline deadline_;
    std::unique_lock<std::timed_mutex> lock_;
    bool held_ = false;
    bool needsSync_ = false;
    std::vector<Answer> answers_;
};

}  // namespace quorvane

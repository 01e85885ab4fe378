#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// One way xcb tries to reach the X server of a display.
struct X11DisplayWay {
    enum class Kind : std::uint8_t { abstractSocket, socketFile, tcp };

    Kind kind = Kind::socketFile;
    std::string name;        // the socket's name (an abstract one without its leading NUL), or the TCP host
    std::uint16_t port = 0;  // TCP only
    bool bracketedIpv6 = false;  // TCP only: the host was given as "[address]", a numeric IPv6 address

    friend bool operator==(const X11DisplayWay&, const X11DisplayWay&) = default;
};

// The ways xcb tries, in its order, to reach the server of `display`, read by xcb's own rules:
// "[protocol/][host]:number[.screen]"; an empty host or "unix" (as the host or the protocol) is the local
// server's abstract socket, then its socket file, and with neither a host nor a protocol TCP on localhost
// last; another host is TCP on port 6000 + number (protocol "tcp", "inet" or "inet6", or none). Empty for a
// name xcb does not read, or by which it can never connect.
std::vector<X11DisplayWay> x11DisplayWays(std::string_view display);

// Whether the X server of a display still takes connections, asked the ways xcb would reach it.
class X11ServerProbe {
public:
    // For `display` (none: $DISPLAY). Host names are resolved here, so that `refusesConnections` can run
    // in a signal handler. With `localOnly`, a display reached over TCP at an address not of this machine
    // cannot be judged.
    X11ServerProbe(const std::optional<std::string>& display, bool localOnly);

    // Whether every way refuses a connection at once: no socket there, or nothing listening. False in any
    // doubt: a way that connects, one that neither connects nor fails within a moment or fails otherwise,
    // and a display whose ways cannot all be judged. Async-signal-safe.
    bool refusesConnections() const;

    // Whether the server has gone: every way refuses, or the connection that xcb would make closes before
    // the server answers it. A server that answers, even by refusing the connection (an authorisation it
    // does not accept, too many clients), has not gone; one only slow to answer is waited for, as a
    // connecting client does.
    bool serverGone() const;

private:
    struct Address {
        sockaddr_storage address{};
        socklen_t length = 0;
    };
    static constexpr std::size_t capacity = 8;

    std::array<Address, capacity> addresses_{};
    std::size_t count_ = 0;
    bool judged_ = false;  // every way xcb takes is among the addresses
};

}  // namespace quorvane

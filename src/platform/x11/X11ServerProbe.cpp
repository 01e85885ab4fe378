#include "platform/x11/X11ServerProbe.h"

#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace quorvane {
namespace {

constexpr int tcpPortBase = 6000;
constexpr const char* socketFolder = "/tmp/.X11-unix/X";
// How long a connection may take to be accepted or refused before the probe stops waiting: a local server
// answers at once, loaded or stopped (the system accepts for it).
constexpr int connectWaitMs = 1000;

// The length of the run of decimal digits `text` starts with.
std::size_t digitsAtStart(std::string_view text) {
    std::size_t count = 0;
    while (count < text.size() && text[count] >= '0' && text[count] <= '9') ++count;
    return count;
}

enum class Outcome { connected, refused, unknown };

// Whether a failed connection says that nothing takes connections there.
bool isNothingThere(int error) {
    return error == ECONNREFUSED || error == ENOENT || error == EADDRNOTAVAIL || error == ENETUNREACH ||
           error == EAFNOSUPPORT;
}

// Connects a new socket to `address`, waiting `connectWaitMs` at most; the socket when it connected, else
// -1. Async-signal-safe.
int connectWithin(const sockaddr_storage& address, socklen_t length, Outcome& outcome) {
    const int socket = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        outcome = isNothingThere(errno) ? Outcome::refused : Outcome::unknown;
        return -1;
    }
    int error = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), length) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
        pollfd descriptor{socket, POLLOUT, 0};
        int ready = 0;
        do {
            ready = ::poll(&descriptor, 1, connectWaitMs);
        } while (ready < 0 && errno == EINTR);
        socklen_t size = sizeof error;
        if (ready <= 0 || ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = ETIMEDOUT;
    }
    if (error == 0) {
        outcome = Outcome::connected;
        return socket;
    }
    ::close(socket);
    outcome = isNothingThere(error) ? Outcome::refused : Outcome::unknown;
    return -1;
}

// Whether the connected `socket` is closed before the server answers its setup. The setup asks for no
// authorisation: the server answers it all the same, if only to refuse it. Waits as long as the server
// takes.
bool closedUnanswered(int socket) {
    // Byte order 'l' (least significant byte first), protocol 11.0, no authorisation.
    const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (::send(socket, setup, sizeof setup, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof setup))
        return errno == EPIPE || errno == ECONNRESET;
    pollfd descriptor{socket, POLLIN, 0};
    for (;;) {
        if (::poll(&descriptor, 1, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        char first = 0;
        const ssize_t count = ::recv(socket, &first, 1, 0);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return count == 0 || (count < 0 && errno == ECONNRESET);
    }
}

bool isLoopback(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        const auto& ip = reinterpret_cast<const sockaddr_in&>(address).sin_addr;
        return (ntohl(ip.s_addr) >> 24) == 127;
    }
    if (address.ss_family == AF_INET6) {
        const auto& ip = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&ip) || (IN6_IS_ADDR_V4MAPPED(&ip) && ip.s6_addr[12] == 127);
    }
    return false;
}

bool sameHost(const sockaddr* a, const sockaddr_storage& b) {
    if (a == nullptr || a->sa_family != b.ss_family) return false;
    if (a->sa_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in&>(b).sin_addr.s_addr;
    if (a->sa_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr,
                           &reinterpret_cast<const sockaddr_in6&>(b).sin6_addr, sizeof(in6_addr)) == 0;
    return false;
}

// Whether `address` is one of this machine's: a loopback address or one of its interfaces'.
bool isThisMachine(const sockaddr_storage& address) {
    if (isLoopback(address)) return true;
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) return false;
    bool found = false;
    for (const ifaddrs* entry = interfaces; entry != nullptr && !found; entry = entry->ifa_next)
        found = sameHost(entry->ifa_addr, address);
    ::freeifaddrs(interfaces);
    return found;
}

}  // namespace

std::vector<X11DisplayWay> x11DisplayWays(std::string_view display) {
    std::optional<std::string_view> protocol;
    if (const auto slash = display.rfind('/'); slash != std::string_view::npos) {
        protocol = display.substr(0, slash);
        display.remove_prefix(slash + 1);
    }
    const auto colon = display.rfind(':');
    if (colon == std::string_view::npos) return {};
    const std::string_view host = display.substr(0, colon);
    std::string_view rest = display.substr(colon + 1);
    // The number, in decimal digits (xcb's reading also takes a sign or spaces before them: such a name gives
    // no way here, and no judgement).
    const std::size_t numberDigits = digitsAtStart(rest);
    if (numberDigits == 0 || numberDigits > 10) return {};
    const long long number = std::atoll(std::string(rest.substr(0, numberDigits)).c_str());
    // Beyond what xcb reads into an int and adds 6000 to, its reading is nobody's.
    if (number > INT_MAX - tcpPortBase) return {};
    rest.remove_prefix(numberDigits);
    if (!rest.empty()) {
        if (rest.front() != '.') return {};
        rest.remove_prefix(1);
        if (rest.empty() || digitsAtStart(rest) != rest.size()) return {};
    }
    const auto port = static_cast<std::uint16_t>(tcpPortBase + number);

    const bool unixProtocol = protocol == std::string_view("unix");
    if (!unixProtocol && !host.empty() && host != "unix") {
        if (protocol && *protocol != "tcp" && *protocol != "inet" && *protocol != "inet6") return {};
        X11DisplayWay tcp{X11DisplayWay::Kind::tcp, std::string(host), port, false};
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
            tcp.name = std::string(host.substr(1, host.size() - 2));
            tcp.bracketedIpv6 = true;
        }
        return {tcp};
    }
    // Another protocol reaches no socket of the local server, and TCP is tried only without one.
    if (protocol && !unixProtocol) return {};
    const std::string socket = socketFolder + std::to_string(number);
    std::vector<X11DisplayWay> ways{{X11DisplayWay::Kind::abstractSocket, socket, 0, false},
                                    {X11DisplayWay::Kind::socketFile, socket, 0, false}};
    if (!protocol && host.empty()) ways.push_back({X11DisplayWay::Kind::tcp, "localhost", port, false});
    return ways;
}

X11ServerProbe::X11ServerProbe(const std::optional<std::string>& display, bool localOnly) {
    const char* name = display ? display->c_str() : std::getenv("DISPLAY");
    if (name == nullptr) return;
    const std::vector<X11DisplayWay> ways = x11DisplayWays(name);
    if (ways.empty()) return;
    for (const X11DisplayWay& way : ways) {
        if (way.kind != X11DisplayWay::Kind::tcp) {
            sockaddr_un socket{};
            socket.sun_family = AF_UNIX;
            const bool abstract = way.kind == X11DisplayWay::Kind::abstractSocket;
            const std::size_t offset = abstract ? 1 : 0;
            if (count_ == capacity || way.name.size() + offset >= sizeof socket.sun_path) return;
            way.name.copy(socket.sun_path + offset, way.name.size());
            Address& address = addresses_[count_++];
            std::memcpy(&address.address, &socket, sizeof socket);
            // An abstract name is exactly its bytes; a file's path ends with its NUL.
            address.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                    way.name.size() + (abstract ? 0 : 1));
            continue;
        }
        // Resolved as xcb resolves it.
        addrinfo hints{};
        hints.ai_flags = AI_NUMERICSERV | (way.bracketedIpv6 ? AI_NUMERICHOST : 0);
        hints.ai_family = way.bracketedIpv6 ? AF_INET6 : AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* results = nullptr;
        if (::getaddrinfo(way.name.c_str(), std::to_string(way.port).c_str(), &hints, &results) != 0) return;
        bool judgeable = true;
        for (const addrinfo* result = results; result != nullptr && judgeable; result = result->ai_next) {
            judgeable = count_ < capacity && result->ai_addrlen <= sizeof(sockaddr_storage);
            if (!judgeable) break;
            Address& address = addresses_[count_++];
            std::memcpy(&address.address, result->ai_addr, result->ai_addrlen);
            address.length = result->ai_addrlen;
            judgeable = !localOnly || isThisMachine(address.address);
        }
        ::freeaddrinfo(results);
        if (!judgeable) return;
    }
    judged_ = true;
}

bool X11ServerProbe::refusesConnections() const {
    if (!judged_) return false;
    for (std::size_t i = 0; i < count_; ++i) {
        Outcome outcome = Outcome::unknown;
        const int socket = connectWithin(addresses_[i].address, addresses_[i].length, outcome);
        if (socket >= 0) ::close(socket);
        if (outcome != Outcome::refused) return false;
    }
    return true;
}

bool X11ServerProbe::serverGone() const {
    if (!judged_) return false;
    for (std::size_t i = 0; i < count_; ++i) {
        Outcome outcome = Outcome::unknown;
        const int socket = connectWithin(addresses_[i].address, addresses_[i].length, outcome);
        if (outcome == Outcome::refused) continue;
        if (outcome == Outcome::unknown) return false;
        // The connection xcb would make.
        const bool gone = closedUnanswered(socket);
        ::close(socket);
        return gone;
    }
    return true;
}

}  // namespace quorvane

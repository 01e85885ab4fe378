// Preloaded into the program under test: stops the X server as the program sends given requests on its N-th
// connection to it (over a local socket or TCP) and passes them on only once it has stopped, so no answer to
// them can come; with QV_SIGNAL_SERVER_WITH=KILL it then kills the server, so the requests were sent and the
// connection breaks, and with KILL_BEFORE it kills the server before passing them on, so they are written to
// a connection the server has closed. QV_SIGNAL_SERVER_PID names the server's process,
// QV_SIGNAL_SERVER_AT_CONNECTION the connection, and QV_SIGNAL_SERVER_AT_TEXT a text the requests carry
// (without it, the first requests after the connection's setup). With QV_SIGNAL_SERVER_AT_CLOSE the moment is
// instead the program closing that connection: the signal comes before the program goes on.
// At the same moment QV_AT_REQUEST_PROGRAM=STOP stops the program itself (for a test to signal it there) and
// FAULT makes it read a page it may not read (a real crash there). QV_SPOIL_SETUP=1 sends that connection's
// setup with its authorisation data altered, so the server refuses the connection. Without them it only
// passes calls on.
#include <dlfcn.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "support/ProcessState.h"

namespace {

std::atomic<int> xConnections{0};
std::atomic<int> watchedSocket{-1};
std::atomic<int> watchedWrites{0};
std::atomic<bool> signalled{false};

// The TCP port of the server of $DISPLAY (":N" or "host:N"): 6000 + N.
int displayPort() {
    const char* display = std::getenv("DISPLAY");
    const char* colon = display != nullptr ? std::strrchr(display, ':') : nullptr;
    return colon != nullptr ? 6000 + std::atoi(colon + 1) : -1;
}

bool isXServerSocket(const sockaddr* address, socklen_t length) {
    if (address == nullptr) return false;
    if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in))
        return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port) == displayPort();
    if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6))
        return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port) == displayPort();
    constexpr auto pathOffset = offsetof(sockaddr_un, sun_path);
    if (address->sa_family != AF_UNIX || length <= pathOffset) return false;
    std::string_view path(reinterpret_cast<const sockaddr_un*>(address)->sun_path, length - pathOffset);
    if (path.front() == '\0') path.remove_prefix(1);  // the abstract socket xcb tries first
    return path.starts_with("/tmp/.X11-unix/X");
}

bool serverSignalled(std::string_view with) {
    const char* value = std::getenv("QV_SIGNAL_SERVER_WITH");
    return value != nullptr && std::string_view(value) == with;
}

bool kills() {
    return serverSignalled("KILL");
}

bool programActs(std::string_view action) {
    const char* value = std::getenv("QV_AT_REQUEST_PROGRAM");
    return value != nullptr && std::string_view(value) == action;
}

bool atClose() {
    return std::getenv("QV_SIGNAL_SERVER_AT_CLOSE") != nullptr;
}

bool isTheMoment(const iovec* parts, int count, int write) {
    if (atClose() || std::getenv("QV_SPOIL_SETUP") != nullptr) return false;
    const char* text = std::getenv("QV_SIGNAL_SERVER_AT_TEXT");
    if (text == nullptr) return write == 1;  // write 0 is the setup
    for (int i = 0; i < count; ++i)
        if (std::string_view(static_cast<const char*>(parts[i].iov_base), parts[i].iov_len).find(text) !=
            std::string_view::npos)
            return true;
    return false;
}

pid_t server() {
    const char* value = std::getenv("QV_SIGNAL_SERVER_PID");
    return value != nullptr ? static_cast<pid_t>(std::atoi(value)) : 0;
}

// A signal takes effect some time after kill() returns: the server could still answer meanwhile.
void signalServer(int signal) {
    const pid_t pid = server();
    if (pid <= 0 || ::kill(pid, signal) != 0) return;
    const auto done = [&] {
        const char state = quorvane::testing::processState(pid);
        return signal == SIGKILL ? state == 'Z' || state == 0 : state == 'T';
    };
    for (int i = 0; i < 10'000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(500));
}

}  // namespace

extern "C" int connect(int socket, const sockaddr* address, socklen_t length) {
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    static const auto next = reinterpret_cast<Connect>(::dlsym(RTLD_NEXT, "connect"));
    const int result = next(socket, address, length);
    if (result == 0 && isXServerSocket(address, length)) {
        const char* at = std::getenv("QV_SIGNAL_SERVER_AT_CONNECTION");
        if (at != nullptr && xConnections.fetch_add(1) + 1 == std::atoi(at)) watchedSocket = socket;
    }
    return result;
}

// The watched connection closing is its moment at close; once closed, its number may come back as another
// socket's, which is not watched.
extern "C" int close(int descriptor) {
    using Close = int (*)(int);
    static const auto next = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "close"));
    int watched = descriptor;
    const bool closesWatched = descriptor >= 0 && watchedSocket.compare_exchange_strong(watched, -1);
    const int result = next(descriptor);
    if (closesWatched && atClose() && !signalled.exchange(true)) signalServer(kills() ? SIGKILL : SIGSTOP);
    return result;
}

// A read of a page that may not be read: the fault a crash is.
void fault() {
    const auto* page =
        static_cast<volatile int*>(::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    static_cast<void>(*page);
}

// The setup (byte order, protocol version, the lengths of the authorisation's name and data at bytes 6 and
// 8, then the name and the data, each padded to four bytes) with every byte of the data inverted.
std::vector<unsigned char> spoiledSetup(const iovec* parts, int count) {
    std::vector<unsigned char> setup;
    for (int i = 0; i < count; ++i) {
        const auto* bytes = static_cast<const unsigned char*>(parts[i].iov_base);
        setup.insert(setup.end(), bytes, bytes + parts[i].iov_len);
    }
    if (setup.size() < 12) return setup;
    const bool mostFirst = setup[0] == 'B';
    const auto field = [&](std::size_t at) {
        return mostFirst ? (setup[at] << 8) | setup[at + 1] : setup[at] | (setup[at + 1] << 8);
    };
    const std::size_t start = 12 + ((static_cast<std::size_t>(field(6)) + 3) & ~std::size_t{3});
    const std::size_t end = std::min(setup.size(), start + static_cast<std::size_t>(field(8)));
    for (std::size_t i = start; i < end; ++i) setup[i] = static_cast<unsigned char>(~setup[i]);
    return setup;
}

// xcb writes with writev: the connection's setup first, then its requests.
extern "C" ssize_t writev(int socket, const iovec* parts, int count) {
    using Writev = ssize_t (*)(int, const iovec*, int);
    static const auto next = reinterpret_cast<Writev>(::dlsym(RTLD_NEXT, "writev"));
    const int write = socket == watchedSocket ? watchedWrites.fetch_add(1) : -1;
    if (write == 0 && std::getenv("QV_SPOIL_SETUP") != nullptr) {
        std::vector<unsigned char> setup = spoiledSetup(parts, count);
        const iovec whole{setup.data(), setup.size()};
        return next(socket, &whole, 1);
    }
    if (write < 0 || !isTheMoment(parts, count, write) || signalled.exchange(true))
        return next(socket, parts, count);
    if (programActs("STOP")) ::kill(::getpid(), SIGSTOP);
    if (programActs("FAULT")) fault();
    if (serverSignalled("KILL_BEFORE")) {
        signalServer(SIGKILL);
        return next(socket, parts, count);
    }
    signalServer(SIGSTOP);
    const ssize_t result = next(socket, parts, count);
    if (kills()) signalServer(SIGKILL);
    return result;
}

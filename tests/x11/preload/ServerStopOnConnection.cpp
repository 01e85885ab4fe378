// Preloaded into the program under test: stops the X server as the program first asks something on its
// N-th connection to it (the first requests after the connection's setup), and passes the requests on only
// once the server has stopped: the program waits for answers the stopped server cannot give.
// QV_STOP_SERVER_PID names the server's process and QV_STOP_SERVER_AT_CONNECTION the connection; without them
// it only passes calls on.
#include <dlfcn.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "support/ProcessState.h"

namespace {

std::atomic<int> xConnections{0};
std::atomic<int> watchedSocket{-1};
std::atomic<int> watchedWrites{0};

bool isXServerSocket(const sockaddr* address, socklen_t length) {
    constexpr auto pathOffset = offsetof(sockaddr_un, sun_path);
    if (address == nullptr || address->sa_family != AF_UNIX || length <= pathOffset) return false;
    std::string_view path(reinterpret_cast<const sockaddr_un*>(address)->sun_path, length - pathOffset);
    if (path.front() == '\0') path.remove_prefix(1);  // the abstract socket xcb tries first
    return path.starts_with("/tmp/.X11-unix/X");
}

// A signal takes effect some time after kill() returns: the server could still answer meanwhile.
void stopServer() {
    const char* server = std::getenv("QV_STOP_SERVER_PID");
    if (server == nullptr) return;
    const auto pid = static_cast<pid_t>(std::atoi(server));
    if (::kill(pid, SIGSTOP) != 0) return;
    for (int i = 0; i < 10'000 && quorvane::testing::processState(pid) != 'T'; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
}

}  // namespace

extern "C" int connect(int socket, const sockaddr* address, socklen_t length) {
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    static const auto next = reinterpret_cast<Connect>(::dlsym(RTLD_NEXT, "connect"));
    const int result = next(socket, address, length);
    if (result == 0 && isXServerSocket(address, length)) {
        const char* at = std::getenv("QV_STOP_SERVER_AT_CONNECTION");
        if (at != nullptr && xConnections.fetch_add(1) + 1 == std::atoi(at)) watchedSocket = socket;
    }
    return result;
}

// xcb writes with writev: the connection's setup first, then its requests.
extern "C" ssize_t writev(int socket, const iovec* parts, int count) {
    using Writev = ssize_t (*)(int, const iovec*, int);
    static const auto next = reinterpret_cast<Writev>(::dlsym(RTLD_NEXT, "writev"));
    if (socket == watchedSocket && watchedWrites.fetch_add(1) == 1) stopServer();
    return next(socket, parts, count);
}

#include "platform/x11/X11DisplayCheck.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/x11/X11Connection.h"

namespace quorvane {

std::optional<std::string> x11DisplayProblem(std::chrono::milliseconds timeout) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return std::string("DISPLAY is not set.");
    auto connection = X11Connection::open(std::nullopt, timeout, false);
    if (!connection) return std::string(message(connection.error()));
    return std::nullopt;
}

bool x11ServerGone() {
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    const bool refused = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    return refused;
}

bool isXcbConnectionBroken(void* connection) {
    return connection != nullptr && xcb_connection_has_error(static_cast<xcb_connection_t*>(connection)) != 0;
}

int xcbConnectionFileDescriptor(void* connection) {
    return connection != nullptr ? xcb_get_file_descriptor(static_cast<xcb_connection_t*>(connection)) : -1;
}

namespace {
void (*xlibConnectionLossHandler)() = nullptr;

// What the crash handler needs, made ready before it can run.
struct FaultWatch {
    void (*handler)() = nullptr;
    struct sigaction previous {};
    bool installed = false;
    sockaddr_un sockets[2]{};  // the abstract socket xcb tries first, then the socket file
    socklen_t lengths[2]{};
    int socketCount = 0;
};
FaultWatch faultWatch;

// The local server's sockets for $DISPLAY, as xcb finds them; none for a display on another host.
void findServerSockets(FaultWatch& watch) {
    char* host = nullptr;
    int number = 0;
    if (xcb_parse_display(nullptr, &host, &number, nullptr) == 0) return;
    const bool local = host[0] == '\0' || std::string_view(host) == "unix";
    std::free(host);
    if (!local) return;
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (sockaddr_un& socket : watch.sockets) socket.sun_family = AF_UNIX;
    path.copy(watch.sockets[0].sun_path + 1, path.size());
    path.copy(watch.sockets[1].sun_path, path.size());
    watch.lengths[0] = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    watch.lengths[1] = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    watch.socketCount = 2;
}

// Whether the local server refuses a new connection on every socket. Signal-safe; a server too busy to
// take one at once has not gone.
bool serverRefusesConnections() {
    if (faultWatch.socketCount == 0) return false;
    for (int i = 0; i < faultWatch.socketCount; ++i) {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (socket < 0) return false;
        const int result = ::connect(socket, reinterpret_cast<const sockaddr*>(&faultWatch.sockets[i]),
                                     faultWatch.lengths[i]);
        const int error = errno;
        ::close(socket);
        if (result == 0 || (error != ECONNREFUSED && error != ENOENT)) return false;
    }
    return true;
}

void onFault(int) {
    const int error = errno;
    if (serverRefusesConnections() && faultWatch.handler != nullptr) faultWatch.handler();
    // Not the server's loss: the fault comes again as the instruction reruns, and goes where it went before.
    ::sigaction(SIGSEGV, &faultWatch.previous, nullptr);
    faultWatch.installed = false;
    errno = error;
}
}  // namespace

void handleFaultsOfLostServer(void (*handler)()) {
    if (faultWatch.installed) return;
    findServerSockets(faultWatch);
    faultWatch.handler = handler;
    struct sigaction action {};
    action.sa_handler = onFault;
    sigemptyset(&action.sa_mask);
    faultWatch.installed = ::sigaction(SIGSEGV, &action, &faultWatch.previous) == 0;
}

void stopHandlingFaultsOfLostServer() {
    if (!faultWatch.installed) return;
    ::sigaction(SIGSEGV, &faultWatch.previous, nullptr);
    faultWatch.installed = false;
}

// Xlib's one call used here, declared with the display as an opaque pointer: <X11/Xlib.h>'s macros (None,
// Status, Bool…) would leak into the files compiled with this one.
extern "C" {
using XlibIOErrorHandler = int (*)(void* display);
XlibIOErrorHandler XSetIOErrorHandler(XlibIOErrorHandler handler);
}

void handleXlibConnectionLoss(void (*handler)()) {
    xlibConnectionLossHandler = handler;
    XSetIOErrorHandler([](void*) -> int {
        if (xlibConnectionLossHandler != nullptr) xlibConnectionLossHandler();
        return 0;
    });
}

}  // namespace quorvane

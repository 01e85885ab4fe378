#include "platform/x11/X11DisplayCheck.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11ServerProbe.h"

namespace quorvane {

std::optional<std::string> x11DisplayProblem(std::chrono::milliseconds timeout) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return std::string("DISPLAY is not set.");
    auto connection = X11Connection::open(std::nullopt, timeout, false);
    if (!connection) return std::string(message(connection.error()));
    return std::nullopt;
}

bool x11ServerGone() {
    return X11ServerProbe(std::nullopt, false).serverGone();
}

std::string_view x11RefusedConnectionMessage() {
    return message(X11ConnectError::refused);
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
    std::optional<X11ServerProbe> server;  // the local server of $DISPLAY, every way xcb reaches it
};
FaultWatch faultWatch;

void onFault(int signal, siginfo_t* info, void*) {
    const int error = errno;
    // A signal a process sent (kill, tgkill, sigqueue: a code of zero or below) is no fault of a read.
    const bool sent = info == nullptr || info->si_code <= 0;
    if (!sent && faultWatch.handler != nullptr && faultWatch.server &&
        faultWatch.server->refusesConnections())
        faultWatch.handler();
    // Not the server's loss: the fault comes again as the instruction reruns, a sent signal is sent again
    // (it arrives as this handler returns), and either goes where it went before.
    ::sigaction(SIGSEGV, &faultWatch.previous, nullptr);
    faultWatch.installed = false;
    if (sent) ::raise(signal);
    errno = error;
}
}  // namespace

void handleFaultsOfLostServer(void (*handler)()) {
    if (faultWatch.installed) return;
    faultWatch.server.emplace(std::nullopt, true);
    faultWatch.handler = handler;
    struct sigaction action {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO;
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

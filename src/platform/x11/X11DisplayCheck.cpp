#include "platform/x11/X11DisplayCheck.h"

#include <cstdlib>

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
}  // namespace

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

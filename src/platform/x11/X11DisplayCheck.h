#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// Whether an X server answers at $DISPLAY within `timeout`; none when it does, else why not, as one
// sentence ("DISPLAY is not set." or the connection's failure).
std::optional<std::string> x11DisplayProblem(std::chrono::milliseconds timeout = std::chrono::seconds(2));

// Whether the X server at $DISPLAY has gone: a new connection is refused every way xcb reaches it, or
// closed before the server answers it. A server that answers, if only to refuse the connection (an
// authorisation it does not accept, too many clients), has not gone; nor has one only slow to answer: this
// waits for its answer to the connection, as a connecting toolkit does.
bool x11ServerGone();
// The sentence for a connection that a server which is there refused.
std::string_view x11RefusedConnectionMessage();

// Whether a connection opened elsewhere (the toolkit's, given as its `xcb_connection_t*`) has broken. Any
// thread.
bool isXcbConnectionBroken(void* connection);
// The socket of such a connection; -1 for none.
int xcbConnectionFileDescriptor(void* connection);

// Until `stopHandlingFaultsOfLostServer`, a crash (SIGSEGV from a fault) while the X server at a local
// $DISPLAY refuses connections every way xcb reaches it (its abstract socket, its socket file, TCP on an
// address of this machine) calls `handler`, which must not return: the toolkit reads some answers of its
// connecting without checking them, and a server gone meanwhile leaves them empty. Any other crash, and a
// SIGSEGV a process sent, stays what it was: the signal takes the action it had before. The server is asked
// with signal-safe calls only. Main thread, before the toolkit connects.
void handleFaultsOfLostServer(void (*handler)());
void stopHandlingFaultsOfLostServer();

// Until the toolkit installs its own, Xlib's handler of a broken connection calls `handler`, which must
// not return, in place of printing its message and calling exit(1): for a server that goes away while the
// toolkit opens its Xlib display.
void handleXlibConnectionLoss(void (*handler)());

}  // namespace quorvane

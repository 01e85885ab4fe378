#pragma once

#include <chrono>
#include <functional>

namespace quorvane {

// Ends the process when its X server goes away, before the toolkit or Xlib end it from inside with
// exit(1) while our threads still run under static destruction. The loss is noticed on the toolkit's
// connection by a message handler, which sees the toolkit's message about the broken connection (and any
// other it prints once that connection broke, or while it connects to a server that has gone) before the
// exit or abort that follows it, by a thread of its own that waits for the server to close that
// connection, by Xlib's handler of a broken connection while the toolkit opens its display, by a crash
// while the toolkit connects to a server that has gone (it reads answers that never came unchecked), and
// on ours through `notice`. From the first notice nothing more is logged
// or printed; on the main thread `stopWork` runs (background jobs running end, those queued never start, our
// threads are stopped and joined), then one line says why and the process exits with status 1 at once,
// destroying nothing. Should the main thread not get there, a watchdog ends the process the same way
// `watchdogDelay` after the first notice. A connection the toolkit could not make to a server that is there
// was refused, not lost: the process then ends with status 1 and "Quorvane needs an X11 desktop session:
// The X server refused the connection." on standard error. One per process: create it on the main thread
// before the QApplication, and attach it after.
class XConnectionLossExit {
public:
    static constexpr std::chrono::milliseconds watchdogDelay{600};
    // The line logged (lifecycle, error) before the exit.
    static constexpr const char* reason = "The connection to the X server was lost; Quorvane quits.";

    XConnectionLossExit();
    ~XConnectionLossExit();
    XConnectionLossExit(const XConnectionLossExit&) = delete;
    XConnectionLossExit& operator=(const XConnectionLossExit&) = delete;

    // Watches the toolkit's connection from now on, and sets what stops our work. Main thread, right after
    // the QApplication is made.
    void attach(std::function<void()> stopWork);

    // The connection to the X server was found broken. Any thread; returns at once off the main thread,
    // never on it.
    static void notice();
};

}  // namespace quorvane

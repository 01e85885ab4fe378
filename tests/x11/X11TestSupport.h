#pragma once

#include <signal.h>
#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LoadPatience.h"
#include "async/ManualExecutor.h"
#include "async/SystemClock.h"
#include "async/ThreadBackgroundPool.h"
#include "platform/Geometry.h"
#include "platform/linux/SystemProcessInformation.h"
#include "platform/x11/X11Desktop.h"

// What the X tests share: child processes, a private X session, the scriptable test client and a desktop
// that ties them to the backend. Waits are real (a real server and window manager answer) and bounded.
namespace quorvane::x11test {

using namespace std::chrono_literals;

// Holds a process still (SIGSTOP), as a busy or stuck one is, until `resume` or the end of the scope.
class HeldStill {
public:
    explicit HeldStill(pid_t pid) : pid_(pid), held_(pid > 0 && ::kill(pid, SIGSTOP) == 0) {}
    ~HeldStill() { resume(); }
    HeldStill(const HeldStill&) = delete;
    HeldStill& operator=(const HeldStill&) = delete;

    bool held() const { return held_; }
    // True once the process runs again.
    bool resume() {
        if (held_) held_ = ::kill(pid_, SIGCONT) != 0;
        return !held_;
    }

private:
    pid_t pid_;
    bool held_;
};

// A process this test started, with pipes to its standard input and output.
class ChildProcess {
public:
    // Starts `arguments[0]` (a path) with this process's environment plus `environment`. Null on failure.
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& arguments,
                                               const std::vector<std::string>& environment = {});
    // Closes its input and gives it two seconds to end, then kills it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool send(const std::string& line);
    // The next line of its output; none after `timeout` (stretched by the machine's load) or at its end.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // The same with the caller's deadline, already stretched, for a caller that waits for several lines.
    std::optional<std::string> readLineBy(std::chrono::steady_clock::time_point deadline);
    // Waits for the process to end and collects it; false when it still runs after `timeout` (stretched by
    // the machine's load).
    bool waitForExit(std::chrono::milliseconds timeout);
    void closeInput();

private:
    ChildProcess(pid_t pid, int input, int output) : pid_(pid), input_(input), output_(output) {}

    pid_t pid_;
    int input_;
    int output_;
    bool exited_ = false;
    std::string pending_;
};

// A private X server with openbox (or another window manager), from scripts/x-session, stopped when
// destroyed.
class XSession {
public:
    struct Options {
        bool windowManager = true;
        std::string outputs{};  // "WxH[,WxH...]"; empty: one 1280x800 screen
        // Or "fluxbox", "metacity", "xfwm4" (its compositor on), "mutter-x11" (GNOME's on X, its compositor
        // on), "i3", "mutter" (XWayland).
        std::string windowManagerName{"openbox"};
        bool animations = true;  // openbox: false turns its minimise animation off
        bool tcpOnly = false;    // Xvfb on TCP only: ":N" is reached on localhost:6000+N
        // Xephyr nested in an Xvfb: the session's keyboard is a device of its own, not XTest, and the keys
        // the test types (`X11TestDesktop::type`) reach it from the outer server.
        bool nested = false;
    };

    // Null (with the script's complaint added as a test failure) when the session does not start.
    static std::unique_ptr<XSession> start(const Options& options);
    // Ends the session and waits for the script to stop what it started (it gives each process five
    // seconds before killing it), so that a slow stop leaves no server or window manager behind.
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    const std::string& display() const { return display_; }
    // Under mutter, what its Wayland clients and the clients of its bus need ("NAME=value": its
    // DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR and WAYLAND_DISPLAY); empty under an X server of its own.
    const std::vector<std::string>& compositorEnvironment() const { return compositorEnvironment_; }
    // The outer server of a nested session, where keys are typed; empty otherwise.
    const std::string& keyboardDisplay() const { return keyboardDisplay_; }
    bool startWindowManager();
    bool stopWindowManager();

private:
    explicit XSession(std::unique_ptr<ChildProcess> script) : script_(std::move(script)) {}
    bool control(const std::string& command);

    std::unique_ptr<ChildProcess> script_;
    std::string display_;
    std::vector<std::string> compositorEnvironment_;
    std::string keyboardDisplay_;
};

// A window of the test client; the frame is the outer frame, window manager frame included.
struct ClientWindow {
    std::string title{};
    std::optional<Rect> frame{};  // none: the window manager places it
    std::vector<std::string> flags{};
};

// The backend on a private session, driven the way the contract's environment drives a desktop: the
// test's thread is the main thread.
class X11TestDesktop {
public:
    explicit X11TestDesktop(const XSession::Options& options = {});
    ~X11TestDesktop();

    bool ready() const { return desktop_ != nullptr; }
    XSession& session() { return *session_; }
    X11Desktop& desktop() { return *desktop_; }
    ManualExecutor& main() { return main_; }
    BackgroundPool& pool() { return pool_; }
    const std::filesystem::path& applicationFolder() const { return applications_; }
    std::vector<std::string> environment() const;

    // Starts a test client with the class name; its pid.
    std::int32_t startClient(const std::string& className,
                             const std::vector<std::string>& extraArguments = {});
    // Opens a window in a client and returns its id once it is mapped; none when it was not.
    std::optional<xcb_window_t> open(std::int32_t pid, const ClientWindow& window);
    // Sends a tab-separated command and waits for "ok".
    bool command(std::int32_t pid, const std::string& line);
    void quit(std::int32_t pid);
    // A process this desktop started (clients and others), for killing or waiting.
    ChildProcess* process(std::int32_t pid);
    // Starts xterm with a title and `sleep` as its program; its pid.
    std::int32_t startXterm(const std::string& title, const std::vector<std::string>& options = {},
                            const std::vector<std::string>& environment = {});
    // Starts an installed program (found on the PATH) with these arguments; its pid, 0 when it is missing.
    std::int32_t startProgram(const std::string& program, const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment = {});

    // Runs main-thread work until `done` holds, for at most `timeout` (stretched by the machine's load).
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s);
    // Lets every change in flight arrive: waits until no X event came for a short while (bounded), then
    // runs the main thread's work.
    void settle();
    // Moves the pointer to root coordinates.
    void warpPointer(Point location);
    // The outer frame of a client as the server has it, read without the backend: the geometry of its
    // top-level ancestor (the window manager's frame), in root coordinates.
    std::optional<Rect> serverFrame(xcb_window_t window);
    // Grabs or releases the server for the test's own connection: while it is grabbed, the server
    // answers nobody else.
    void grabServer(bool grab);
    // Runs a program of the rig (wmctrl, xdotool, ...) with these arguments and waits for it.
    bool run(const std::string& program, const std::vector<std::string>& arguments);
    // Runs xdotool with these arguments where the user's keyboard is: in a nested session on the outer
    // server, whose keys reach the session through its own keyboard device, else through XTest.
    bool type(const std::vector<std::string>& arguments);

    // The window elements of a process and the one titled so, by enumeration.
    AccessibilityElementList windowsOf(std::int32_t pid);
    std::optional<AccessibilityElement> windowTitled(std::int32_t pid, const std::string& title);

private:
    bool runOn(const std::string& display, const std::string& program,
               const std::vector<std::string>& arguments);

    std::unique_ptr<XSession> session_;
    ManualExecutor main_;
    SystemProcessInformation processes_;
    SystemClock clock_;
    // Destroyed before what the desktop's jobs on it read.
    ThreadBackgroundPool pool_{2};
    std::filesystem::path folder_;
    std::filesystem::path applications_;
    std::unique_ptr<X11Desktop> desktop_;
    xcb_connection_t* warper_ = nullptr;
    std::map<std::int32_t, std::unique_ptr<ChildProcess>> children_;
};

// The test client program.
std::string testClientPath();

}  // namespace quorvane::x11test

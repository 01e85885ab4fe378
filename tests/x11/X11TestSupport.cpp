/*
 * Runs a private X session and the programs of a test as child processes that talk in lines of
 * text over pipes, and puts the X11 backend on that session. ChildProcess is the base: XSession
 * drives the session script through one, and X11TestDesktop keeps those of its clients in a map
 * keyed by pid. The script's ready line names the display, which the backend and a separate plain
 * XCB connection then join. A command is answered by one line, so its answer has to be read before
 * the next command is sent. The backend's main-thread work advances when the test drains the
 * executor, as waitUntil and settle do.
 */
#include "X11TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/AccessibilityNames.h"
#include "platform/linux/DetachedProcess.h"
#include "support/Environment.h"

namespace quorvane::x11test {
namespace {

// One authority file for every session of this process (XAUTHORITY is read when a client connects, so it
// is set once, before the first session, while no other thread runs). Removed at exit.
const std::string& authorityFile() {
    // The initialiser runs once, at the first call, so the folder, the exit handler and XAUTHORITY
    // are set up together; later calls return the same path.
    static const std::string file = [] {
        // Static because std::atexit takes a plain function, so the handler cannot capture the
        // path. It is built before the handler is registered, which makes the handler run before
        // its destructor.
        static std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("quorvane-x11-tests-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        // The authority file holds the key to the X server, so other users get no access to its
        // folder.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        const std::string path = (folder / "authority").string();
        ::setenv("XAUTHORITY", path.c_str(), 1);
        return path;
    }();
    return file;
}

}  // namespace

std::string testClientPath() {
    return QV_X_TEST_CLIENT;
}

// The child gets one end of each pipe as its standard input and output; standard error is
// inherited, so its complaints appear in the test's own output.
std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& arguments,
                                                  const std::vector<std::string>& environment) {
    int input[2];
    int output[2];
    // Close-on-exec keeps these ends out of children started later. A later child holding a copy
    // of the write end would keep this one from seeing the end of its input after closeInput.
    if (::pipe2(input, O_CLOEXEC) != 0) return nullptr;
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates made by dup2 do not carry the close-on-exec flag, so descriptors 0 and 1
    // survive into the new program.
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Owns the strings that envp points into, so it has to live until posix_spawn returns.
    const auto variables = testing::environmentWith(environment);
    std::vector<char*> envp;
    for (const auto& variable : variables) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno, and does not search the PATH.
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    // The parent gives up the child's ends whether or not the start worked. With its own copy of
    // the output's write end open, a read would not report the end of the child's output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    if (error != 0) {
        ::close(input[1]);
        ::close(output[0]);
        return nullptr;
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, input[1], output[0]));
}

// Escalates from closed input to SIGTERM to SIGKILL, waiting up to five seconds (stretched by
// load) after each step. The last wait collects the killed process so that it does not stay a
// zombie.
ChildProcess::~ChildProcess() {
    closeInput();
    if (!waitForExit(5s)) {
        ::kill(pid_, SIGTERM);
        if (!waitForExit(5s)) {
            ::kill(pid_, SIGKILL);
            waitForExit(5s);
        }
    }
    ::close(output_);
}

// The -1 marks the input as closed, so a second call, such as the destructor's, does nothing and
// send returns false.
void ChildProcess::closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

bool ChildProcess::send(const std::string& line) {
    if (input_ < 0) return false;
    const std::string text = line + '\n';
    // A partial write counts as failure; the rest of the line is not retried.
    return ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    // The timeout is stretched here once, because readLineBy takes its deadline as it is.
    return readLineBy(std::chrono::steady_clock::now() + patience(timeout));
}

std::optional<std::string> ChildProcess::readLineBy(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Buffered text comes first, so a line that has already arrived is returned even after the
        // deadline. If one read brings "ok\nrea", this returns "ok" and keeps "rea" for the next
        // call.
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The remainder is cut to whole milliseconds, so less than one left counts as time out.
        if (left.count() <= 0) return std::nullopt;
        pollfd descriptor{output_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the deadline check above decides
        // whether to stop.
        if (::poll(&descriptor, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[1024];
        const ssize_t count = ::read(output_, buffer, sizeof buffer);
        // At the end of the output or on a read error, text without a closing newline stays in
        // pending_ and is not returned.
        if (count <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(count));
    }
}

// Polls without blocking, and checks at least once even with a zero timeout. The exit status is
// dropped, so a crash counts as an exit too.
bool ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + patience(timeout);
    while (!exited_) {
        const pid_t done = ::waitpid(pid_, nullptr, WNOHANG);
        // ECHILD means there is no such child left to collect. Remembering the exit keeps later
        // calls from asking about a pid the system may have given to another process.
        if (done == pid_ || (done < 0 && errno == ECHILD)) {
            exited_ = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::unique_ptr<XSession> XSession::start(const Options& options) {
    // Calling authorityFile here also sets XAUTHORITY, before the script starts and before a
    // client of this session connects.
    std::vector<std::string> arguments{QV_X_SESSION, "--auth", authorityFile()};
    if (!options.windowManager) arguments.emplace_back("--no-wm");
    if (!options.animations) arguments.emplace_back("--no-animations");
    if (options.tcpOnly) arguments.emplace_back("--tcp-only");
    if (options.nested) arguments.emplace_back("--nested");
    arguments.emplace_back("--wm");
    arguments.push_back(options.windowManagerName);
    if (!options.outputs.empty()) {
        arguments.emplace_back("--outputs");
        arguments.push_back(options.outputs);
    }
    auto script = ChildProcess::start(arguments);
    if (!script) {
        ADD_FAILURE() << "cannot run " << QV_X_SESSION;
        return nullptr;
    }
    // On either failure below, the script's ChildProcess goes out of scope and its destructor ends
    // the script.
    const auto ready = script->readLine(30s);
    if (!ready || !ready->starts_with("ready ")) {
        ADD_FAILURE() << "the X session did not start (its complaint is on standard error)";
        return nullptr;
    }
    std::unique_ptr<XSession> session(new XSession(std::move(script)));
    // "ready DISPLAY XAUTHORITY [NAME=value...]"
    std::istringstream words(ready->substr(6));
    // Read to step past the second word; its value is not used, since XAUTHORITY is already set.
    // From "ready :7 /tmp/a KEYBOARD_DISPLAY=:6 A=b" the display is ":7", the keyboard display
    // ":6", and "A=b" goes to the compositor's environment.
    std::string authority;
    words >> session->display_ >> authority;
    for (std::string variable; words >> variable;) {
        if (variable.starts_with("KEYBOARD_DISPLAY="))
            session->keyboardDisplay_ = variable.substr(variable.find('=') + 1);
        else
            session->compositorEnvironment_.push_back(variable);
    }
    return session;
}

XSession::~XSession() {
    // The end of its input is what tells the script to stop.
    script_->closeInput();
    EXPECT_TRUE(script_->waitForExit(20s)) << "the X session did not stop";
}

bool XSession::control(const std::string& command) {
    // A timeout or the script's end gives no line, which compares unequal to "ok" and so returns
    // false.
    return script_->send(command) && script_->readLine(30s) == "ok";
}

bool XSession::startWindowManager() {
    return control("wm-start");
}

bool XSession::stopWindowManager() {
    return control("wm-stop");
}

// Each failure returns early and leaves desktop_ null, which ready() reports; tests check that
// before using anything else here.
X11TestDesktop::X11TestDesktop(const XSession::Options& options) {
    session_ = XSession::start(options);
    if (!session_) return;
    // mkdtemp replaces the X's in place, so the string has to be writable and holds the real path
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-x11-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    folder_ = pattern;
    applications_ = folder_ / "applications";
    std::filesystem::create_directories(applications_);
    std::ofstream(applications_ / "com.example.Launched.desktop")
        << "[Desktop Entry]\nType=Application\nName=Launched\nStartupWMClass=Launched\n"
        << "Exec=\"" << testClientPath() << "\" --class Launched --window \"Launched window\"\n";

    // A connection apart from the backend's, so that the pointer, the server grab and window
    // frames can be handled without going through the code under test.
    warper_ = xcb_connect(session_->display().c_str(), nullptr);
    X11DesktopOptions desktopOptions;
    desktopOptions.display = session_->display();
    // The backend gives up on a server that does not answer in time; on a loaded machine it answers late.
    desktopOptions.requestTimeout = patience(desktopOptions.requestTimeout);
    desktopOptions.applicationFolders = {applications_};
    desktopOptions.launchEnvironment = testing::environmentWith({"DISPLAY=" + session_->display()});
    auto desktop = X11Desktop::connect(main_, pool_, clock_, processes_, std::move(desktopOptions));
    if (!desktop) {
        ADD_FAILURE() << message(desktop.error());
        return;
    }
    desktop_ = std::move(desktop).value();
}

X11TestDesktop::~X11TestDesktop() {
    // The backend goes first, while its server still runs, and the main-thread work still queued
    // is then run before the members it may use are destroyed.
    desktop_.reset();
    main_.runUntilIdle();
    // Every client ends when its server goes.
    session_.reset();
    // Each child's destructor waits for its process, so clients that have already lost their
    // server are collected without the wait before a signal.
    children_.clear();
    if (warper_ != nullptr) xcb_disconnect(warper_);
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::vector<std::string> X11TestDesktop::environment() const {
    return {"DISPLAY=" + session_->display()};
}

std::int32_t X11TestDesktop::startClient(const std::string& className,
                                         const std::vector<std::string>& extraArguments) {
    std::vector<std::string> arguments{testClientPath(), "--class", className};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    auto child = ChildProcess::start(arguments, environment());
    if (!child) {
        ADD_FAILURE() << "cannot start the test client";
        // Zero is not the pid of a started child, so process(0) finds nothing and later calls with
        // it fail quietly.
        return 0;
    }
    const std::int32_t pid = child->pid();
    children_[pid] = std::move(child);
    return pid;
}

std::optional<xcb_window_t> X11TestDesktop::open(std::int32_t pid, const ClientWindow& window) {
    ChildProcess* client = process(pid);
    if (client == nullptr) return std::nullopt;
    std::string line = "open\t" + window.title;
    // Flags come after the frame on the line, so they are sent only along with one. Title "A",
    // frame 10,20 300x200 and flags "x" and "y" give "open\tA\t10\t20\t300\t200\tx,y"; fractions
    // are cut off.
    if (window.frame) {
        const Rect& f = *window.frame;
        line += "\t" + std::to_string(static_cast<int>(f.origin.x)) + "\t" +
                std::to_string(static_cast<int>(f.origin.y)) + "\t" +
                std::to_string(static_cast<int>(f.size.width)) + "\t" +
                std::to_string(static_cast<int>(f.size.height)) + "\t";
        for (std::size_t i = 0; i < window.flags.size(); ++i) line += (i > 0 ? "," : "") + window.flags[i];
    }
    // The result needs no check here: a command that was not sent brings no "ok" answer and is
    // reported below.
    client->send(line);
    const auto answer = client->readLine(10s);
    if (!answer || !answer->starts_with("ok ")) {
        ADD_FAILURE() << "the test client did not open " << window.title << ": "
                      << answer.value_or("no answer in time");
        return std::nullopt;
    }
    return static_cast<xcb_window_t>(std::stoul(answer->substr(3)));
}

bool X11TestDesktop::command(std::int32_t pid, const std::string& line) {
    ChildProcess* client = process(pid);
    return client != nullptr && client->send(line) && client->readLine(10s) == "ok";
}

void X11TestDesktop::quit(std::int32_t pid) {
    ChildProcess* client = process(pid);
    if (client == nullptr) return;
    client->send("exit");
    EXPECT_TRUE(client->waitForExit(10s)) << "process " << pid << " did not quit";
    // Erasing destroys the ChildProcess, which ends a client that ignored the command. Pointers
    // from process() for this pid are invalid from here on.
    children_.erase(pid);
}

ChildProcess* X11TestDesktop::process(std::int32_t pid) {
    const auto found = children_.find(pid);
    return found != children_.end() ? found->second.get() : nullptr;
}

std::int32_t X11TestDesktop::startXterm(const std::string& title, const std::vector<std::string>& options,
                                        const std::vector<std::string>& environment) {
    std::vector<std::string> arguments = options;
    // xterm takes everything after -e as the command to run, so these come last, after the
    // caller's options. The sleep keeps the window open for ten minutes unless it is closed
    // sooner.
    arguments.insert(arguments.end(), {"-T", title, "-e", "sleep", "600"});
    return startProgram("xterm", arguments, environment);
}

std::int32_t X11TestDesktop::startProgram(const std::string& program,
                                          const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& environment) {
    const auto path = findProgram(program, "/usr/bin:/bin:/usr/local/bin");
    if (!path) {
        ADD_FAILURE() << program << " is not installed";
        return 0;
    }
    std::vector<std::string> command{path->string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The parameter hides the method of the same name, hence this->.
    auto variables = this->environment();
    variables.insert(variables.end(), environment.begin(), environment.end());
    auto child = ChildProcess::start(command, variables);
    if (!child) return 0;
    const std::int32_t pid = child->pid();
    children_[pid] = std::move(child);
    return pid;
}

// Drains the executor before each check, since results the backend posts to the main thread would
// otherwise not arrive while the test waits. The condition is tested at least once, and may be
// called many times.
bool X11TestDesktop::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + patience(timeout);
    for (;;) {
        main_.runUntilIdle();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
}

// Ends once the backend's event count has stood still for 150 ms: if the last event is seen at 100
// ms, the loop can stop from 250 ms on. The three-second limit is not stretched by load, and is
// checked between rounds, so a slow synchronize can overrun it.
void X11TestDesktop::settle() {
    constexpr auto quiet = 150ms;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    auto seen = desktop_->handledEvents();
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        desktop_->synchronize(2s);
        main_.runUntilIdle();
        const auto now = std::chrono::steady_clock::now();
        if (desktop_->handledEvents() != seen) {
            seen = desktop_->handledEvents();
            quietSince = now;
        } else if (now - quietSince >= quiet) {
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    main_.runUntilIdle();
}

void X11TestDesktop::warpPointer(Point location) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(warper_)).data->root;
    xcb_warp_pointer(warper_, XCB_NONE, root, 0, 0, 0, 0, static_cast<std::int16_t>(location.x),
                     static_cast<std::int16_t>(location.y));
    // The reply is of no interest, but waiting for it flushes the connection, and the server
    // handles a connection's requests in order, so the pointer has moved when this returns.
    std::free(xcb_get_input_focus_reply(warper_, xcb_get_input_focus(warper_), nullptr));
}

// Climbs from the window to the ancestor whose parent is the root. A window that goes away on the
// way, or the root itself, which has no parent to climb to, gives none.
std::optional<Rect> X11TestDesktop::serverFrame(xcb_window_t window) {
    xcb_window_t current = window;
    for (;;) {
        auto* tree = xcb_query_tree_reply(warper_, xcb_query_tree(warper_, current), nullptr);
        if (tree == nullptr) return std::nullopt;
        const bool topLevel = tree->parent == tree->root;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (topLevel) break;
        current = parent;
    }
    auto* geometry = xcb_get_geometry_reply(warper_, xcb_get_geometry(warper_, current), nullptr);
    if (geometry == nullptr) return std::nullopt;
    // X reports the size without the border, but the position as the border's outer corner. A
    // width of 300 with a border of 2 is therefore 304 outside.
    const double border = geometry->border_width;
    const Rect frame(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
    std::free(geometry);
    return frame;
}

void X11TestDesktop::grabServer(bool grab) {
    if (grab) {
        xcb_grab_server(warper_);
    } else {
        xcb_ungrab_server(warper_);
    }
    // As in warpPointer, the round trip makes sure the grab or release is in force on return; the
    // grabbing connection itself is still answered.
    std::free(xcb_get_input_focus_reply(warper_, xcb_get_input_focus(warper_), nullptr));
}

bool X11TestDesktop::run(const std::string& program, const std::vector<std::string>& arguments) {
    return runOn(session_->display(), program, arguments);
}

bool X11TestDesktop::type(const std::vector<std::string>& arguments) {
    const std::string& keyboard = session_->keyboardDisplay();
    return runOn(keyboard.empty() ? session_->display() : keyboard, "xdotool", arguments);
}

bool X11TestDesktop::runOn(const std::string& display, const std::string& program,
                           const std::vector<std::string>& arguments) {
    const auto path = findProgram(program, "/usr/bin:/bin:/usr/local/bin");
    if (!path) {
        ADD_FAILURE() << program << " is not installed";
        return false;
    }
    std::vector<std::string> command{path->string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto child = ChildProcess::start(command, {"DISPLAY=" + display});
    // True means the program ended in time, not that it succeeded, as its exit status is not
    // looked at. One still running is ended by the child's destructor.
    return child != nullptr && child->waitForExit(10s);
}

AccessibilityElementList X11TestDesktop::windowsOf(std::int32_t pid) {
    const auto read = desktop_->accessibility().copyAttribute(AccessibilityElement::application(pid),
                                                              ax::attribute::windows);
    const auto* list = read.get<AccessibilityElementList>();
    // A read that yields no list gives an empty one, so a caller cannot tell a failed read from a
    // process without windows.
    return list != nullptr ? *list : AccessibilityElementList{};
}

std::optional<AccessibilityElement> X11TestDesktop::windowTitled(std::int32_t pid, const std::string& title) {
    for (const auto& window : windowsOf(pid)) {
        const auto read = desktop_->accessibility().copyAttribute(window, ax::attribute::title);
        // With several windows of the same title, the first in the list's order is returned.
        if (const auto* text = read.get<std::string>(); text != nullptr && *text == title) return window;
    }
    return std::nullopt;
}

}  // namespace quorvane::x11test

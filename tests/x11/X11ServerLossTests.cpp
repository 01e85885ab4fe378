#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "X11QuorvaneProcess.h"
#include "X11SavedWorkspace.h"
#include "X11TestSupport.h"
#include "app/OnboardingController.h"
#include "app/OnboardingProgressStore.h"
#include "async/SystemClock.h"
#include "model/ApplicationRoutingRule.h"
#include "model/PersistedWorkspace.h"
#include "model/VirtualProject.h"
#include "platform/linux/SystemProcessInformation.h"
#include "platform/linux/SystemUserDefaults.h"
#include "platform/linux/SystemUuidGenerator.h"
#include "store/ProjectStore.h"
#include "support/PrivateBus.h"
#include "support/ProcessState.h"
#include "support/TemporaryFolder.h"
#include "ui/XConnectionLossExit.h"

// The real executable losing its X server, stopped with SIGTERM or SIGKILL at a chosen stage (start-up,
// the setup window, a switch with its layout and save, a drag on the board, a quit already under way): it
// ends within a second with status 1 and one line saying why, prints nothing after that line, leaves a log
// of whole UTF-8 lines, a whole workspace file holding the windows it had assigned, and no process or
// temporary file behind. At start-up, what is no loss is not told as one: a crash while the server runs, a
// connection the server refuses. QV_X_SERVER_LOSS_STOPS=N (and QV_X_SERVER_LOSS_SEED) turns the table into N
// stops at stages and moments drawn at random, for the stress run of bench/x-server-loss-stress.
namespace quorvane::x11test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Stage { startUp, setupWindow, idle, switching, boardDrag, afterQuit };

const char* stageName(Stage stage) {
    switch (stage) {
        case Stage::startUp:
            return "start-up";
        case Stage::setupWindow:
            return "setup window";
        case Stage::idle:
            return "idle";
        case Stage::switching:
            return "switch";
        case Stage::boardDrag:
            return "board drag";
        case Stage::afterQuit:
            return "after SIGTERM";
    }
    return "";
}

struct Stop {
    Stage stage;
    int signal;                       // what stops the X server
    std::chrono::milliseconds delay;  // after the stage began
};

// What one stop showed.
struct StopOutcome {
    bool ended = false;
    std::optional<int> status;
    double serverMs = 0;  // from the signal to the server's end
    double exitMs = 0;    // from the server's end to the program's
};

// Two projects whose rules route the xterms of one class each; setup skipped unless the stage shows it.
constexpr const char* kSchoolClass = "QvLossSchool";
constexpr const char* kDevelopmentClass = "QvLossDevelopment";

bool writeUser(const std::filesystem::path& home, bool skipSetup) {
    SystemClock clock;
    SystemUuidGenerator uuids;
    SystemProcessInformation processes;
    bool broken = false;
    ProjectStore store(VirtualProject::defaultProjects(), ProjectID{"school"},
                       {clock, uuids, processes, [&](const std::string&) { broken = true; }});
    const std::vector<ApplicationRoutingRule> rules{
        {uuids.makeRandom(), std::string("x11.") + kSchoolClass, ProjectID{"school"}, true},
        {uuids.makeRandom(), std::string("x11.") + kDevelopmentClass, ProjectID{"development"}, true}};
    if (store.replaceApplicationRules(rules) || broken) return false;
    store.setAutomaticRoutingEnabled(true);
    const auto encoded = encodeWorkspaceDocument(store.workspaceSnapshot());
    if (!encoded) return false;
    const auto data = home / "data" / "com.ulvek.quorvane";
    std::filesystem::create_directories(data);
    std::ofstream(data / "workspace-v1.json") << *encoded;
    ::chmod((data / "workspace-v1.json").c_str(), 0600);
    if (!skipSetup) return true;
    const auto config = home / "config" / "com.ulvek.quorvane";
    std::filesystem::create_directories(config);
    SystemUserDefaults defaults(config / SystemUserDefaults::fileName, home);
    UserDefaultsOnboardingProgressStore progress(defaults);
    OnboardingController onboarding(progress, clock);
    onboarding.skip();
    return std::filesystem::exists(config / SystemUserDefaults::fileName);
}

// The X server's process: the peer of a connection to its socket for the display.
pid_t serverPid(const std::string& display) {
    const std::string path = "/tmp/.X11-unix/X" + display.substr(display.find(':') + 1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool found = socket >= 0 &&
                       ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    if (socket >= 0) ::close(socket);
    return found ? peer.pid : 0;
}

// Whether the process has a socket open: the toolkit's connection to the X server is its first.
bool holdsASocket(pid_t pid) {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        if (std::filesystem::read_symlink(entry.path(), error).string().starts_with("socket:")) return true;
    return false;
}

// The process's connections to the X server, by socket inode: its sockets whose peer is the server (read
// on copies of them taken through a pidfd).
std::vector<ino_t> xConnections(pid_t pid, pid_t server) {
    std::vector<ino_t> connections;
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (process < 0) return connections;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        if (!std::filesystem::read_symlink(entry.path(), error).string().starts_with("socket:")) continue;
        const int copy = static_cast<int>(
            ::syscall(SYS_pidfd_getfd, process, std::stoi(entry.path().filename().string()), 0));
        if (copy < 0) continue;
        ucred peer{};
        socklen_t size = sizeof peer;
        struct stat status {};
        if (::getsockopt(copy, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid == server &&
            ::fstat(copy, &status) == 0)
            connections.push_back(status.st_ino);
        ::close(copy);
    }
    ::close(process);
    return connections;
}

// Raises this thread's priority while it times what the X server does: on a loaded machine a watcher at the
// usual priority sees a moment only well after it passed, and counts its own wait as the server's. Without
// the right to raise it, the watch runs as before (and its times come out longer).
class WatchingPriority {
public:
    WatchingPriority() : thread_(static_cast<id_t>(::syscall(SYS_gettid))) {
        errno = 0;
        before_ = ::getpriority(PRIO_PROCESS, thread_);
        raised_ = errno == 0 && ::setpriority(PRIO_PROCESS, thread_, -20) == 0;
    }
    ~WatchingPriority() {
        if (raised_) ::setpriority(PRIO_PROCESS, thread_, before_);
    }
    WatchingPriority(const WatchingPriority&) = delete;
    WatchingPriority& operator=(const WatchingPriority&) = delete;

private:
    id_t thread_;
    int before_ = 0;
    bool raised_ = false;
};

// Preloads into the program what acts as it uses its connection to the X server numbered `connection` (1 is
// the display check's, 2 the toolkit's), with `sanitizerOptions` added to the sanitizers' own.
void preloadAtConnection(std::vector<std::string>& environment, int connection,
                         const std::string& sanitizerOptions = "") {
    environment.push_back("LD_PRELOAD=" QV_X_SERVER_SIGNAL_PRELOAD);
    environment.push_back("QV_SIGNAL_SERVER_AT_CONNECTION=" + std::to_string(connection));
    // The preload comes before the sanitizers' runtime, which must then not insist on coming first.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
                          ":verify_asan_link_order=0" + sanitizerOptions);
}

// Makes the program stop its X server (`with` "STOP") as it sends requests on its connection numbered
// `connection`, or kill it once they are sent ("KILL") or just before ("KILL_BEFORE": they are written to a
// connection the server has closed): the requests carrying `text`, or without it the first after the
// connection's setup. The server answers none of them.
void signalServerAt(std::vector<std::string>& environment, pid_t server, int connection, const char* with,
                    const char* text = nullptr) {
    preloadAtConnection(environment, connection);
    environment.push_back("QV_SIGNAL_SERVER_PID=" + std::to_string(server));
    environment.push_back(std::string("QV_SIGNAL_SERVER_WITH=") + with);
    if (text != nullptr) environment.push_back(std::string("QV_SIGNAL_SERVER_AT_TEXT=") + text);
}

// The same as the program closes that connection, before it goes on.
void signalServerAtClose(std::vector<std::string>& environment, pid_t server, int connection,
                         const char* with) {
    signalServerAt(environment, server, connection, with);
    environment.push_back("QV_SIGNAL_SERVER_AT_CLOSE=1");
}

// How long the X server takes to answer, asked on a connection of the test's own (opened at once, while
// the server runs) one request at a time from `start` until `finish`: the slowest answer, a request still
// unanswered at the finish counting as far as it waited; none when the connection failed.
class ServerAnswerTimes {
public:
    explicit ServerAnswerTimes(const std::string& display)
        : connection_(xcb_connect(display.c_str(), nullptr)) {}
    ~ServerAnswerTimes() {
        finish();
        xcb_disconnect(connection_);
    }
    ServerAnswerTimes(const ServerAnswerTimes&) = delete;
    ServerAnswerTimes& operator=(const ServerAnswerTimes&) = delete;

    void start() {
        thread_ = std::thread([this] { ask(); });
    }
    std::optional<Clock::duration> finish() {
        finishing_ = true;
        if (thread_.joinable()) thread_.join();
        if (xcb_connection_has_error(connection_) != 0) return std::nullopt;
        return slowest_;
    }

private:
    void ask() {
        const WatchingPriority watching;
        while (!finishing_ && xcb_connection_has_error(connection_) == 0) {
            const auto sent = Clock::now();
            const unsigned int request = xcb_get_input_focus(connection_).sequence;
            xcb_flush(connection_);
            void* reply = nullptr;
            while (!finishing_ && xcb_poll_for_reply(connection_, request, &reply, nullptr) == 0 &&
                   xcb_connection_has_error(connection_) == 0) {
                pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
                ::poll(&descriptor, 1, 5);
            }
            std::free(reply);
            slowest_ = std::max(slowest_, Clock::now() - sent);
            std::this_thread::sleep_for(5ms);
        }
    }

    xcb_connection_t* connection_;
    std::thread thread_;
    std::atomic<bool> finishing_{false};
    Clock::duration slowest_{};
};

// Whether a process still runs (a zombie has ended, and one reaped meanwhile cannot be read).
bool isRunning(pid_t pid) {
    const char state = testing::processState(pid);
    return state != 0 && state != 'Z';
}

bool isValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int length = c < 0x80           ? 1
                           : (c >> 5) == 0x6  ? 2
                           : (c >> 4) == 0xE  ? 3
                           : (c >> 3) == 0x1E ? 4
                                              : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (int k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// A line of the program's log: its pid, a level and the subsystem with a category of lowercase words.
bool isWholeLogLine(const std::string& line) {
    static const std::regex shape(
        R"(^quorvane\[[0-9]+\]: (debug|info|notice|error|fault) com\.ulvek\.quorvane/[a-z][a-z.-]*: .*$)");
    return std::regex_match(line, shape);
}

class X11ServerLossTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing"; }

    // Runs one stop on a session of its own and checks everything the program left.
    StopOutcome run(const Stop& stop) {
        SCOPED_TRACE(std::string(stageName(stop.stage)) + ", " +
                     (stop.signal == SIGKILL ? "SIGKILL" : "SIGTERM") + " after " +
                     std::to_string(stop.delay.count()) + " ms");
        StopOutcome outcome;
        X11TestDesktop desktop;
        if (!desktop.ready()) {
            ADD_FAILURE() << "no X session";
            return outcome;
        }
        testing::TemporaryFolder home;
        const bool setupShown = stop.stage == Stage::setupWindow;
        if (!writeUser(home.path(), !setupShown)) {
            ADD_FAILURE() << "cannot write the user's folders";
            return outcome;
        }
        const auto data = home.path() / "data" / "com.ulvek.quorvane";
        const std::vector<std::string> environment =
            freshUserEnvironment(desktop.environment(), bus_.address(), home.path());
        const bool windows = stop.stage != Stage::startUp && stop.stage != Stage::setupWindow;
        if (windows) {
            desktop.startXterm("LossSchool", {"-class", kSchoolClass});
            desktop.startXterm("LossDevelopment", {"-class", kDevelopmentClass});
        }
        Quorvane app(environment);
        if (app.pid() <= 0) {
            ADD_FAILURE() << "quorvane did not start";
            return outcome;
        }
        // Start-up stops come once the program runs its own code and holds a connection (a sanitised
        // build takes seconds to load first); the others once it launched.
        const bool started = stop.stage == Stage::startUp
                                 ? desktop.waitUntil([&] { return holdsASocket(app.pid()); }, 180s)
                                 : app.awaitLine("Quorvane launched", 180s);
        if (!started) {
            ADD_FAILURE() << "quorvane did not start";
            return outcome;
        }
        if (windows) {
            // Both windows routed and saved: the assignments the file must still hold after the stop.
            const bool saved = desktop.waitUntil(
                [&] {
                    app.drain();
                    return savedMemberships(data, "LossSchool").size() == 1 &&
                           savedMemberships(data, "LossDevelopment").size() == 1;
                },
                60s);
            if (!saved) {
                ADD_FAILURE() << "the xterms were not assigned and saved";
                return outcome;
            }
        }
        const std::string school = windows ? savedMemberships(data, "LossSchool").at(0) : "";
        const std::string development = windows ? savedMemberships(data, "LossDevelopment").at(0) : "";
        switch (stop.stage) {
            case Stage::switching:
                desktop.run("xdotool", {"key", "ctrl+alt+2"});
                break;
            case Stage::boardDrag:
                startBoardDrag(desktop, environment);
                break;
            case Stage::afterQuit:
                ::kill(app.pid(), SIGTERM);
                break;
            default:
                break;
        }
        std::this_thread::sleep_for(stop.delay);
        app.drain();
        const bool endedBefore = app.exitStatus(0ms).has_value();
        const pid_t server = serverPid(desktop.session().display());
        if (server <= 0 || ::kill(server, stop.signal) != 0) {
            ADD_FAILURE() << "cannot stop the X server";
            return outcome;
        }
        // The program can only notice once the server closed its connections: its time runs from the
        // server's end (a server under load takes a while to end on SIGTERM).
        const auto stopped = Clock::now();
        std::optional<Clock::time_point> serverEnded;
        while (!outcome.status && Clock::now() - stopped < 10s) {
            if (!serverEnded && !isRunning(server)) serverEnded = Clock::now();
            outcome.status = app.exitStatus(5ms);
        }
        const auto ended = Clock::now();
        if (!serverEnded) serverEnded = ended;
        outcome.serverMs = std::chrono::duration<double, std::milli>(*serverEnded - stopped).count();
        outcome.exitMs = std::chrono::duration<double, std::milli>(ended - *serverEnded).count();
        outcome.ended = outcome.status.has_value();
        EXPECT_TRUE(outcome.ended) << "still running 10 s after its X server stopped";
        if (!outcome.ended) {
            ::kill(app.pid(), SIGKILL);
            return outcome;
        }
        const std::vector<std::string>& lines = app.lines();
        const std::string reason =
            std::string("com.ulvek.quorvane/lifecycle: ") + XConnectionLossExit::reason;
        // A server gone before the program first reached it is the start's own failure, also one line.
        const auto said = [&](const std::string& line) {
            return (line.size() >= reason.size() &&
                    line.compare(line.size() - reason.size(), reason.size(), reason) == 0) ||
                   (stop.stage == Stage::startUp &&
                    line == "Quorvane needs an X11 desktop session: Cannot connect to the X server.");
        };
        if (stop.stage == Stage::afterQuit && outcome.status == 0) {
            // The quit ended before the server went: nothing to say.
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(), said), 0);
        } else {
            EXPECT_FALSE(endedBefore) << "it ended before its X server stopped";
            EXPECT_EQ(outcome.status, 1);
            // Within a second of the server's end, on a quiet machine or a busy one: the connection's watch
            // notices at once and the watchdog ends the process 600 ms after. At start-up the program watches
            // the toolkit's connection only once the toolkit has finished starting.
            const auto limit = stop.stage == Stage::startUp ? 3000ms : 1000ms;
            EXPECT_LT(outcome.exitMs, static_cast<double>(limit.count()));
            // The reason is the last line before the shell's "exit status".
            EXPECT_GE(lines.size(), 2u);
            if (lines.size() >= 2) {
                EXPECT_TRUE(said(lines[lines.size() - 2])) << lines[lines.size() - 2];
            }
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(), said), 1);
        }
        for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
            EXPECT_TRUE(isValidUtf8(lines[i])) << lines[i];
            EXPECT_EQ(lines[i].find("Sanitizer"), std::string::npos) << lines[i];
            EXPECT_EQ(lines[i].find("runtime error"), std::string::npos) << lines[i];
            if (lines[i].rfind("quorvane[", 0) == 0) {
                EXPECT_TRUE(isWholeLogLine(lines[i])) << lines[i];
            }
        }
        // The program and its temporary files are gone; the workspace file is whole and keeps what was
        // assigned.
        EXPECT_NE(::kill(app.pid(), 0), 0);
        for (const auto& entry : std::filesystem::directory_iterator(data))
            EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
        EXPECT_FALSE(savedWorkspace(data).is_discarded());
        if (windows) {
            EXPECT_EQ(savedMemberships(data, "LossSchool"), std::vector<std::string>{school});
            EXPECT_EQ(savedMemberships(data, "LossDevelopment"), std::vector<std::string>{development});
        }
        return outcome;
    }

    // A second launch opens the board at the pointer; the pointer then presses on a tile and moves away.
    static void startBoardDrag(X11TestDesktop& desktop, const std::vector<std::string>& environment) {
        desktop.warpPointer({400, 300});
        reopenRunning(desktop, environment);
        std::optional<std::string> position;
        if (!desktop.waitUntil([&] { return (position = boardPosition(desktop)).has_value(); }, 20s)) return;
        const auto comma = position->find(',');
        const int x = std::stoi(position->substr(0, comma)) + 12 + 100;
        const int y = std::stoi(position->substr(comma + 1)) + 12 + 60;
        desktop.run("xdotool", {"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1",
                                "mousemove", std::to_string(x + 40), std::to_string(y + 30)});
    }

    testing::PrivateBus bus_;
};

// A server slow to answer at start-up has not gone: stopped for a while once the program checked it (a Qt
// warning then comes before the toolkit's connection is known), or as the program's desktop connects (until
// the start has given up waiting for an answer). The program waits for it and starts when it answered within
// the program's request limit, or ends with its own message saying it did not; it never says the connection
// was lost. What the start should have done is told by what the server did, timed by the test.
struct SlowStart {
    const char* name;
    bool warns;  // Qt warns of its environment before it connects
    // The server is stopped when the program starts, until its display check (which is timed) has connected.
    bool checkWaits;
    int connection;  // the program stops the server at its connection of this number (1 is the check's)
    bool atClose;    // as it closes that connection; else as it first asks on it
    std::optional<std::chrono::milliseconds> stop;  // for this long; none: until the program has ended
};

// One start against such a server: whether it launched, and whether it should have.
struct SlowStartRun {
    bool launched = false;
    std::optional<bool> shouldLaunch;  // none when the server's times cannot tell
    std::string measured;              // what the server did, timed
};

void PrintTo(const SlowStart& start, std::ostream* out) {
    *out << start.name;
}

class X11SlowServerStartTest : public X11ServerLossTest, public ::testing::WithParamInterface<SlowStart> {
protected:
    void startAgainst(const SlowStart& c, SlowStartRun& run) {
        X11TestDesktop desktop;
        ASSERT_TRUE(desktop.ready()) << "no X session";
        testing::TemporaryFolder home;
        ASSERT_TRUE(writeUser(home.path(), true));
        std::vector<std::string> environment =
            freshUserEnvironment(desktop.environment(), bus_.address(), home.path());
        if (c.warns) environment.push_back("QT_SCALE_FACTOR_ROUNDING_POLICY=Sideways");
        const pid_t server = serverPid(desktop.session().display());
        ASSERT_GT(server, 0);
        // The program itself stops the server at the row's moment: a watch from outside sees a connection
        // open or close late, on a busy machine often after its next requests.
        if (c.atClose)
            signalServerAtClose(environment, server, c.connection, "STOP");
        else
            signalServerAt(environment, server, c.connection, "STOP");
        ServerAnswerTimes answers(desktop.session().display());
        // The server runs again whatever the test meets.
        struct Continued {
            pid_t server;
            ~Continued() { ::kill(server, SIGCONT); }
        } continued{server};
        if (c.checkWaits) {
            ASSERT_EQ(::kill(server, SIGSTOP), 0);
        }
        // The last moment the check had not connected yet: its wait, which its limit bounds, began later.
        auto unconnected = Clock::now();
        Quorvane app(environment);
        ASSERT_GT(app.pid(), 0);
        app.allowQtMessage("Unknown scale factor rounding policy: Sideways");
        // Raised once the program runs, which would otherwise inherit the priority.
        std::optional<WatchingPriority> watching(std::in_place);
        std::vector<ino_t> check;
        if (c.checkWaits) {
            // The check's connection waits for the stopped server, which runs again once it is seen.
            const auto end = Clock::now() + patience(180s);
            for (;;) {
                const auto looked = Clock::now();
                if (!(check = xConnections(app.pid(), server)).empty()) break;
                unconnected = looked;
                ASSERT_LT(looked, end) << "the program never connected";
                std::this_thread::sleep_for(1ms);
            }
            ASSERT_EQ(::kill(server, SIGCONT), 0);
        }
        // The program stops the server at the row's moment; the check has then closed its connection.
        ASSERT_TRUE(desktop.waitUntil(
            [&] {
                if (testing::processState(server) != 'T') return false;
                const auto open = xConnections(app.pid(), server);
                return check.empty() || std::find(open.begin(), open.end(), check[0]) == open.end();
            },
            180s))
            << "the program never stopped the server";
        const auto stopped = Clock::now();
        watching.reset();
        const auto limit = X11DesktopOptions{}.requestTimeout;
        const auto ms = [](Clock::duration d) {
            return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + " ms";
        };
        if (c.stop) {
            std::this_thread::sleep_for(*c.stop);  // the fault made: the stop's length
            const auto held = Clock::now() - stopped;
            ASSERT_EQ(::kill(server, SIGCONT), 0);
            answers.start();
            run.launched = app.awaitLine("Quorvane launched", 180s);
            const std::optional<Clock::duration> slowest = answers.finish();
            ASSERT_TRUE(slowest) << "the test's own connection to the server failed";
            // From the check's connecting to its close, the stop included, it waited at most this long.
            const Clock::duration checkWait = stopped - unconnected;
            run.measured =
                (c.checkWaits ? "the check waited at most " + ms(checkWait) + " with its stop, " : "") +
                "the server stayed stopped " + ms(held) + " and then took at most " + ms(*slowest) +
                " to answer a request";
            // Each of the start's waits covers a connection's setup and a few requests (up to four answers)
            // and some work of the program's own: with none of the answers slower than a fifth of the limit,
            // each wait ends in time.
            if ((!c.checkWaits || checkWait < limit) && *slowest < limit / 5) run.shouldLaunch = true;
        } else {
            app.exitStatus(60s);  // a program that waits longer launches once the server runs again
            const auto held = Clock::now() - stopped;
            run.measured = "the server stayed stopped " + ms(held) + ", until the program ended";
            ASSERT_EQ(::kill(server, SIGCONT), 0);
            run.launched = app.awaitLine("Quorvane launched", 180s);
            run.shouldLaunch = false;
            // Its wait began with its connection's setup, answered just before the stop: it gives up about
            // its limit after the stop, not before.
            EXPECT_GT(held, limit * 3 / 4) << "the program gave up before its request limit";
        }

        if (run.launched) {
            EXPECT_TRUE(app.awaitLineContaining("Unknown scale factor rounding policy", 0, 0ms) || !c.warns)
                << "the toolkit's warning was not printed";
            EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
            EXPECT_EQ(app.exitStatus(60s), 0);
        } else {
            EXPECT_EQ(app.exitStatus(60s), 1);
            const std::vector<std::string>& lines = app.lines();
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[lines.size() - 2],
                      "Quorvane needs an X11 desktop session: The X server did not answer in time.");
        }
        const std::string lost = std::string("com.ulvek.quorvane/lifecycle: ") + XConnectionLossExit::reason;
        for (const std::string& line : app.lines()) {
            EXPECT_EQ(line.find(lost), std::string::npos) << line;
            EXPECT_EQ(line.find("Sanitizer"), std::string::npos) << line;
        }
    }
};

TEST_P(X11SlowServerStartTest, AServerSlowToAnswerAtStartUpIsWaitedForOrToldAsWhatItIs) {
    // A start the server's times cannot tell (it answered too slowly for the limit to say) is tried again.
    std::string untold;
    for (int attempt = 0; attempt < 3; ++attempt) {
        SlowStartRun run;
        startAgainst(GetParam(), run);
        if (HasFatalFailure()) return;
        if (run.shouldLaunch) {
            EXPECT_EQ(run.launched, *run.shouldLaunch)
                << (*run.shouldLaunch ? "the start failed, though " : "the start went on, though ")
                << run.measured;
            return;
        }
        untold += "; " + run.measured;
    }
    GTEST_SKIP() << "the server was too slow in every start to tell whether the start had to wait or fail"
                 << untold;
}

INSTANTIATE_TEST_SUITE_P(
    StartUpStops, X11SlowServerStartTest,
    ::testing::Values(SlowStart{"StoppedAfterTheCheckWithAWarningOnTheWay", true, true, 1, true, 500ms},
                      // Its connection comes after the check's and Qt's.
                      SlowStart{"StoppedWhileTheDesktopConnects", false, false, 3, false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The server killed as the toolkit asks for its atoms while it connects: once the requests went out (the
// toolkit reads the answers that never came without checking them), or just before, so that they are
// written to a connection the server has closed (the write fails with EPIPE). The program ends as for any
// loss, with its one line and status 1.
TEST_F(X11ServerLossTest, AServerKilledWhileTheToolkitConnectsEndsInOrder) {
    for (const char* with : {"KILL", "KILL_BEFORE"}) {
        SCOPED_TRACE(with);
        X11TestDesktop desktop;
        ASSERT_TRUE(desktop.ready()) << "no X session";
        testing::TemporaryFolder home;
        ASSERT_TRUE(writeUser(home.path(), true));
        std::vector<std::string> environment =
            freshUserEnvironment(desktop.environment(), bus_.address(), home.path());
        const pid_t server = serverPid(desktop.session().display());
        ASSERT_GT(server, 0);
        signalServerAt(environment, server, 2, with, "_QT_CLIPBOARD_SENTINEL");  // one of the toolkit's atoms
        Quorvane app(environment);
        ASSERT_GT(app.pid(), 0);
        EXPECT_EQ(app.exitStatus(180s), 1);
        const std::vector<std::string>& lines = app.lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_TRUE(lines[lines.size() - 2].ends_with(XConnectionLossExit::reason))
            << lines[lines.size() - 2];
        for (const std::string& line : lines) EXPECT_EQ(line.find("Sanitizer"), std::string::npos) << line;
    }
}

// A crash at start-up while the server runs, reached through its local sockets or over TCP only: a SIGSEGV
// sent with kill as the toolkit connects, or a real fault there. It stays a crash, never told as the
// server's loss: the program ends by the signal.
struct StartUpCrash {
    const char* name;
    bool tcpOnly;
    bool sent;  // a SIGSEGV sent with kill; else a real fault
};

void PrintTo(const StartUpCrash& crash, std::ostream* out) {
    *out << crash.name;
}

class X11StartUpCrashTest : public X11ServerLossTest, public ::testing::WithParamInterface<StartUpCrash> {};

TEST_P(X11StartUpCrashTest, ACrashWhileTheServerRunsEndsTheProgramByItsSignal) {
    const StartUpCrash& c = GetParam();
    XSession::Options options;
    options.tcpOnly = c.tcpOnly;
    X11TestDesktop desktop(options);
    ASSERT_TRUE(desktop.ready()) << "no X session";
    testing::TemporaryFolder home;
    ASSERT_TRUE(writeUser(home.path(), true));
    std::vector<std::string> environment =
        freshUserEnvironment(desktop.environment(), bus_.address(), home.path());
    // At the toolkit's first request after its connection's setup the program stops itself, to be sent the
    // signal there, or faults. The crash takes the action it has without the sanitizer's report of it.
    preloadAtConnection(environment, 2, ":handle_segv=0");
    environment.push_back(std::string("QV_AT_REQUEST_PROGRAM=") + (c.sent ? "STOP" : "FAULT"));
    Quorvane app(environment);
    ASSERT_GT(app.pid(), 0);
    struct Ended {
        pid_t pid;
        ~Ended() {
            if (isRunning(pid)) ::kill(pid, SIGKILL);
        }
    } ended{app.pid()};
    if (c.sent) {
        ASSERT_TRUE(desktop.waitUntil([&] { return testing::processState(app.pid()) == 'T'; }, 180s))
            << "the program never reached the toolkit's connection";
        ASSERT_EQ(::kill(app.pid(), SIGSEGV), 0);
        ASSERT_EQ(::kill(app.pid(), SIGCONT), 0);
    }
    EXPECT_EQ(app.exitStatus(60s), 128 + SIGSEGV);
    for (const std::string& line : app.lines())
        EXPECT_EQ(line.find(XConnectionLossExit::reason), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(StartUpCrashes, X11StartUpCrashTest,
                         ::testing::Values(StartUpCrash{"SentWithTheServerOnItsSockets", false, true},
                                           StartUpCrash{"SentWithTheServerOnTcpOnly", true, true},
                                           StartUpCrash{"FaultWithTheServerOnItsSockets", false, false},
                                           StartUpCrash{"FaultWithTheServerOnTcpOnly", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A connection the server refuses (its authorisation altered on the way) at start-up, the display check's or
// the toolkit's: the start ends with status 1, saying that the server refused it, not that it was lost.
TEST_F(X11ServerLossTest, AConnectionTheServerRefusesAtStartUpIsToldAsRefused) {
    for (const int connection : {1, 2}) {
        SCOPED_TRACE(connection == 1 ? "the display check's connection" : "the toolkit's connection");
        X11TestDesktop desktop;
        ASSERT_TRUE(desktop.ready()) << "no X session";
        testing::TemporaryFolder home;
        ASSERT_TRUE(writeUser(home.path(), true));
        std::vector<std::string> environment =
            freshUserEnvironment(desktop.environment(), bus_.address(), home.path());
        preloadAtConnection(environment, connection);
        environment.push_back("QV_SPOIL_SETUP=1");
        Quorvane app(environment);
        ASSERT_GT(app.pid(), 0);
        EXPECT_EQ(app.exitStatus(180s), 1);
        const std::vector<std::string>& lines = app.lines();
        ASSERT_GE(lines.size(), 2u);
        // xcb prints the server's reason before it, without ending its line.
        EXPECT_TRUE(lines[lines.size() - 2].ends_with(
            "Quorvane needs an X11 desktop session: The X server refused the connection."))
            << lines[lines.size() - 2];
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find(XConnectionLossExit::reason), std::string::npos) << line;
            EXPECT_EQ(line.find("Sanitizer"), std::string::npos) << line;
        }
    }
}

TEST_F(X11ServerLossTest, TheProgramEndsInOrderWhereverItsXServerGoesAway) {
    const char* count = std::getenv("QV_X_SERVER_LOSS_STOPS");
    if (count == nullptr || *count == '\0') {
        const Stop stops[] = {
            {Stage::startUp, SIGKILL, 300ms},  {Stage::setupWindow, SIGTERM, 200ms},
            {Stage::switching, SIGKILL, 60ms}, {Stage::switching, SIGTERM, 400ms},
            {Stage::boardDrag, SIGTERM, 50ms}, {Stage::afterQuit, SIGKILL, 0ms},
        };
        for (const Stop& stop : stops) run(stop);
        return;
    }
    // The stress run: stops at stages, signals and moments drawn at random; a summary line for the notes.
    const int stops = std::max(1, std::atoi(count));
    const char* seedText = std::getenv("QV_X_SERVER_LOSS_SEED");
    std::mt19937 random(seedText != nullptr ? static_cast<unsigned>(std::atoi(seedText))
                                            : std::random_device{}());
    int ended = 0, statusOne = 0, quitFirst = 0;
    double slowest = 0, total = 0, slowestServer = 0;
    for (int i = 0; i < stops; ++i) {
        const auto stage = static_cast<Stage>(random() % 6);
        const int signal = random() % 2 == 0 ? SIGTERM : SIGKILL;
        const int spread = stage == Stage::afterQuit ? 300 : 1500;
        const auto delay = std::chrono::milliseconds(random() % spread);
        const StopOutcome outcome = run({stage, signal, delay});
        std::printf(
            "stop %d: %s, %s after %d ms: status %d, server ended %.0f ms after the signal, program %.0f ms "
            "after the server\n",
            i, stageName(stage), signal == SIGKILL ? "SIGKILL" : "SIGTERM", static_cast<int>(delay.count()),
            outcome.status.value_or(-1), outcome.serverMs, outcome.exitMs);
        std::fflush(stdout);
        slowestServer = std::max(slowestServer, outcome.serverMs);
        ended += outcome.ended ? 1 : 0;
        statusOne += outcome.status == 1 ? 1 : 0;
        quitFirst += outcome.status == 0 ? 1 : 0;
        slowest = std::max(slowest, outcome.exitMs);
        total += outcome.exitMs;
        if (::testing::Test::HasFatalFailure()) break;
    }
    std::printf(
        "server-loss stops %d ended %d status-1 %d quit-first %d exit-ms mean %.0f max %.0f server-ms max "
        "%.0f\n",
        stops, ended, statusOne, quitFirst, total / std::max(1, ended), slowest, slowestServer);
}

}  // namespace
}  // namespace quorvane::x11test

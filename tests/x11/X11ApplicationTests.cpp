#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "X11QuorvaneProcess.h"
#include "X11SavedWorkspace.h"
#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "platform/AccessibilityNames.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"
#include "x11/X11TestProjects.h"

// The real quorvane executable on a private X server under openbox, with a private session bus and its
// folders in a temporary place: launch, recovery of a saved workspace of two projects, the project hot
// keys, the window manager going away, a second launch and the quit signals.
namespace quorvane::x11test {
namespace {

using namespace std::chrono_literals;

class X11ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
    }

    std::filesystem::path dataFolder() const { return temporary_.path() / "data" / "com.ulvek.quorvane"; }
    std::filesystem::path runtimeFolder() const { return temporary_.path() / "run"; }
    std::vector<std::string> environment() const {
        return freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
    }

    void run(Task<void> task) {
        bool done = false;
        spawn(desktop_.main(), finish(std::move(task), done));
        ASSERT_TRUE(desktop_.waitUntil([&] { return done; }, 60s));
    }
    static Task<void> finish(Task<void> task, bool& done) {
        co_await std::move(task);
        done = true;
    }
    static Task<void> save(testing::WorkspaceRig& rig) {
        EXPECT_FALSE((co_await rig.mutations.persist(true)).has_value());
    }
    WindowDescriptor managed(testing::WorkspaceRig& rig, const std::string& title) {
        return managedWindow(desktop_, rig, title);
    }

    // Two xterms, one in each of two projects, saved in the application's workspace file by a first
    // object graph that is then dropped.
    void saveWorkspace() {
        schoolTerm_ = desktop_.startXterm("SchoolTerm");
        devTerm_ = desktop_.startXterm("DevTerm");
        ASSERT_NE(schoolTerm_, 0);
        ASSERT_NE(devTerm_, 0);
        std::filesystem::create_directories(dataFolder());
        testing::WorkspaceRig rig(platform_.on(desktop_), dataFolder(),
                                  static_cast<std::int32_t>(::getpid()));
        run(rig.recover());
        EXPECT_FALSE(rig.store.assignWindow(managed(rig, "SchoolTerm"), school, AssignmentOrigin::manual(),
                                            std::nullopt, {}));
        EXPECT_FALSE(rig.store.assignWindow(managed(rig, "DevTerm"), development, AssignmentOrigin::manual(),
                                            std::nullopt, {}));
        run(save(rig));
        run(rig.mutations.flush());
    }

    std::optional<AccessibilityElement> window(std::int32_t pid, const std::string& title) {
        return desktop_.windowTitled(pid, title);
    }
    bool flag(std::int32_t pid, const std::string& title, std::string_view attribute) {
        const auto element = window(pid, title);
        if (!element) return false;
        const AttributeRead read = desktop_.desktop().accessibility().copyAttribute(*element, attribute);
        return read.get<bool>() != nullptr && *read.get<bool>();
    }
    bool hidden(std::int32_t pid, const std::string& title) {
        return flag(pid, title, ax::attribute::minimized);
    }
    bool focused(std::int32_t pid, const std::string& title) {
        return flag(pid, title, ax::attribute::focused);
    }

    // The school xterm hides, the development one shows and takes the focus, and the switch is saved.
    void expectSwitchedToDevelopment() {
        EXPECT_TRUE(desktop_.waitUntil(
            [&] {
                return hidden(schoolTerm_, "SchoolTerm") && !hidden(devTerm_, "DevTerm") &&
                       focused(devTerm_, "DevTerm");
            },
            20s));
        EXPECT_TRUE(
            desktop_.waitUntil([&] { return savedActiveProject(dataFolder()) == "development"; }, 10s));
    }

    X11TestDesktop desktop_;
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_;
    std::int32_t schoolTerm_ = 0;
    std::int32_t devTerm_ = 0;
};

TEST_F(X11ApplicationTest, RecoversSwitchesByHotKeyFollowsTheWindowManagerAndQuitsWithSavesFlushed) {
    saveWorkspace();
    Quorvane app(environment());
    ASSERT_GT(app.pid(), 0);
    EXPECT_TRUE(app.awaitLine("Quorvane runtime started"));
    EXPECT_TRUE(app.awaitLine("Quorvane launched"));

    // The saved windows are recovered: the project not active is hidden.
    EXPECT_TRUE(desktop_.waitUntil([&] { return hidden(devTerm_, "DevTerm"); }, 20s));
    EXPECT_FALSE(hidden(schoolTerm_, "SchoolTerm"));
    ASSERT_TRUE(app.awaitLine("Registered Ctrl+Alt+2 for <private>"));

    // Control+Alt+2 switches to the development project.
    EXPECT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+2"}));
    expectSwitchedToDevelopment();

    // Without a window manager the process is not trusted; with it back, it is again.
    ASSERT_TRUE(desktop_.session().stopWindowManager());
    EXPECT_TRUE(
        app.awaitLine("Window manager check changed from window manager running to no window manager, "
                      "source: systemChange"));
    ASSERT_TRUE(desktop_.session().startWindowManager());
    EXPECT_TRUE(
        app.awaitLine("Window manager check changed from no window manager to window manager running, "
                      "source: systemChange"));

    // A second launch hands over to the running one and ends.
    Quorvane second(environment());
    EXPECT_EQ(second.exitStatus(20s), 0);
    // Without a session bus it can only say so.
    std::vector<std::string> withoutBus;
    for (const std::string& entry : environment())
        withoutBus.push_back(entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0 ? "DBUS_SESSION_BUS_ADDRESS="
                                                                              : entry);
    Quorvane third(withoutBus);
    EXPECT_EQ(third.exitStatus(20s), 0);
    EXPECT_NE(std::find(third.lines().begin(), third.lines().end(), "Quorvane is already running."),
              third.lines().end());

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
    EXPECT_EQ(savedActiveProject(dataFolder()), "development");
    for (const std::string& line : app.lines())
        EXPECT_EQ(line.find("Termination flush exceeded its deadline"), std::string::npos) << line;
}

// The board of the running process, opened by a second launch: a click on a tile's header switches
// projects for real, hiding one xterm and showing and focusing the other.
TEST_F(X11ApplicationTest, AClickOnATileHeaderInTheBoardSwitchesProjects) {
    saveWorkspace();
    Quorvane app(environment());
    ASSERT_TRUE(app.awaitLine("Quorvane launched"));
    ASSERT_TRUE(desktop_.waitUntil([&] { return hidden(devTerm_, "DevTerm"); }, 20s));
    desktop_.warpPointer({400, 300});
    EXPECT_TRUE(reopenRunning(desktop_, environment()));
    std::optional<std::string> position;
    ASSERT_TRUE(desktop_.waitUntil([&] { return (position = boardPosition(desktop_)).has_value(); }, 20s));

    // The three projects share the strip in columns of 200 points after the board's 12-point padding;
    // Development's header is the middle column's top row, under the tile's 8-point margin.
    const auto comma = position->find(',');
    const int x = std::stoi(position->substr(0, comma)) + 12 + 200 + 8 + 100;
    const int y = std::stoi(position->substr(comma + 1)) + 12 + 8 + 12;
    // A click in the first few hundred milliseconds after the board maps can land before its tiles take
    // input; a user's click comes later, so the test clicks again while the switch has not begun.
    for (int attempt = 0; attempt < 5; ++attempt) {
        EXPECT_TRUE(
            desktop_.run("xdotool", {"mousemove", std::to_string(x), std::to_string(y), "click", "1"}));
        if (desktop_.waitUntil([&] { return !hidden(devTerm_, "DevTerm"); }, 2s)) break;
    }
    expectSwitchedToDevelopment();

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
}

// A launch while the first is still starting, after it took the lock and before it serves its bus name, waits
// for it and hands over: the board opens, as it does for a launch later on.
TEST_F(X11ApplicationTest, ALaunchWhileTheFirstIsStartingWaitsForItAndOpensTheBoard) {
    saveWorkspace();
    Quorvane app(environment());
    ASSERT_GT(app.pid(), 0);
    const LogOnFailure log(app);
    // The first is held still from the moment it holds the lock, long before its start is done.
    ASSERT_TRUE(
        desktop_.waitUntil([&] { return SingleInstanceLock::holder(dataFolder()) == app.pid(); }, 180s));
    HeldStill still(app.pid());
    ASSERT_TRUE(still.held());

    desktop_.warpPointer({400, 300});
    Quorvane second(environment());
    ASSERT_TRUE(second.awaitLine("Quorvane is still starting; waiting up to 20 s for it to answer", 180s));
    ASSERT_TRUE(still.resume());
    EXPECT_EQ(second.exitStatus(60s), 0);
    const std::vector<std::string>& lines = second.lines();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Quorvane is already running."), lines.end());
    EXPECT_TRUE(desktop_.waitUntil([&] { return boardPosition(desktop_).has_value(); }, 20s));

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
}

// SIGHUP comes when the terminal the program was started from closes.
TEST_F(X11ApplicationTest, EachQuitSignalEndsTheProcessAfterItsFlush) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        Quorvane app(environment());
        ASSERT_GT(app.pid(), 0);
        ASSERT_TRUE(app.awaitLine("Quorvane runtime started"));
        ASSERT_TRUE(app.awaitLine("Registered Ctrl+Alt+3 for <private>"));
        EXPECT_EQ(::kill(app.pid(), signal), 0);
        EXPECT_EQ(app.exitStatus(10s), 0);
        EXPECT_TRUE(std::filesystem::exists(dataFolder() / "workspace-v1.json"));
    }
}

// The environment with one variable set to `value`, or left out when `value` is none.
std::vector<std::string> withVariable(std::vector<std::string> environment, const std::string& name,
                                      const std::optional<std::string>& value) {
    std::erase_if(environment, [&](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; });
    environment.push_back(value ? name + "=" + *value : name);
    return environment;
}

// Ends a quorvane that may still run (the shell around it does not pass a signal on).
void stop(Quorvane& app) {
    if (!app.exitStatus(0ms) && app.pid() > 0) {
        ::kill(app.pid(), SIGTERM);
        app.exitStatus(20s);
    }
}

// One process writes the workspace: the lock is on the data folder, so whatever the runtime folder holds
// (its old lock file deleted or replaced by a pipe, or no runtime folder named at all) a second launch only
// hands over and ends; a runtime folder that cannot be written does not stop a start; a data folder that
// is not a folder is refused.
TEST_F(X11ApplicationTest, TheLockOnTheDataFolderKeepsOneInstanceWhateverTheRuntimeFolderHolds) {
    Quorvane app(environment());
    ASSERT_TRUE(app.awaitLine("Quorvane launched"));
    const std::filesystem::path oldLock = runtimeFolder() / "com.ulvek.quorvane.lock";
    const auto expectHandsOver = [&](const std::vector<std::string>& environment, const std::string& what) {
        Quorvane second(environment);
        EXPECT_EQ(second.exitStatus(30s), 0) << what << ": a second instance runs";
        EXPECT_EQ(std::count(second.lines().begin(), second.lines().end(), "Quorvane launched"), 0) << what;
        stop(second);
    };
    std::filesystem::remove(oldLock);
    expectHandsOver(environment(), "lock file deleted");
    std::filesystem::remove(oldLock);
    ASSERT_EQ(::mkfifo(oldLock.c_str(), 0600), 0);
    expectHandsOver(environment(), "lock file replaced by a pipe");
    expectHandsOver(withVariable(environment(), "XDG_RUNTIME_DIR", std::nullopt), "no runtime folder");
    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);

    // A runtime folder the program may only read.
    std::filesystem::remove(oldLock);
    std::filesystem::permissions(runtimeFolder(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    {
        Quorvane readOnly(environment());
        // The toolkit rightly warns of the folder's permissions.
        readOnly.allowQtMessage("QStandardPaths: wrong permissions on runtime directory");
        EXPECT_TRUE(readOnly.awaitLine("Quorvane launched", 120s))
            << "no start with a read-only runtime folder";
        stop(readOnly);
        EXPECT_EQ(readOnly.exitStatus(0ms), 0);
    }
    std::filesystem::permissions(runtimeFolder(), std::filesystem::perms::owner_all);

    // A data folder that is a file.
    const std::filesystem::path otherData = temporary_.path() / "other-data";
    std::filesystem::create_directories(otherData);
    std::ofstream(otherData / "com.ulvek.quorvane") << "not a folder";
    Quorvane refused(withVariable(environment(), "XDG_DATA_HOME", otherData.string()));
    EXPECT_EQ(refused.exitStatus(60s), 1);
    stop(refused);
    EXPECT_NE(std::find(refused.lines().begin(), refused.lines().end(),
                        "Quorvane cannot lock " + (otherData / "com.ulvek.quorvane").string() +
                            ": it is not a folder of yours."),
              refused.lines().end());
}

// Another program that owns the application's bus name is never asked to open: the second launch says so
// and fails, and the running program's board stays closed.
TEST_F(X11ApplicationTest, ASecondLaunchActivatesOnlyTheLockHoldersBusName) {
    sd_bus* impostor = bus_.connect();
    ASSERT_NE(impostor, nullptr);
    ASSERT_GE(sd_bus_request_name(impostor, "com.ulvek.quorvane", 0), 0);
    Quorvane app(environment());
    ASSERT_TRUE(app.awaitLine("Quorvane launched"));
    EXPECT_TRUE(
        app.awaitLine("A second launch cannot reopen this one: another process owns "
                      "com.ulvek.quorvane on the session bus"));

    Quorvane second(environment());
    EXPECT_EQ(second.exitStatus(30s), 1);
    stop(second);
    EXPECT_NE(std::find(second.lines().begin(), second.lines().end(),
                        "Quorvane is already running, but another program answers for it on the session bus; "
                        "it was not asked to open."),
              second.lines().end());
    // Nothing was asked of the impostor, and the board did not open.
    sd_bus_message* message = nullptr;
    int calls = 0;
    while (sd_bus_process(impostor, &message) > 0) {
        if (message != nullptr && sd_bus_message_is_method_call(message, nullptr, "Activate")) ++calls;
        sd_bus_message_unref(std::exchange(message, nullptr));
    }
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(boardPosition(desktop_).has_value());
    sd_bus_flush_close_unref(impostor);

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
}

TEST_F(X11ApplicationTest, WithoutADisplayItSaysSoInOneLineAndFails) {
    std::vector<std::string> environment;
    for (const std::string& entry : this->environment())
        environment.push_back(entry.rfind("DISPLAY=", 0) == 0 ? "DISPLAY=" : entry);
    Quorvane app(environment);
    // A sanitizer build takes a few seconds to start and to end on a loaded machine.
    EXPECT_EQ(app.exitStatus(30s), 1);
    ASSERT_GE(app.lines().size(), 2u);
    EXPECT_EQ(app.lines().at(1), "Quorvane needs an X11 desktop session: DISPLAY is not set.");
}

}  // namespace
}  // namespace quorvane::x11test

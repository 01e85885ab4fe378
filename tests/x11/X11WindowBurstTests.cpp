#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "X11QuorvaneProcess.h"
#include "X11SavedWorkspace.h"
#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"
#include "workspace/WorkspaceRig.h"
#include "x11/X11TestProjects.h"

// The real quorvane executable under openbox with automatic routing on, and ten terminals started at once,
// as a user does from a script or a launcher right after pressing a project's shortcut: however the
// program's discoveries of the new windows overlap with the full scans of the switch, the workspace file
// keeps one record a window.
namespace quorvane::x11test {
namespace {

using namespace std::chrono_literals;

class X11WindowBurstTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
        platform_.saveWorkspace(desktop_, dataFolder(), [](testing::WorkspaceRig& rig) {
            rig.store.setAutomaticRoutingEnabled(true);
        });
        std::vector<std::string> environment =
            freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
        environment.push_back("QUORVANE_LOG_LEVEL=debug");
        app_ = std::make_unique<Quorvane>(std::move(environment));
        ASSERT_TRUE(app_->awaitOutput());
        ASSERT_TRUE(app_->awaitLineContaining("Window observation started for ", 0, 60s));
        ASSERT_TRUE(app_->awaitLine("Registered Ctrl+Alt+2 for <private>", 60s));
    }
    // Stops the program as the session's end does.
    void TearDown() override {
        if (!app_) return;
        EXPECT_EQ(::kill(app_->pid(), SIGTERM), 0);
        EXPECT_EQ(app_->exitStatus(20s), 0);
    }

    std::filesystem::path dataFolder() const { return temporary_.path() / "data" / "com.ulvek.quorvane"; }

    static std::string keyOf(const ProjectID& project) {
        return project == school ? "ctrl+alt+1" : "ctrl+alt+2";
    }
    void switchTo(const ProjectID& project) {
        ASSERT_TRUE(desktop_.run("xdotool", {"key", keyOf(project)}));
        ASSERT_TRUE(desktop_.waitUntil(
            [&] { return drained() && savedActiveProject(dataFolder()) == project.rawValue; }, 30s));
    }
    // Reads the program's debug log as it comes, so that it never blocks on a full output pipe.
    bool drained() {
        app_->drain();
        return true;
    }

    // Starts a terminal titled so without waiting for its window.
    void startTerminal(const std::string& title) {
        const std::int32_t pid = desktop_.startXterm(title);
        ASSERT_NE(pid, 0);
        terminals_.push_back(pid);
    }

    // The X window numbers of every terminal's windows; a terminal whose window is not there yet has none.
    std::map<std::int32_t, std::vector<std::uint32_t>> liveWindows() {
        std::map<std::int32_t, std::vector<std::uint32_t>> windows;
        for (const std::int32_t pid : terminals_)
            for (const AccessibilityElement& window : desktop_.windowsOf(pid))
                windows[pid].push_back(desktop_.desktop().accessibility().windowNumber(window).windowNumber);
        return windows;
    }

    // What the workspace file holds against the terminals' windows: empty when every terminal has its
    // window, each window exactly one record, and no record more than windows; otherwise what differs.
    std::string recordMismatch() {
        const auto json = savedWorkspace(dataFolder());
        if (json.is_discarded() || !json.contains("windows")) return "no workspace file";
        std::map<std::pair<std::int32_t, std::uint32_t>, int> recordsByWindow;
        for (const auto& record : json["windows"])
            if (record.contains("windowServerIdentity"))
                ++recordsByWindow[{record["windowServerIdentity"]["processIdentifier"].get<std::int32_t>(),
                                   record["windowServerIdentity"]["windowNumber"].get<std::uint32_t>()}];
        std::ostringstream mismatch;
        std::size_t windowCount = 0;
        const auto windows = liveWindows();
        for (const std::int32_t pid : terminals_) {
            const auto found = windows.find(pid);
            if (found == windows.end()) {
                mismatch << "the terminal of PID " << pid << " has no window yet; ";
                continue;
            }
            for (const std::uint32_t number : found->second) {
                ++windowCount;
                const auto records = recordsByWindow[{pid, number}];
                if (records != 1)
                    mismatch << records << " records for window " << number << " of PID " << pid << "; ";
            }
        }
        if (json["windows"].size() != windowCount)
            mismatch << json["windows"].size() << " records for " << windowCount << " windows; ";
        return mismatch.str();
    }
    // Waits until every terminal's window has its one record, and says what differs when it does not.
    void expectOneRecordEach(const std::string& when) {
        const bool saved = desktop_.waitUntil([&] { return drained() && recordMismatch().empty(); }, 90s);
        EXPECT_TRUE(saved) << when << ": " << recordMismatch();
    }
    // How many saved records of terminals titled so are in this project.
    std::size_t recordsIn(const std::string& title, const ProjectID& project) const {
        std::size_t count = 0;
        for (const std::string& membership : savedMemberships(dataFolder(), title))
            if (membership.find(project.rawValue) != std::string::npos) ++count;
        return count;
    }

    X11TestDesktop desktop_;
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_;
    std::unique_ptr<Quorvane> app_;
    std::vector<std::int32_t> terminals_;
};

TEST_F(X11WindowBurstTest, TenTerminalsStartedAtOnceAroundASwitchGetOneRecordEach) {
    if (HasFatalFailure()) return;
    LogOnFailure log(*app_);
    // Two terminals a project.
    for (const ProjectID& project : {school, development}) {
        switchTo(project);
        for (const char* number : {"1", "2"}) startTerminal(project.rawValue + " shell " + number);
        expectOneRecordEach("the terminals of " + project.rawValue);
    }
    ASSERT_FALSE(HasFailure());

    struct Round {
        const char* name;
        ProjectID from;
        ProjectID to;
        bool duringTheSwitch;  // the terminals start as the shortcut is pressed, not once it switched
    };
    for (const Round& round : {Round{"right after School to Development", school, development, false},
                               Round{"during Development to School", development, school, true},
                               Round{"during School to Development", school, development, true}}) {
        SCOPED_TRACE(round.name);
        if (savedActiveProject(dataFolder()) != round.from.rawValue) switchTo(round.from);
        const std::string title = std::string("burst ") + round.name;
        if (round.duringTheSwitch)
            ASSERT_NE(desktop_.startProgram("xdotool", {"key", keyOf(round.to)}), 0);
        else
            switchTo(round.to);
        for (int terminal = 0; terminal < 10; ++terminal) startTerminal(title);
        ASSERT_TRUE(desktop_.waitUntil(
            [&] { return drained() && savedActiveProject(dataFolder()) == round.to.rawValue; }, 30s));
        expectOneRecordEach(round.name);
        // Opened once the switch was done: every one in the project switched to.
        if (!round.duringTheSwitch) {
            EXPECT_EQ(recordsIn(title, round.to), 10u);
        }
    }

    // A later switch scans every window again: still one record each.
    switchTo(development);
    expectOneRecordEach("after a later switch");
    EXPECT_EQ(recordsIn("burst right after School to Development", development), 10u);
}

}  // namespace
}  // namespace quorvane::x11test

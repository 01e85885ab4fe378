#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "X11AccessibleTree.h"
#include "X11QuorvaneProcess.h"
#include "X11SavedWorkspace.h"
#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "model/ApplicationRoutingRule.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"
#include "ui/models/OnboardingFlow.h"
#include "ui/models/OnboardingPages.h"
#include "workspace/WorkspaceRig.h"

// How the real quorvane executable stays within reach where the desktop offers less than it uses. Without
// a tray its windows are listed in the taskbar and the setup's last page names the ways that work without
// one; a tray that starts later docks the icon, and "Tray Only" applies again. Under a window manager that
// announces itself but lists no windows (no _NET_CLIENT_LIST, no hidden state), the setup says what will
// not work, and a switch says that it could not act instead of reporting success.
namespace quorvane::x11test {
namespace {

using Element = AccessibleTree::Element;

class X11ReachabilityTest : public ::testing::Test {
protected:
    explicit X11ReachabilityTest(const XSession::Options& options = {}) : desktop_(options) {}

    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
        tree_ = AccessibleTree::connect(bus_.address());
        ASSERT_NE(tree_, nullptr) << "no accessibility bus";
    }

    std::vector<std::string> environment() const {
        auto environment = freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
        // The toolkit publishes its widgets on the accessibility bus although no screen reader asked.
        environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        return environment;
    }

    std::string output(const std::string& command) const {
        return shellOutput(desktop_, command).value_or("");
    }
    // The shown setup window, once the window manager has it in its place (it is viewable).
    std::string setupWindow() {
        std::string id;
        desktop_.waitUntil(
            [&] {
                id = output("xdotool search --onlyvisible --name '^Welcome to Quorvane$' 2>/dev/null");
                return !id.empty();
            },
            60s);
        return id;
    }
    std::string states(const std::string& window) const {
        return output("xprop -id " + window + " _NET_WM_STATE");
    }
    bool listedInTaskbar(const std::string& window) const {
        const std::string line = states(window);
        return line.find("_NET_WM_STATE") != std::string::npos &&
               line.find("_NET_WM_STATE_SKIP_TASKBAR") == std::string::npos;
    }
    bool keptOutOfTaskbar(const std::string& window) const {
        return states(window).find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos;
    }
    // Whether a label reading exactly `text` (or ending with it) is shown, within `timeout`.
    bool labelShown(std::string_view text, std::chrono::milliseconds timeout = 30s) {
        return desktop_.waitUntil(
            [&] {
                const auto elements = tree_->walk();
                return std::any_of(elements.begin(), elements.end(), [&](const Element& element) {
                    return element.role == "label" && element.name.ends_with(text);
                });
            },
            timeout);
    }

    // Whether a label holding `text` is shown in our window whose accessible name is `window`.
    bool labelShownIn(std::string_view window, std::string_view text,
                      std::chrono::milliseconds timeout = 30s) {
        return desktop_.waitUntil(
            [&] {
                const auto elements = tree_->walk();
                return std::any_of(elements.begin(), elements.end(), [&](const Element& element) {
                    if (element.role != "label" || element.name.find(text) == std::string::npos) return false;
                    for (auto up = element.parent; up; up = elements[*up].parent)
                        if (elements[*up].name == window) return true;
                    return false;
                });
            },
            timeout);
    }

    X11TestDesktop desktop_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_{{accessibilityBusService}};
    std::unique_ptr<AccessibleTree> tree_;
};

TEST_F(X11ReachabilityTest, WithoutATrayTheSetupIsInTheTaskbarAndSaysHowToReachQuorvaneUntilATrayStarts) {
    setupDoneUpTo(temporary_.path(), {"welcome", "privacy", "accessibility", "demonstration", "projects",
                                      "shortcuts", "applications", "firstSwitch"});
    Quorvane app(environment());
    LogOnFailure log(app);
    ASSERT_TRUE(app.awaitLine("Quorvane launched", 60s));

    // No tray: the setup window is listed in the taskbar although the choice is "Tray Only", and its last
    // page names the shortcuts and a second start instead of the tray.
    const std::string setup = setupWindow();
    ASSERT_FALSE(setup.empty()) << "no setup window";
    EXPECT_TRUE(desktop_.waitUntil([&] { return listedInTaskbar(setup); }, 20s)) << states(setup);
    EXPECT_TRUE(labelShown(onboarding::noTrayFinishText)) << "the last page does not say there is no tray";
    EXPECT_TRUE(app.awaitLineContaining("No tray is running", 0, 20s));

    // A tray starts: the icon docks into it, the setup leaves the taskbar as "Tray Only" says, and the
    // last page points at the tray again.
    auto tray = ChildProcess::start({QV_X_TRAY_HOST}, desktop_.environment());
    ASSERT_TRUE(tray);
    ASSERT_EQ(tray->readLine(10s), "ready");
    const auto docked = tray->readLine(30s);
    EXPECT_TRUE(docked && docked->rfind("docked ", 0) == 0) << docked.value_or("no icon docked");
    EXPECT_TRUE(desktop_.waitUntil([&] { return keptOutOfTaskbar(setup); }, 20s)) << states(setup);
    EXPECT_TRUE(labelShown("Find Quorvane in your tray to switch projects and open Settings."));
    EXPECT_TRUE(app.awaitLineContaining("A tray is running", 0, 20s));

    // The tray goes: the setup is listed again.
    ::kill(tray->pid(), SIGTERM);
    tray->waitForExit(5s);
    EXPECT_TRUE(desktop_.waitUntil([&] { return listedInTaskbar(setup); }, 20s)) << states(setup);

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(30s), 0);
}

class X11ScantWindowManagerTest : public X11ReachabilityTest {
protected:
    X11ScantWindowManagerTest() : X11ReachabilityTest(XSession::Options{.windowManager = false}) {}
};

TEST_F(X11ScantWindowManagerTest,
       AWindowManagerThatListsNoWindowsIsNamedWithWhatWillNotWorkAndNoSwitchSucceeds) {
    auto manager = ChildProcess::start({QV_X_STUB_WINDOW_MANAGER}, desktop_.environment());
    ASSERT_TRUE(manager);
    ASSERT_EQ(manager->readLine(10s), "ready");
    ASSERT_NE(desktop_.startXterm("Unlisted terminal"), 0);
    setupDoneUpTo(temporary_.path(), {"welcome", "privacy"});
    Quorvane app(environment());
    LogOnFailure log(app);
    ASSERT_TRUE(app.awaitLine("Quorvane launched", 60s));

    // The window manager check names what the stub lacks, in the log and on the setup's access step.
    const std::string unlisted =
        "Stub WM does not list its windows: Quorvane finds none to put into projects, and a switch can "
        "neither "
        "put windows away nor bring them back.";
    const std::string unminimised =
        "Stub WM cannot minimise windows: a switch cannot put other projects’ windows away.";
    EXPECT_TRUE(app.awaitLine(unlisted, 30s));
    EXPECT_TRUE(app.awaitLine(unminimised, 30s));
    ASSERT_FALSE(setupWindow().empty()) << "no setup window";
    EXPECT_TRUE(labelShown(onboarding::accessLimitedText))
        << "the access step calls the window manager ready";
    EXPECT_TRUE(labelShown(unminimised));

    // A project shortcut switches without a window to act on, and says so.
    ASSERT_TRUE(app.awaitLine("Registered Ctrl+Alt+2 for <private>", 60s));
    ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+2"}));
    EXPECT_TRUE(app.awaitLineContaining(
        "Project switch school to development could not act on any window: " + unlisted, 0, 30s));
    EXPECT_FALSE(std::any_of(app.lines().begin(), app.lines().end(), [](const std::string& line) {
        return line.find("Project switch school to development completed") != std::string::npos;
    }));

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(30s), 0);
    ::kill(manager->pid(), SIGTERM);
    manager->waitForExit(5s);
}

// i3 names the hidden state (which it gives windows in tabs it does not show) but not the minimise action,
// and leaves a window as it is when asked to minimise it. The setup, the board and Diagnostics say that a
// switch cannot put windows away, and a switch says so too instead of a failure for each window it would
// have put away.
class X11UnminimisingWindowManagerTest : public X11ReachabilityTest {
protected:
    X11UnminimisingWindowManagerTest() : X11ReachabilityTest(XSession::Options{.windowManagerName = "i3"}) {}

    // Until both School windows are saved in School.
    void awaitTheWindowsInSchool(const std::filesystem::path& data) {
        for (const char* title : {"School one", "School two"})
            ASSERT_TRUE(desktop_.waitUntil(
                [&] {
                    const auto memberships = savedMemberships(data, title);
                    return memberships.size() == 1 && memberships.front().find("school") != std::string::npos;
                },
                60s))
                << title;
    }
    // Once both school terminals are saved in School, the user presses Ctrl+Alt+2 and the switch ends.
    void switchToDevelopmentOnceTheTerminalsAreInSchool(Quorvane& app, const std::filesystem::path& data) {
        ASSERT_NO_FATAL_FAILURE(awaitTheWindowsInSchool(data));
        ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+2"}));
        ASSERT_TRUE(app.awaitLineContaining("Project switch school to development completed in ", 0, 30s));
    }
    // The user presses the project's shortcut; returns the switch's line once it is logged.
    std::string switchTo(Quorvane& app, const std::string& source, const std::string& target) {
        const std::size_t from = app.lines().size();
        EXPECT_TRUE(desktop_.run("xdotool", {"key", target == "school" ? "ctrl+alt+1" : "ctrl+alt+2"}));
        const std::string start = "Project switch " + source + " to " + target + " completed in ";
        EXPECT_TRUE(app.awaitLineContaining(start, from, 30s)) << start;
        const auto line =
            std::find_if(app.lines().begin() + static_cast<std::ptrdiff_t>(from), app.lines().end(),
                         [&](const std::string& text) { return text.find(start) != std::string::npos; });
        return line == app.lines().end() ? std::string() : *line;
    }
    // The user floats the window (where `at` says, else where i3 puts it) or tiles it again with i3's own
    // command, and i3 has marked it so.
    void setFloating(const std::string& title, bool floating, std::optional<Rect> at = std::nullopt) {
        std::string command = "[title=\"^" + title + "$\"] floating " + (floating ? "enable" : "disable");
        if (at) {
            const auto text = [](double value) { return std::to_string(static_cast<int>(value)); };
            command += ", resize set " + text(at->size.width) + " " + text(at->size.height) +
                       ", move position " + text(at->origin.x) + " " + text(at->origin.y);
        }
        ASSERT_TRUE(desktop_.run("i3-msg", {command}));
        ASSERT_TRUE(desktop_.waitUntil([&] {
            const std::string mark = output("xprop -name '" + title + "' I3_FLOATING_WINDOW 2>/dev/null");
            return (mark.find(" = ") != std::string::npos) == floating;
        })) << title
            << (floating ? " did not float" : " was not tiled");
    }
    std::optional<Rect> frameOf(const std::string& title) {
        const std::string id = output("xdotool search --name '^" + title + "$' 2>/dev/null");
        if (id.empty()) return std::nullopt;
        return desktop_.serverFrame(static_cast<xcb_window_t>(std::stoul(id)));
    }
};

TEST_F(X11UnminimisingWindowManagerTest, UnderI3TheSetupTheBoardDiagnosticsAndEachSwitchSayWhyWindowsStay) {
    // Two terminals, which a rule sends to School (the active project).
    X11WorkspaceRigPlatform platform;
    platform.saveWorkspace(
        desktop_, temporary_.path() / "data" / "com.ulvek.quorvane", [&](testing::WorkspaceRig& rig) {
            EXPECT_EQ(
                rig.store.replaceApplicationRules({platform.routingRule("x11.XTerm", ProjectID{"school"})}),
                std::nullopt);
            rig.store.setAutomaticRoutingEnabled(true);
        });
    ASSERT_NE(desktop_.startXterm("School one"), 0);
    ASSERT_NE(desktop_.startXterm("School two"), 0);
    setupDoneUpTo(temporary_.path(), {"welcome", "privacy"});
    Quorvane app(environment());
    LogOnFailure log(app);
    ASSERT_TRUE(app.awaitLine("Quorvane launched", 60s));

    const std::string unminimised =
        "i3 cannot minimise windows: a switch cannot put other projects’ windows away.";
    EXPECT_TRUE(app.awaitLine(unminimised, 30s));
    ASSERT_FALSE(setupWindow().empty()) << "no setup window";
    EXPECT_TRUE(labelShown(onboarding::accessLimitedText)) << "the access step calls i3 ready";
    EXPECT_TRUE(labelShown(unminimised));

    // A switch away from School asks i3 to minimise nothing and says why the terminals stay, where it
    // counted a failure for each of them.
    ASSERT_TRUE(app.awaitLine("Registered Ctrl+Alt+2 for <private>", 60s));
    const std::filesystem::path data = temporary_.path() / "data" / "com.ulvek.quorvane";
    ASSERT_NO_FATAL_FAILURE(switchToDevelopmentOnceTheTerminalsAreInSchool(app, data));
    const auto line = std::find_if(app.lines().begin(), app.lines().end(), [](const std::string& text) {
        return text.find("Project switch ") != std::string::npos;
    });
    ASSERT_NE(line, app.lines().end());
    EXPECT_TRUE(line->ends_with(" ms with 0 window failures. " + unminimised)) << *line;

    // The board says it under its projects, and Diagnostics on its window manager card and in the last
    // switch's line.
    desktop_.warpPointer({400, 300});
    ASSERT_TRUE(reopenRunning(desktop_, environment()));
    EXPECT_TRUE(labelShownIn("Quorvane board", unminimised));
    ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+comma"}));
    ASSERT_TRUE(pressWhenShown(desktop_, *tree_, "push button", "Diagnostics")) << "no Diagnostics page";
    ASSERT_TRUE(pressWhenShown(desktop_, *tree_, "label", "Window inspection & recovery details", true))
        << "no inspector";
    EXPECT_TRUE(labelShownIn("Quorvane Settings", unminimised));
    EXPECT_TRUE(labelShownIn("Quorvane Settings", " ms. " + unminimised));

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(30s), 0);
}

// i3 places the windows it tiles and ignores their moves: a switch back to their project lays out none of
// them and counts no failure for them, and a restart with them in a project that is not active asks i3 to
// minimise none of them and says why they stay.
TEST_F(X11UnminimisingWindowManagerTest, UnderI3NeitherASwitchBackNorARestartCountsTheWindowsItKeeps) {
    X11WorkspaceRigPlatform platform;
    const std::filesystem::path data = temporary_.path() / "data" / "com.ulvek.quorvane";
    platform.saveWorkspace(desktop_, data, [&](testing::WorkspaceRig& rig) {
        EXPECT_EQ(rig.store.replaceApplicationRules({platform.routingRule("x11.XTerm", ProjectID{"school"})}),
                  std::nullopt);
        rig.store.setAutomaticRoutingEnabled(true);
    });
    ASSERT_NE(desktop_.startXterm("School one"), 0);
    ASSERT_NE(desktop_.startXterm("School two"), 0);
    setupDoneUpTo(temporary_.path(), {"welcome", "privacy", "accessibility", "demonstration", "projects",
                                      "shortcuts", "applications", "firstSwitch"});
    const std::vector<std::string> debug = [&] {
        auto variables = environment();
        variables.push_back("QUORVANE_LOG_LEVEL=debug");
        return variables;
    }();
    const std::string unminimised =
        "i3 cannot minimise windows: a switch cannot put other projects’ windows away.";
    {
        Quorvane app(debug);
        LogOnFailure log(app);
        ASSERT_TRUE(app.awaitLine("Registered Ctrl+Alt+2 for <private>", 60s));
        ASSERT_NO_FATAL_FAILURE(switchToDevelopmentOnceTheTerminalsAreInSchool(app, data));
        const std::size_t back = app.lines().size();
        ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+1"}));
        ASSERT_TRUE(app.awaitLineContaining("Project switch development to school completed in ", back, 30s));
        const auto line =
            std::find_if(app.lines().begin() + static_cast<std::ptrdiff_t>(back), app.lines().end(),
                         [](const std::string& text) {
                             return text.find("Project switch development") != std::string::npos;
                         });
        ASSERT_NE(line, app.lines().end());
        EXPECT_TRUE(line->ends_with(" ms with 0 window failures")) << *line;
        // Leaves School for Development again, where the restart finds it.
        const std::size_t away = app.lines().size();
        ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+2"}));
        ASSERT_TRUE(app.awaitLineContaining("Project switch school to development completed in ", away, 30s));
        EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
        EXPECT_EQ(app.exitStatus(30s), 0);
        for (const std::string& text : app.lines())
            EXPECT_EQ(text.find("success=false"), std::string::npos) << text;
    }

    Quorvane again(debug);
    LogOnFailure log(again);
    ASSERT_TRUE(again.awaitLine("Registered Ctrl+Alt+2 for <private>", 60s));
    EXPECT_TRUE(again.awaitLine("Recovery leaves 2 windows of other projects shown. " + unminimised, 30s));
    for (const std::string& text : again.lines()) {
        EXPECT_EQ(text.find("Check minimised state is writable"), std::string::npos) << text;
        EXPECT_EQ(text.find("success=false"), std::string::npos) << text;
    }
    EXPECT_EQ(::kill(again.pid(), SIGTERM), 0);
    EXPECT_EQ(again.exitStatus(30s), 0);
}

// A window of the active project the user floats in i3 is the program's to lay out from then on, even when
// i3 floats it where it tiled it (a binding that floats a window where it is), which no move or resize
// tells of; once the user tiles it again, a switch back to its project tries no move of it.
TEST_F(X11UnminimisingWindowManagerTest, UnderI3AWindowTheUserFloatsIsLaidOutAndOneTiledAgainIsLeftToI3) {
    X11WorkspaceRigPlatform platform;
    const std::filesystem::path data = temporary_.path() / "data" / "com.ulvek.quorvane";
    platform.saveWorkspace(desktop_, data, [&](testing::WorkspaceRig& rig) {
        EXPECT_EQ(
            rig.store.replaceApplicationRules({platform.routingRule("x11.Notes", ProjectID{"school"}),
                                               platform.routingRule("x11.Floating", ProjectID{"school"})}),
            std::nullopt);
        rig.store.setAutomaticRoutingEnabled(true);
    });
    // i3 tiles the first and floats the second (the rig's i3 floats the class "Floating").
    ASSERT_TRUE(desktop_.open(desktop_.startClient("Notes"), {"School one"}).has_value());
    ASSERT_TRUE(desktop_.open(desktop_.startClient("Floating"), {"School two"}).has_value());
    setupDoneUpTo(temporary_.path(), {"welcome", "privacy", "accessibility", "demonstration", "projects",
                                      "shortcuts", "applications", "firstSwitch"});
    auto variables = environment();
    variables.push_back("QUORVANE_LOG_LEVEL=debug");
    Quorvane app(variables);
    LogOnFailure log(app);
    ASSERT_TRUE(app.awaitLine("Registered Ctrl+Alt+2 for <private>", 60s));
    ASSERT_NO_FATAL_FAILURE(awaitTheWindowsInSchool(data));

    const std::optional<Rect> tiled = frameOf("School one");
    ASSERT_TRUE(tiled.has_value());
    ASSERT_NO_FATAL_FAILURE(setFloating("School one", true, *tiled));
    ASSERT_TRUE(desktop_.waitUntil([&] { return frameOf("School one") != tiled; }, 10s))
        << "the floated window was not laid out";
    desktop_.settle();

    ASSERT_NO_FATAL_FAILURE(setFloating("School one", false));
    desktop_.settle();
    const std::optional<Rect> tiledAgain = frameOf("School one");
    ASSERT_TRUE(tiledAgain.has_value());
    switchTo(app, "school", "development");
    const std::size_t from = app.lines().size();
    EXPECT_TRUE(switchTo(app, "development", "school").ends_with(" ms with 0 window failures"));
    EXPECT_EQ(frameOf("School one"), tiledAgain);
    for (std::size_t line = from; line < app.lines().size(); ++line)
        EXPECT_EQ(app.lines()[line].find("Placement verification failed for Notes"), std::string::npos)
            << app.lines()[line];

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(30s), 0);
}

}  // namespace
}  // namespace quorvane::x11test

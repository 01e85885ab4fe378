#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "X11AccessibleTree.h"
#include "X11Edids.h"
#include "X11TermProjectsTest.h"

// The real quorvane executable with three xterms in School and one in Development, put there by
// application rules, under window managers as installed: openbox and metacity show a window again without
// focusing it, fluxbox focuses each window it shows. Windows that come back into the active project without
// a switch leave the focus with the window the user is in, or with the one the user clicked meanwhile: when
// a project is deleted into the active one, when a window is dropped on the active project's tile of the
// board, and when the rules are applied again to the open windows.
namespace quorvane::x11test {
namespace {

const std::vector<std::string> kRestoreSchoolTerms{"school-1", "school-2", "school-3"};
const std::string kRestoreDevelopmentTerm{"dev-1"};

class X11RestoreFocusTest : public X11TermProjectsTest {
protected:
    X11RestoreFocusTest() : X11TermProjectsTest({accessibilityBusService}) {}
    explicit X11RestoreFocusTest(const XSession::Options& options)
        : X11TermProjectsTest(options, {accessibilityBusService}) {}

    void SetUp() override {
        X11TermProjectsTest::SetUp();
        if (HasFatalFailure()) return;
        query_ = std::make_unique<XQuery>(desktop_.session().display());
        ASSERT_TRUE(query_->ok());
    }

    std::vector<std::string> environment() const {
        auto environment = freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
        environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        return environment;
    }

    // The rules, with every project laid out freely and the setup behind the user; then `edit`.
    void saveWorkspace(const std::function<void(testing::WorkspaceRig&)>& edit = {}) {
        saveRoutedWorkspace(edit);
        setupDoneUpTo(temporary_.path(), {"welcome", "privacy", "accessibility", "demonstration", "projects",
                                          "shortcuts", "applications", "firstSwitch", "finish"});
    }
    bool shown(const std::string& title) {
        const auto id = shellOutput(desktop_, "xdotool search --onlyvisible --name '^" + title + "$'");
        return id && !id->empty();
    }
    // A point inside the xterm's own window near its left edge (the settings window, centred, covers the
    // rest of dev-1), in root coordinates.
    std::optional<Point> pointIn(const std::string& title) {
        const auto geometry = shellOutput(
            desktop_,
            "xwininfo -id " + std::to_string(windows_.at(title)) +
                " | awk '/Absolute upper-left [XY]|Height/ {printf \"%s \", $NF} END {print \"\"}'");
        int x = 0, y = 0, height = 0;
        if (!geometry || std::sscanf(geometry->c_str(), "%d %d %d", &x, &y, &height) != 3)
            return std::nullopt;
        return Point{static_cast<double>(x + 15), static_cast<double>(y + height * 2 / 3)};
    }

    // Starts the program, and each project's xterms while it is the active project, so that no window
    // manager's focus of a new window belongs to another project: School's three, placed along the right
    // edge, then Development's one at the top left. `active` is the project left active, its first window
    // the one the user is in.
    void openTerminals(const ProjectID& active) {
        app_ = std::make_unique<Quorvane>(environment());
        ASSERT_GT(app_->pid(), 0);
        ASSERT_TRUE(app_->awaitOutput());
        ASSERT_TRUE(app_->awaitLineContaining("Window observation started for ", 0, 60s));
        ASSERT_TRUE(app_->awaitLineContaining("Registered Ctrl+Alt+2 for ", 0, 30s));
        ASSERT_EQ(savedActiveProject(dataFolder()), school.rawValue);
        int row = 0;
        for (const std::string& title : kRestoreSchoolTerms)
            ASSERT_NE(desktop_.startXterm(title, {"-geometry", "40x8-0+" + std::to_string(160 * row++)}), 0);
        for (const std::string& title : kRestoreSchoolTerms)
            ASSERT_TRUE(desktop_.waitUntil([&] { return savedIn(title, school); }, 60s)) << title;
        ASSERT_NO_FATAL_FAILURE(switchTo(*app_, school, development));
        ASSERT_NE(
            desktop_.startXterm(kRestoreDevelopmentTerm, {"-class", "DevTerm", "-geometry", "40x8+0+0"}), 0);
        ASSERT_TRUE(desktop_.waitUntil([&] { return savedIn(kRestoreDevelopmentTerm, development); }, 60s));
        for (const std::string& title : kRestoreSchoolTerms)
            windows_[title] = windowTitled(title).value_or(XCB_NONE);
        windows_[kRestoreDevelopmentTerm] = windowTitled(kRestoreDevelopmentTerm).value_or(XCB_NONE);
        for (const auto& [title, window] : windows_) ASSERT_NE(window, XCB_NONE) << title;
        if (active == school) {
            ASSERT_NO_FATAL_FAILURE(switchTo(*app_, development, school));
        }
        ASSERT_NO_FATAL_FAILURE(
            activate(active == school ? kRestoreSchoolTerms.front() : kRestoreDevelopmentTerm));
    }

    // The settings window, opened from the board (a second launch opens it, Ctrl+, in it the settings), and
    // the accessibility tree that reads and presses its controls.
    void openSettings() {
        tree_ = AccessibleTree::connect(bus_.address());
        ASSERT_NE(tree_, nullptr) << "no accessibility bus";
        desktop_.warpPointer(Point(640, 400));
        ASSERT_TRUE(reopenRunning(desktop_, environment()));
        ASSERT_TRUE(desktop_.waitUntil([&] { return boardPosition(desktop_).has_value(); }, 20s));
        ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+comma"}));
        ASSERT_TRUE(
            desktop_.waitUntil([&] { return !query_->windowsTitled("Quorvane Settings").empty(); }, 30s));
    }
    bool press(const std::string& button) { return pressWhenShown(desktop_, *tree_, "push button", button); }
    // The centre of the enabled button, once shown.
    std::optional<Point> buttonCentre(const std::string& name) {
        std::optional<std::array<int, 4>> extents;
        desktop_.waitUntil(
            [&] {
                const auto element = findElement(tree_->walk(), "push button", name);
                return element && tree_->isEnabled(element->node) &&
                       (extents = tree_->extents(element->node));
            },
            30s);
        if (!extents) return std::nullopt;
        return Point{(*extents)[0] + (*extents)[2] / 2.0, (*extents)[1] + (*extents)[3] / 2.0};
    }
    // Clicks `first`, then `second` `delay` later, as a user who moves on at once.
    bool clickThenClick(Point first, Point second, std::chrono::milliseconds delay) {
        const auto coordinate = [](double value) { return std::to_string(static_cast<int>(value)); };
        return desktop_.run("xdotool", {"mousemove", coordinate(first.x), coordinate(first.y), "click", "1",
                                        "sleep", std::to_string(delay.count() / 1000.0), "mousemove",
                                        coordinate(second.x), coordinate(second.y), "click", "1"});
    }
    // The active window is `title` once the windows came back, and stays so for a while. A window manager
    // that focuses each window it shows (fluxbox) focuses the restored window first; the program gives the
    // focus back, which a busy machine can delay past the settling.
    void expectFocusStaysWith(const std::string& title) {
        desktop_.settle();
        if (GetParam() == std::string_view("fluxbox")) {
            EXPECT_TRUE(desktop_.waitUntil([&] { return activeTitle() == title; }, 10s))
                << "the focus stayed with " << activeTitle() << ", not " << title;
        }
        EXPECT_FALSE(desktop_.waitUntil([&] { return activeTitle() != title; }, 1500ms))
            << "the focus went to " << activeTitle() << ", not " << title;
        EXPECT_EQ(activeTitle(), title);
    }
    void quit() {
        EXPECT_EQ(::kill(app_->pid(), SIGTERM), 0);
        EXPECT_EQ(app_->exitStatus(30s), 0);
    }

    std::unique_ptr<XQuery> query_;
    std::unique_ptr<AccessibleTree> tree_;
    std::unique_ptr<Quorvane> app_;
};

// School deleted from the settings while Development is active: its three xterms move to Development and
// come back. The user clicks dev-1 80 to 150 ms after "Delete project" and keeps it.
TEST_P(X11RestoreFocusTest, DeletingAProjectIntoTheActiveOneLeavesTheFocusWithTheWindowTheUserClicked) {
    saveWorkspace();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(openTerminals(development));
    const LogOnFailure log(*app_);
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(press("Projects") && press("Delete project…"));
    ASSERT_TRUE(desktop_.waitUntil([&] { return !query_->windowsTitled("Delete School?").empty(); }, 30s));
    const auto button = buttonCentre("Delete project");
    ASSERT_TRUE(button);
    const auto clicked = pointIn(kRestoreDevelopmentTerm);
    ASSERT_TRUE(clicked);

    // From one run to the next, 80, 100, 120 or 150 ms.
    static int round = 0;
    const std::chrono::milliseconds delay{std::array{80, 100, 120, 150}[round++ % 4]};
    SCOPED_TRACE("clicked " + std::to_string(delay.count()) + " ms after Delete project");
    ASSERT_TRUE(clickThenClick(*button, *clicked, delay));
    ASSERT_TRUE(desktop_.waitUntil([&] { return query_->windowsTitled("Delete School?").empty(); }, 30s))
        << "the deletion did not end";
    for (const std::string& title : kRestoreSchoolTerms)
        EXPECT_TRUE(desktop_.waitUntil([&] { return shown(title); }, 20s)) << title << " did not come back";
    expectFocusStaysWith(kRestoreDevelopmentTerm);
    quit();
}

// Development's xterm dragged on the board from its tile onto School's, the active project's: it comes back
// into School, and the School window the user is in keeps the focus. The cards are drawn where
// X11BoardInactiveWindowsTest finds them: the first of each tile under its miniature, the tiles 200 points
// apart.
TEST_P(X11RestoreFocusTest, AWindowDroppedOnTheActiveProjectsTileLeavesTheFocusWhereItWas) {
    saveWorkspace();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(openTerminals(school));
    const LogOnFailure log(*app_);
    ASSERT_TRUE(app_->awaitLineContaining("Membership layout completed", 0, 30s));
    desktop_.warpPointer({400, 300});
    ASSERT_TRUE(reopenRunning(desktop_, environment()));
    std::optional<std::string> board;
    ASSERT_TRUE(desktop_.waitUntil([&] { return (board = boardPosition(desktop_)).has_value(); }, 20s));
    desktop_.settle();
    ASSERT_EQ(activeTitle(), kRestoreSchoolTerms.front());
    const int boardX = std::stoi(board->substr(0, board->find(',')));
    const int boardY = std::stoi(board->substr(board->find(',') + 1));

    ASSERT_TRUE(desktop_.run("xdotool", {"mousemove", std::to_string(boardX + 279),
                                         std::to_string(boardY + 198), "mousedown", "1"}));
    desktop_.settle();
    for (int step = 0; step < 4; ++step) {
        EXPECT_TRUE(desktop_.run("xdotool", {"mousemove_relative", "--", "-50", "0"}));
        desktop_.settle();
    }
    EXPECT_TRUE(desktop_.run("xdotool", {"mouseup", "1"}));
    ASSERT_TRUE(desktop_.waitUntil([&] { return shown(kRestoreDevelopmentTerm); }, 20s))
        << "the xterm did not come into School";
    EXPECT_TRUE(desktop_.waitUntil([&] { return savedIn(kRestoreDevelopmentTerm, school); }, 20s));
    expectFocusStaysWith(kRestoreSchoolTerms.front());
    quit();
}

// The rule for DevTerm changed from Development to School while the program was not running (the workspace
// file edited), and the rules applied again to the open windows from the settings: dev-1 comes back into
// School, the active project, and the settings window the user is in keeps the focus.
TEST_P(X11RestoreFocusTest, ARuleThatBringsAWindowIntoTheActiveProjectLeavesTheFocusWithTheUsersWindow) {
    saveWorkspace();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(openTerminals(school));
    quit();
    {
        nlohmann::json json = savedWorkspace(dataFolder());
        ASSERT_FALSE(json.is_discarded());
        for (auto& rule : json["applicationRules"])
            if (rule["bundleIdentifier"] == "x11.DevTerm") rule["projectID"] = school.rawValue;
        std::ofstream(dataFolder() / "workspace-v1.json") << json.dump();
    }
    app_ = std::make_unique<Quorvane>(environment());
    ASSERT_TRUE(app_->awaitOutput());
    const LogOnFailure log(*app_);
    ASSERT_TRUE(app_->awaitLineContaining("Window observation started for ", 0, 60s));
    ASSERT_FALSE(shown(kRestoreDevelopmentTerm));
    ASSERT_NO_FATAL_FAILURE(openSettings());
    const auto settings = windowTitled("Quorvane Settings");
    ASSERT_TRUE(settings);
    windows_["settings"] = *settings;
    ASSERT_TRUE(press("App rules"));
    ASSERT_TRUE(desktop_.waitUntil([&] { return activeTitle() == "settings"; }, 20s)) << activeTitle();

    ASSERT_TRUE(press("Apply to open windows"));
    ASSERT_TRUE(desktop_.waitUntil([&] { return shown(kRestoreDevelopmentTerm); }, 20s))
        << "dev-1 did not come into School";
    EXPECT_TRUE(desktop_.waitUntil([&] { return savedIn(kRestoreDevelopmentTerm, school); }, 20s));
    expectFocusStaysWith("settings");
    quit();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11RestoreFocusTest,
                         ::testing::Values("openbox", "metacity", "fluxbox"), [](const auto& info) {
                             std::string name = info.param;
                             name[0] = static_cast<char>(std::toupper(name[0]));
                             return name;
                         });

// Two outputs with EDIDs and automatic display recovery on; School laid out by the focus layout, which
// shows one window a display and puts the others away.
class X11RestoreFocusDisplayTest : public X11RestoreFocusTest {
protected:
    X11RestoreFocusDisplayTest()
        : X11RestoreFocusTest(
              XSession::Options{.outputs = "1280x800,1280x800", .windowManagerName = GetParam()}) {}

    void SetUp() override {
        X11RestoreFocusTest::SetUp();
        if (HasFatalFailure()) return;
        edidClient_ = desktop_.startClient("EdidSetter");
        ASSERT_TRUE(desktop_.command(edidClient_, "edid\tDUMMY0\t" + hexOf(sampleEdid("SN-0", 0))));
        ASSERT_TRUE(desktop_.command(edidClient_, "edid\tDUMMY1\t" + hexOf(sampleEdid("SN-1", 1))));
    }
    void TearDown() override {
        if (edidClient_) desktop_.quit(edidClient_);
    }
    std::vector<std::string> environment() const {
        auto environment = X11RestoreFocusTest::environment();
        environment.push_back("QUORVANE_LOG_LEVEL=debug");
        return environment;
    }

    std::int32_t edidClient_ = 0;
};

// School's xterms on both outputs, school-1 in use; the focus layout shows one a display. Each time the
// second output goes and comes back, display recovery brings the windows put away back, lays School out and
// puts away those it does not show; school-1 has the focus when it ends.
TEST_P(X11RestoreFocusDisplayTest, WindowsBroughtBackByADisplayChangeLeaveTheFocusWithTheUsersWindow) {
    saveWorkspace([&](testing::WorkspaceRig& rig) {
        for (ProjectLayoutConfiguration configuration : std::vector(rig.store.projectLayouts().get()))
            if (configuration.projectID == school) {
                configuration.preset = LayoutPreset::focus;
                EXPECT_EQ(rig.store.updateProjectLayout(configuration), std::nullopt);
            }
        DisplayWorkspaceState state = rig.store.displayState().get();
        state.automaticRecoveryEnabled = true;
        EXPECT_EQ(rig.store.setDisplayState(state), std::nullopt);
    });
    if (HasFatalFailure()) return;
    app_ = std::make_unique<Quorvane>(environment());
    ASSERT_TRUE(app_->awaitOutput());
    const LogOnFailure log(*app_);
    ASSERT_TRUE(app_->awaitLineContaining("Window observation started for ", 0, 60s));
    // school-1 and school-2 on the first output, school-3 on the second.
    const std::map<std::string, std::string> geometries{
        {"school-1", "40x8+100+100"}, {"school-2", "40x8+100+300"}, {"school-3", "40x8+1400+100"}};
    for (const std::string& title : kRestoreSchoolTerms) {
        ASSERT_NE(desktop_.startXterm(title, {"-geometry", geometries.at(title)}), 0);
        ASSERT_TRUE(desktop_.waitUntil([&] { return savedIn(title, school); }, 60s)) << title;
        windows_[title] = windowTitled(title).value_or(XCB_NONE);
    }
    ASSERT_NO_FATAL_FAILURE(activate("school-3"));
    ASSERT_NO_FATAL_FAILURE(activate("school-1"));
    ASSERT_TRUE(desktop_.waitUntil(
        [&] { return !shown("school-2") && shown("school-3") && activeTitle() == "school-1"; }, 30s))
        << activeTitle();

    // Gone, the second output takes school-3 to the first, where the focus layout shows school-1 alone; back,
    // it takes it back. Each time school-2 and school-3 come back first (school-2 is put away again).
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "the second output back" : "the second output gone");
        app_->drain();
        const std::size_t from = app_->lines().size();
        ASSERT_TRUE(desktop_.run("xrandr", on ? std::vector<std::string>{"--output", "DUMMY1", "--mode",
                                                                         "1280x800", "--right-of", "DUMMY0"}
                                              : std::vector<std::string>{"--output", "DUMMY1", "--off"}));
        ASSERT_TRUE(app_->awaitLineContaining("Restore for XTerm", from, 30s)) << "nothing came back";
        // Recovery may lay School out more than once while the displays settle, each time showing the windows
        // put away for a moment: what counts is where it ends.
        EXPECT_TRUE(desktop_.waitUntil(
            [&] { return !shown("school-2") && shown("school-3") == on && activeTitle() == "school-1"; },
            20s))
            << "the focus is with " << activeTitle() << ", school-2 "
            << (shown("school-2") ? "shown" : "hidden");
    }
    quit();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11RestoreFocusDisplayTest,
                         ::testing::Values("openbox", "metacity", "fluxbox"), [](const auto& info) {
                             std::string name = info.param;
                             name[0] = static_cast<char>(std::toupper(name[0]));
                             return name;
                         });

}  // namespace
}  // namespace quorvane::x11test

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "X11TermProjectsTest.h"

// The real quorvane executable with an xterm in School, under window managers as installed. The board is a
// popup that holds the keyboard while it is open, so the server fires no hot key then: a project's shortcut
// pressed with the board open switches all the same.
namespace quorvane::x11test {
namespace {

class X11BoardShortcutTest : public X11TermProjectsTest {};

TEST_P(X11BoardShortcutTest, AProjectShortcutPressedWhileTheBoardIsOpenSwitches) {
    saveRoutedWorkspace();
    const std::vector<std::string> environment =
        freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
    Quorvane app(environment);
    ASSERT_GT(app.pid(), 0);
    const LogOnFailure log(app);
    ASSERT_TRUE(app.awaitLineContaining("Window observation started for ", 0, 60s));
    ASSERT_TRUE(app.awaitLineContaining("Registered Ctrl+Alt+2 for ", 0, 30s));
    // The setup window first: as it comes to the front it would close the board.
    ASSERT_TRUE(awaitSetupWindowActive(desktop_));
    ASSERT_NE(desktop_.startXterm("board-school"), 0);
    ASSERT_TRUE(desktop_.waitUntil([&] { return savedIn("board-school", school); }, 60s));

    desktop_.warpPointer({400, 300});
    ASSERT_TRUE(reopenRunning(desktop_, environment));
    ASSERT_TRUE(desktop_.waitUntil([&] { return boardPosition(desktop_).has_value(); }, 20s));
    const std::size_t from = app.lines().size();
    ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+2"}));
    EXPECT_TRUE(app.awaitLineContaining("Project switch school to development completed in ", from, 20s))
        << "the shortcut did not switch while the board was open";
    EXPECT_TRUE(
        desktop_.waitUntil([&] { return savedActiveProject(dataFolder()) == development.rawValue; }, 20s));

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(30s), 0);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11BoardShortcutTest,
                         ::testing::Values("openbox", "xfwm4", "metacity", "fluxbox"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace quorvane::x11test

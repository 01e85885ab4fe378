#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>

#include "X11TermProjectsTest.h"

// The real quorvane executable under openbox and xfwm4 as installed, its setup done, started with no window
// open: an xterm the user opens afterwards, the only window on the screen, is found, routed to School and
// saved there within seconds, and a switch to Development puts it away. xfwm4 lists a new window in
// _NET_CLIENT_LIST at once but in _NET_CLIENT_LIST_STACKING only at its next restack, which a lone window
// never brings: read from the stacking list alone, the xterm had no window, its window watcher could not be
// created ("window is gone") and it stayed unknown.
namespace quorvane::x11test {
namespace {

class X11LateWindowTest : public X11TermProjectsTest {
protected:
    bool iconic(const std::string& title) {
        return shellOutput(desktop_, "xprop -id \"$(xdotool search --name '^" + title +
                                         "$' 2>/dev/null | head -1)\" WM_STATE | grep 'window state'")
                   .value_or("")
                   .find("Iconic") != std::string::npos;
    }
};

TEST_P(X11LateWindowTest, AnXtermOpenedAloneAfterTheStartIsFoundAndSwitchedWithItsProject) {
    saveRoutedWorkspace();
    ASSERT_FALSE(HasFatalFailure());
    setupDoneUpTo(temporary_.path(), {"welcome", "privacy", "accessibility", "demonstration", "projects",
                                      "shortcuts", "applications", "firstSwitch", "finish"});
    Quorvane app(freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path()));
    const LogOnFailure log(app);
    ASSERT_TRUE(app.awaitOutput());
    ASSERT_TRUE(app.awaitLineContaining("Window observation started for ", 0, 60s));
    ASSERT_TRUE(app.awaitLineContaining("Registered Ctrl+Alt+1 for ", 0, 30s));
    ASSERT_EQ(savedActiveProject(dataFolder()), school.rawValue);

    ASSERT_NE(desktop_.startXterm("late-1"), 0);
    EXPECT_TRUE(desktop_.waitUntil([&] { return savedIn("late-1", school); }, 10s))
        << "the xterm opened after the start was not saved in School";
    ASSERT_NO_FATAL_FAILURE(switchTo(app, school, development));
    EXPECT_TRUE(desktop_.waitUntil([&] { return iconic("late-1"); }, 20s))
        << "the switch to Development left the xterm shown";

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11LateWindowTest, ::testing::Values("openbox", "xfwm4"),
                         [](const auto& info) { return info.param == "openbox" ? "Openbox" : "Xfwm4"; });

}  // namespace
}  // namespace quorvane::x11test

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"

// The setup window of the real quorvane executable for a fresh user on a private X server that starts
// without a window manager: Return presses the primary button, the accessibility step holds until a
// window manager runs, and turns passable by itself when openbox starts.
namespace quorvane::x11test {
namespace {

class X11OnboardingTest : public ::testing::Test {
protected:
    X11OnboardingTest() : desktop_(XSession::Options{.windowManager = false}) {}

    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
    }

    std::vector<std::string> environment() const {
        return freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
    }

    // The stored preferences as text (the setup progress is one of them).
    std::string preferences() const {
        std::ifstream file(temporary_.path() / "config" / "com.ulvek.quorvane" / "defaults.json");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    bool completed(const std::string& step) const { return preferences().find(step) != std::string::npos; }

    // Gives the setup window the input focus and presses Return in it.
    bool pressReturn() {
        return desktop_.run("xdotool", {"search", "--onlyvisible", "--name", "^Welcome to Quorvane$",
                                        "windowfocus", "--sync", "%1", "key", "Return"});
    }

    X11TestDesktop desktop_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_;
};

TEST_F(X11OnboardingTest, AccessibilityHoldsWithoutAWindowManagerAndPassesOnceOpenboxRuns) {
    Quorvane app(environment());
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(app.awaitLine("Quorvane launched"));
    // "Get started", then "Continue" on the privacy step (a press before the window takes keys is lost).
    ASSERT_TRUE(desktop_.waitUntil(
        [&] {
            pressReturn();
            return completed("privacy");
        },
        30s))
        << "no setup window, or Return does not press its button";

    // No window manager: "Continue" is disabled, so Return changes nothing.
    ASSERT_TRUE(pressReturn());
    desktop_.settle();
    EXPECT_FALSE(desktop_.waitUntil([&] { return completed("accessibility"); }, 2s));

    // Openbox starts: the step turns passable without "Check again".
    ASSERT_TRUE(desktop_.session().startWindowManager());
    EXPECT_TRUE(desktop_.waitUntil(
        [&] {
            pressReturn();
            return completed("accessibility");
        },
        20s));

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
}

}  // namespace
}  // namespace quorvane::x11test

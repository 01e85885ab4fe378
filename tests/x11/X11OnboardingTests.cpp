#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "app/AccessibilityPermissionController.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"
#include "ui/models/WorkspaceInspectorTexts.h"

// The setup window of the real quorvane executable for a fresh user on a private X server that starts
// without a window manager: Return presses the primary button, the accessibility step holds until a
// window manager runs, and turns passable by itself when openbox starts; the inspector's accessibility card
// follows the same trust.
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

    // The accessibility card for the trust the process last reported changing to.
    static AccessibilityCardContent cardAfterLastTrustChange(const Quorvane& app) {
        const std::string marker = "Accessibility trust changed from ";
        for (auto line = app.lines().rbegin(); line != app.lines().rend(); ++line) {
            const auto at = line->find(marker);
            if (at == std::string::npos) continue;
            const auto to = line->find(" to ", at + marker.size());
            const auto comma = line->find(',', to);
            if (to == std::string::npos || comma == std::string::npos) break;
            const auto status =
                AccessibilityPermissionController::fromRawValue(line->substr(to + 4, comma - to - 4));
            if (status) return accessibilityCardContent(*status);
            break;
        }
        ADD_FAILURE() << "no trust change was logged";
        return {};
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

TEST_F(X11OnboardingTest, AccessibilityCardShowsUntrustedWithoutAWindowManagerAndTrustedOnceOpenboxRuns) {
    Quorvane app(environment());
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(app.awaitLine("to notTrusted, source: launch", 30s));
    const auto untrusted = cardAfterLastTrustChange(app);
    EXPECT_EQ(untrusted.title, "Accessibility access is required");
    EXPECT_FALSE(untrusted.symbolIsGreen);

    // Openbox starts: the platform's own change signal re-reads the trust; nothing presses "Check again".
    // Openbox may activate the setup window first, and that re-reads it too; either way the change signal
    // comes and finds trust.
    ASSERT_TRUE(desktop_.session().startWindowManager());
    const auto logged = [&app](const std::string& text) {
        return std::any_of(app.lines().begin(), app.lines().end(),
                           [&text](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    ASSERT_TRUE(desktop_.waitUntil(
        [&] {
            app.drain();
            return logged("Accessibility trust changed from notTrusted to trusted, source: ") &&
                   (logged("to trusted, source: systemChange") ||
                    logged("unchanged at trusted, source: systemChange"));
        },
        30s));
    const auto trusted = cardAfterLastTrustChange(app);
    EXPECT_EQ(trusted.title, "Accessibility access is enabled");
    EXPECT_TRUE(trusted.symbolIsGreen);
    EXPECT_EQ(trusted.symbolName, "checkmark.shield.fill");

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
}

}  // namespace
}  // namespace quorvane::x11test

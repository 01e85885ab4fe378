#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "model/ApplicationRoutingRule.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"
#include "workspace/WorkspaceRig.h"

// The real quorvane executable under openbox with five xterms of one class and title, routed to School by
// a rule as they open, switched to Development and back by Ctrl+Alt+2 and Ctrl+Alt+1 three times, the
// xterms moved while put away: every switch whose windows all end shown, hidden and placed reports no
// window failure, under School's tiled layouts. Grid writes one window after another, so its switch back
// lasts seconds, longer than a completed write stays expected.
namespace quorvane::x11test {
namespace {

constexpr int kTerms = 5;
constexpr int kRoundTrips = 3;

class X11SwitchFailureCountTest : public ::testing::TestWithParam<LayoutPreset> {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
    }

    std::filesystem::path dataFolder() const { return temporary_.path() / "data" / "com.ulvek.quorvane"; }

    // A workspace whose rule sends xterms to School, with automatic routing on and School laid out by
    // `preset`.
    void saveWorkspace(LayoutPreset preset) {
        platform_.saveWorkspace(desktop_, dataFolder(), [&](testing::WorkspaceRig& rig) {
            ApplicationRoutingRule rule;
            rule.id = platform_.uuids.makeRandom();
            rule.bundleIdentifier = "x11.XTerm";
            rule.projectID = ProjectID{"school"};
            rule.isEnabled = true;
            EXPECT_EQ(rig.store.replaceApplicationRules({rule}), std::nullopt);
            rig.store.setAutomaticRoutingEnabled(true);
            for (ProjectLayoutConfiguration configuration : std::vector(rig.store.projectLayouts().get()))
                if (configuration.projectID == ProjectID{"school"}) {
                    configuration.preset = preset;
                    EXPECT_EQ(rig.store.updateProjectLayout(configuration), std::nullopt);
                }
        });
    }

    // The WM_STATE lines of every window titled `title`, one per window the window manager manages.
    std::vector<std::string> states(const std::string& title) {
        auto child = ChildProcess::start({"/bin/sh", "-c",
                                          "for id in $(xdotool search --name '^" + title +
                                              "$'); do xprop -id $id WM_STATE | grep 'window state'; done"},
                                         desktop_.environment());
        std::vector<std::string> lines;
        while (child)
            if (const auto line = child->readLine(5s))
                lines.push_back(*line);
            else
                break;
        return lines;
    }
    bool all(const std::string& title, const std::string& state) {
        const auto lines = states(title);
        return static_cast<int>(lines.size()) == kTerms && std::ranges::all_of(lines, [&](const auto& line) {
                   return line.find(state) != std::string::npos;
               });
    }

    // The line of the `count`-th completed switch to `target` from the start of the log; waits for it.
    std::optional<std::string> completion(Quorvane& app, const std::string& source, const std::string& target,
                                          int count) {
        const std::string text = "Project switch " + source + " to " + target + " completed in ";
        std::size_t from = 0;
        for (int seen = 0;; ++from) {
            if (!app.awaitLineContaining(text, from, 60s)) return std::nullopt;
            while (app.lines()[from].find(text) == std::string::npos) ++from;
            if (++seen == count) return app.lines()[from];
        }
    }

    X11TestDesktop desktop_;
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_;
};

TEST_P(X11SwitchFailureCountTest, SwitchesWhoseWindowsAllReachTheirStateReportNoWindowFailure) {
    saveWorkspace(GetParam());
    if (HasFatalFailure()) return;
    Quorvane app(freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path()));
    // On any failure, however the test ends: the program's log.
    struct AtExit {
        std::function<void()> run;
        ~AtExit() { run(); }
    } report{[&] {
        if (!HasFailure()) return;
        app.drain();
        for (const std::string& line : app.lines()) std::cerr << line << '\n';
    }};
    ASSERT_TRUE(app.awaitOutput());
    ASSERT_TRUE(app.awaitLineContaining("Window observation started for ", 0, 60s));
    ASSERT_TRUE(app.awaitLineContaining("Registered Ctrl+Alt+1 for ", 0, 30s));

    for (int term = 0; term < kTerms; ++term) ASSERT_NE(desktop_.startXterm("SchoolTerm"), 0);
    ASSERT_TRUE(desktop_.waitUntil([&] { return all("SchoolTerm", "Normal"); }, 60s));
    ASSERT_TRUE(app.awaitLineContaining("Membership layout completed", 0, 60s));

    for (int trip = 1; trip <= kRoundTrips; ++trip) {
        ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+2"}));
        const auto away = completion(app, "school", "development", trip);
        ASSERT_TRUE(away) << "switch " << trip << " to Development did not complete";
        EXPECT_TRUE(desktop_.waitUntil([&] { return all("SchoolTerm", "Iconic"); }, 20s));
        // Moved and resized while put away, so that the switch back places every window again.
        ASSERT_EQ(shellOutput(desktop_,
                              "for id in $(xdotool search --name '^SchoolTerm$'); do xdotool "
                              "windowsize $id 300 200 windowmove $id 40 40; done; echo moved"),
                  "moved");

        ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+1"}));
        const auto back = completion(app, "development", "school", trip);
        ASSERT_TRUE(back) << "switch " << trip << " to School did not complete";
        EXPECT_TRUE(desktop_.waitUntil([&] { return all("SchoolTerm", "Normal"); }, 20s));
        EXPECT_NE(back->find(" with 0 window failures"), std::string::npos) << *back;
        EXPECT_NE(away->find(" with 0 window failures"), std::string::npos) << *away;
    }

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
}

INSTANTIATE_TEST_SUITE_P(SchoolLayouts, X11SwitchFailureCountTest,
                         ::testing::Values(LayoutPreset::grid, LayoutPreset::masterAndStack),
                         [](const auto& info) {
                             return info.param == LayoutPreset::grid ? std::string("Grid")
                                                                     : std::string("MainAndStack");
                         });

}  // namespace
}  // namespace quorvane::x11test

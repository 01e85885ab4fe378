#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "model/ApplicationRoutingRule.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"
#include "workspace/WorkspaceRig.h"

// The real quorvane executable under openbox as installed (a restored window slides up from the bottom of
// the screen for a moment after it is shown again) with six xterms of one class and title, routed to
// School by a rule as they open, switched to Development and back by Ctrl+Alt+2 and Ctrl+Alt+1 again and
// again: every switch reports no window failure and leaves every xterm in a tile of its own inside the
// screen, under School's tiled layouts, whether the xterms stayed in their tiles while put away or were
// moved. Grid writes one window after another, so its switch back lasts seconds, longer than a completed
// write stays expected.
namespace quorvane::x11test {
namespace {

constexpr int kTerms = 6;
constexpr int kRoundTrips = 3;
const Rect kScreen(0, 0, 1280, 800);

class X11SwitchFailureCountTest : public ::testing::TestWithParam<std::tuple<LayoutPreset, bool>> {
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
            const ApplicationRoutingRule rule = platform_.routingRule("x11.XTerm", ProjectID{"school"});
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

    // The outer frames of the xterms, as the server has them.
    std::vector<Rect> frames() {
        std::vector<Rect> found;
        const auto ids = shellOutput(desktop_, "xdotool search --name '^SchoolTerm$' | tr '\\n' ' '; echo");
        std::istringstream words(ids.value_or(""));
        for (unsigned long id = 0; words >> id;)
            if (const auto frame = desktop_.serverFrame(static_cast<xcb_window_t>(id)))
                found.push_back(*frame);
        return found;
    }
    // Every xterm lies inside the screen in a tile of its own: no two overlap.
    bool tiled() {
        const std::vector<Rect> found = frames();
        if (static_cast<int>(found.size()) != kTerms) return false;
        for (std::size_t a = 0; a < found.size(); ++a) {
            if (found[a].minX() < kScreen.minX() || found[a].minY() < kScreen.minY() ||
                found[a].maxX() > kScreen.maxX() || found[a].maxY() > kScreen.maxY())
                return false;
            for (std::size_t b = a + 1; b < found.size(); ++b)
                if (found[a].intersects(found[b])) return false;
        }
        return true;
    }
    std::string describeFrames() {
        std::string text;
        for (const Rect& frame : frames())
            text += std::to_string(static_cast<int>(frame.minX())) + "," +
                    std::to_string(static_cast<int>(frame.minY())) + " " +
                    std::to_string(static_cast<int>(frame.size.width)) + "x" +
                    std::to_string(static_cast<int>(frame.size.height)) + "; ";
        return text;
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
    const auto [preset, movedWhileAway] = GetParam();
    saveWorkspace(preset);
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
        if (movedWhileAway) {
            ASSERT_EQ(shellOutput(desktop_,
                                  "for id in $(xdotool search --name '^SchoolTerm$'); do xdotool "
                                  "windowsize $id 300 200 windowmove $id 40 40; done; echo moved"),
                      "moved");
        }

        ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+1"}));
        const auto back = completion(app, "development", "school", trip);
        ASSERT_TRUE(back) << "switch " << trip << " to School did not complete";
        EXPECT_TRUE(desktop_.waitUntil([&] { return all("SchoolTerm", "Normal"); }, 20s));
        EXPECT_NE(back->find(" with 0 window failures"), std::string::npos) << *back;
        EXPECT_NE(away->find(" with 0 window failures"), std::string::npos) << *away;
        EXPECT_TRUE(tiled()) << "switch " << trip << ": " << describeFrames();
    }

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
}

INSTANTIATE_TEST_SUITE_P(SchoolLayouts, X11SwitchFailureCountTest,
                         ::testing::Combine(::testing::Values(LayoutPreset::grid,
                                                              LayoutPreset::masterAndStack),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             const bool grid = std::get<0>(info.param) == LayoutPreset::grid;
                             return std::string(grid ? "Grid" : "MainAndStack") +
                                    (std::get<1>(info.param) ? "MovedWhileAway" : "LeftInPlace");
                         });

}  // namespace
}  // namespace quorvane::x11test

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "X11QuorvaneProcess.h"
#include "X11TestProjects.h"
#include "X11TestSupport.h"
#include "X11WindowQuery.h"
#include "X11WorkspaceRigPlatform.h"
#include "model/ApplicationRoutingRule.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"
#include "workspace/WorkspaceRig.h"

// The real quorvane executable on a 1920 × 1080 screen that the toolkit scales by a ratio that puts the
// layout's edges between pixels (Xft.dpi 120 and 168), beside openbox and a panel along the top: four
// xlogo windows routed to School, laid out as a grid with the default gaps and margins. The layouts report
// no failure, and the tiles keep their margin from the panel as from the other edges of the work area.
namespace quorvane::x11test {
namespace {

using GridFrame = std::array<int, 4>;  // x, y, width, height

constexpr int kWindows = 4;

struct GridDensity {
    int dpi;
    double scale;
};

std::string gridFrameText(const GridFrame& f) {
    return fmt::format("{}x{} at {},{}", f[2], f[3], f[0], f[1]);
}

class X11ScaledGridTest : public ::testing::TestWithParam<GridDensity> {
protected:
    X11ScaledGridTest() : desktop_(XSession::Options{.outputs = "1920x1080"}) {}

    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
        x_ = std::make_unique<XQuery>(desktop_.session().display());
        const auto resources = temporary_.path() / "resources";
        std::ofstream(resources) << "Xft.dpi: " << GetParam().dpi << "\n";
        ASSERT_TRUE(desktop_.run("xrdb", {"-merge", resources.string()}));
    }

    std::filesystem::path dataFolder() const { return temporary_.path() / "data" / "com.ulvek.quorvane"; }
    std::vector<std::string> environment() const {
        return freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
    }

    // A rule sends xlogo to School, laid out as a grid.
    void saveWorkspace() {
        platform_.saveWorkspace(desktop_, dataFolder(), [&](testing::WorkspaceRig& rig) {
            const ApplicationRoutingRule rule = platform_.routingRule("x11.XLogo", school);
            EXPECT_EQ(rig.store.replaceApplicationRules({rule}), std::nullopt);
            rig.store.setAutomaticRoutingEnabled(true);
            for (ProjectLayoutConfiguration configuration : std::vector(rig.store.projectLayouts().get()))
                if (configuration.projectID == school) {
                    configuration.preset = LayoutPreset::grid;
                    EXPECT_EQ(rig.store.updateProjectLayout(configuration), std::nullopt);
                }
        });
    }

    // The outer frames of the xlogo windows that show.
    std::vector<GridFrame> frames() {
        std::vector<GridFrame> found;
        const auto ids =
            shellOutput(desktop_, "xdotool search --onlyvisible --class '^XLogo$' | tr '\\n' ' '; echo");
        std::istringstream words(ids.value_or(""));
        for (unsigned long id = 0; words >> id;)
            if (const auto frame = x_->outerFrame(static_cast<xcb_window_t>(id))) found.push_back(*frame);
        return found;
    }
    // Four windows in two columns and two rows, inside the work area.
    bool inGrid(const std::vector<GridFrame>& found, const GridFrame& area) {
        if (static_cast<int>(found.size()) != kWindows) return false;
        std::vector<int> lefts, tops;
        for (const GridFrame& f : found) {
            if (f[0] < area[0] || f[1] < area[1] || f[0] + f[2] > area[0] + area[2] + 1 ||
                f[1] + f[3] > area[1] + area[3] + 1)
                return false;
            lefts.push_back(f[0]);
            tops.push_back(f[1]);
        }
        std::ranges::sort(lefts);
        std::ranges::sort(tops);
        return lefts[0] == lefts[1] && lefts[2] == lefts[3] && lefts[1] < lefts[2] && tops[0] == tops[1] &&
               tops[2] == tops[3] && tops[1] < tops[2];
    }

    // The first line from `from` on that contains `text`; empty when none does.
    static std::string lineContaining(const Quorvane& app, const std::string& text, std::size_t from) {
        for (std::size_t index = from; index < app.lines().size(); ++index)
            if (app.lines()[index].find(text) != std::string::npos) return app.lines()[index];
        return {};
    }

    void note(const std::string& row, const std::string& measured) {
        std::printf("[scaled grid] %d dpi: %s: %s\n", GetParam().dpi, row.c_str(), measured.c_str());
        std::fflush(stdout);
    }

    X11TestDesktop desktop_;
    std::unique_ptr<XQuery> x_;
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_;
};

TEST_P(X11ScaledGridTest, AGridOfFourReportsNoFailureAndKeepsItsMarginsFromThePanel) {
    const double scale = GetParam().scale;
    auto panel = ChildProcess::start({QV_X_TRAY_HOST, "--top"}, desktop_.environment());
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->readLine(10s), "ready");
    saveWorkspace();
    if (HasFatalFailure()) return;

    Quorvane app(environment());
    const LogOnFailure log(app);
    ASSERT_TRUE(app.awaitOutput());
    ASSERT_TRUE(app.awaitLineContaining("Window observation started for ", 0, 60s));
    ASSERT_TRUE(app.awaitLineContaining("Registered Ctrl+Alt+2 for ", 0, 60s));
    desktop_.settle();
    const auto area = x_->workArea();
    ASSERT_TRUE(area);
    note("work area", gridFrameText(*area));
    ASSERT_GT((*area)[1], 0) << "the panel reserves no room at the top";

    for (int index = 0; index < kWindows; ++index) ASSERT_NE(desktop_.startProgram("xlogo", {}), 0);
    std::vector<GridFrame> tiles;
    ASSERT_TRUE(desktop_.waitUntil([&] { return inGrid(tiles = frames(), *area); }, 90s))
        << tiles.size() << " windows, not in a grid";
    // The layout that placed all four reports success.
    ASSERT_TRUE(app.awaitLineContaining("applied=4,", 0, 60s));
    EXPECT_NE(lineContaining(app, "applied=4,", 0).find("Membership layout completed: success=true"),
              std::string::npos)
        << lineContaining(app, "applied=4,", 0);

    // A switch away and back lays School out again; it counts every window the layout did not verify.
    for (const auto& [source, target, key] :
         {std::tuple{school, development, "ctrl+alt+2"}, std::tuple{development, school, "ctrl+alt+1"}}) {
        const std::size_t from = app.lines().size();
        const std::string switched = "Project switch " + source.rawValue + " to " + target.rawValue;
        ASSERT_TRUE(desktop_.run("xdotool", {"key", key}));
        ASSERT_TRUE(app.awaitLineContaining(switched + " completed in ", from, 60s));
        const std::string line = lineContaining(app, switched, from);
        EXPECT_NE(line.find(" with 0 window failures"), std::string::npos) << line;
    }
    ASSERT_TRUE(desktop_.waitUntil([&] { return inGrid(tiles = frames(), *area); }, 30s));

    // Every side of the grid keeps the margin, ten points, from the work area's edge: the panel's too.
    int left = (*area)[0] + (*area)[2], top = (*area)[1] + (*area)[3], right = 0, bottom = 0;
    for (const GridFrame& f : tiles) {
        note("tile", gridFrameText(f));
        left = std::min(left, f[0]);
        top = std::min(top, f[1]);
        right = std::max(right, f[0] + f[2]);
        bottom = std::max(bottom, f[1] + f[3]);
    }
    const double margin = 10 * scale;
    EXPECT_NEAR(top - (*area)[1], margin, 1) << "below the panel";
    EXPECT_NEAR(left - (*area)[0], margin, 1);
    EXPECT_NEAR((*area)[0] + (*area)[2] - right, margin, 1);
    EXPECT_NEAR((*area)[1] + (*area)[3] - bottom, margin, 1);

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
    ::kill(panel->pid(), SIGTERM);
    panel->waitForExit(5s);
}

INSTANTIATE_TEST_SUITE_P(Densities, X11ScaledGridTest,
                         ::testing::Values(GridDensity{120, 1.25}, GridDensity{168, 1.75}),
                         [](const auto& info) { return std::to_string(info.param.dpi) + "dpi"; });

}  // namespace
}  // namespace quorvane::x11test

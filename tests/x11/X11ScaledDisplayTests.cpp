#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "X11QuorvaneProcess.h"
#include "X11SavedWorkspace.h"
#include "X11TestProjects.h"
#include "X11TestSupport.h"
#include "X11WindowQuery.h"
#include "X11WorkspaceRigPlatform.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"
#include "workspace/WorkspaceRig.h"

// The real quorvane executable on a screen that the toolkit scales, as a user of a high-density display
// sets it up (`Xft.dpi` in the root window's resources), beside openbox, a panel along the bottom with a
// tray and two windows tiled in School. At 96, 144 (a ratio of 1.5) and 192 dpi (a ratio of 2) every
// window the program places from its own desktop model lands where the model put it, and the lengths of
// the design (gaps, margins, the board's size) take the display's scale in X pixels.
namespace quorvane::x11test {
namespace {

using ScaledFrame = std::array<int, 4>;  // x, y, width, height

struct ScaledDisplay {
    int dpi;
    std::string size;
    double scale;
};

std::string scaledFrameText(const std::optional<ScaledFrame>& f) {
    return f ? fmt::format("{}x{} at {},{}", (*f)[2], (*f)[3], (*f)[0], (*f)[1]) : std::string("none");
}

class X11ScaledDisplayTest : public ::testing::TestWithParam<ScaledDisplay> {
protected:
    X11ScaledDisplayTest() : desktop_(XSession::Options{.outputs = GetParam().size}) {}

    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
        x_ = std::make_unique<XQuery>(desktop_.session().display());
        // The toolkit reads the display's density from the root window's resources as it connects.
        const auto resources = temporary_.path() / "resources";
        std::ofstream(resources) << "Xft.dpi: " << GetParam().dpi << "\n";
        ASSERT_TRUE(desktop_.run("xrdb", {"-merge", resources.string()}));
    }

    double scale() const { return GetParam().scale; }
    // A length of the design in X pixels, within a pixel: a ratio of 1.5 rounds each edge.
    void expectScaled(int measured, double points, const std::string& what) {
        EXPECT_NEAR(measured, points * scale(), scale() == std::round(scale()) ? 0 : 1.5) << what;
    }

    std::filesystem::path dataFolder() const { return temporary_.path() / "data" / "com.ulvek.quorvane"; }
    std::vector<std::string> environment() const {
        return freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
    }

    // The test clients go to School, laid out master and stack with the design's gaps and margins.
    void saveWorkspace() {
        platform_.saveWorkspace(desktop_, dataFolder(), [&](testing::WorkspaceRig& rig) {
            const ApplicationRoutingRule rule = platform_.routingRule("x11.ScaledTile", school);
            EXPECT_EQ(rig.store.replaceApplicationRules({rule}), std::nullopt);
            rig.store.setAutomaticRoutingEnabled(true);
        });
    }

    void switchTo(Quorvane& app, const ProjectID& source, const ProjectID& target) {
        const std::size_t from = app.lines().size();
        ASSERT_TRUE(desktop_.run("xdotool", {"key", target == school ? "ctrl+alt+1" : "ctrl+alt+2"}));
        ASSERT_TRUE(app.awaitLineContaining(
            "Project switch " + source.rawValue + " to " + target.rawValue + " completed in ", from, 60s));
    }

    std::optional<ScaledFrame> frameOf(xcb_window_t window) { return x_->outerFrame(window); }
    std::optional<ScaledFrame> boardFrame() {
        for (const xcb_window_t board : x_->windowsTitled("Quorvane board"))
            if (const auto frame = x_->outerFrame(board)) return frame;
        return std::nullopt;
    }
    std::optional<ScaledFrame> awaitBoard() {
        std::optional<ScaledFrame> frame;
        desktop_.waitUntil([&] { return (frame = boardFrame()).has_value(); }, 20s);
        return frame;
    }
    bool boardGone() {
        return desktop_.waitUntil([&] { return !boardFrame().has_value(); }, 20s);
    }
    // The board hidden and then closed for good: a launch while it is only hidden shows it again where it
    // was.
    bool boardClosed() {
        return desktop_.waitUntil([&] { return x_->windowsTitled("Quorvane board", false).empty(); }, 20s);
    }
    // An unmanaged window of the program's that shows now, other than the board and the tray icon: the
    // switch overlay or a snap preview.
    std::optional<ScaledFrame> shownOverlay(std::int32_t pid) {
        for (const xcb_window_t window : x_->viewableWindowsOf(static_cast<std::uint32_t>(pid))) {
            const auto attributes = x_->attributes(window);
            const auto frame = x_->outerFrame(window);
            if (attributes && attributes->overrideRedirect && frame && (*frame)[2] > 64 &&
                x_->title(window) != "Quorvane board")
                return frame;
        }
        return std::nullopt;
    }
    std::optional<ScaledFrame> awaitOverlay(std::int32_t pid) {
        std::optional<ScaledFrame> frame;
        desktop_.waitUntil([&] { return (frame = shownOverlay(pid)).has_value(); }, 20s);
        return frame;
    }

    // Presses the title bar of the window 60 pixels from its left and drags in relative steps (raw motion,
    // as a real mouse gives) until the pointer is at `to`, leaving the button down.
    void pressTitleBarAndDragTo(xcb_window_t window, std::array<int, 2> to) {
        const auto frame = frameOf(window);
        ASSERT_TRUE(frame);
        const int x = (*frame)[0] + 60;
        const int y = (*frame)[1] + 8;
        ASSERT_TRUE(desktop_.run("xdotool", {"windowactivate", "--sync", std::to_string(window)}));
        ASSERT_TRUE(desktop_.run("xdotool", {"mousemove", std::to_string(x), std::to_string(y)}));
        ASSERT_TRUE(desktop_.run("xdotool", {"mousedown", "1"}));
        desktop_.settle();
        dragBy(to[0] - x, to[1] - y);
    }
    void dragBy(int dx, int dy) {
        constexpr int steps = 8;
        for (int step = 0; step < steps; ++step) {
            const int stepX = dx * (step + 1) / steps - dx * step / steps;
            const int stepY = dy * (step + 1) / steps - dy * step / steps;
            EXPECT_TRUE(desktop_.run(
                "xdotool", {"mousemove_relative", "--", std::to_string(stepX), std::to_string(stepY)}));
            desktop_.settle();
        }
    }

    // What each row measured, printed with the run's figures.
    void note(const std::string& row, const std::string& measured) {
        std::printf("[scaled display] %d dpi: %s: %s\n", GetParam().dpi, row.c_str(), measured.c_str());
        std::fflush(stdout);
    }

    X11TestDesktop desktop_;
    std::unique_ptr<XQuery> x_;
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_;
};

TEST_P(X11ScaledDisplayTest, WindowsPlacedFromTheModelLandWhereItPutThem) {
    const double s = scale();
    auto tray = ChildProcess::start({QV_X_TRAY_HOST, "--bottom"}, desktop_.environment());
    ASSERT_TRUE(tray);
    ASSERT_EQ(tray->readLine(10s), "ready");
    const std::int32_t client = desktop_.startClient("ScaledTile");
    ASSERT_NE(client, 0);
    const auto left = desktop_.open(client, {"Left"});
    const auto right = desktop_.open(client, {"Right"});
    ASSERT_TRUE(left && right);
    saveWorkspace();
    if (HasFatalFailure()) return;

    Quorvane app(environment());
    const LogOnFailure log(app);
    ASSERT_TRUE(app.awaitLineContaining("Window observation started for ", 0, 60s));
    ASSERT_TRUE(app.awaitLineContaining("Registered Ctrl+Alt+2 for ", 0, 60s));
    const auto docked = tray->readLine(20s);
    ASSERT_TRUE(docked && docked->starts_with("docked ")) << docked.value_or("no icon docked");
    int iconX = 0, iconY = 0;
    ASSERT_EQ(std::sscanf(docked->c_str(), "docked %d %d", &iconX, &iconY), 2);
    desktop_.settle();
    const auto area = x_->workArea();
    ASSERT_TRUE(area);
    const auto [areaX, areaY, areaWidth, areaHeight] = *area;
    const int screenWidth = areaWidth;

    // A switch away and back lays School out; the overlay names the project at the display's centre.
    switchTo(app, school, development);
    const std::size_t from = app.lines().size();
    ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+1"}));
    const auto overlay = awaitOverlay(app.pid());
    note("switch overlay", scaledFrameText(overlay));
    ASSERT_TRUE(overlay);
    EXPECT_NEAR((*overlay)[0] + (*overlay)[2] / 2.0, areaX + areaWidth / 2.0, 1.5)
        << scaledFrameText(overlay);
    EXPECT_NEAR((*overlay)[1] + (*overlay)[3] / 2.0, areaY + areaHeight / 2.0, 1.5)
        << scaledFrameText(overlay);
    expectScaled((*overlay)[2], 300, "overlay width");
    ASSERT_TRUE(app.awaitLineContaining("Project switch development to school completed in ", from, 60s));

    // The tiles keep the design's margins and gap, in points: ten, times the display's scale.
    std::optional<ScaledFrame> master, stack;
    ASSERT_TRUE(desktop_.waitUntil(
        [&] {
            master = frameOf(*left);
            stack = frameOf(*right);
            if (master && stack && (*stack)[0] < (*master)[0]) std::swap(master, stack);
            return master && stack && (*master)[0] > areaX && (*stack)[0] > (*master)[0] + (*master)[2];
        },
        20s));
    note("tiles", scaledFrameText(master) + " and " + scaledFrameText(stack));
    expectScaled((*master)[0] - areaX, 10, "left margin");
    expectScaled((*master)[1] - areaY, 10, "top margin");
    expectScaled((*stack)[0] - ((*master)[0] + (*master)[2]), 10, "gap between the tiles");
    expectScaled(areaX + areaWidth - ((*stack)[0] + (*stack)[2]), 10, "right margin");

    // The stack window dragged over the master tile: the snap previews cover the tiles' slots.
    const xcb_window_t masterWindow = (*master == frameOf(*left)) ? *left : *right;
    const xcb_window_t stackWindow = masterWindow == *left ? *right : *left;
    ASSERT_NO_FATAL_FAILURE(pressTitleBarAndDragTo(
        stackWindow, {(*master)[0] + (*master)[2] / 2, (*master)[1] + (*master)[3] / 2}));
    const auto preview = awaitOverlay(app.pid());
    const auto near = [&](const std::optional<ScaledFrame>& slot) {
        // A ratio of 1.5 or 2 places a window only on whole units of the toolkit: within a pixel.
        for (std::size_t i = 0; i < 4; ++i)
            if (std::abs((*preview)[i] - (*slot)[i]) > 1) return false;
        return true;
    };
    note("snap preview", scaledFrameText(preview) + ", the slots " + scaledFrameText(master) + " and " +
                             scaledFrameText(stack));
    EXPECT_TRUE(preview && (near(master) || near(stack)))
        << scaledFrameText(preview) << " against the slots " << scaledFrameText(master) << " and "
        << scaledFrameText(stack);
    EXPECT_TRUE(desktop_.run("xdotool", {"key", "Escape"}));
    EXPECT_TRUE(desktop_.run("xdotool", {"mouseup", "1"}));
    desktop_.settle();

    // The board from the tray icon stands on the panel, touching the icon, inside the work area.
    ASSERT_TRUE(
        desktop_.run("xdotool", {"mousemove", std::to_string(iconX), std::to_string(iconY), "click", "1"}));
    const auto fromTray = awaitBoard();
    note("board from the tray", scaledFrameText(fromTray) + ", icon at " + std::to_string(iconX) + "," +
                                    std::to_string(iconY) + ", work area " + scaledFrameText(area));
    ASSERT_TRUE(fromTray) << "a click on the tray icon shows no board";
    const auto [boardX, boardY, boardWidth, boardHeight] = *fromTray;
    EXPECT_GE(boardX, areaX);
    EXPECT_GE(boardY, areaY);
    EXPECT_LE(boardX + boardWidth, areaX + areaWidth);
    EXPECT_LE(boardY + boardHeight, areaY + areaHeight);
    expectScaled(areaY + areaHeight - (boardY + boardHeight), 6, "gap above the tray");
    EXPECT_GT(boardX + boardWidth, iconX - 12) << "the board reaches over the icon";
    expectScaled(boardWidth, 640, "board width");
    EXPECT_TRUE(desktop_.run("xdotool", {"key", "Escape"}));
    EXPECT_TRUE(boardClosed());

    // A second launch opens it at the pointer. The last step is relative, as a mouse moves it: the program
    // follows the pointer by its raw motion, which a warp does not make.
    desktop_.warpPointer({599, 300});
    ASSERT_TRUE(desktop_.run("xdotool", {"mousemove_relative", "--", "1", "0"}));
    desktop_.settle();
    ASSERT_TRUE(reopenRunning(desktop_, environment()));
    const auto atPointer = awaitBoard();
    note("board at the pointer 600,300", scaledFrameText(atPointer));
    ASSERT_TRUE(atPointer);
    // Hung from the pointer, within 20 pixels below it; centred on it as far as the margin lets a wide
    // board.
    EXPECT_GE((*atPointer)[1], 300);
    EXPECT_LE((*atPointer)[1], 320);
    EXPECT_LT((*atPointer)[0], 600);
    EXPECT_GT((*atPointer)[0] + (*atPointer)[2], 600);
    EXPECT_NEAR((*atPointer)[0] + (*atPointer)[2] / 2.0,
                std::max(600.0, areaX + 8 * s + (*atPointer)[2] / 2.0), 1.5);
    EXPECT_TRUE(desktop_.run("xdotool", {"key", "Escape"}));
    EXPECT_TRUE(boardGone());

    // A window dragged to the top centre opens the board there, centred on the display; released on the
    // tile in its middle (Development) the window joins that project.
    ASSERT_NO_FATAL_FAILURE(pressTitleBarAndDragTo(masterWindow, {screenWidth / 2, 4}));
    const auto topCentre = awaitBoard();
    note("top-centre board", scaledFrameText(topCentre));
    ASSERT_TRUE(topCentre);
    EXPECT_NEAR((*topCentre)[0] + (*topCentre)[2] / 2.0, screenWidth / 2.0, 1.5)
        << scaledFrameText(topCentre);
    EXPECT_GE((*topCentre)[1], 0);
    dragBy(0, (*topCentre)[1] + static_cast<int>(60 * s) - 4);
    EXPECT_TRUE(desktop_.run("xdotool", {"mouseup", "1"}));
    desktop_.settle();
    const std::string title = masterWindow == *left ? "Left" : "Right";
    EXPECT_TRUE(desktop_.waitUntil(
        [&] {
            const auto memberships = savedMemberships(dataFolder(), title);
            return memberships.size() == 1 &&
                   memberships.front().find(development.rawValue) != std::string::npos;
        },
        20s))
        << ::testing::PrintToString(savedMemberships(dataFolder(), title));
    EXPECT_TRUE(boardGone());

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
    ::kill(tray->pid(), SIGTERM);
    tray->waitForExit(5s);
}

INSTANTIATE_TEST_SUITE_P(Densities, X11ScaledDisplayTest,
                         ::testing::Values(ScaledDisplay{96, "1366x768", 1},
                                           ScaledDisplay{144, "2048x1152", 1.5},
                                           ScaledDisplay{192, "2732x1536", 2}),
                         [](const auto& info) { return std::to_string(info.param.dpi) + "dpi"; });

}  // namespace
}  // namespace quorvane::x11test

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "X11WindowQuery.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"

// The real quorvane executable under openbox with title-bar drags, and a tray whose panel reserves the
// top edge: an xterm dragged by its title bar to the screen's top centre opens the placement-only board
// there, without taking the focus, and dropped on a tile it joins that tile's project. Escape or a switch
// of desktop mid-drag closes the board, and the drag then drops nothing. With a panel only along the
// bottom, or none, a title bar dragged to the top edge opens it too.
namespace quorvane::x11test {
namespace {

class X11BoardDragTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
    }

    std::vector<std::string> environment() const {
        return freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
    }
    std::optional<std::string> output(const std::string& command) { return shellOutput(desktop_, command); }
    std::string activeWindow() { return output("xprop -root _NET_ACTIVE_WINDOW").value_or(""); }
    bool boardShown(bool shown, std::chrono::milliseconds timeout = 20s) {
        return desktop_.waitUntil([&] { return boardPosition(desktop_).has_value() == shown; }, timeout);
    }

    // The top edge of the board once it shows; none when it does not.
    std::optional<int> boardTop() {
        std::optional<std::string> position;
        if (!desktop_.waitUntil([&] { return (position = boardPosition(desktop_)).has_value(); }, 20s))
            return std::nullopt;
        return std::stoi(position->substr(position->find(',') + 1));
    }

    // Waits until the program launched, a new user's setup window is in front and recovery, which
    // discovers the xterm, ended with the first save. The setup window comes to the front once it maps,
    // which may be seconds after the launch on a busy machine: drags start after it, so that it takes
    // neither the press nor the focus.
    void awaitReady(Quorvane& app) {
        ASSERT_TRUE(app.awaitLine("Quorvane launched"));
        ASSERT_TRUE(awaitSetupWindowActive(desktop_));
        ASSERT_TRUE(desktop_.waitUntil([&] { return std::filesystem::exists(workspaceFile()); }, 30s));
    }

    std::filesystem::path workspaceFile() const {
        return temporary_.path() / "data" / "com.ulvek.quorvane" / "workspace-v1.json";
    }
    // The saved memberships of the windows quorvane knows, as JSON text.
    std::vector<std::string> savedMemberships() const {
        std::ifstream file(workspaceFile());
        std::stringstream text;
        text << file.rdbuf();
        const auto json = nlohmann::json::parse(text.str(), nullptr, false);
        std::vector<std::string> memberships;
        if (json.is_discarded() || !json.contains("windows")) return memberships;
        for (const auto& window : json["windows"]) memberships.push_back(window["membership"].dump());
        return memberships;
    }
    // Whether the xterm, the only window, is saved in the Development project.
    bool joinedDevelopment() const {
        const auto memberships = savedMemberships();
        return memberships.size() == 1 && memberships.front().find("\"development\"") != std::string::npos;
    }

    // The xterm's frame as the server has it (xdotool's client position counts the decoration twice) and
    // the height of its title bar.
    std::optional<std::pair<Rect, int>> draggedFrame() {
        const auto id = output("xdotool search --name '^Dragged$'");
        const auto extents = output("xprop -id $(xdotool search --name '^Dragged$') _NET_FRAME_EXTENTS");
        if (!id || !extents) return std::nullopt;
        const auto frame = desktop_.serverFrame(static_cast<xcb_window_t>(std::stoul(*id)));
        int left = 0, right = 0, top = 0;
        if (!frame || std::sscanf(extents->substr(extents->find('=') + 1).c_str(), " %d, %d, %d", &left,
                                  &right, &top) != 3)
            return std::nullopt;
        return std::pair{*frame, top};
    }
    // Whether the xterm is stacked above the setup window a fresh user sees.
    bool draggedAboveSetup() {
        const auto id = [&](const std::string& title) -> std::optional<xcb_window_t> {
            const auto line = output("xdotool search --name '^" + title + "$' 2>/dev/null");
            if (!line || line->empty()) return std::nullopt;
            return static_cast<xcb_window_t>(std::stoul(*line));
        };
        const auto dragged = id("Dragged");
        const auto setup = id("Welcome to Quorvane");
        const auto stack = XQuery(desktop_.session().display()).stacking();
        const auto xterm = dragged ? std::find(stack.begin(), stack.end(), *dragged) : stack.end();
        return xterm != stack.end() && (!setup || std::find(stack.begin(), xterm, *setup) != xterm);
    }
    // Moves the xterm away from the top and in front of the onboarding window a fresh user sees, and
    // presses its title bar 100 points from its left, `row` points below its top (the middle without one),
    // leaving the button down. The window manager has made the xterm the active window. Answers the point
    // pressed and the frame there.
    std::optional<std::pair<Point, Rect>> pressTitleBar(std::optional<int> row = std::nullopt) {
        EXPECT_TRUE(desktop_.run("xdotool", {"search", "--name", "^Dragged$", "windowmove", "300", "300"}));
        EXPECT_TRUE(desktop_.run("xdotool", {"search", "--name", "^Dragged$", "windowactivate", "--sync"}));
        // The setup window floats above other applications' windows while the program is the active one,
        // and drops back once the program has seen that it no longer is: a moment after the window manager
        // activated the xterm, half a second while the program is busy starting. Until then a press on the
        // title bar lands on the setup window.
        EXPECT_TRUE(desktop_.waitUntil([&] { return draggedAboveSetup(); }, 20s))
            << "the xterm stays below the setup window";
        desktop_.settle();
        const auto frame = draggedFrame();
        EXPECT_TRUE(frame);
        if (!frame) return std::nullopt;
        const int x = static_cast<int>(frame->first.minX()) + 100;
        const int y = static_cast<int>(frame->first.minY()) + row.value_or(frame->second / 2);
        EXPECT_TRUE(desktop_.run("xdotool", {"mousemove", std::to_string(x), std::to_string(y)}));
        EXPECT_TRUE(desktop_.run("xdotool", {"mousedown", "1"}));
        desktop_.settle();
        return std::pair{Point{static_cast<double>(x), static_cast<double>(y)}, frame->first};
    }
    // Presses the middle of the xterm's title bar and drags there in relative steps (raw motion, as a real
    // mouse gives), leaving the button down.
    void pressTitleBarAndDragTo(Point to) {
        const auto pressed = pressTitleBar();
        if (pressed)
            dragBy(static_cast<int>(to.x - pressed->first.x), static_cast<int>(to.y - pressed->first.y));
    }
    // Presses the lowest row of the xterm's title bar and drags it to the screen's top centre until the
    // title bar meets the top edge, leaving the button down.
    void pressTitleBarAndDragToTopEdge() {
        const auto frame = draggedFrame();
        ASSERT_TRUE(frame);
        const auto pressed = pressTitleBar(frame->second - 1);
        ASSERT_TRUE(pressed);
        dragBy(static_cast<int>(640 - pressed->first.x), -static_cast<int>(pressed->second.minY()));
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
    void release() {
        EXPECT_TRUE(desktop_.run("xdotool", {"mouseup", "1"}));
        desktop_.settle();
    }

    X11TestDesktop desktop_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_;
};

TEST_F(X11BoardDragTest, AnXtermDraggedToTheTopCentreOpensTheBoardAndDropsOnATile) {
    auto tray = ChildProcess::start({QV_X_TRAY_HOST}, desktop_.environment());
    ASSERT_TRUE(tray);
    ASSERT_EQ(tray->readLine(10s), "ready");
    ASSERT_NE(desktop_.startXterm("Dragged"), 0);
    Quorvane app(environment());
    const LogOnFailure log(app);
    ASSERT_NO_FATAL_FAILURE(awaitReady(app));

    // To the top-left corner: nothing opens.
    pressTitleBarAndDragTo({20, 4});
    EXPECT_FALSE(boardShown(true, 3s)) << "no board away from the top centre";
    release();

    // To the top centre: the board opens there and leaves the focus alone; Escape closes it.
    const std::string active = activeWindow();
    ASSERT_NE(active.find("0x"), std::string::npos) << active;
    pressTitleBarAndDragTo({640, 4});
    ASSERT_TRUE(boardShown(true));
    EXPECT_EQ(activeWindow(), active);
    EXPECT_TRUE(desktop_.run("xdotool", {"key", "Escape"}));
    EXPECT_TRUE(boardShown(false));
    release();

    // Again, and the desktop switches mid-drag: the board closes, and the drag carried on down onto the
    // middle tile drops nothing there. Back to the first desktop, with the xterm.
    pressTitleBarAndDragTo({640, 4});
    const std::optional<int> top = boardTop();
    ASSERT_TRUE(top);
    EXPECT_TRUE(desktop_.run("xdotool", {"set_desktop", "1"}));
    EXPECT_TRUE(boardShown(false));
    dragBy(0, *top + 60 - 4);
    EXPECT_FALSE(boardShown(true, 2s)) << "the switch ended the drag";
    release();
    EXPECT_TRUE(desktop_.run("xdotool", {"set_desktop", "0"}));
    EXPECT_TRUE(
        desktop_.run("xdotool", {"search", "--name", "^Dragged$", "set_desktop_for_window", "%1", "0"}));
    EXPECT_FALSE(desktop_.waitUntil([&] { return joinedDevelopment(); }, 2s)) << "nothing dropped";

    // Again, then down onto the middle tile (Development) and released there: the xterm joins it.
    pressTitleBarAndDragTo({640, 4});
    const std::optional<int> boardY = boardTop();
    ASSERT_TRUE(boardY);
    EXPECT_EQ(activeWindow(), active) << "the board takes no focus";
    dragBy(0, *boardY + 60 - 4);
    release();
    EXPECT_TRUE(desktop_.waitUntil([&] { return joinedDevelopment(); }, 20s))
        << (savedMemberships().empty() ? "no saved window" : savedMemberships().front());
    EXPECT_TRUE(boardShown(false));

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
    ::kill(tray->pid(), SIGTERM);
    tray->waitForExit(5s);
}

// Without a panel along the top, as on a desktop whose panel is at the bottom or that has none, the top
// centre still opens the board: the xterm pressed on the lowest row of its title bar and dragged until
// that title bar meets the top edge opens it there, hanging from the top edge.
TEST_F(X11BoardDragTest, ATitleBarDraggedToTheTopEdgeOpensTheBoardWithoutATopPanel) {
    ASSERT_NE(desktop_.startXterm("Dragged"), 0);
    Quorvane app(environment());
    const LogOnFailure log(app);
    ASSERT_NO_FATAL_FAILURE(awaitReady(app));
    std::unique_ptr<ChildProcess> tray;
    for (const bool bottomPanel : {false, true}) {
        SCOPED_TRACE(bottomPanel ? "a panel along the bottom" : "no panel");
        if (bottomPanel) {
            tray = ChildProcess::start({QV_X_TRAY_HOST, "--bottom"}, desktop_.environment());
            ASSERT_TRUE(tray);
            ASSERT_EQ(tray->readLine(10s), "ready");
            // The program's icon docks in it; the window manager has applied the panel's strut.
            const auto docked = tray->readLine(20s);
            ASSERT_TRUE(docked && docked->starts_with("docked ")) << docked.value_or("no icon docked");
            desktop_.settle();
        }
        ASSERT_NO_FATAL_FAILURE(pressTitleBarAndDragToTopEdge());
        const auto frame = draggedFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->first.minY(), 0) << "the title bar meets the top edge";
        EXPECT_LE(frame->second, 48) << "a title bar deeper than the top-centre area";
        EXPECT_EQ(boardTop(), 0) << "the board hangs from the top edge";
        EXPECT_TRUE(desktop_.run("xdotool", {"key", "Escape"}));
        EXPECT_TRUE(boardShown(false));
        release();
    }

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
    if (tray) {
        ::kill(tray->pid(), SIGTERM);
        tray->waitForExit(5s);
    }
}

}  // namespace
}  // namespace quorvane::x11test

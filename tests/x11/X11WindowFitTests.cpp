#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "X11AccessibleTree.h"
#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "X11WindowQuery.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"

// Every window of the real quorvane executable that a user opens on a small screen with a 30 pixel panel
// along its bottom edge (a dock with a strut) lies inside the work area, frame included: the setup window,
// the board, the settings window (taller than the area: it opens smaller), the feedback sheet, the
// deletion sheet of the projects page, and the setup window opened again from the settings. The geometry
// is read from outside: each window's own area and the _NET_FRAME_EXTENTS around it, against the root's
// _NET_WORKAREA.
namespace quorvane::x11test {
namespace {

struct SmallScreen {
    std::string size;
    int width;
    int height;
    friend void PrintTo(const SmallScreen& screen, std::ostream* out) { *out << screen.size; }
};

class X11WindowFitTest : public ::testing::TestWithParam<SmallScreen> {
protected:
    X11WindowFitTest() : desktop_(XSession::Options{.outputs = GetParam().size}) {}

    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
        query_ = std::make_unique<XQuery>(desktop_.session().display());
        ASSERT_TRUE(query_->ok());
    }

    std::vector<std::string> environment() const {
        auto environment = freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
        environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        return environment;
    }

    std::vector<xcb_window_t> shownWindows(pid_t pid) {
        return query_->viewableWindowsOf(static_cast<std::uint32_t>(pid));
    }
    // Whether a window not among `before` is shown, titled `title` unless that is empty, and every shown
    // window of the process lies inside the work area, frame included; `report` lists them.
    bool shownAndInside(pid_t pid, const std::vector<xcb_window_t>& before, const std::string& title,
                        std::string& report) {
        const auto area = query_->workArea();
        if (!area) return false;
        const auto [left, top, width, height] = *area;
        report = "work area " + std::to_string(left) + "," + std::to_string(top) + " " +
                 std::to_string(width) + "x" + std::to_string(height) + "; windows:";
        bool shown = false;
        bool inside = true;
        for (const xcb_window_t window : shownWindows(pid)) {
            const auto frame = query_->outerFrame(window);
            if (!frame) continue;
            const auto [x, y, w, h] = *frame;
            const std::string name = query_->title(window);
            shown = shown || ((title.empty() || name == title) &&
                              std::find(before.begin(), before.end(), window) == before.end());
            inside = inside && x >= left && y >= top && x + w <= left + width && y + h <= top + height;
            report += " " + std::to_string(window) + " \"" + name + "\" " + std::to_string(x) + "," +
                      std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h) + ";";
        }
        return shown && inside;
    }
    // Waits until a new window (titled `title` unless that is empty) is shown with every window of the
    // process inside the work area.
    void expectOpensInside(pid_t pid, const std::vector<xcb_window_t>& before,
                           const std::string& title = {}) {
        std::string report;
        std::string known;
        for (const xcb_window_t window : before) known += " " + std::to_string(window);
        EXPECT_TRUE(desktop_.waitUntil([&] { return shownAndInside(pid, before, title, report); }, 30s))
            << "shown before:" << known << "; no new window \"" << title
            << "\" shown inside the work area: " << report;
    }

    X11TestDesktop desktop_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_{{accessibilityBusService}};
    std::unique_ptr<XQuery> query_;
};

TEST_P(X11WindowFitTest, EveryWindowOpensInsideTheWorkAreaFrameIncluded) {
    const auto [size, width, height] = GetParam();
    // The panel: a dock along the bottom edge that reserves its 30 pixels.
    const std::int32_t panel = desktop_.startClient("Panel");
    ASSERT_TRUE(
        desktop_.open(panel, {"Panel",
                              Rect(0, height - 30, width, 30),
                              {"dock", "strut=0:0:0:30:0:0:0:0:0:0:0:" + std::to_string(width - 1)}}));
    ASSERT_TRUE(desktop_.waitUntil(
        [&] {
            return query_->workArea() == std::array<int, 4>{0, 0, width, height - 30};
        },
        10s));

    const auto tree = AccessibleTree::connect(bus_.address());
    ASSERT_NE(tree, nullptr) << "no accessibility bus";
    const auto press = [&](const std::string& button) {
        return pressWhenShown(desktop_, *tree, "push button", button);
    };

    // A fresh user's setup window, put off with "Set up later".
    {
        Quorvane app(environment());
        ASSERT_GT(app.pid(), 0);
        ASSERT_TRUE(app.awaitOutput());
        ASSERT_TRUE(app.awaitLine("Quorvane launched", 30s));
        expectOpensInside(app.pid(), {}, "Welcome to Quorvane");
        ASSERT_TRUE(press("Set up later"));
        ASSERT_TRUE(press("Close"));
        ASSERT_TRUE(desktop_.waitUntil([&] { return shownWindows(app.pid()).empty(); }, 10s));
        EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
        EXPECT_EQ(app.exitStatus(30s), 0);
    }

    // Started again, the program opens no window of its own: the settings window is the first that the
    // window manager frames.
    Quorvane app(environment());
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(app.awaitOutput());
    ASSERT_TRUE(app.awaitLine("Quorvane launched", 30s));
    // A second launch opens the board at the pointer, near the panel; Ctrl+, in it the settings window.
    desktop_.warpPointer(Point(width - 40, height - 40));
    auto before = shownWindows(app.pid());
    ASSERT_TRUE(reopenRunning(desktop_, environment()));
    expectOpensInside(app.pid(), before, "Quorvane board");
    before = shownWindows(app.pid());
    ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+comma"}));
    expectOpensInside(app.pid(), before, "Quorvane Settings");

    // The feedback sheet, the projects page's deletion sheet (of the active project), each titled by what it
    // is, and the setup window again.
    before = shownWindows(app.pid());
    ASSERT_TRUE(press("Give feedback…"));
    expectOpensInside(app.pid(), before, "Give feedback");
    ASSERT_TRUE(press("Done"));
    ASSERT_TRUE(press("Projects"));
    before = shownWindows(app.pid());
    ASSERT_TRUE(press("Delete project…"));
    expectOpensInside(app.pid(), before, "Delete School?");
    ASSERT_TRUE(press("Cancel"));
    ASSERT_TRUE(press("General"));
    before = shownWindows(app.pid());
    ASSERT_TRUE(press("Rerun onboarding…"));
    expectOpensInside(app.pid(), before, "Welcome to Quorvane");

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(30s), 0);
}

INSTANTIATE_TEST_SUITE_P(SmallScreens, X11WindowFitTest,
                         ::testing::Values(SmallScreen{"1366x768", 1366, 768},
                                           SmallScreen{"1280x720", 1280, 720}),
                         [](const auto& info) { return "Screen" + info.param.size; });

}  // namespace
}  // namespace quorvane::x11test

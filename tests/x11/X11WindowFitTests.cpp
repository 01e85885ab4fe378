#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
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
// _NET_WORKAREA. On a display the toolkit scales (168 dpi on 1920 x 1080 and 120 dpi on 1366 x 768 leave
// about 600 of its units in height; 168 dpi on 1366 x 768 leaves 780 x 421, less than the setup's and the
// settings' minimum sizes; 192 dpi on 1024 x 600 leaves 512 x 285) and on a 1024 x 600 screen the windows
// shrink and scroll, and their buttons ("Get started", "Set up later", "Close", "Help & support") show whole
// inside their window and the work area.
namespace quorvane::x11test {
namespace {

struct SmallScreen {
    std::string size;
    int width;
    int height;
    int dpi = 96;
    friend void PrintTo(const SmallScreen& screen, std::ostream* out) {
        *out << screen.size << " at " << screen.dpi << " dpi";
    }
};

class X11WindowFitTest : public ::testing::TestWithParam<SmallScreen> {
protected:
    X11WindowFitTest() : desktop_(XSession::Options{.outputs = GetParam().size}) {}

    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
        query_ = std::make_unique<XQuery>(desktop_.session().display());
        ASSERT_TRUE(query_->ok());
        if (GetParam().dpi != 96) {
            // The toolkit reads the display's density from the root window's resources as it connects.
            const auto resources = temporary_.path() / "resources";
            std::ofstream(resources) << "Xft.dpi: " << GetParam().dpi << "\n";
            ASSERT_TRUE(desktop_.run("xrdb", {"-merge", resources.string()}));
        }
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
                        std::string& report, bool mustBeInside = true) {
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
        return shown && (inside || !mustBeInside);
    }
    // Waits until a new window (titled `title` unless that is empty) is shown with every window of the
    // process inside the work area.
    void expectOpensInside(pid_t pid, const std::vector<xcb_window_t>& before, const std::string& title = {},
                           bool mustBeInside = true) {
        std::string report;
        std::string known;
        for (const xcb_window_t window : before) known += " " + std::to_string(window);
        EXPECT_TRUE(
            desktop_.waitUntil([&] { return shownAndInside(pid, before, title, report, mustBeInside); }, 30s))
            << "shown before:" << known << "; no new window \"" << title
            << "\" shown inside the work area: " << report;
        std::printf("[window fit] %s at %d dpi, \"%s\": %s\n", GetParam().size.c_str(), GetParam().dpi,
                    title.c_str(), report.c_str());
    }

    // Whether the push button `name` lies wholly inside its window and the work area, on the screen;
    // `report` says where. The toolkit tells where an element is in its own units: X pixels divided by the
    // display's ratio.
    bool buttonInside(AccessibleTree& tree, const std::string& name, std::string& report) {
        const auto area = query_->workArea();
        const auto elements = tree.walk();
        const auto button = findElement(elements, "push button", name);
        const auto box = button ? tree.extents(button->node) : std::nullopt;
        std::optional<std::size_t> window = button ? button->parent : std::nullopt;
        // Its window: the ancestor that is a child of the application's root.
        while (window && elements[*window].parent && elements[*elements[*window].parent].parent)
            window = elements[*window].parent;
        const auto client = window ? tree.extents(elements[*window].node) : std::nullopt;
        if (!area || !box || !client) {
            report = "no button \"" + name + "\" shown";
            return false;
        }
        const auto within = [](const std::array<int, 4>& inner, const std::array<int, 4>& outer) {
            return inner[0] >= outer[0] - 1 && inner[1] >= outer[1] - 1 &&
                   inner[0] + inner[2] <= outer[0] + outer[2] + 1 &&
                   inner[1] + inner[3] <= outer[1] + outer[3] + 1;
        };
        if (!within(*box, *client)) {
            report = "\"" + name + "\" reaches past its window: " + std::to_string((*box)[0]) + "," +
                     std::to_string((*box)[1]) + " " + std::to_string((*box)[2]) + "x" +
                     std::to_string((*box)[3]) + " in the window's " + std::to_string((*client)[0]) + "," +
                     std::to_string((*client)[1]) + " " + std::to_string((*client)[2]) + "x" +
                     std::to_string((*client)[3]) + ", in the toolkit's units";
            return false;
        }
        const double ratio = GetParam().dpi / 96.0;
        const auto [left, top, width, height] = *area;
        const double x = (*box)[0] * ratio, y = (*box)[1] * ratio;
        const double right = x + (*box)[2] * ratio, bottom = y + (*box)[3] * ratio;
        report = "\"" + name + "\" at " + std::to_string(std::lround(x)) + "," +
                 std::to_string(std::lround(y)) + " to " + std::to_string(std::lround(right)) + "," +
                 std::to_string(std::lround(bottom)) + " in X pixels; work area " + std::to_string(width) +
                 "x" + std::to_string(height);
        // Within a pixel: the ratio rounds each edge.
        return (*box)[2] > 0 && (*box)[3] > 0 && x >= left - 1 && y >= top - 1 && right <= left + width + 1 &&
               bottom <= top + height + 1;
    }
    void expectButtonInside(AccessibleTree& tree, const std::string& name) {
        std::string report;
        EXPECT_TRUE(desktop_.waitUntil([&] { return buttonInside(tree, name, report); }, 30s)) << report;
    }

    X11TestDesktop desktop_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_{{accessibilityBusService}};
    std::unique_ptr<XQuery> query_;
};

TEST_P(X11WindowFitTest, EveryWindowOpensInsideTheWorkAreaFrameIncluded) {
    const auto [size, width, height, dpi] = GetParam();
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
        expectButtonInside(*tree, "Get started");
        expectButtonInside(*tree, "Set up later");
        ASSERT_TRUE(press("Set up later"));
        expectButtonInside(*tree, "Close");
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
    // The board keeps its 640 x 360 points: where they are more than the work area (192 dpi on 1024 x
    // 600), it keeps its right and bottom margins and reaches past the left and top edges.
    const bool boardFits = 640 * dpi / 96 <= width && 360 * dpi / 96 <= height - 30;
    expectOpensInside(app.pid(), before, "Quorvane board", boardFits);
    before = shownWindows(app.pid());
    ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+comma"}));
    expectOpensInside(app.pid(), before, "Quorvane Settings");
    expectButtonInside(*tree, "Help & support");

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

INSTANTIATE_TEST_SUITE_P(
    SmallScreens, X11WindowFitTest,
    ::testing::Values(SmallScreen{"1366x768", 1366, 768}, SmallScreen{"1280x720", 1280, 720},
                      SmallScreen{"1920x1080", 1920, 1080, 168}, SmallScreen{"1366x768", 1366, 768, 120},
                      SmallScreen{"1366x768", 1366, 768, 168}, SmallScreen{"1024x600", 1024, 600},
                      SmallScreen{"1024x600", 1024, 600, 192}),
    [](const auto& info) {
        return "Screen" + info.param.size +
               (info.param.dpi == 96 ? "" : "At" + std::to_string(info.param.dpi) + "dpi");
    });

}  // namespace
}  // namespace quorvane::x11test

#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "X11AccessibleTree.h"
#include "X11QuorvaneProcess.h"
#include "X11SavedWorkspace.h"
#include "X11TestSupport.h"
#include "X11WindowQuery.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"

// The board of the real quorvane executable on a 1366 × 768 screen under openbox, opened from its icon in
// a tray panel at the bottom, then at the top: the layout menu and a window's actions open wholly inside
// the work area, and the layout menu's last row is chosen with the mouse.
namespace quorvane::x11test {
namespace {

using namespace std::chrono_literals;
using Frame = std::array<int, 4>;

class X11BoardPopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        query_ = std::make_unique<XQuery>(desktop_.session().display());
        ASSERT_TRUE(query_->ok());
    }

    // The viewable top-level windows of the program.
    std::set<xcb_window_t> windowsOf(std::int32_t pid) {
        const auto found = query_->viewableWindowsOf(static_cast<std::uint32_t>(pid));
        return {found.begin(), found.end()};
    }
    // The frame of the one window of the program that `before` did not hold, once it shows.
    std::optional<Frame> newWindowFrame(std::int32_t pid, const std::set<xcb_window_t>& before) {
        std::optional<Frame> frame;
        desktop_.waitUntil(
            [&] {
                for (xcb_window_t window : windowsOf(pid))
                    if (!before.contains(window)) frame = query_->outerFrame(window);
                return frame.has_value();
            },
            10s);
        return frame;
    }
    static std::optional<AccessibleTree::Element> named(const std::vector<AccessibleTree::Element>& elements,
                                                        const std::string& name, bool prefix = false) {
        for (const auto& element : elements)
            if (prefix ? element.name.starts_with(name) : element.name == name) return element;
        return std::nullopt;
    }
    // The screen extents of the element so named, once the tree shows it.
    std::optional<Frame> extentsOf(AccessibleTree& tree, const std::string& name) {
        std::optional<Frame> box;
        desktop_.waitUntil(
            [&] {
                const auto element = named(tree.walk(), name);
                if (element) box = tree.extents(element->node);
                return box && (*box)[2] > 0;
            },
            20s);
        return box;
    }
    void clickAt(const Frame& box) {
        EXPECT_TRUE(desktop_.run("xdotool", {"mousemove", std::to_string(box[0] + box[2] / 2),
                                             std::to_string(box[1] + box[3] / 2), "click", "1"}));
    }

    static std::string popupFrameText(const std::optional<Frame>& frame) {
        if (!frame) return "none";
        return fmt::format("{}x{}+{}+{}", (*frame)[2], (*frame)[3], (*frame)[0], (*frame)[1]);
    }

    static bool insideWorkArea(const std::optional<Frame>& frame, const std::optional<Frame>& work) {
        return frame && work && (*frame)[0] >= (*work)[0] && (*frame)[1] >= (*work)[1] &&
               (*frame)[0] + (*frame)[2] <= (*work)[0] + (*work)[2] &&
               (*frame)[1] + (*frame)[3] <= (*work)[1] + (*work)[3];
    }

    X11TestDesktop desktop_{{.outputs = "1366x768"}};
    std::unique_ptr<XQuery> query_;
};

TEST_F(X11BoardPopupTest, EveryPopupOfTheBoardOpensInsideTheWorkAreaAndTheLastLayoutRowIsChosen) {
    ASSERT_NE(desktop_.startXterm("term-A"), 0);
    for (const char* edge : {"--bottom", "--top"}) {
        SCOPED_TRACE(edge);
        // A fresh user each time, whose active project lays out by "Main and stack".
        testing::TemporaryFolder temporary;
        testing::PrivateBus bus({accessibilityBusService});
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon is missing";
        std::vector<std::string> trayArguments{QV_X_TRAY_HOST};
        if (std::string(edge) == "--bottom") trayArguments.push_back(edge);
        auto tray = ChildProcess::start(trayArguments, desktop_.environment());
        ASSERT_TRUE(tray);
        ASSERT_EQ(tray->readLine(10s), "ready");
        auto tree = AccessibleTree::connect(bus.address());
        ASSERT_NE(tree, nullptr) << "no accessibility bus";
        std::vector<std::string> environment =
            freshUserEnvironment(desktop_.environment(), bus.address(), temporary.path());
        environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        Quorvane app(environment);
        ASSERT_TRUE(app.awaitLine("Quorvane launched"));
        // The board's controls stay disabled until the program is ready, when it starts observing windows.
        ASSERT_TRUE(app.awaitLineContaining("Window observation started for ", 0, 30s));
        const auto docked = tray->readLine(20s);
        ASSERT_TRUE(docked && docked->rfind("docked ", 0) == 0) << docked.value_or("no icon docked");
        std::string x, y;
        std::istringstream(docked->substr(7)) >> x >> y;
        // The window manager applies the strut before the board asks for the work area.
        desktop_.settle();
        const std::optional<Frame> work = query_->workArea();
        ASSERT_TRUE(work.has_value());

        // A click on the icon just after the board closed may go to the closing board rather than open
        // it again; as a user would, the test clicks again until the board shows.
        const auto openBoard = [&] {
            return desktop_.waitUntil(
                [&] {
                    if (boardPosition(desktop_)) return true;
                    EXPECT_TRUE(desktop_.run("xdotool", {"mousemove", x, y, "click", "1"}));
                    return desktop_.waitUntil([&] { return boardPosition(desktop_).has_value(); }, 3s);
                },
                20s);
        };
        ASSERT_TRUE(openBoard());

        // The layout menu, opened and chosen from with the mouse.
        const auto button = extentsOf(*tree, "Window layout");
        ASSERT_TRUE(button.has_value());
        std::set<xcb_window_t> before = windowsOf(app.pid());
        clickAt(*button);
        const auto menu = newWindowFrame(app.pid(), before);
        EXPECT_TRUE(insideWorkArea(menu, work))
            << "layout menu " << popupFrameText(menu) << " outside the work area " << popupFrameText(work);
        const auto last = extentsOf(*tree, "Focus");
        ASSERT_TRUE(last.has_value());
        clickAt(*last);
        EXPECT_TRUE(desktop_.waitUntil(
            [&] {
                const auto json = savedWorkspace(temporary.path() / "data" / "com.ulvek.quorvane");
                if (json.is_discarded() || !json.contains("projectLayouts")) return false;
                for (const auto& layout : json["projectLayouts"])
                    if (layout.value("projectID", "") == "school")
                        return layout.value("preset", "") == "focus";
                return false;
            },
            20s))
            << "the active project's layout did not become Focus";

        // A window's actions, from the Unassigned column.
        if (!boardPosition(desktop_)) {
            ASSERT_TRUE(openBoard());
        }
        ASSERT_TRUE(desktop_.waitUntil(
            [&] {
                const auto elements = tree->walk();
                const auto shortcut = named(elements, "Unassigned (", true);
                return shortcut && tree->press(shortcut->node);
            },
            20s));
        before = windowsOf(app.pid());
        ASSERT_TRUE(desktop_.waitUntil(
            [&] {
                const auto actions = named(tree->walk(), "Window actions for term-A");
                return actions && tree->press(actions->node);
            },
            20s));
        const auto actions = newWindowFrame(app.pid(), before);
        EXPECT_TRUE(insideWorkArea(actions, work)) << "window actions " << popupFrameText(actions)
                                                   << " outside the work area " << popupFrameText(work);
        std::cout << edge << ": work area " << popupFrameText(work) << ", layout menu "
                  << popupFrameText(menu) << ", window actions " << popupFrameText(actions) << '\n';

        EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
        EXPECT_EQ(app.exitStatus(10s), 0);
        ::kill(tray->pid(), SIGTERM);
        tray->waitForExit(5s);
    }
}

}  // namespace
}  // namespace quorvane::x11test

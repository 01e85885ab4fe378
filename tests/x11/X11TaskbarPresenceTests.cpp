#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11AccessibleTree.h"
#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"

// "Show Quorvane in" of the real quorvane executable under openbox with a tray, read from the windows'
// _NET_WM_STATE: under "Tray Only" (the default) the setup and settings windows are mapped without a taskbar
// or pager entry, and a change to "Tray and Taskbar" and back applies to both open windows at once.
namespace quorvane::x11test {
namespace {

using Element = AccessibleTree::Element;

class X11TaskbarPresenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
    }

    std::vector<std::string> environment() const {
        auto environment = freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
        // The toolkit publishes its widgets on the accessibility bus although no screen reader asked.
        environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        return environment;
    }

    std::string output(const std::string& command) const {
        return shellOutput(desktop_, command).value_or("");
    }
    // The shown window titled exactly so, once the window manager manages it (it has set its frame).
    std::string managedWindow(const std::string& title) {
        std::string id;
        desktop_.waitUntil(
            [&] {
                id = output("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
                return !id.empty() &&
                       output("xprop -id " + id + " _NET_FRAME_EXTENTS").find(" = ") != std::string::npos;
            },
            60s);
        return id;
    }
    // The window's _NET_WM_STATE as xprop prints it.
    std::string states(const std::string& window) const {
        return output("xprop -id " + window + " _NET_WM_STATE");
    }
    bool keptOutOfTaskbar(const std::string& window) const {
        const std::string line = states(window);
        return line.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos &&
               line.find("_NET_WM_STATE_SKIP_PAGER") != std::string::npos;
    }
    bool listedInTaskbar(const std::string& window) const {
        const std::string line = states(window);
        return !line.empty() && line.find("_NET_WM_STATE_SKIP_TASKBAR") == std::string::npos &&
               line.find("_NET_WM_STATE_SKIP_PAGER") == std::string::npos;
    }

    // Presses the push button whose name ends with `name` once a walk finds it.
    bool pressWhenShown(const std::string& name) {
        std::optional<AccessibleTree::Node> node;
        const bool shown = desktop_.waitUntil(
            [&] {
                for (const Element& element : tree_->walk())
                    if (element.role == "push button" && element.name.ends_with(name)) node = element.node;
                return node.has_value();
            },
            30s);
        return shown && tree_->press(*node);
    }

    X11TestDesktop desktop_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_{{accessibilityBusService}};
    std::unique_ptr<AccessibleTree> tree_;
};

TEST_F(X11TaskbarPresenceTest, TrayOnlyKeepsOurWindowsOutOfTheTaskbarAndAChangeAppliesToOpenWindows) {
    tree_ = AccessibleTree::connect(bus_.address());
    ASSERT_NE(tree_, nullptr) << "no accessibility bus";
    // "Tray Only" holds where a tray shows the icon.
    auto tray = ChildProcess::start({QV_X_TRAY_HOST}, desktop_.environment());
    ASSERT_TRUE(tray);
    ASSERT_EQ(tray->readLine(10s), "ready");
    Quorvane app(environment());
    ASSERT_TRUE(app.awaitLine("Quorvane launched"));

    // A fresh user's setup window, mapped under the default "Tray Only".
    const std::string setup = managedWindow("Welcome to Quorvane");
    ASSERT_FALSE(setup.empty()) << "no setup window";
    ASSERT_TRUE(awaitSetupWindowActive(desktop_));
    EXPECT_TRUE(desktop_.waitUntil([&] { return keptOutOfTaskbar(setup); }, 10s)) << states(setup);

    // A second launch opens the board; Ctrl+, in it opens the settings window, mapped the same way.
    desktop_.warpPointer({400, 300});
    ASSERT_TRUE(reopenRunning(desktop_, environment()));
    ASSERT_TRUE(desktop_.waitUntil([&] { return boardPosition(desktop_).has_value(); }, 20s));
    ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+comma"}));
    const std::string settings = managedWindow("Quorvane Settings");
    ASSERT_FALSE(settings.empty()) << "no settings window";
    EXPECT_TRUE(desktop_.waitUntil([&] { return keptOutOfTaskbar(settings); }, 10s)) << states(settings);

    // "Tray and Taskbar" lists both open windows; "Tray Only" takes them out again.
    ASSERT_TRUE(pressWhenShown("Tray and Taskbar"));
    EXPECT_TRUE(desktop_.waitUntil([&] { return listedInTaskbar(settings) && listedInTaskbar(setup); }, 20s))
        << states(settings) << " / " << states(setup);
    ASSERT_TRUE(pressWhenShown("Tray Only"));
    EXPECT_TRUE(
        desktop_.waitUntil([&] { return keptOutOfTaskbar(settings) && keptOutOfTaskbar(setup); }, 20s))
        << states(settings) << " / " << states(setup);
}

}  // namespace
}  // namespace quorvane::x11test

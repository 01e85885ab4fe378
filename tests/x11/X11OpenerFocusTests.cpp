#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "X11AccessibleTree.h"
#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "X11WindowQuery.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"

// On a 1366x768 screen with a 30 pixel panel and a tray, openbox as installed and a terminal of another
// application behind the settings window of the real quorvane executable ("Tray Only": the settings are left
// out of the taskbar, and openbox's own choice of the next window passes over them): every dialog and window
// the settings open (the feedback and deletion sheets, the setup they rerun, the file chooser), closed each
// way that applies, gives the focus and the top of the stack back to the settings window, not to the
// terminal.
namespace quorvane::x11test {
namespace {

class X11OpenerFocusTest : public ::testing::Test {
protected:
    X11OpenerFocusTest() : desktop_(XSession::Options{.outputs = "1366x768"}) {}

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
    bool press(const std::string& button) { return pressWhenShown(desktop_, *tree_, "push button", button); }
    bool key(const std::string& keys) { return desktop_.run("xdotool", {"key", keys}); }
    std::string output(const std::string& command) const {
        return shellOutput(desktop_, command).value_or("");
    }
    // The shown top-level window titled exactly so, once there is one.
    std::optional<xcb_window_t> windowNamed(const std::string& title,
                                            std::chrono::milliseconds timeout = 30s) {
        // xdotool matches a regular expression.
        std::string pattern;
        for (const char c : title) {
            if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
            pattern += c;
        }
        std::string id;
        desktop_.waitUntil(
            [&] {
                id = output("xdotool search --onlyvisible --name '^" + pattern + "$' 2>/dev/null | head -1");
                return !id.empty();
            },
            timeout);
        if (id.empty()) return std::nullopt;
        return static_cast<xcb_window_t>(std::stoul(id));
    }
    // Whether the window is the active window and the top of the window manager's stack.
    bool inFront(xcb_window_t window) {
        const auto stack = query_->stacking();
        return query_->activeWindow() == window && !stack.empty() && stack.back() == window;
    }
    // A panel along the bottom, a fresh user's setup put off, a tray along the top and a terminal of another
    // application; then the program, and its settings window opened from the board in front of the terminal.
    void openSettingsBeforeATerminal() {
        // The panel: a dock along the bottom edge that reserves its 30 pixels.
        const std::int32_t panel = desktop_.startClient("Panel");
        ASSERT_TRUE(desktop_.open(
            panel, {"Panel", Rect(0, 738, 1366, 30), {"dock", "strut=0:0:0:30:0:0:0:0:0:0:0:1365"}}));
        ASSERT_TRUE(desktop_.waitUntil(
            [&] {
                return query_->workArea() == std::array<int, 4>{0, 0, 1366, 738};
            },
            10s));
        tree_ = AccessibleTree::connect(bus_.address());
        ASSERT_NE(tree_, nullptr) << "no accessibility bus";

        // A fresh user's setup, put off; the program started again opens no window of its own.
        {
            Quorvane app(environment());
            ASSERT_TRUE(app.awaitLine("Quorvane launched", 30s));
            ASSERT_TRUE(press("Set up later"));
            ASSERT_TRUE(press("Close"));
            ASSERT_TRUE(
                desktop_.waitUntil([&] { return query_->viewableWindowsOf(app.pid()).empty(); }, 10s));
            EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
            ASSERT_EQ(app.exitStatus(30s), 0);
        }
        // A tray along the top edge: "Tray Only" holds where a tray shows the icon (its icon is a window of
        // the program).
        tray_ = ChildProcess::start({QV_X_TRAY_HOST}, desktop_.environment());
        ASSERT_TRUE(tray_);
        ASSERT_EQ(tray_->readLine(10s), "ready");
        ASSERT_NE(desktop_.startXterm("Busy terminal"), 0);
        terminal_ = windowNamed("Busy terminal");
        ASSERT_TRUE(terminal_);
        ASSERT_TRUE(desktop_.waitUntil([&] { return query_->activeWindow() == *terminal_; }, 10s));

        app_ = std::make_unique<Quorvane>(environment());
        ASSERT_TRUE(app_->awaitLine("Quorvane launched", 30s));
        // A second launch opens the board; Ctrl+, in it the settings window, in front of the terminal.
        desktop_.warpPointer(Point(683, 384));
        ASSERT_TRUE(reopenRunning(desktop_, environment()));
        ASSERT_TRUE(desktop_.waitUntil([&] { return boardPosition(desktop_).has_value(); }, 20s));
        ASSERT_TRUE(key("ctrl+comma"));
        settings_ = windowNamed("Quorvane Settings");
        ASSERT_TRUE(settings_);
        ASSERT_TRUE(desktop_.waitUntil([&] { return inFront(*settings_); }, 10s)) << where();
    }
    void quit() {
        if (HasFailure())
            for (const std::string& line : app_->lines()) std::cerr << line << '\n';
        EXPECT_EQ(::kill(app_->pid(), SIGTERM), 0);
        EXPECT_EQ(app_->exitStatus(30s), 0);
    }

    std::string where() {
        return output("xprop -root _NET_ACTIVE_WINDOW") + ", " +
               output("xprop -root _NET_CLIENT_LIST_STACKING");
    }

    X11TestDesktop desktop_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_{{accessibilityBusService}};
    std::unique_ptr<XQuery> query_;
    std::unique_ptr<AccessibleTree> tree_;
    std::unique_ptr<ChildProcess> tray_;
    std::optional<xcb_window_t> terminal_;
    std::unique_ptr<Quorvane> app_;
    std::optional<xcb_window_t> settings_;
};

TEST_F(X11OpenerFocusTest, EveryDialogAndWindowTheSettingsOpenGivesTheFocusBackWhenClosed) {
    ASSERT_NO_FATAL_FAILURE(openSettingsBeforeATerminal());
    const xcb_window_t settings = *settings_;
    const xcb_window_t terminal = *terminal_;

    const auto openFileChooser = [&] {
        if (!press("App rules")) return false;
        // The rule editor stays open once added; its application menu ends with "Choose an application…".
        if (!desktop_.waitUntil(
                [&] { return findElement(tree_->walk(), "push button", "Choose app…").has_value(); }, 3s) &&
            !press("Add rule"))
            return false;
        return desktop_.waitUntil(
            [&] {
                if (!press("Choose app…")) return false;
                desktop_.settle();
                key("Up");
                key("Return");
                return windowNamed("Choose an app", 5s).has_value();
            },
            30s);
    };
    struct Opening {
        const char* title;
        std::function<bool()> open;
    };
    const std::vector<Opening> openings{
        {"Give feedback", [&] { return press("Give feedback…"); }},
        {"Delete School?", [&] { return press("Projects") && press("Delete project…"); }},
        {"Welcome to Quorvane", [&] { return press("General") && press("Rerun onboarding…"); }},
        // Last: the rule editor it leaves open holds a draft, which keeps the settings on their rules page.
        {"Choose an app", openFileChooser},
    };
    struct Closing {
        const char* way;
        std::function<bool(xcb_window_t)> close;
    };
    const Closing escape{"Escape", [&](xcb_window_t) { return key("Escape"); }};
    const Closing closeButton{"its close button", [&](xcb_window_t window) {
                                  return desktop_.run("wmctrl", {"-i", "-c", std::to_string(window)});
                              }};
    const Closing altF4{"Alt+F4", [&](xcb_window_t) { return key("alt+F4"); }};
    // The setup's completion card after "Set up later" closes the window with its "Close".
    const Closing putOff{"Set up later, then Close",
                         [&](xcb_window_t) { return press("Set up later") && press("Close"); }};
    const auto pressing = [&](const char* button) {
        return Closing{button, [this, button](xcb_window_t) { return press(button); }};
    };
    const struct Case {
        std::size_t opening;
        Closing closing;
    } cases[] = {
        {0, pressing("Done")}, {0, escape},      {0, closeButton}, {0, altF4},  {1, pressing("Cancel")},
        {1, escape},           {1, closeButton}, {2, closeButton}, {2, putOff}, {3, escape},
        {3, closeButton},
    };
    for (const Case& row : cases) {
        const Opening& opening = openings[row.opening];
        SCOPED_TRACE(std::string(opening.title) + ", closed with " + row.closing.way);
        // The user comes back to the settings window; the terminal is the window before it.
        ASSERT_TRUE(desktop_.run("xdotool", {"windowactivate", "--sync", std::to_string(settings)}));
        ASSERT_TRUE(desktop_.waitUntil([&] { return inFront(settings); }, 10s)) << where();
        ASSERT_TRUE(opening.open());
        const auto dialog = windowNamed(opening.title);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(desktop_.waitUntil([&] { return query_->activeWindow() == *dialog; }, 10s)) << where();
        ASSERT_TRUE(row.closing.close(*dialog));
        ASSERT_TRUE(desktop_.waitUntil([&] { return query_->windowsTitled(opening.title).empty(); }, 10s));
        EXPECT_TRUE(desktop_.waitUntil([&] { return inFront(settings); }, 10s))
            << "the settings window " << settings << " is not active on top; the terminal is " << terminal
            << "; " << where();
    }
    quit();
}

// The deletion sheet closes by itself once its deletion ends. The user went to the terminal meanwhile: the
// terminal keeps the focus. The program is held still from before the click on "Delete project" until the
// terminal is active, so the sheet closes after the user's choice however fast the deletion is.
TEST_F(X11OpenerFocusTest, ADialogTheProgramClosesLeavesTheFocusWithTheWindowTheUserChose) {
    ASSERT_NO_FATAL_FAILURE(openSettingsBeforeATerminal());
    ASSERT_TRUE(press("Projects") && press("Delete project…"));
    const auto sheet = windowNamed("Delete School?");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(desktop_.waitUntil([&] { return query_->activeWindow() == *sheet; }, 10s)) << where();
    std::optional<std::array<int, 4>> button;
    ASSERT_TRUE(desktop_.waitUntil(
        [&] {
            const auto element = findElement(tree_->walk(), "push button", "Delete project");
            return element && tree_->isEnabled(element->node) && (button = tree_->extents(element->node));
        },
        30s));

    HeldStill still(app_->pid());
    ASSERT_TRUE(still.held());
    EXPECT_TRUE(desktop_.run("xdotool", {"mousemove", std::to_string((*button)[0] + (*button)[2] / 2),
                                         std::to_string((*button)[1] + (*button)[3] / 2), "click", "1"}));
    ASSERT_TRUE(desktop_.run("xdotool", {"windowactivate", "--sync", std::to_string(*terminal_)}));
    ASSERT_TRUE(still.resume());

    ASSERT_TRUE(desktop_.waitUntil([&] { return query_->windowsTitled("Delete School?").empty(); }, 20s))
        << "the deletion did not end";
    desktop_.settle();
    EXPECT_EQ(query_->activeWindow(), *terminal_) << where();
    quit();
}

}  // namespace
}  // namespace quorvane::x11test

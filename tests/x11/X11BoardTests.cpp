#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "CompositorKeyboard.h"
#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "platform/linux/SystemStatusNotifierHostWatch.h"
#include "support/Environment.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"

// The board of the real quorvane executable on a private X server under openbox: a second launch opens
// it at the pointer as a popup that leaves the active window alone, and Escape, a click elsewhere and
// Alt+Tab each close it.
namespace quorvane::x11test {
namespace {

class X11BoardTest : public ::testing::Test {
protected:
    explicit X11BoardTest(const XSession::Options& options = {}) : desktop_(options) {}

    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
    }

    std::vector<std::string> environment() const {
        return freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
    }

    std::optional<std::string> output(const std::string& command) { return shellOutput(desktop_, command); }
    std::optional<std::string> boardPosition() { return x11test::boardPosition(desktop_); }
    bool boardShown(bool shown) {
        return desktop_.waitUntil([&] { return boardPosition().has_value() == shown; }, 20s);
    }
    std::string activeWindow() { return output("xprop -root _NET_ACTIVE_WINDOW").value_or(""); }
    void reopen() { EXPECT_TRUE(reopenRunning(desktop_, environment())); }
    // The setup window takes the front first; then the xterm "Elsewhere" is the active window that the board
    // leaves alone.
    void activateTheXtermOnceSetUp(Quorvane& app) {
        ASSERT_TRUE(app.awaitLine("Quorvane launched"));
        ASSERT_TRUE(awaitSetupWindowActive(desktop_));
        const auto xterm = output("xdotool search --name '^Elsewhere$'");
        ASSERT_TRUE(xterm && !xterm->empty());
        ASSERT_TRUE(desktop_.run("xdotool", {"windowactivate", "--sync", *xterm}));
        ASSERT_EQ(output("xdotool getactivewindow"), xterm);
    }

    X11TestDesktop desktop_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_;
};

TEST_F(X11BoardTest, ASecondLaunchOpensTheBoardAtThePointerAndEveryPathClosesIt) {
    ASSERT_NE(desktop_.startXterm("Elsewhere"), 0);
    Quorvane app(environment());
    ASSERT_GT(app.pid(), 0);
    const LogOnFailure log(app);
    ASSERT_NO_FATAL_FAILURE(activateTheXtermOnceSetUp(app));
    const std::string active = activeWindow();

    // Under the pointer, centred on it and 6 points below it, without taking the window manager's focus.
    desktop_.warpPointer({400, 300});
    reopen();
    ASSERT_TRUE(boardShown(true));
    EXPECT_EQ(boardPosition(), "81,307");
    EXPECT_EQ(activeWindow(), active);

    // Escape reaches the board through its keyboard grab.
    EXPECT_TRUE(desktop_.run("xdotool", {"key", "Escape"}));
    EXPECT_TRUE(boardShown(false));

    // A click elsewhere closes it (the grab takes that click).
    reopen();
    ASSERT_TRUE(boardShown(true));
    EXPECT_TRUE(desktop_.run("xdotool", {"mousemove", "1200", "760", "click", "1"}));
    EXPECT_TRUE(boardShown(false));

    // Alt+Tab closes it.
    desktop_.warpPointer({400, 300});
    reopen();
    ASSERT_TRUE(boardShown(true));
    EXPECT_TRUE(desktop_.run("xdotool", {"key", "alt+Tab"}));
    EXPECT_TRUE(boardShown(false));

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
}

// A reopen that comes the moment Escape has hidden the board shows the board each time. On this rig the
// program is not active when the reopen comes, so the toolkit's deactivation that closed a board shown in
// the moment after the focus left the program (a race seen only on a loaded core) is not provoked here:
// BoardPanelWidgetTest.ADeactivationClosesTheBoardOnlyWhenTheFocusLeftTheShownBoard holds that.
TEST_F(X11BoardTest, AReopenRightAfterEscapeShowsTheBoardEachTime) {
    ASSERT_NE(desktop_.startXterm("Elsewhere"), 0);
    Quorvane app(environment());
    ASSERT_GT(app.pid(), 0);
    const LogOnFailure log(app);
    ASSERT_NO_FATAL_FAILURE(activateTheXtermOnceSetUp(app));
    desktop_.warpPointer({400, 300});
    reopen();

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(boardShown(true));
        EXPECT_TRUE(desktop_.run("xdotool", {"key", "Escape"}));
        ASSERT_TRUE(boardShown(false));
        ASSERT_TRUE(activateRunning(bus_));
    }
    ASSERT_TRUE(boardShown(true));

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
}

// An XEmbed tray (no StatusNotifierItem watcher on the bus) at the top, then at the bottom: a click on
// the icon hangs the board under it, or stands it above it, inside the visible frame; a second click
// closes it.
TEST_F(X11BoardTest, AClickOnTheXEmbedIconOpensTheBoardBesideTheTrayAndASecondClickClosesIt) {
    struct Case {
        std::vector<std::string> trayOptions;
        std::string position;
    };
    for (const Case& c : std::vector<Case>{{{}, "632,30"}, {{"--bottom"}, "632,410"}}) {
        SCOPED_TRACE(c.position);
        std::vector<std::string> arguments{QV_X_TRAY_HOST};
        arguments.insert(arguments.end(), c.trayOptions.begin(), c.trayOptions.end());
        auto tray = ChildProcess::start(arguments, desktop_.environment());
        ASSERT_TRUE(tray);
        ASSERT_EQ(tray->readLine(10s), "ready");
        Quorvane app(environment());
        ASSERT_TRUE(app.awaitLine("Quorvane launched"));
        const auto docked = tray->readLine(20s);
        ASSERT_TRUE(docked && docked->rfind("docked ", 0) == 0) << docked.value_or("no icon docked");
        std::string x, y;
        std::istringstream(docked->substr(7)) >> x >> y;
        // The window manager applies the strut before the board asks for the visible frame.
        desktop_.settle();

        EXPECT_TRUE(desktop_.run("xdotool", {"mousemove", x, y, "click", "1"}));
        ASSERT_TRUE(boardShown(true));
        EXPECT_EQ(boardPosition(), c.position);
        EXPECT_TRUE(desktop_.run("xdotool", {"mousemove", x, y, "click", "1"}));
        EXPECT_TRUE(boardShown(false));

        EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
        EXPECT_EQ(app.exitStatus(10s), 0);
        ::kill(tray->pid(), SIGTERM);
        tray->waitForExit(5s);
    }
}

// A StatusNotifierItem tray tells only the click point. With the tray's panel along the bottom (a dock with
// a strut), a click on the panel, low on it or at its right end, stands the board above the panel, wholly
// inside the work area. Each click opens the board in a program of its own: a click in the moment after
// the board closed would bring the closing board back where it was.
TEST_F(X11BoardTest, AStatusNotifierItemClickOnABottomPanelOpensTheBoardInsideTheWorkArea) {
    const std::vector<std::string> environment = this->environment();
    auto tray = ChildProcess::start({QV_X_TRAY_HOST, "--bottom"}, desktop_.environment());
    ASSERT_TRUE(tray);
    ASSERT_EQ(tray->readLine(10s), "ready");
    XQuery query(desktop_.session().display());
    const std::array<int, 4> workArea{0, 0, 1280, 776};
    ASSERT_TRUE(desktop_.waitUntil([&] { return query.workArea() == workArea; }, 10s));
    auto watcher = ChildProcess::start({QV_SNI_WATCHER}, environment);
    ASSERT_TRUE(watcher);
    ASSERT_EQ(watcher->readLine(10s), "ready");

    for (const std::array<int, 2> click : {std::array{640, 790}, std::array{1275, 798}}) {
        const std::string x = std::to_string(click[0]);
        const std::string y = std::to_string(click[1]);
        SCOPED_TRACE("click at " + x + "," + y);
        Quorvane app(environment);
        const LogOnFailure log(app);
        ASSERT_TRUE(app.awaitLine("Quorvane launched"));
        const auto registered = watcher->readLine(20s);
        ASSERT_TRUE(registered && registered->rfind("registered ", 0) == 0) << registered.value_or("no item");
        desktop_.warpPointer({static_cast<double>(click[0]), static_cast<double>(click[1])});
        ASSERT_TRUE(watcher->send("activate " + x + " " + y));
        ASSERT_EQ(watcher->readLine(10s), "ok");
        ASSERT_TRUE(boardShown(true));
        std::optional<std::array<int, 4>> frame;
        for (const xcb_window_t board : query.windowsTitled("Quorvane board"))
            if (!frame) frame = query.outerFrame(board);
        ASSERT_TRUE(frame);
        const auto [left, top, width, height] = *frame;
        EXPECT_TRUE(left >= 0 && top >= 0 && left + width <= workArea[2] && top + height <= workArea[3])
            << "the board at " << left << "," << top << " " << width << "x" << height
            << " reaches past the work area 0,0 1280x776";
        EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
        EXPECT_EQ(app.exitStatus(10s), 0);
    }
    ::kill(tray->pid(), SIGTERM);
    tray->waitForExit(5s);
}

// The rig's board lookup keeps finding a shown board while other windows are made and destroyed around it:
// a lookup that gave up on a window destroyed during its walk let a test take a shown board for a closed one.
TEST_F(X11BoardTest, TheBoardLookupHoldsWhileOtherWindowsComeAndGo) {
    const std::int32_t client = desktop_.startClient("Lookup");
    ASSERT_TRUE(desktop_.open(client, {"Quorvane board", Rect(200, 150, 300, 200)}));
    std::optional<std::string> position;
    ASSERT_TRUE(desktop_.waitUntil([&] { return (position = boardPosition()).has_value(); }));

    // A hundred windows beside the board, the oldest destroyed and a new one made, each answered before the
    // next, so the server keeps up with the lookups.
    std::atomic<bool> done = false;
    std::thread churn([&] {
        xcb_connection_t* connection = xcb_connect(desktop_.session().display().c_str(), nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        std::deque<xcb_window_t> windows;
        while (!done) {
            if (windows.size() == 100) {
                xcb_destroy_window(connection, windows.front());
                windows.pop_front();
            }
            windows.push_back(xcb_generate_id(connection));
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, windows.back(), screen->root, 0, 0, 10, 10, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
            xcb_map_window(connection, windows.back());
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        }
        xcb_disconnect(connection);
    });
    int lost = 0;
    for (int i = 0; i < 40; ++i)
        if (boardPosition() != position) ++lost;
    done = true;
    churn.join();
    EXPECT_EQ(lost, 0) << "of 40 lookups";
    desktop_.quit(client);
}

// Two outputs side by side.
class X11BoardTwoOutputTest : public X11BoardTest {
protected:
    X11BoardTwoOutputTest() : X11BoardTest({.outputs = "1280x800,1024x768"}) {}
};

// A StatusNotifierItem watcher is on the bus first, so the icon is an item: its activation at a point of
// the second output opens the board there, under the pointer; so do a right and a middle click on it.
TEST_F(X11BoardTwoOutputTest, AStatusNotifierItemActivationOpensTheBoardOnThePointersOutput) {
    std::vector<std::string> environment = this->environment();
    auto watcher = ChildProcess::start({QV_SNI_WATCHER}, environment);
    ASSERT_TRUE(watcher);
    ASSERT_EQ(watcher->readLine(10s), "ready");
    Quorvane app(environment);
    ASSERT_TRUE(app.awaitLine("Quorvane launched"));
    const auto registered = watcher->readLine(20s);
    ASSERT_TRUE(registered && registered->rfind("registered ", 0) == 0) << registered.value_or("no item");

    for (const char* call : {"activate", "contextmenu", "secondaryactivate"}) {
        SCOPED_TRACE(call);
        desktop_.warpPointer({1500, 300});
        ASSERT_TRUE(watcher->send(std::string(call) + " 1500 300"));
        ASSERT_EQ(watcher->readLine(10s), "ok");
        ASSERT_TRUE(boardShown(true));
        EXPECT_EQ(boardPosition(), "1288,307");
        EXPECT_TRUE(desktop_.run("xdotool", {"key", "Escape"}));
        EXPECT_TRUE(boardShown(false));
    }

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
}

// The program never waits for the tray's watcher on its main thread: with the watcher not answering (held
// still, as a watcher is while it calls the icon and waits), the board still opens and closes as it does
// with the watcher answering, for longer than the tray's presence takes to be read again. The program gives
// the watcher at most the host watch's answer time, and that on the watch's own thread; a wait on the main
// thread would hold the board for the bus's 25 s. Only the second launch's own start is stretched with the
// machine's load: the time from its answer to the board is held to the opening with the watcher answering
// (the slowest of three) plus the watch's answer time.
TEST_F(X11BoardTest, AStatusNotifierWatcherThatDoesNotAnswerHoldsUpNothing) {
    ASSERT_NE(desktop_.startXterm("Elsewhere"), 0);
    const std::vector<std::string> environment = this->environment();
    auto watcher = ChildProcess::start({QV_SNI_WATCHER}, environment);
    ASSERT_TRUE(watcher);
    ASSERT_EQ(watcher->readLine(10s), "ready");
    Quorvane app(environment);
    const LogOnFailure log(app);
    ASSERT_NO_FATAL_FAILURE(activateTheXtermOnceSetUp(app));
    const auto registered = watcher->readLine(20s);
    ASSERT_TRUE(registered && registered->rfind("registered ", 0) == 0) << registered.value_or("no item");

    desktop_.warpPointer({400, 300});
    // The time from the running program's answer to a second launch until the board is shown, then closed.
    const auto opening = [&]() -> std::optional<std::chrono::steady_clock::duration> {
        if (!reopenRunning(desktop_, environment)) return std::nullopt;
        const auto answered = std::chrono::steady_clock::now();
        if (!boardShown(true)) return std::nullopt;
        const auto shown = std::chrono::steady_clock::now() - answered;
        EXPECT_TRUE(desktop_.run("xdotool", {"key", "Escape"}));
        if (!boardShown(false)) return std::nullopt;
        return shown;
    };
    std::chrono::steady_clock::duration answering{};
    for (int round = 1; round <= 3; ++round) {
        const auto shown = opening();
        ASSERT_TRUE(shown) << "round " << round << " with the watcher answering";
        answering = std::max(answering, *shown);
    }
    const auto limit =
        answering + std::chrono::microseconds(SystemStatusNotifierHostWatch::answerMicroseconds);

    HeldStill still(watcher->pid());
    ASSERT_TRUE(still.held());
    const auto until = std::chrono::steady_clock::now() + 3s;
    for (int round = 1; round == 1 || std::chrono::steady_clock::now() < until; ++round) {
        SCOPED_TRACE(round);
        const auto shown = opening();
        ASSERT_TRUE(shown);
        EXPECT_LE(*shown, limit) << std::chrono::duration_cast<std::chrono::milliseconds>(*shown).count()
                                 << " ms to the board, "
                                 << std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()
                                 << " ms at most";
    }
    ASSERT_TRUE(still.resume());

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
}

// Ctrl+, in the board opens the settings window, which becomes the active window.
TEST_F(X11BoardTest, CtrlCommaInTheBoardOpensTheSettingsWindow) {
    Quorvane app(environment());
    ASSERT_TRUE(app.awaitLine("Quorvane launched"));
    desktop_.warpPointer({400, 300});
    reopen();
    ASSERT_TRUE(boardShown(true));
    EXPECT_TRUE(desktop_.run("xdotool", {"key", "ctrl+comma"}));
    // The window's id once it is mapped; it may be mapped again while it settles, so keep the first answer.
    unsigned long id = 0;
    const auto settingsWindowFound = [&] {
        const auto line = output("xdotool search --onlyvisible --name '^Quorvane Settings$' 2>/dev/null");
        if (!line || line->empty() || line->find_first_not_of("0123456789") != std::string::npos)
            return false;
        id = std::stoul(*line);
        return true;
    };
    ASSERT_TRUE(desktop_.waitUntil(settingsWindowFound, 20s));
    EXPECT_TRUE(desktop_.waitUntil(
        [&] { return activeWindow().find(fmt::format("{:#x}", id)) != std::string::npos; }, 10s))
        << activeWindow() << " is active, the settings window is " << id;

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
}

// Under GNOME's compositor the program's windows live in its XWayland, which gets the keyboard only while
// the compositor gives it to one of XWayland's windows. With a Wayland window focused, the board that a
// second launch opens takes the keys typed on the compositor's keyboard (xdotool's would go into XWayland
// past the compositor): Escape closes it, and Ctrl+, in a board opened again opens the settings.
class X11XwaylandBoardTest : public X11BoardTest {
protected:
    X11XwaylandBoardTest() : X11BoardTest({.windowManagerName = "mutter"}) {}

    // Types on the compositor's keyboard until `done` holds, once a second: the board takes the keyboard a
    // moment after it shows, and a new remote keyboard's first key can be lost while the compositor sets
    // it up.
    bool typeUntil(std::uint32_t keysym, const std::vector<std::uint32_t>& modifiers,
                   const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (!keyboard_->type(keysym, modifiers)) return false;
            if (desktop_.waitUntil(done, 1s)) return true;
        }
        return false;
    }

    std::vector<std::string> waylandClientEnvironment() {
        auto environment = desktop_.session().compositorEnvironment();
        environment.insert(environment.end(), {"GDK_BACKEND=wayland", "NO_AT_BRIDGE=1"});
        return environment;
    }

    std::unique_ptr<CompositorKeyboard> keyboard_;
};

TEST_F(X11XwaylandBoardTest, TheBoardTakesTheKeysTypedWhileAWaylandWindowHasTheFocus) {
    constexpr std::uint32_t escape = 0xff1b, controlKey = 0xffe3, comma = 0x2c;
    ASSERT_NE(desktop_.startXterm("Elsewhere"), 0);
    setupDoneUpTo(temporary_.path(), {"welcome", "privacy", "accessibility", "demonstration", "projects",
                                      "shortcuts", "applications", "firstSwitch", "finish"});
    Quorvane app(environment());
    ASSERT_GT(app.pid(), 0);
    const LogOnFailure log(app);
    ASSERT_TRUE(app.awaitLine("Quorvane launched"));
    keyboard_ = CompositorKeyboard::open(
        testing::valueIn(desktop_.session().compositorEnvironment(), "DBUS_SESSION_BUS_ADDRESS"));
    ASSERT_NE(keyboard_, nullptr);

    // A Wayland window that opens takes the compositor's focus: XWayland has no active window then.
    ASSERT_NE(desktop_.startProgram("gtk3-widget-factory", {}, waylandClientEnvironment()), 0);
    ASSERT_TRUE(desktop_.waitUntil([&] { return activeWindow().ends_with(" 0x0"); }, 30s)) << activeWindow();

    desktop_.warpPointer({400, 300});
    reopen();
    ASSERT_TRUE(boardShown(true));
    EXPECT_TRUE(typeUntil(escape, {}, [&] { return !boardPosition(); })) << "Escape left the board open";

    reopen();
    ASSERT_TRUE(boardShown(true));
    const auto settingsShown = [&] {
        return !output("xdotool search --onlyvisible --name '^Quorvane Settings$' 2>/dev/null")
                    .value_or("")
                    .empty();
    };
    EXPECT_TRUE(typeUntil(comma, {controlKey}, settingsShown)) << "Ctrl+, opened no settings";

    keyboard_.reset();
    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
}

}  // namespace
}  // namespace quorvane::x11test

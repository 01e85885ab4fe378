#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "model/ApplicationRoutingRule.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"
#include "workspace/WorkspaceRig.h"

// The real quorvane executable under openbox and xfwm4 as installed, with three xterms routed to School,
// laid out Main-and-stack. The user maximises one of them (fully or vertically, as the title-bar buttons
// and keys do) or puts it into full screen, then switches to Development and back: the switch back reports
// no window failure and no two xterms share a frame. A maximised xterm is taken out of maximised state and
// laid out with the others, whatever actions the window manager allows a maximised window (xfwm4 allows
// it no move and no resize); a full-screen one stays full screen, and once the user takes it out of full
// screen, after a switch or without one, it is laid out among the tiles again at once.
namespace quorvane::x11test {
namespace {

const Rect kMaximisedScreen(0, 0, 1280, 800);
const std::vector<std::string> kTermTitles{"TermOne", "TermTwo", "TermThree"};
const std::string kChosen = "TermTwo";

class X11MaximisedWindowTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
    }

    std::filesystem::path dataFolder() const { return temporary_.path() / "data" / "com.ulvek.quorvane"; }

    // A rule sends xterms to School, laid out Main-and-stack.
    void saveWorkspace() {
        platform_.saveWorkspace(desktop_, dataFolder(), [&](testing::WorkspaceRig& rig) {
            const ApplicationRoutingRule rule = platform_.routingRule("x11.XTerm", ProjectID{"school"});
            EXPECT_EQ(rig.store.replaceApplicationRules({rule}), std::nullopt);
            rig.store.setAutomaticRoutingEnabled(true);
            for (ProjectLayoutConfiguration configuration : std::vector(rig.store.projectLayouts().get()))
                if (configuration.projectID == ProjectID{"school"}) {
                    configuration.preset = LayoutPreset::masterAndStack;
                    EXPECT_EQ(rig.store.updateProjectLayout(configuration), std::nullopt);
                }
        });
    }

    std::string windowOf(const std::string& title) {
        return shellOutput(desktop_, "xdotool search --name '^" + title + "$' | head -1").value_or("");
    }
    // The window's _NET_WM_STATE as xprop prints it.
    std::string netState(const std::string& title) {
        return shellOutput(desktop_, "xprop -id " + windowOf(title) + " _NET_WM_STATE").value_or("");
    }
    std::string wmState(const std::string& title) {
        return shellOutput(desktop_, "xprop -id " + windowOf(title) + " WM_STATE | grep 'window state'")
            .value_or("");
    }
    bool allIn(const std::string& state) {
        return std::ranges::all_of(kTermTitles, [&](const std::string& title) {
            return wmState(title).find(state) != std::string::npos;
        });
    }
    // What the user's window manager keys do: a _NET_WM_STATE request for the chosen xterm.
    bool changeState(const std::string& change) {
        return desktop_.run("wmctrl", {"-F", "-r", kChosen, "-b", change});
    }

    std::optional<Rect> frameOf(const std::string& title) {
        std::istringstream words(windowOf(title));
        unsigned long id = 0;
        if (!(words >> id)) return std::nullopt;
        return desktop_.serverFrame(static_cast<xcb_window_t>(id));
    }
    // Each of the titled xterms lies inside the screen in a tile of its own: no two overlap.
    bool tiled(const std::vector<std::string>& titles) {
        std::vector<Rect> found;
        for (const std::string& title : titles)
            if (const auto frame = frameOf(title)) found.push_back(*frame);
        if (found.size() != titles.size()) return false;
        for (std::size_t a = 0; a < found.size(); ++a) {
            if (!kMaximisedScreen.contains(found[a])) return false;
            for (std::size_t b = a + 1; b < found.size(); ++b)
                if (found[a].intersects(found[b])) return false;
        }
        return true;
    }
    std::string describeFrames() {
        std::string text;
        for (const std::string& title : kTermTitles)
            if (const auto frame = frameOf(title))
                text += title + " " + std::to_string(static_cast<int>(frame->minX())) + "," +
                        std::to_string(static_cast<int>(frame->minY())) + " " +
                        std::to_string(static_cast<int>(frame->size.width)) + "x" +
                        std::to_string(static_cast<int>(frame->size.height)) + "; ";
        return text;
    }

    // The `count`-th line from the start of the log that contains `text`; waits for it.
    std::optional<std::string> nthLine(Quorvane& app, const std::string& text, int count) {
        std::size_t from = 0;
        for (int seen = 0;; ++from) {
            if (!app.awaitLineContaining(text, from, 60s)) return std::nullopt;
            while (app.lines()[from].find(text) == std::string::npos) ++from;
            if (++seen == count) return app.lines()[from];
        }
    }
    int countLines(Quorvane& app, const std::string& text) {
        app.drain();
        return static_cast<int>(std::ranges::count_if(
            app.lines(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

    // The program up with its shortcuts, and the xterms opened in School and laid out in their tiles.
    void openTiledTerms(Quorvane& app) {
        ASSERT_TRUE(app.awaitOutput());
        ASSERT_TRUE(app.awaitLineContaining("Window observation started for ", 0, 60s));
        ASSERT_TRUE(app.awaitLineContaining("Registered Ctrl+Alt+1 for ", 0, 30s));
        for (const std::string& title : kTermTitles) ASSERT_NE(desktop_.startXterm(title), 0);
        ASSERT_TRUE(desktop_.waitUntil([&] { return allIn("Normal"); }, 60s));
        ASSERT_TRUE(desktop_.waitUntil([&] { return tiled(kTermTitles); }, 60s)) << describeFrames();
    }

    X11TestDesktop desktop_{XSession::Options{.windowManagerName = GetParam()}};
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_;
};

TEST_P(X11MaximisedWindowTest, AMaximisedOrFullScreenXtermNeverCostsASwitchAWindowFailureOrATile) {
    saveWorkspace();
    if (HasFatalFailure()) return;
    Quorvane app(freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path()));
    LogOnFailure log(app);
    ASSERT_NO_FATAL_FAILURE(openTiledTerms(app));

    const std::string membership = "Membership layout completed";
    const struct {
        const char* name;
        const char* enter;
        const char* leave;
        const char* state;  // the _NET_WM_STATE word the request sets
        bool staysInState;  // kept as the user chose, outside the tiles
        bool switches;      // switched to Development and back while in that state
    } cases[] = {
        {"maximised", "add,maximized_vert,maximized_horz", "remove,maximized_vert,maximized_horz",
         "_NET_WM_STATE_MAXIMIZED_HORZ", false, true},
        {"maximised vertically", "add,maximized_vert", "remove,maximized_vert",
         "_NET_WM_STATE_MAXIMIZED_VERT", false, true},
        {"full screen", "add,fullscreen", "remove,fullscreen", "_NET_WM_STATE_FULLSCREEN", true, true},
        {"full screen without a switch", "add,fullscreen", "remove,fullscreen", "_NET_WM_STATE_FULLSCREEN",
         true, false},
    };
    int trip = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(changeState(c.enter));
        ASSERT_TRUE(
            desktop_.waitUntil([&] { return netState(kChosen).find(c.state) != std::string::npos; }, 20s));
        if (!c.switches) {
            EXPECT_TRUE(desktop_.waitUntil(
                [&] {
                    return tiled({kTermTitles[0], kTermTitles[2]});
                },
                20s))
                << describeFrames();
            ASSERT_TRUE(changeState(c.leave));
            EXPECT_TRUE(desktop_.waitUntil([&] { return tiled(kTermTitles); }, 20s)) << describeFrames();
            continue;
        }
        ++trip;

        ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+2"}));
        const auto away = nthLine(app, "Project switch school to development completed in ", trip);
        ASSERT_TRUE(away);
        EXPECT_TRUE(desktop_.waitUntil([&] { return allIn("Iconic"); }, 20s));
        ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+1"}));
        const auto back = nthLine(app, "Project switch development to school completed in ", trip);
        ASSERT_TRUE(back);
        EXPECT_NE(back->find(" with 0 window failures"), std::string::npos) << *back;
        EXPECT_TRUE(desktop_.waitUntil([&] { return allIn("Normal"); }, 20s));

        if (!c.staysInState) {
            // Taken out of maximised state and laid out with the others.
            EXPECT_TRUE(desktop_.waitUntil([&] { return tiled(kTermTitles); }, 20s)) << describeFrames();
            EXPECT_EQ(netState(kChosen).find("MAXIMIZED"), std::string::npos) << netState(kChosen);
            continue;
        }
        // As the user chose: still full screen, and the other two share the tiles between them.
        EXPECT_NE(netState(kChosen).find(c.state), std::string::npos) << netState(kChosen);
        EXPECT_TRUE(desktop_.waitUntil(
            [&] {
                return tiled({kTermTitles[0], kTermTitles[2]});
            },
            20s))
            << describeFrames();
        // Out of full screen, it is laid out again at once.
        const int layouts = countLines(app, membership);
        ASSERT_TRUE(changeState(c.leave));
        EXPECT_TRUE(desktop_.waitUntil([&] { return tiled(kTermTitles); }, 20s)) << describeFrames();
        const auto again = nthLine(app, membership, layouts + 1);
        ASSERT_TRUE(again);
        EXPECT_NE(again->find("failures=0"), std::string::npos) << *again;
    }

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
}

// A switch back to School costs about what it costs with every xterm in its tile when one of them is
// maximised or in full screen: the maximised one leaves that state and is back in its tile at once, with
// nothing written and no settle wait. Each case takes the fastest of a few round trips (a busy machine
// slows single switches, not all of them), by the switch's own time in the log.
TEST_P(X11MaximisedWindowTest, ASwitchBackToAMaximisedOrFullScreenXtermTakesNoLongerThanAPlainOne) {
    saveWorkspace();
    if (HasFatalFailure()) return;
    Quorvane app(freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path()));
    LogOnFailure log(app);
    ASSERT_NO_FATAL_FAILURE(openTiledTerms(app));

    const std::string completedIn = " completed in ";
    const std::string kLaidOut = "Membership layout completed: success=true";
    int trip = 0;
    // The milliseconds of a switch away and back, by the switch back's own time.
    const auto switchBack = [&]() -> std::optional<double> {
        ++trip;
        EXPECT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+2"}));
        EXPECT_TRUE(nthLine(app, "Project switch school to development" + completedIn, trip));
        EXPECT_TRUE(desktop_.waitUntil([&] { return allIn("Iconic"); }, 20s));
        EXPECT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+1"}));
        const auto back = nthLine(app, "Project switch development to school" + completedIn, trip);
        if (!back) return std::nullopt;
        EXPECT_NE(back->find(" with 0 window failures"), std::string::npos) << *back;
        EXPECT_TRUE(desktop_.waitUntil([&] { return allIn("Normal"); }, 20s));
        return std::stod(back->substr(back->find(completedIn) + completedIn.size()));
    };
    const auto enter = [&](const char* change, const char* state) {
        ASSERT_TRUE(changeState(change));
        ASSERT_TRUE(
            desktop_.waitUntil([&] { return netState(kChosen).find(state) != std::string::npos; }, 20s));
    };
    // Three rounds of the three cases side by side, so that the machine's load weighs on each alike.
    double plain = 1e9, maximised = 1e9, fullScreen = 1e9;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto each = switchBack();
        ASSERT_TRUE(each);
        plain = std::min(plain, *each);

        enter("add,maximized_vert,maximized_horz", "_NET_WM_STATE_MAXIMIZED_HORZ");
        if (HasFatalFailure()) return;
        const auto fromMaximised = switchBack();
        ASSERT_TRUE(fromMaximised);
        maximised = std::min(maximised, *fromMaximised);
        EXPECT_TRUE(desktop_.waitUntil([&] { return tiled(kTermTitles); }, 20s)) << describeFrames();

        // The other two take the room at once; the switch away comes once they have. Their frames alone do
        // not tell it (the main window and the bottom of the stack do not overlap before either): a switch
        // pressed before the layout that full screen calls for has run cancels it, and the switch back then
        // does its moves.
        const int laidOut = countLines(app, kLaidOut);
        enter("add,fullscreen", "_NET_WM_STATE_FULLSCREEN");
        if (HasFatalFailure()) return;
        EXPECT_TRUE(desktop_.waitUntil([&] { return countLines(app, kLaidOut) > laidOut; }, 20s));
        EXPECT_TRUE(desktop_.waitUntil(
            [&] {
                return tiled({kTermTitles[0], kTermTitles[2]});
            },
            20s))
            << describeFrames();
        const auto fromFullScreen = switchBack();
        ASSERT_TRUE(fromFullScreen);
        fullScreen = std::min(fullScreen, *fromFullScreen);
        ASSERT_TRUE(changeState("remove,fullscreen"));
        EXPECT_TRUE(desktop_.waitUntil([&] { return tiled(kTermTitles); }, 20s)) << describeFrames();
    }

    RecordProperty("plain_ms", std::to_string(plain));
    RecordProperty("maximised_ms", std::to_string(maximised));
    RecordProperty("full_screen_ms", std::to_string(fullScreen));
    // A quarter of a second of slack: a layout that writes an xterm waits 0.3 s after the size it writes,
    // besides moving it.
    constexpr double kSlackMs = 250;
    EXPECT_LE(maximised, plain + kSlackMs) << "plain " << plain << " ms, maximised " << maximised << " ms";
    EXPECT_LE(fullScreen, plain + kSlackMs)
        << "plain " << plain << " ms, full screen " << fullScreen << " ms";

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11MaximisedWindowTest, ::testing::Values("openbox", "xfwm4"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace quorvane::x11test

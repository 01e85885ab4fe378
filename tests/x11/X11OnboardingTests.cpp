#include <gtest/gtest.h>
#include <signal.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "X11AccessibleTree.h"
#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "X11WindowQuery.h"
#include "app/AccessibilityPermissionController.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"
#include "ui/models/OnboardingFlow.h"
#include "ui/models/WorkspaceInspectorTexts.h"

// The setup window of the real quorvane executable for a fresh user on a private X server that starts
// without a window manager: Return presses the primary button, the accessibility step holds until a
// window manager runs, and turns passable by itself when openbox starts; the inspector's accessibility card
// follows the same trust. With openbox and xterms, the whole setup walked by keys moves the terminals, and
// the setup window comes to the front (active, on top of the stack) when it opens, when it is opened again
// and after each switch it started, and when the settings window it opened closes. Its sidebar's texts read
// against the sidebar in the light and the dark appearance.
namespace quorvane::x11test {
namespace {

class X11OnboardingTest : public ::testing::Test {
protected:
    explicit X11OnboardingTest(const XSession::Options& options = {.windowManager = false})
        : desktop_(options) {}

    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
    }

    std::vector<std::string> environment() const {
        auto environment = freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
        // With the accessibility bus, the toolkit publishes its widgets although no screen reader asked.
        if (tree_) environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        return environment;
    }
    // Starts the accessibility bus before the program, so that it finds it at once.
    void connectAccessibility() {
        tree_ = AccessibleTree::connect(bus_.address());
        ASSERT_NE(tree_, nullptr) << "no accessibility bus";
    }
    bool press(const std::string& button) { return pressWhenShown(desktop_, *tree_, "push button", button); }
    // Openbox with a terminal of another application as the active window, and the accessibility bus.
    void startBesideABusyTerminal() {
        ASSERT_TRUE(desktop_.session().startWindowManager());
        ASSERT_NE(desktop_.startXterm("Busy terminal"), 0);
        const auto terminal = windowNamed("Busy terminal");
        ASSERT_TRUE(terminal);
        XQuery query(desktop_.session().display());
        ASSERT_TRUE(desktop_.waitUntil([&] { return query.activeWindow() == *terminal; }, 10s));
        ASSERT_NO_FATAL_FAILURE(connectAccessibility());
    }

    // The stored preferences as text (the setup progress is one of them).
    std::string preferences() const {
        std::ifstream file(temporary_.path() / "config" / "com.ulvek.quorvane" / "defaults.json");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // The step's name appears quoted only in the list of completed steps.
    bool completed(const std::string& step) const {
        return preferences().find('"' + step + '"') != std::string::npos;
    }

    // Gives the setup window the input focus and presses Return in it.
    bool pressReturn() {
        return desktop_.run("xdotool", {"search", "--onlyvisible", "--name", "^Welcome to Quorvane$",
                                        "windowfocus", "--sync", "%1", "key", "Return"});
    }

    // The accessibility card for the trust the process last reported changing to.
    static AccessibilityCardContent cardAfterLastTrustChange(const Quorvane& app) {
        const std::string marker = "Window manager check changed from ";
        for (auto line = app.lines().rbegin(); line != app.lines().rend(); ++line) {
            const auto at = line->find(marker);
            if (at == std::string::npos) continue;
            const auto to = line->find(" to ", at + marker.size());
            const auto comma = line->find(',', to);
            if (to == std::string::npos || comma == std::string::npos) break;
            using Status = AccessibilityPermissionController::Status;
            const std::string words = line->substr(to + 4, comma - to - 4);
            for (const Status status :
                 {Status::unknown, Status::notTrusted, Status::requested, Status::trusted})
                if (AccessibilityPermissionController::words(status) == words)
                    return accessibilityCardContent(status);
            break;
        }
        ADD_FAILURE() << "no trust change was logged";
        return {};
    }

    std::string output(const std::string& command) const {
        return shellOutput(desktop_, command).value_or("");
    }
    bool key(const std::string& keys) { return desktop_.run("xdotool", {"key", keys}); }

    // The id of the top-level window titled exactly so, once it exists.
    std::optional<xcb_window_t> windowNamed(const std::string& title) {
        std::string id;
        desktop_.waitUntil(
            [&] {
                id = output("xdotool search --name '^" + title + "$' 2>/dev/null");
                return !id.empty();
            },
            30s);
        if (id.empty()) return std::nullopt;
        return static_cast<xcb_window_t>(std::stoul(id));
    }
    // The stored setup progress, as text.
    std::string storedProgress() const {
        const std::string text = preferences();
        const auto start = text.find("\"onboarding.progress.v1\"");
        if (start == std::string::npos) return {};
        return text.substr(start, text.find('}', start) - start);
    }
    std::string setupWindow() const {
        return output("xdotool search --onlyvisible --name '^Welcome to Quorvane$' 2>/dev/null");
    }
    // Whether the setup window has come to the front by itself: it is the active window and the top of the
    // window manager's stack.
    bool setupInFront() {
        const std::string id = setupWindow();
        if (id.empty()) return false;
        const auto window = static_cast<xcb_window_t>(std::stoul(id));
        XQuery query(desktop_.session().display());
        const auto stack = query.stacking();
        return query.activeWindow() == window && !stack.empty() && stack.back() == window;
    }
    void expectSetupInFront(Quorvane& app, const std::string& when) {
        EXPECT_TRUE(desktop_.waitUntil(
            [&] {
                app.drain();
                return setupInFront();
            },
            20s))
            << "the setup window is not active on top " << when << "; active "
            << output("xprop -root _NET_ACTIVE_WINDOW") << ", "
            << output("xprop -root _NET_CLIENT_LIST_STACKING") << ", setup " << setupWindow();
    }
    // Activates the setup window through the window manager (a switch hands the focus to a terminal).
    bool activateSetup() {
        return desktop_.run("xdotool", {"search", "--onlyvisible", "--name", "^Welcome to Quorvane$",
                                        "windowactivate", "--sync", "%1"});
    }
    // A window's state as the server has it: its WM_STATE and its map state, "Normal IsViewable" or
    // "Iconic IsUnMapped".
    std::string state(xcb_window_t window) const {
        const std::string id = std::to_string(window);
        return output("echo $(xprop -id " + id +
                      " WM_STATE | sed -n 's/.*window state: //p') $(xwininfo -id " + id +
                      " | sed -n 's/.*Map State: //p')");
    }
    // Whether the window manager has the window's frame where a layout put it: its origin within 3 points,
    // its size at the terminal's character-cell step (at most 3 points larger, less than 24 smaller).
    bool laidOut(xcb_window_t window, const Rect& target) {
        const auto frame = desktop_.serverFrame(window);
        return frame && std::abs(frame->origin.x - target.origin.x) <= 3 &&
               std::abs(frame->origin.y - target.origin.y) <= 3 &&
               frame->size.width <= target.size.width + 3 && frame->size.width > target.size.width - 24 &&
               frame->size.height <= target.size.height + 3 && frame->size.height > target.size.height - 24;
    }

    // Whether each window has a target of its own where a layout put it (`laidOut`), the order aside.
    bool laidOutOnePerTarget(const std::vector<xcb_window_t>& windows, const std::vector<Rect>& targets) {
        if (windows.size() != targets.size()) return false;
        std::vector<bool> taken(targets.size(), false);
        for (const xcb_window_t window : windows) {
            std::size_t index = 0;
            while (index < targets.size() && (taken[index] || !laidOut(window, targets[index]))) ++index;
            if (index == targets.size()) return false;
            taken[index] = true;
        }
        return true;
    }

    // Presses `keys` in the setup window until `step` is stored as done, pressing again only after
    // `again` without it (a press while the window is busy or not yet taking keys is lost).
    bool pressUntilCompleted(Quorvane& app, const std::string& keys, const std::string& step,
                             std::chrono::milliseconds again, std::chrono::milliseconds timeout = 60s) {
        auto pressed = std::chrono::steady_clock::now() - again;
        return desktop_.waitUntil(
            [&] {
                app.drain();
                if (completed(step)) return true;
                if (std::chrono::steady_clock::now() - pressed >= again) {
                    activateSetup();
                    key(keys);
                    pressed = std::chrono::steady_clock::now();
                }
                return false;
            },
            timeout);
    }

    // The top of a list the setup process shows beside its window (a picker's open list); none without.
    std::optional<int> openListTop(const Quorvane& app) const {
        const std::string window = setupWindow();
        if (window.empty()) return std::nullopt;
        const std::string top =
            output("for w in $(xdotool search --onlyvisible --pid " + std::to_string(app.pid()) +
                   " 2>/dev/null); do [ \"$w\" != '" + window +
                   "' ] && xdotool getwindowgeometry $w | sed -n "
                   "'s/.*Position: [0-9-]*,\\([0-9-]*\\).*/\\1/p' && break; done");
        if (top.empty()) return std::nullopt;
        return std::stoi(top);
    }
    // From the focused control on, Tab until F4 opens a picker's list; the list's top.
    std::optional<int> openNextPicker(Quorvane& app) {
        for (int stop = 0; stop < 12; ++stop) {
            key("F4");
            std::optional<int> top;
            if (desktop_.waitUntil(
                    [&] {
                        app.drain();
                        top = openListTop(app);
                        return top.has_value();
                    },
                    5s))
                return top;
            key("Tab");
        }
        return std::nullopt;
    }
    // Picks the item `down` rows below "Leave unassigned" in the open list.
    bool choose(Quorvane& app, int down) {
        for (int row = 0; row < down; ++row) key("Down");
        key("Return");
        return desktop_.waitUntil(
            [&] {
                app.drain();
                return !openListTop(app).has_value();
            },
            10s);
    }

    X11TestDesktop desktop_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_{{accessibilityBusService}};
    std::unique_ptr<AccessibleTree> tree_;
};

TEST_F(X11OnboardingTest, AccessibilityHoldsWithoutAWindowManagerAndPassesOnceOpenboxRuns) {
    Quorvane app(environment());
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(app.awaitOutput());
    ASSERT_TRUE(app.awaitLine("Quorvane launched"));
    // "Get started", then "Continue" on the privacy step (a press before the window takes keys is lost).
    ASSERT_TRUE(desktop_.waitUntil(
        [&] {
            pressReturn();
            return completed("privacy");
        },
        30s))
        << "no setup window, or Return does not press its button";

    // No window manager: "Continue" is disabled, so Return changes nothing.
    ASSERT_TRUE(pressReturn());
    desktop_.settle();
    EXPECT_FALSE(desktop_.waitUntil([&] { return completed("accessibility"); }, 2s));

    // Openbox starts: the step turns passable without "Check again".
    ASSERT_TRUE(desktop_.session().startWindowManager());
    EXPECT_TRUE(desktop_.waitUntil(
        [&] {
            pressReturn();
            return completed("accessibility");
        },
        20s));

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
}

TEST_F(X11OnboardingTest, AccessibilityCardShowsUntrustedWithoutAWindowManagerAndTrustedOnceOpenboxRuns) {
    // The check's "unchanged" line, one of the two this test waits for, is written at debug.
    std::vector<std::string> variables = environment();
    variables.push_back("QUORVANE_LOG_LEVEL=debug");
    Quorvane app(variables);
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(app.awaitOutput());
    ASSERT_TRUE(app.awaitLine("to no window manager, source: launch", 30s));
    const auto untrusted = cardAfterLastTrustChange(app);
    EXPECT_EQ(untrusted.title, "Quorvane needs a window manager");
    EXPECT_FALSE(untrusted.symbolIsGreen);

    // Openbox starts: the platform's own change signal re-reads the trust; nothing presses "Check again".
    // Openbox may activate the setup window first, and that re-reads it too; either way the change signal
    // comes and finds trust.
    ASSERT_TRUE(desktop_.session().startWindowManager());
    const auto logged = [&app](const std::string& text) {
        return std::any_of(app.lines().begin(), app.lines().end(),
                           [&text](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    ASSERT_TRUE(desktop_.waitUntil(
        [&] {
            app.drain();
            return logged(
                       "Window manager check changed from no window manager to window manager running, "
                       "source: ") &&
                   (logged("to window manager running, source: systemChange") ||
                    logged("unchanged at window manager running, source: systemChange"));
        },
        30s));
    const auto trusted = cardAfterLastTrustChange(app);
    EXPECT_EQ(trusted.title, "A window manager is managing windows");
    EXPECT_TRUE(trusted.symbolIsGreen);
    EXPECT_EQ(trusted.symbolName, "checkmark.shield.fill");
    // The window manager is named by what it publishes on its check window.
    EXPECT_TRUE(app.awaitLine("Openbox is managing windows"));

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
}

// The setup window comes to the front beside an active terminal when it opens. Put off with "Set up later",
// it does not open at the next start; the settings' "Rerun onboarding…" then opens it in front of the
// settings window.
TEST_F(X11OnboardingTest, TheSetupWindowOpensInFrontAndRerunningSetupBringsItAboveTheSettingsWindow) {
    ASSERT_NO_FATAL_FAILURE(startBesideABusyTerminal());
    XQuery query(desktop_.session().display());
    desktop_.warpPointer(Point(400, 300));
    {
        Quorvane app(environment());
        ASSERT_GT(app.pid(), 0);
        ASSERT_TRUE(app.awaitOutput());
        ASSERT_TRUE(app.awaitLine("Quorvane launched", 30s));
        expectSetupInFront(app, "when it opens");
        // Put off: the window shows its completion card, whose "Close" closes it.
        ASSERT_TRUE(press("Set up later"));
        ASSERT_TRUE(press("Close"));
        ASSERT_TRUE(desktop_.waitUntil([&] { return setupWindow().empty(); }, 10s));
        EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
        EXPECT_EQ(app.exitStatus(30s), 0);
    }

    Quorvane app(environment());
    const LogOnFailure log(app);
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(app.awaitOutput());
    ASSERT_TRUE(app.awaitLine("Quorvane launched", 30s));
    // A second launch opens the board; Ctrl+, in it the settings window, whose general page reruns setup.
    ASSERT_TRUE(reopenRunning(desktop_, environment()));
    ASSERT_TRUE(desktop_.waitUntil([&] { return boardPosition(desktop_).has_value(); }, 20s));
    ASSERT_TRUE(key("ctrl+comma"));
    const auto settings = windowNamed("Quorvane Settings");
    ASSERT_TRUE(settings);
    ASSERT_TRUE(desktop_.waitUntil([&] { return query.activeWindow() == *settings; }, 10s));
    EXPECT_TRUE(setupWindow().empty()) << "the setup window opened again";
    ASSERT_TRUE(press("Rerun onboarding…"));
    expectSetupInFront(app, "when the settings window opens it again");

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(30s), 0);
}

// "Customize projects & shortcuts…" on the setup's projects step opens the settings window in front; closed
// with its close button, it gives the focus and the top of the stack back to the setup, not to the terminal
// of another application beside it.
TEST_F(X11OnboardingTest, SettingsOpenedFromTheSetupGiveTheFocusBackToItWhenClosed) {
    ASSERT_NO_FATAL_FAILURE(startBesideABusyTerminal());
    XQuery query(desktop_.session().display());
    desktop_.warpPointer(Point(1279, 799));
    Quorvane app(environment());
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(app.awaitOutput());
    ASSERT_TRUE(app.awaitLine("Quorvane launched", 30s));
    expectSetupInFront(app, "when it opens");
    for (const char* step : {"welcome", "privacy", "accessibility", "demonstration"})
        ASSERT_TRUE(pressUntilCompleted(app, "Return", step, 10s)) << step;

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(press("Customize projects & shortcuts…"));
        const auto settings = windowNamed("Quorvane Settings");
        ASSERT_TRUE(settings);
        ASSERT_TRUE(desktop_.waitUntil([&] { return query.activeWindow() == *settings; }, 10s));
        ASSERT_TRUE(desktop_.run("wmctrl", {"-i", "-c", std::to_string(*settings)}));
        ASSERT_TRUE(
            desktop_.waitUntil([&] { return query.windowsTitled("Quorvane Settings", false).empty(); }, 10s));
        expectSetupInFront(app, "when the settings window closes");
    }

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(30s), 0);
}

// The setup's sidebar as a new user sees it under openbox, in the light and the dark appearance: each of
// its texts (the product's name, the headline, the tagline, the five phases) against what is drawn behind
// it, read from the screen: the colour most of the text's box has is its background, the pixel that stands
// out most from it the text's own colour. Each reads at the 4.5:1 of WCAG AA or more.
TEST_F(X11OnboardingTest, TheSidebarsTextsReadAtFourAndAHalfToOneInTheLightAndTheDarkAppearance) {
    ASSERT_TRUE(desktop_.session().startWindowManager());
    ASSERT_NO_FATAL_FAILURE(connectAccessibility());
    XQuery query(desktop_.session().display());
    std::vector<std::string> texts = {"Quorvane", std::string(onboarding::sidebarHeadline),
                                      std::string(onboarding::sidebarTagline)};
    for (const auto& phase : onboarding::phaseRows(OnboardingStep::welcome))
        texts.push_back(phase.accessibilityLabel);
    // The contrast of the text in the box against its background; `colours` says "text on background".
    const auto measure = [&query](const std::array<int, 4>& box, std::string& colours) {
        const std::vector<std::uint32_t> pixels = query.pixels(box);
        std::map<std::uint32_t, std::size_t> counts;
        for (const std::uint32_t pixel : pixels) ++counts[pixel];
        if (counts.size() < 2) return 1.0;  // not drawn yet
        const std::uint32_t background =
            std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first;
        std::uint32_t text = background;
        for (const auto& [pixel, count] : counts)
            if (contrastRatio(pixel, background) > contrastRatio(text, background)) text = pixel;
        colours = fmt::format("#{:06x} on #{:06x}", text, background);
        return contrastRatio(text, background);
    };

    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        const auto folder = temporary_.path() / "config" / "com.ulvek.quorvane";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "defaults.json") << R"({"appearancePreference": ")" << appearance << "\"}\n";
        Quorvane app(environment());
        ASSERT_GT(app.pid(), 0);
        const LogOnFailure log(app);
        ASSERT_TRUE(app.awaitLine("Quorvane launched", 30s));
        std::string report;
        const bool readable = desktop_.waitUntil(
            [&] {
                app.drain();
                const auto elements = tree_->walk();
                // The window: a child of the application's root.
                std::optional<std::array<int, 4>> frame;
                for (const auto& element : elements)
                    if (element.parent && !elements[*element.parent].parent &&
                        element.name == "Welcome to Quorvane")
                        frame = tree_->extents(element.node);
                if (!frame) return false;
                report.clear();
                bool all = true;
                for (const std::string& text : texts) {
                    std::optional<std::array<int, 4>> box;
                    for (const auto& element : elements)
                        if (element.role == "label" && element.name == text)
                            if (const auto extents = tree_->extents(element.node);
                                extents && (*extents)[0] + (*extents)[2] <= (*frame)[0] + 290)
                                box = extents;
                    std::string colours = "not drawn";
                    const double ratio = box && (*box)[2] > 0 && (*box)[3] > 0 ? measure(*box, colours) : 0;
                    all = all && ratio >= 4.5;
                    report += fmt::format("\n  \"{}\": {:.2f}:1, {}", text, ratio, colours);
                }
                return all;
            },
            30s);
        std::printf("[sidebar contrast] %s:%s\n", appearance, report.c_str());
        EXPECT_TRUE(readable) << "a text of the sidebar reads below 4.5:1:" << report;
        EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
        EXPECT_EQ(app.exitStatus(30s), 0);
    }
}

// The whole setup on the real executable with openbox as installed (restored windows slide back into place)
// and real xterms, driven by keys alone: five terminals of one application go to the active project and one
// of another application to the next one, the first switch swaps them, "Return to previous project" brings
// the five back each in a tile of its own, finishing closes the window, and a restart brings the workspace
// back without it.
TEST_F(X11OnboardingTest, SetupWalksToTheEndMovingRealXtermsAndDoesNotReopenAfterARestart) {
    ASSERT_TRUE(desktop_.session().startWindowManager());
    std::vector<xcb_window_t> school;
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        ASSERT_NE(desktop_.startXterm(std::string("School terminal ") + name), 0);
        const auto window = windowNamed(std::string("School terminal ") + name);
        ASSERT_TRUE(window);
        school.push_back(*window);
    }
    ASSERT_NE(desktop_.startXterm("Development terminal", {"-class", "DevTerm"}), 0);
    const auto development = windowNamed("Development terminal");
    ASSERT_TRUE(development);
    std::unique_ptr<Quorvane> app;
    const std::string shown = "Normal IsViewable";
    const std::string iconic = "Iconic IsUnMapped";
    // Whether the school terminals and the development one reach these states.
    const auto reach = [&](const std::string& schooling, const std::string& developing) {
        const bool reached = desktop_.waitUntil(
            [&] {
                if (app) app->drain();
                return std::ranges::all_of(school,
                                           [&](xcb_window_t window) { return state(window) == schooling; }) &&
                       state(*development) == developing;
            },
            30s);
        if (!reached) {
            std::string states;
            for (const xcb_window_t window : school) states += state(window) + " / ";
            ADD_FAILURE() << states << state(*development);
        }
        return reached;
    };
    // Whether the setup window is (or stays) shown for `timeout`.
    const auto setupShown = [&](bool expected, std::chrono::milliseconds timeout) {
        return desktop_.waitUntil(
            [&] {
                app->drain();
                return setupWindow().empty() != expected;
            },
            timeout);
    };
    ASSERT_TRUE(reach(shown, shown));
    // A new workspace lays each project out as a master and a stack (ratio 0.6, margins and gaps of 10) on
    // the 1280 x 800 screen: one window alone fills it inside the margins; of five, one takes 750 points on
    // the left and the other four share the 500 on the right, one above the other.
    const Rect alone(10, 10, 1260, 780);
    const std::vector<Rect> tiles{Rect(10, 10, 750, 780), Rect(770, 10, 500, 187.5),
                                  Rect(770, 207.5, 500, 187.5), Rect(770, 405, 500, 187.5),
                                  Rect(770, 602.5, 500, 187.5)};

    // The pointer rests in a corner, so no tooltip opens beside the setup window.
    desktop_.warpPointer(Point(1279, 799));
    ASSERT_NO_FATAL_FAILURE(connectAccessibility());

    app = std::make_unique<Quorvane>(environment());
    ASSERT_GT(app->pid(), 0);
    ASSERT_TRUE(app->awaitOutput());
    ASSERT_TRUE(app->awaitLine("Quorvane launched", 30s));
    ASSERT_TRUE(setupShown(true, 30s)) << "no setup window on the first run";

    // Welcome, privacy, access (openbox runs), the demonstration and the projects: Return each time.
    for (const char* step : {"welcome", "privacy", "accessibility", "demonstration", "projects"})
        ASSERT_TRUE(pressUntilCompleted(*app, "Return", step, 10s)) << step;

    // Applications, one picker each, sorted by identifier: "x11.DevTerm" above "x11.XTerm". Their lists
    // hold "Leave unassigned", then School (active), Development and Personal.
    ASSERT_TRUE(activateSetup());
    const auto first = openNextPicker(*app);
    ASSERT_TRUE(first.has_value()) << "no picker on the applications page";
    key("Escape");
    ASSERT_TRUE(desktop_.waitUntil([&] { return !openListTop(*app).has_value(); }, 10s));
    key("Tab");
    const auto second = openNextPicker(*app);
    ASSERT_TRUE(second.has_value());
    ASSERT_NE(*first, *second);
    if (*second > *first) {
        // The lower list is open: the terminals to School, then Shift+Tab up to the other picker.
        ASSERT_TRUE(choose(*app, 1));
        key("shift+Tab");
        ASSERT_TRUE(openNextPicker(*app).has_value());
        ASSERT_TRUE(choose(*app, 2));
        key("Tab");
    } else {
        ASSERT_TRUE(choose(*app, 2));
        key("Tab");
        ASSERT_TRUE(openNextPicker(*app).has_value());
        ASSERT_TRUE(choose(*app, 1));
    }
    // From the last picker Tab reaches "Assign selected windows": the development terminal leaves the
    // screen with its project inactive.
    key("Tab");
    key("space");
    EXPECT_TRUE(reach(shown, iconic));
    ASSERT_TRUE(pressUntilCompleted(*app, "Return", "applications", 10s));

    // The first switch goes to Development: the school terminals are iconified and the development one
    // comes back laid out.
    // The switch focuses the development terminal, then the setup window comes back to the front.
    ASSERT_TRUE(pressUntilCompleted(*app, "Return", "firstSwitch", 60s, 90s));
    EXPECT_TRUE(reach(iconic, shown));
    EXPECT_TRUE(desktop_.waitUntil([&] { return laidOut(*development, alone); }, 10s));
    expectSetupInFront(*app, "after the first switch");

    // The last step's "Return to previous project" brings the school terminals back, and the setup window
    // to the front above them.
    ASSERT_TRUE(press("Return to previous project"));
    EXPECT_TRUE(reach(shown, iconic));
    EXPECT_TRUE(desktop_.waitUntil([&] { return laidOutOnePerTarget(school, tiles); }, 10s));
    expectSetupInFront(*app, "after returning to the previous project");

    // "Finish setup" closes the window; the process stays.
    ASSERT_TRUE(pressUntilCompleted(*app, "Return", "finish", 60s));
    EXPECT_TRUE(setupShown(false, 20s));
    EXPECT_EQ(::kill(app->pid(), SIGTERM), 0);
    EXPECT_EQ(app->exitStatus(30s), 0);
    app.reset();

    // The same user again: no setup window; the workspace came back with School active, so its shortcut for
    // Development brings the development terminal back alone, and the one for School the school terminals
    // side by side.
    const std::string progress = storedProgress();
    app = std::make_unique<Quorvane>(environment());
    ASSERT_GT(app->pid(), 0);
    ASSERT_TRUE(app->awaitOutput());
    ASSERT_TRUE(app->awaitLine("Quorvane launched", 30s));
    ASSERT_TRUE(app->awaitLine("Registered Ctrl+Alt+1 for <private>", 30s));
    ASSERT_TRUE(app->awaitLine("Registered Ctrl+Alt+2 for <private>", 30s));
    EXPECT_FALSE(setupShown(true, 3s)) << "the setup window opened again";
    EXPECT_EQ(storedProgress(), progress);
    EXPECT_TRUE(reach(shown, iconic));
    ASSERT_TRUE(key("ctrl+alt+2"));
    EXPECT_TRUE(reach(iconic, shown));
    EXPECT_TRUE(desktop_.waitUntil([&] { return laidOut(*development, alone); }, 10s));
    ASSERT_TRUE(key("ctrl+alt+1"));
    EXPECT_TRUE(reach(shown, iconic));
    EXPECT_TRUE(desktop_.waitUntil([&] { return laidOutOnePerTarget(school, tiles); }, 10s));
    EXPECT_EQ(::kill(app->pid(), SIGTERM), 0);
    EXPECT_EQ(app->exitStatus(30s), 0);
}

// The window manager step in a session whose variables name a Wayland display and session type: under
// GNOME's compositor, whose X server is XWayland, it says that native Wayland windows are out of sight and
// when the shortcuts work; under openbox on an X server of its own the same variables change nothing.
class X11OnboardingSessionTest : public X11OnboardingTest, public ::testing::WithParamInterface<const char*> {
protected:
    X11OnboardingSessionTest() : X11OnboardingTest(XSession::Options{.windowManagerName = GetParam()}) {}
};

TEST_P(X11OnboardingSessionTest, TheWindowManagerStepSaysWhatAWaylandSessionHides) {
    const bool xwayland = std::string(GetParam()) == "mutter";
    ASSERT_NO_FATAL_FAILURE(connectAccessibility());
    std::vector<std::string> variables = environment();
    const std::string display =
        xwayland ? testing::valueIn(desktop_.session().compositorEnvironment(), "WAYLAND_DISPLAY")
                 : "wayland-0";
    ASSERT_FALSE(display.empty());
    variables.insert(variables.end(), {"WAYLAND_DISPLAY=" + display, "XDG_SESSION_TYPE=wayland"});
    Quorvane app(variables);
    ASSERT_GT(app.pid(), 0);
    const LogOnFailure log(app);
    ASSERT_TRUE(app.awaitLine("Quorvane launched"));
    ASSERT_TRUE(press("Get started"));
    ASSERT_TRUE(desktop_.waitUntil([&] { return completed("welcome"); }, 20s));
    ASSERT_TRUE(press("Continue"));
    ASSERT_TRUE(desktop_.waitUntil([&] { return completed("privacy"); }, 20s));

    // The step's texts once it shows that a window manager runs.
    std::vector<AccessibleTree::Element> elements;
    const auto shows = [&](const std::string& text) {
        return findElement(elements, "label", text).has_value();
    };
    ASSERT_TRUE(desktop_.waitUntil(
        [&] {
            elements = tree_->walk();
            return shows(xwayland ? std::string(waylandSessionText) : "You’re ready to continue");
        },
        30s))
        << "the window manager step shows neither";
    EXPECT_EQ(shows(std::string(waylandSessionText)), xwayland);

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
}

INSTANTIATE_TEST_SUITE_P(Sessions, X11OnboardingSessionTest, ::testing::Values("mutter", "openbox"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
}  // namespace quorvane::x11test

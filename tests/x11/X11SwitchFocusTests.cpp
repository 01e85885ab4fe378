#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "X11TermProjectsTest.h"
#include "platform/KeyboardHolding.h"

// The real quorvane executable with three xterms in School and one in Development, switched by Ctrl+Alt+2
// and Ctrl+Alt+1, under window managers as installed that focus each window as it is restored and hand the
// focus on when the active window is minimised (openbox, fluxbox). Back in School, the active window is
// the one the user activated there last, not the one restored last: through several switches, and also
// when the user activated it right after a switch back.
namespace quorvane::x11test {
namespace {

const std::vector<std::string> kSchoolTerms{"school-1", "school-2", "school-3"};
const std::string kDevelopmentTerm{"dev-1"};

class X11SwitchFocusTest : public X11TermProjectsTest {
protected:
    using X11TermProjectsTest::X11TermProjectsTest;
    // The title of the project's record focused last, as the workspace file has it.
    std::string savedLatestFocus(const ProjectID& project) const {
        const auto json = savedWorkspace(dataFolder());
        if (json.is_discarded() || !json.contains("windows")) return {};
        std::string title;
        double latest = 0;
        for (const auto& window : json["windows"]) {
            if (window["membership"].dump().find(project.rawValue) == std::string::npos ||
                !window.contains("lastFocusedAt") || window["lastFocusedAt"].get<double>() <= latest)
                continue;
            latest = window["lastFocusedAt"].get<double>();
            title = window["fingerprint"].value("normalizedTitle", "");
        }
        return title;
    }
    // The program started for the routed workspace, with dev-1 open as `openDevelopmentTerm` opens it.
    std::unique_ptr<Quorvane> startWithDevelopmentTerm() {
        saveRoutedWorkspace();
        if (HasFatalFailure()) return nullptr;
        auto app = std::make_unique<Quorvane>(
            freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path()));
        EXPECT_GT(app->pid(), 0);
        if (app->pid() > 0) openDevelopmentTerm(*app);
        return app;
    }
    // Once the program follows the windows and holds its shortcuts, dev-1 opens while Development is
    // active, and School is active again: each project's windows open while it is the active one, so that
    // no window manager's focus of a new window belongs to another project.
    void openDevelopmentTerm(Quorvane& app) {
        ASSERT_TRUE(app.awaitOutput());
        ASSERT_TRUE(app.awaitLineContaining("Window observation started for ", 0, 60s));
        ASSERT_TRUE(app.awaitLineContaining("Registered Ctrl+Alt+1 for ", 0, 30s));
        ASSERT_EQ(savedActiveProject(dataFolder()), school.rawValue);
        ASSERT_NO_FATAL_FAILURE(switchTo(app, school, development));
        ASSERT_NE(desktop_.startXterm(kDevelopmentTerm, {"-class", "DevTerm"}), 0);
        ASSERT_TRUE(desktop_.waitUntil([&] { return savedIn(kDevelopmentTerm, development); }, 60s));
        windows_[kDevelopmentTerm] = windowTitled(kDevelopmentTerm).value_or(XCB_NONE);
        ASSERT_NO_FATAL_FAILURE(switchTo(app, development, school));
    }
};

TEST_P(X11SwitchFocusTest, BackInAProjectTheWindowTheUserActivatedThereLastHasTheFocus) {
    const auto started = startWithDevelopmentTerm();
    if (HasFatalFailure() || started == nullptr) return;
    Quorvane& app = *started;
    const LogOnFailure log(app);
    for (const std::string& title : kSchoolTerms) ASSERT_NE(desktop_.startXterm(title), 0);
    for (const std::string& title : kSchoolTerms)
        ASSERT_TRUE(desktop_.waitUntil([&] { return savedIn(title, school); }, 60s)) << title;
    for (const std::string& title : kSchoolTerms) {
        windows_[title] = windowTitled(title).value_or(XCB_NONE);
        ASSERT_NE(windows_[title], XCB_NONE) << title;
    }

    // The user's choice is kept through two round trips; the one made right after a switch back is
    // recorded as it is made, and kept from then on.
    const auto roundTrip = [&](const std::string& chosen) {
        ASSERT_NO_FATAL_FAILURE(switchTo(app, school, development));
        ASSERT_NO_FATAL_FAILURE(switchTo(app, development, school));
        EXPECT_TRUE(becomesActive(chosen)) << "the active window is " << activeTitle() << ", not " << chosen;
    };
    ASSERT_NO_FATAL_FAILURE(activate("school-1"));
    ASSERT_NO_FATAL_FAILURE(roundTrip("school-1"));
    ASSERT_NO_FATAL_FAILURE(roundTrip("school-1"));
    ASSERT_NO_FATAL_FAILURE(activate("school-2"));
    EXPECT_TRUE(desktop_.waitUntil([&] { return savedLatestFocus(school) == "school-2"; }, 20s))
        << "School's latest focus is " << savedLatestFocus(school);
    ASSERT_NO_FATAL_FAILURE(roundTrip("school-2"));

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11SwitchFocusTest, ::testing::Values("openbox", "fluxbox"),
                         [](const auto& info) { return info.param == "openbox" ? "Openbox" : "Fluxbox"; });

// Four xterms opened in School one after another, each focused by the window manager as it maps: the last
// one opened is School's latest focus without the user activating it, and a round trip comes back to it.
// The user then uses school-2 and school-4, switches to Development and closes school-4 there (from a task
// list): back in School, school-2 has the focus, the window used before the one closed.
class X11ClosedFocusTest : public X11SwitchFocusTest {};

TEST_P(X11ClosedFocusTest, ClosingTheWindowUsedLastLeavesTheOneUsedBeforeItFocusedOnReturn) {
    const std::vector<std::string> terms{"school-1", "school-2", "school-3", "school-4"};
    const auto started = startWithDevelopmentTerm();
    if (HasFatalFailure() || started == nullptr) return;
    Quorvane& app = *started;
    const LogOnFailure log(app);
    for (const std::string& title : terms) {
        ASSERT_NE(desktop_.startXterm(title), 0);
        ASSERT_TRUE(desktop_.waitUntil([&] { return savedIn(title, school); }, 60s)) << title;
        windows_[title] = windowTitled(title).value_or(XCB_NONE);
        ASSERT_NE(windows_[title], XCB_NONE) << title;
        ASSERT_TRUE(becomesActive(title)) << activeTitle();
    }
    EXPECT_TRUE(desktop_.waitUntil([&] { return savedLatestFocus(school) == "school-4"; }, 20s))
        << "School's latest focus is " << savedLatestFocus(school);
    ASSERT_NO_FATAL_FAILURE(switchTo(app, school, development));
    ASSERT_NO_FATAL_FAILURE(switchTo(app, development, school));
    EXPECT_TRUE(becomesActive("school-4")) << "the active window is " << activeTitle();

    for (const char* used : {"school-2", "school-4"}) {
        ASSERT_NO_FATAL_FAILURE(activate(used));
        ASSERT_TRUE(desktop_.waitUntil([&] { return savedLatestFocus(school) == used; }, 20s))
            << "School's latest focus is " << savedLatestFocus(school);
    }
    ASSERT_NO_FATAL_FAILURE(switchTo(app, school, development));
    ASSERT_TRUE(desktop_.run("wmctrl", {"-i", "-c", std::to_string(windows_.at("school-4"))}));
    ASSERT_TRUE(desktop_.waitUntil([&] { return savedMemberships(dataFolder(), "school-4").empty(); }, 30s))
        << "the closed window's record stays";
    ASSERT_NO_FATAL_FAILURE(switchTo(app, development, school));
    EXPECT_TRUE(becomesActive("school-2")) << "the active window is " << activeTitle();

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
}

// The same with the switch back pressed as soon as the closed xterm is gone from the server, before the
// program has forgotten its record (a second after its process ended). Each round opens two xterms in
// School beside three others, uses the first and then the second, closes the second from Development and
// comes back at once: the first has the focus. It is closed before the next round. QV_CLOSED_FOCUS_ROUNDS
// sets how many rounds run (one by default); the count is printed.
TEST_P(X11ClosedFocusTest, SwitchingBackAtOnceAfterClosingTheWindowUsedLastFocusesTheOneUsedBeforeIt) {
    const char* roundsText = std::getenv("QV_CLOSED_FOCUS_ROUNDS");
    const int rounds = roundsText != nullptr ? std::max(1, std::atoi(roundsText)) : 1;
    saveRoutedWorkspace();
    if (HasFatalFailure()) return;
    Quorvane app(freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path()));
    ASSERT_GT(app.pid(), 0);
    const LogOnFailure log(app);
    ASSERT_NO_FATAL_FAILURE(openDevelopmentTerm(app));
    const auto open = [&](const std::string& title) {
        ASSERT_NE(desktop_.startXterm(title), 0);
        ASSERT_TRUE(desktop_.waitUntil([&] { return savedIn(title, school); }, 60s)) << title;
        windows_[title] = windowTitled(title).value_or(XCB_NONE);
        ASSERT_NE(windows_[title], XCB_NONE) << title;
        ASSERT_TRUE(becomesActive(title)) << activeTitle();
    };
    const auto close = [&](const std::string& title) {
        const xcb_window_t closed = windows_.at(title);
        ASSERT_TRUE(desktop_.run("wmctrl", {"-i", "-c", std::to_string(closed)}));
        ASSERT_TRUE(desktop_.waitUntil(
            [&] { return !XQuery(desktop_.session().display()).attributes(closed).has_value(); }, 20s));
        windows_.erase(title);
    };
    for (const char* title : {"school-1", "school-2", "school-3"}) ASSERT_NO_FATAL_FAILURE(open(title));
    std::map<std::string, int> focused;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        for (const char* title : {"used-before", "used-last"}) ASSERT_NO_FATAL_FAILURE(open(title));
        for (const char* used : {"used-before", "used-last"}) {
            ASSERT_NO_FATAL_FAILURE(activate(used));
            ASSERT_TRUE(desktop_.waitUntil([&] { return savedLatestFocus(school) == used; }, 20s))
                << "School's latest focus is " << savedLatestFocus(school);
        }
        ASSERT_NO_FATAL_FAILURE(switchTo(app, school, development));
        ASSERT_NO_FATAL_FAILURE(close("used-last"));
        ASSERT_NO_FATAL_FAILURE(switchTo(app, development, school));
        ASSERT_TRUE(desktop_.waitUntil(
            [&] { return activeTitle() != kDevelopmentTerm && windows_.contains(activeTitle()); }, 20s))
            << "the active window is " << activeTitle();
        ++focused[activeTitle()];
        ASSERT_NO_FATAL_FAILURE(close("used-before"));
        ASSERT_TRUE(
            desktop_.waitUntil([&] { return savedMemberships(dataFolder(), "used-before").empty(); }, 30s));
    }
    std::cout << "Focused back in School after closing the window used last:";
    for (const auto& [title, count] : focused) std::cout << " " << title << " " << count;
    std::cout << " (of " << rounds << ")" << std::endl;
    EXPECT_EQ(focused["used-before"], rounds);

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11ClosedFocusTest, ::testing::Values("openbox"),
                         [](const auto&) { return "Openbox"; });

// Four xterms in School, each writing what it receives to a file, and one in Development. The user
// switches back to School by its shortcut and types at once, 0, 100 or 250 ms after the key, in mixed case,
// or holds a key down through the switch, or presses Caps Lock on and off again between letters: the switch
// ends on the window used last there, and every key typed lands there, none in another window (the
// Development window left included), none lost, none twice, Caps Lock acting once.
// The program holds the keyboard while it brings the windows back and moves the focus, and the server keeps
// what was typed for that window. QV_SWITCH_TYPING_ROUNDS sets how many rounds each delay runs (one by
// default); the counts are printed at the end.
const std::vector<std::string> kTypingTerms{"school-1", "school-2", "school-3", "school-4"};

class X11SwitchTypingTest : public X11SwitchFocusTest {
protected:
    using X11SwitchFocusTest::X11SwitchFocusTest;
    // An xterm that writes every key it receives, unechoed and unbuffered, to a file named after it.
    void startRecordingXterm(const std::string& title, const std::vector<std::string>& options = {}) {
        std::vector<std::string> arguments = options;
        const std::filesystem::path file = typedFolder() / title;
        arguments.insert(arguments.end(), {"-T", title, "-e", "sh", "-c",
                                           "stty raw -echo; exec cat > '" + file.string() + "'"});
        ASSERT_NE(desktop_.startProgram("xterm", arguments), 0) << title;
        ASSERT_TRUE(desktop_.waitUntil([&] { return std::filesystem::exists(file); }, 30s)) << title;
    }
    // The program started with a recording xterm opened in Development and four in School, each while its
    // project is active; School is active and school-1 its latest focus.
    void openTerminals(Quorvane& app) {
        ASSERT_GT(app.pid(), 0);
        ASSERT_TRUE(app.awaitOutput());
        ASSERT_TRUE(app.awaitLineContaining("Window observation started for ", 0, 60s));
        ASSERT_TRUE(app.awaitLineContaining("Registered Ctrl+Alt+1 for ", 0, 30s));
        ASSERT_NO_FATAL_FAILURE(switchTo(app, school, development));
        ASSERT_NO_FATAL_FAILURE(startRecordingXterm(kDevelopmentTerm, {"-class", "DevTerm"}));
        ASSERT_TRUE(desktop_.waitUntil([&] { return savedIn(kDevelopmentTerm, development); }, 60s));
        ASSERT_NO_FATAL_FAILURE(switchTo(app, development, school));
        for (const std::string& title : kTypingTerms) ASSERT_NO_FATAL_FAILURE(startRecordingXterm(title));
        for (const std::string& title : kTypingTerms)
            ASSERT_TRUE(desktop_.waitUntil([&] { return savedIn(title, school); }, 60s)) << title;
        for (const std::string& title : kTypingTerms) {
            windows_[title] = windowTitled(title).value_or(XCB_NONE);
            ASSERT_NE(windows_[title], XCB_NONE) << title;
        }
        windows_[kDevelopmentTerm] = windowTitled(kDevelopmentTerm).value_or(XCB_NONE);
        ASSERT_NO_FATAL_FAILURE(activate("school-1"));
        EXPECT_TRUE(desktop_.waitUntil([&] { return savedLatestFocus(school) == "school-1"; }, 20s));
    }
    // Switches to Development, then types `keys` (the shortcut back to School first) where the user's
    // keyboard is, and waits for the switch back to end and for `wanted` keys to arrive (keys that went to no
    // window never arrive: the wait ends on the time). What each terminal received from the keys.
    std::map<std::string, std::string> typeIntoSwitchBack(Quorvane& app, const std::vector<std::string>& keys,
                                                          std::size_t wanted) {
        std::vector<std::string> all = kTypingTerms;
        all.push_back(kDevelopmentTerm);
        switchTo(app, school, development);
        if (HasFatalFailure()) return {};
        EXPECT_TRUE(becomesActive(kDevelopmentTerm)) << activeTitle();
        std::map<std::string, std::size_t> before;
        for (const std::string& title : all) before[title] = typedInto(title).size();
        const std::size_t from = app.lines().size();
        EXPECT_TRUE(desktop_.type(keys));
        EXPECT_TRUE(app.awaitLineContaining(
            "Project switch " + development.rawValue + " to " + school.rawValue + " completed in ", from,
            60s))
            << "the switch back did not complete";
        EXPECT_TRUE(becomesActive("school-1")) << "the switch ended on " << activeTitle();
        std::map<std::string, std::string> received;
        const auto total = [&] {
            std::size_t count = 0;
            for (const std::string& title : all)
                count += (received[title] = typedInto(title).substr(before[title])).size();
            return count;
        };
        desktop_.waitUntil([&] { return total() >= wanted; }, 5s);
        desktop_.settle();
        total();
        return received;
    }
    // Starts the program for a workspace whose rules send xterms to School and DevTerm to Development.
    std::unique_ptr<Quorvane> startProgram() {
        std::filesystem::create_directories(typedFolder());
        saveRoutedWorkspace();
        return std::make_unique<Quorvane>(
            freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path()));
    }
    // The program started as `startProgram` does, with the terminals open as `openTerminals` opens them.
    std::unique_ptr<Quorvane> startWithTerminals() {
        auto app = startProgram();
        if (HasFatalFailure()) return nullptr;
        openTerminals(*app);
        return app;
    }
    // How many rounds a typing test runs: QV_SWITCH_TYPING_ROUNDS, one by default.
    static int typingRounds() {
        const char* text = std::getenv("QV_SWITCH_TYPING_ROUNDS");
        return text != nullptr ? std::max(1, std::atoi(text)) : 1;
    }
    std::filesystem::path typedFolder() const { return temporary_.path() / "typed"; }
    std::string typedInto(const std::string& title) const {
        std::ifstream file(typedFolder() / title);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

TEST_P(X11SwitchTypingTest, KeysTypedRightAfterTheShortcutAllLandInTheWindowTheSwitchEndsOn) {
    const auto started = startWithTerminals();
    if (HasFatalFailure()) return;
    Quorvane& app = *started;
    const LogOnFailure log(app);

    const int rounds = typingRounds();
    // What xdotool does after the shortcut, and what school-1 is to receive; an empty `expected` is a held
    // key: one or more of it (more where the server repeats it).
    struct Typing {
        std::string name;
        std::vector<std::string> keys;
        std::string expected;
    };
    const std::string letters = "abCDefGHijKLmnOPqrST";
    std::vector<Typing> typings;
    for (const int delay : {0, 100, 250}) {
        std::vector<std::string> keys;
        if (delay > 0) keys = {"sleep", std::to_string(delay / 1000.0)};
        keys.insert(keys.end(), {"type", "--delay", "40", letters});
        typings.push_back({std::to_string(delay) + " ms", keys, letters});
    }
    typings.push_back({"held key", {"keydown", "x", "sleep", "0.8", "keyup", "x"}, ""});
    typings.push_back({"Caps Lock",
                       {"key", "--delay", "40", "Caps_Lock", "a", "b", "c", "Caps_Lock", "d", "e", "f"},
                       "ABCdef"});

    // Per typing: rounds with keys elsewhere, keys elsewhere, keys lost, rounds with keys twice, keys in
    // school-1.
    std::map<std::string, std::array<std::size_t, 5>> counts;
    for (int round = 0; round < rounds; ++round) {
        for (const Typing& typing : typings) {
            SCOPED_TRACE(GetParam() + ", " + typing.name + ", round " + std::to_string(round + 1));
            // The shortcut, then the keys, as one run of xdotool.
            std::vector<std::string> keys{"key", "ctrl+alt+1"};
            keys.insert(keys.end(), typing.keys.begin(), typing.keys.end());
            auto received =
                typeIntoSwitchBack(app, keys, typing.expected.empty() ? 1 : typing.expected.size());
            if (HasFatalFailure()) return;
            std::size_t total = 0;
            for (const auto& [title, keysReceived] : received) total += keysReceived.size();
            std::string elsewhere;
            std::size_t elsewhereCount = 0;
            for (const auto& [title, keysReceived] : received) {
                if (title == "school-1" || keysReceived.empty()) continue;
                elsewhere += title + ": " + keysReceived + " ";
                elsewhereCount += keysReceived.size();
            }
            const std::string landed = received["school-1"];
            auto& count = counts[typing.name];
            count[0] += elsewhereCount > 0 ? 1 : 0;
            count[1] += elsewhereCount;
            count[4] += landed.size();
            if (typing.expected.empty()) {
                EXPECT_EQ(elsewhere, "");
                EXPECT_FALSE(landed.empty()) << "the held key was lost";
                EXPECT_EQ(landed.find_first_not_of('x'), std::string::npos) << landed;
                count[2] += landed.empty() && elsewhereCount == 0 ? 1 : 0;
            } else {
                EXPECT_EQ(elsewhere, "") << "school-1: " << landed;
                EXPECT_EQ(landed, typing.expected) << "elsewhere: " << elsewhere;
                count[2] += typing.expected.size() - std::min(typing.expected.size(), total);
                count[3] += total > typing.expected.size() ? 1 : 0;
            }
        }
    }
    std::ostringstream summary;
    for (const auto& [name, count] : counts) {
        summary << GetParam() << ", " << name << ", " << rounds << " rounds: " << count[0]
                << " with keys elsewhere (" << count[1] << " keys), " << count[2] << " lost, " << count[3]
                << " with keys twice, " << count[4] << " keys in school-1\n";
        RecordProperty(GetParam() + " " + name, std::to_string(count[0]) + " rounds elsewhere, " +
                                                    std::to_string(count[1]) + " keys elsewhere, " +
                                                    std::to_string(count[2]) + " lost");
    }
    std::cout << summary.str();

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
}

// The user switches back to School by its shortcut and, as soon as one of the windows other than school-1
// is shown again, chooses it by `choose` while the switch still shows the rest and lays them out (the
// program is held still from before the choice until the window is active). That window keeps the focus
// through the end of the switch (under fluxbox, whose later restores take the focus meanwhile, too, where
// X tells the choice), becomes School's latest focus, and the next round trip comes back to it.
class X11SwitchChoiceTest : public X11SwitchTypingTest {
protected:
    void expectTheUsersChoiceWins(const std::function<void(const std::string&)>& choose) {
        const auto started = startProgram();
        if (HasFatalFailure()) return;
        Quorvane& app = *started;
        const LogOnFailure log(app);
        ASSERT_NO_FATAL_FAILURE(openTerminals(app));
        XQuery query(desktop_.session().display());
        ASSERT_TRUE(query.ok());

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round + 1));
            ASSERT_NO_FATAL_FAILURE(switchTo(app, school, development));
            ASSERT_TRUE(becomesActive(kDevelopmentTerm)) << activeTitle();
            const std::size_t from = app.lines().size();
            ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+1"}));
            std::string chosen;
            ASSERT_TRUE(desktop_.waitUntil(
                [&] {
                    for (const std::string& title : kTypingTerms)
                        if (title != "school-1" && query.viewable(windows_.at(title))) chosen = title;
                    return !chosen.empty();
                },
                20s));
            {
                // The program is held still while the user chooses, so that the choice falls inside the
                // switch.
                HeldStill still(app.pid());
                ASSERT_TRUE(still.held());
                ASSERT_NO_FATAL_FAILURE(choose(chosen));
                ASSERT_TRUE(still.resume());
            }
            ASSERT_TRUE(app.awaitLineContaining(
                "Project switch " + development.rawValue + " to " + school.rawValue + " completed in ", from,
                60s));
            desktop_.settle();
            EXPECT_EQ(activeTitle(), chosen) << "the switch took the focus the user gave";
            EXPECT_TRUE(desktop_.waitUntil([&] { return savedLatestFocus(school) == chosen; }, 20s))
                << "School's latest focus is " << savedLatestFocus(school) << ", not " << chosen;
            ASSERT_NO_FATAL_FAILURE(switchTo(app, school, development));
            ASSERT_NO_FATAL_FAILURE(switchTo(app, development, school));
            EXPECT_TRUE(becomesActive(chosen)) << "back in School the active window is " << activeTitle();
            // The next round starts from school-1 again.
            ASSERT_NO_FATAL_FAILURE(activate("school-1"));
            ASSERT_TRUE(desktop_.waitUntil([&] { return savedLatestFocus(school) == "school-1"; }, 20s));
        }

        EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
        EXPECT_EQ(app.exitStatus(20s), 0);
    }
    // Once the window manager has brought the window back, the pointer goes over its frame to where `on`
    // holds (other windows may cover parts of it), and the button is pressed there.
    void clickWhere(const std::string& title, const std::function<bool(XQuery&, xcb_window_t)>& on) {
        XQuery query(desktop_.session().display());
        ASSERT_TRUE(query.ok());
        const xcb_window_t window = windows_.at(title);
        ASSERT_TRUE(desktop_.waitUntil(
            [&] {
                const auto frame = query.outerFrame(window);
                if (!frame) return false;
                const auto [left, top, width, height] = *frame;
                for (int y = top + 4; y < top + height - 20; y += 40)
                    for (int x = left + 20; x < left + width - 20; x += 40) {
                        desktop_.run("xdotool", {"mousemove", std::to_string(x), std::to_string(y)});
                        if (on(query, window)) return true;
                    }
                return false;
            },
            10s))
            << title << " shows nowhere to click";
        ASSERT_TRUE(desktop_.run("xdotool", {"click", "1"}));
        ASSERT_TRUE(becomesActive(title)) << activeTitle();
    }
};

// Activated as a task list does (`_NET_ACTIVE_WINDOW`).
TEST_P(X11SwitchChoiceTest, AWindowTheUserActivatesWhileTheSwitchRunsKeepsTheFocusAndIsRemembered) {
    if (GetParam() == "fluxbox")
        GTEST_SKIP() << "fluxbox focuses every window it shows again, however it is asked to: the window "
                        "activated was active already, so nothing X reports tells the user's choice from "
                        "the restore, and a window shown after it takes the focus";
    expectTheUsersChoiceWins([&](const std::string& title) { activate(title); });
}

// Clicked: a real button press inside the window, or on the title bar of the frame the window manager drew
// around it, which it answers as it does any click.
TEST_P(X11SwitchChoiceTest, AWindowTheUserClicksWhileTheSwitchRunsKeepsTheFocusAndIsRemembered) {
    expectTheUsersChoiceWins([&](const std::string& title) {
        clickWhere(title, [](XQuery& query, xcb_window_t window) { return query.underPointer(window); });
    });
}

TEST_P(X11SwitchChoiceTest, AWindowTheUserClicksOnItsTitleBarWhileTheSwitchRunsKeepsTheFocusAndIsRemembered) {
    expectTheUsersChoiceWins([&](const std::string& title) {
        clickWhere(title, [](XQuery& query, xcb_window_t window) { return query.onFrameOf(window); });
    });
}

// The same terminals in a nested X server whose keyboard is a device of its own, as a user's is, not the
// XTest device through which a program can send keys: the user types on the outer server and the keys reach
// the session as from a keyboard. After the shortcut the user types on at once, holds a key or Shift
// across the end of the switch, switches to the second layout and back during it, holds the shortcut's
// digit, goes on with Ctrl+V from the chord's Ctrl, or presses the shortcut two or five times in a row.
// Every key lands in the window the switch ends on, once, in order, with the modifiers and the layout
// switches applied once; the held digit types nothing.
// After each case no key is left down and another program can grab the keyboard. (Caps Lock is typed in
// X11SwitchTypingTest: Xephyr sets its keyboard's modifiers and locks to the outer server's at every key,
// and while the keyboard is held the two differ, so it would press Caps Lock once more itself.)
class X11DeviceKeyboardTest : public X11SwitchTypingTest {
protected:
    X11DeviceKeyboardTest()
        : X11SwitchTypingTest(XSession::Options{.windowManagerName = GetParam(), .nested = true}, {}) {}
};

TEST_P(X11DeviceKeyboardTest, KeysTypedDuringASwitchReachItsWindowAsTypedAndLeaveTheKeyboardFree) {
    ASSERT_FALSE(desktop_.session().keyboardDisplay().empty());
    // A second layout, reached by Alt+Shift as many users of two alphabets have it.
    ASSERT_TRUE(desktop_.run("setxkbmap", {"-layout", "us,ru", "-option", "grp:alt_shift_toggle"}));
    const auto started = startWithTerminals();
    if (HasFatalFailure()) return;
    Quorvane& app = *started;
    const LogOnFailure log(app);

    const int rounds = typingRounds();
    const std::string letters = "kakfqkvltmbxrwzsypjo";
    const auto presses = [](int count) {
        std::vector<std::string> keys{"key", "--delay", "20"};
        for (int i = 0; i < count; ++i) keys.emplace_back("ctrl+alt+1");
        return keys;
    };
    const auto then = [](std::vector<std::string> keys, const std::vector<std::string>& more) {
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    const std::vector<std::string> typeLetters{"type", "--delay", "60", letters};
    // What is typed on the keyboard, the shortcut included, and what school-1 is to receive; an empty
    // `expected` is a held key: one or more of it. (xdotool's `type` takes every word after it as text.)
    struct Typing {
        std::string name;
        std::vector<std::string> keys;
        std::string expected;
    };
    const std::vector<Typing> typings{
        {"straight on", then(presses(1), typeLetters), letters},
        {"a key held across the end", then(presses(1), {"keydown", "x", "sleep", "1", "keyup", "x"}), ""},
        {"Shift held across the end",
         then(presses(1),
              {"keydown", "shift", "key", "a", "b", "sleep", "1", "key", "c", "keyup", "shift", "key", "d"}),
         "ABCd"},
        {"a group switch",
         then(presses(1), {"key", "--delay", "60", "a", "alt+shift", "f", "alt+shift", "b"}), "a\u0430b"},
        {"the digit held",
         {"keydown", "ctrl+alt+1", "sleep", "1.2", "keyup", "1", "keyup", "ctrl+alt", "type", "z"},
         "z"},
        {"Ctrl+V from the chord's Ctrl",
         {"keydown", "ctrl+alt", "key", "1", "keyup", "alt", "key", "v", "keyup", "ctrl"},
         "\x16"},
        {"two quick presses", then(presses(2), typeLetters), letters},
        {"five quick presses", then(presses(5), typeLetters), letters},
    };

    XQuery server(desktop_.session().display());
    // Per typing: rounds wrong, rounds that left a key down or the keyboard grabbed.
    std::map<std::string, std::array<int, 2>> counts;
    for (int round = 0; round < rounds; ++round) {
        for (const Typing& typing : typings) {
            SCOPED_TRACE(GetParam() + ", " + typing.name + ", round " + std::to_string(round + 1));
            auto received =
                typeIntoSwitchBack(app, typing.keys, typing.expected.empty() ? 1 : typing.expected.size());
            if (HasFatalFailure()) return;
            std::string elsewhere;
            for (const auto& [title, keysReceived] : received)
                if (title != "school-1" && !keysReceived.empty())
                    elsewhere += title + ": " + keysReceived + " ";
            const std::string landed = received["school-1"];
            const bool right = elsewhere.empty() &&
                               (typing.expected.empty()
                                    ? !landed.empty() && landed.find_first_not_of('x') == std::string::npos
                                    : landed == typing.expected);
            EXPECT_TRUE(right) << "school-1 received \"" << landed << "\", elsewhere: " << elsewhere;
            // The keyboard is free again within the longest hold, and no key stays down.
            const bool free = desktop_.waitUntil(
                [&] { return server.keysDown().empty() && server.keyboardGrabbable(); }, 10s);
            EXPECT_TRUE(free) << server.keysDown().size()
                              << " keys down; grabbable: " << server.keyboardGrabbable();
            counts[typing.name][0] += right ? 0 : 1;
            counts[typing.name][1] += free ? 0 : 1;
        }
    }
    for (const auto& [name, count] : counts)
        std::cout << GetParam() << ", " << name << ", " << rounds << " rounds: " << count[0] << " wrong, "
                  << count[1] << " left a key down or the keyboard grabbed\n";

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
}

// A switch that outlasts the keyboard hold, under window managers that focus each window they show again
// (fluxbox, xfwm4): the user types right after the shortcut, and the program stalls, held still as on a busy
// machine, just when one of School's other windows has the focus, for longer than the hold lasts. What was
// typed still goes to the window the switch ends on, none of it to the window shown on the way. (A round in
// which the switch ends before a window on the way has the focus shows nothing and is tried again.)
class X11SlowSwitchTypingTest : public X11SwitchTypingTest {};

TEST_P(X11SlowSwitchTypingTest, KeysTypedDuringASwitchThatOutlastsTheHoldGoToItsWindow) {
    const auto started = startWithTerminals();
    if (HasFatalFailure()) return;
    Quorvane& app = *started;
    const LogOnFailure log(app);
    const std::string letters = "kakfqkvltm";
    const auto onTheWay = [&] {
        const std::string title = activeTitle();
        return title == "school-2" || title == "school-3" || title == "school-4";
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(switchTo(app, school, development));
        ASSERT_TRUE(becomesActive(kDevelopmentTerm)) << activeTitle();
        std::map<std::string, std::size_t> before;
        for (const auto& [title, window] : windows_) before[title] = typedInto(title).size();
        const std::size_t from = app.lines().size();
        auto typist =
            ChildProcess::start({"/usr/bin/xdotool", "key", "ctrl+alt+1", "type", "--delay", "30", letters},
                                desktop_.environment());
        ASSERT_NE(typist, nullptr);
        const std::string completed =
            "Project switch " + development.rawValue + " to " + school.rawValue + " completed in ";
        const auto deadline = std::chrono::steady_clock::now() + patience(20s);
        bool caught = false;
        for (bool ended = false; !caught && !ended && std::chrono::steady_clock::now() < deadline;)
            if (!(caught = onTheWay())) ended = app.awaitLineContaining(completed, from, 1ms);
        if (caught) {
            HeldStill still(app.pid());
            std::this_thread::sleep_for(KeyboardHolding::longestHold + 500ms);
        }
        ASSERT_TRUE(typist->waitForExit(20s));
        ASSERT_TRUE(app.awaitLineContaining(
            "Project switch " + development.rawValue + " to " + school.rawValue + " completed in ", from,
            60s));
        EXPECT_TRUE(becomesActive("school-1")) << "the switch ended on " << activeTitle();
        desktop_.waitUntil(
            [&] { return typedInto("school-1").size() - before["school-1"] >= letters.size(); }, 5s);
        desktop_.settle();
        std::string elsewhere;
        for (const auto& [title, window] : windows_)
            if (title != "school-1" && typedInto(title).size() > before[title])
                elsewhere += title + ": " + typedInto(title).substr(before[title]) + " ";
        const std::string landed = typedInto("school-1").substr(before["school-1"]);
        EXPECT_EQ(elsewhere, "") << "school-1: " << landed;
        EXPECT_EQ(landed, letters) << "elsewhere: " << elsewhere;
        if (caught || HasFailure()) {
            std::cout << GetParam() << ": " << (caught ? "held still on the way" : "no window on the way")
                      << " in round " << attempt + 1 << "\n";
            break;
        }
    }

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
}

// "mutter-x11" reads "MutterX11".
const auto kWindowManagerName = [](const ::testing::TestParamInfo<std::string>& info) {
    std::string name;
    bool wordStart = true;
    for (const char c : info.param) {
        if (c == '-') {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        wordStart = false;
    }
    return name;
};
INSTANTIATE_TEST_SUITE_P(WindowManagers, X11SwitchTypingTest,
                         ::testing::Values("openbox", "fluxbox", "metacity"), kWindowManagerName);
INSTANTIATE_TEST_SUITE_P(WindowManagers, X11SwitchChoiceTest,
                         ::testing::Values("openbox", "fluxbox", "metacity"), kWindowManagerName);
INSTANTIATE_TEST_SUITE_P(WindowManagers, X11SlowSwitchTypingTest,
                         ::testing::Values("fluxbox", "xfwm4", "mutter-x11"), kWindowManagerName);
INSTANTIATE_TEST_SUITE_P(WindowManagers, X11DeviceKeyboardTest,
                         ::testing::Values("openbox", "metacity", "xfwm4", "mutter-x11"), kWindowManagerName);

}  // namespace
}  // namespace quorvane::x11test

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/AppRuntimeSimFixture.h"
#include "platform/AccessibilityNames.h"
#include "platform/sim/SimKeyboardHold.h"
#include "tracking/WindowDiscoveryController.h"

// What the user types while a switch runs, on the simulated desktop under X11 focus, with a window manager
// that focuses every window it shows again (as fluxbox does) and with one that shows them unfocused (as
// openbox does): the keyboard is held from the switch's start until the window it ends on has the focus
// for good, and every key reaches that window, none the window left or one that had the focus for a moment
// while the windows came back.
namespace quorvane::testing {
namespace {

// Whether the window manager shows a minimised window again without focusing it.
class AppRuntimeSwitchKeyboardTest : public AppRuntimeSim, public ::testing::WithParamInterface<bool> {
protected:
    AppRuntimeSwitchKeyboardTest() {
        desktop.setFocusMode(SimFocusMode::x11);
        desktop.setWindowManagerAbilities({.restoresWithoutFocus = GetParam()});
        platform.keyboardHold = &keyboard;
    }

    // Three windows of their own applications in each project, School active, its first window focused.
    void launchWithProjects() {
        for (const ProjectID& project : {school, development})
            for (int n = 0; n < 3; ++n) {
                const SoloWindow window = addSoloWindow(project.rawValue + std::to_string(n));
                (project == school ? schoolPids : developmentPids).push_back(window.pid);
                (project == school ? schoolWindows : developmentWindows).push_back(window.element);
            }
        launch();
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        putWindowsByTitle(school, development);
        desktop.focusWindow(schoolWindows[0]);
        advance(20s);
    }

    // What each process received since `before`, a copy of `keyboard.received()`.
    std::map<std::int32_t, std::string> receivedSince(
        const std::map<std::int32_t, std::string>& before) const {
        std::map<std::int32_t, std::string> received;
        for (const auto& [pid, keys] : keyboard.received()) {
            const auto earlier = before.find(pid);
            const std::string now = keys.substr(earlier == before.end() ? 0 : earlier->second.size());
            if (!now.empty()) received[pid] = now;
        }
        return received;
    }

    const ProjectID school{"school"};
    const ProjectID development{"development"};
    std::vector<std::int32_t> schoolPids;
    std::vector<std::int32_t> developmentPids;
    std::vector<AccessibilityElement> schoolWindows;
    std::vector<AccessibilityElement> developmentWindows;
    SimKeyboardHold keyboard{
        main, clock, [this] { return desktop.frontmostPid(); },
        [this](std::uint32_t number) -> std::optional<std::int32_t> {
            for (std::size_t n = 0; n < schoolWindows.size(); ++n)
                if (desktop.accessibility().windowNumber(schoolWindows[n]).windowNumber == number)
                    return schoolPids[n];
            return std::nullopt;
        }};
};

// Letters typed every 40 ms from 10 ms after the switch back to School begins, through its end; then
// every 100 ms while a busy window system takes 500 ms to put each of Development's windows away, so that
// the switch lasts about two seconds.
TEST_P(AppRuntimeSwitchKeyboardTest, KeysTypedWhileTheSwitchRunsAllReachTheWindowItEndsOn) {
    launchWithProjects();
    if (HasFatalFailure()) return;
    for (const auto& [slowMinimize, interval] : {std::pair(0ms, 40ms), std::pair(500ms, 100ms)}) {
        SCOPED_TRACE("minimising takes " + std::to_string(slowMinimize.count()) + " ms");
        runSwitch(development);
        ASSERT_EQ(desktop.frontmostPid(), developmentPids[0]);
        if (slowMinimize > 0ms)
            for (const std::int32_t pid : developmentPids)
                desktop.slowCalls({.kind = SimCallKind::setAttribute,
                                   .name = std::string(ax::attribute::minimized),
                                   .pid = pid},
                                  slowMinimize, sleeper);
        const std::string letters = "abcdefghijklmnopqrst";
        for (std::size_t index = 0; index < letters.size(); ++index)
            clock.scheduleAfter(10ms + interval * static_cast<int>(index), main,
                                [this, letter = std::string(1, letters[index])] { keyboard.type(letter); });
        const int holdsBefore = keyboard.holdCount();
        const auto before = keyboard.received();
        runSwitch(school);
        desktop.clearScripts();

        EXPECT_EQ(desktop.frontmostPid(), schoolPids[0]);
        EXPECT_EQ(keyboard.holdCount(), holdsBefore + 1);
        EXPECT_FALSE(keyboard.holding());
        EXPECT_EQ(receivedSince(before), (std::map<std::int32_t, std::string>{{schoolPids[0], letters}}));
    }
}

// A switch so slow that its hold runs out before it ends (School's other windows take 1.6 s each to come
// back, and a window manager that focuses them does so as they come): the keys go to the window the switch
// focused first, the one it ends on, not to the one that has the focus for the moment.
TEST_P(AppRuntimeSwitchKeyboardTest, KeysOfAHoldThatRunsOutGoToTheSwitchsWindow) {
    launchWithProjects();
    if (HasFatalFailure()) return;
    runSwitch(development);
    ASSERT_EQ(desktop.frontmostPid(), developmentPids[0]);
    for (const std::int32_t pid : {schoolPids[1], schoolPids[2]})
        desktop.slowCalls(
            {.kind = SimCallKind::setAttribute, .name = std::string(ax::attribute::minimized), .pid = pid},
            1600ms, sleeper);
    const std::string letters = "abcdefghij";
    for (std::size_t index = 0; index < letters.size(); ++index)
        clock.scheduleAfter(10ms + 40ms * static_cast<int>(index), main,
                            [this, letter = std::string(1, letters[index])] { keyboard.type(letter); });
    const auto before = keyboard.received();
    runSwitch(school);
    desktop.clearScripts();

    EXPECT_EQ(desktop.frontmostPid(), schoolPids[0]);
    EXPECT_EQ(receivedSince(before), (std::map<std::int32_t, std::string>{{schoolPids[0], letters}}));
}

// A project shortcut holds the keyboard as it is pressed, for the switch it starts. The active project's
// own starts none: the keys typed after it go on at once, not a second later.
TEST_P(AppRuntimeSwitchKeyboardTest, TheActiveProjectsShortcutLetsTheKeysGoOnAtOnce) {
    launchWithProjects();
    if (HasFatalFailure()) return;
    keyboard.pressShortcut();
    ASSERT_TRUE(hotKeys.press(18, hotkey::control | hotkey::option));
    keyboard.type("x");
    advance(50ms);
    EXPECT_FALSE(keyboard.holding());
    EXPECT_EQ(keyboard.received(), (std::map<std::int32_t, std::string>{{schoolPids[0], "x"}}));
    EXPECT_EQ(runtime->projectStore().activeProjectID().get(), school);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, AppRuntimeSwitchKeyboardTest, ::testing::Bool(),
                         [](const auto& info) {
                             return info.param ? std::string("RestoresUnfocused")
                                               : std::string("FocusesWhatItRestores");
                         });

}  // namespace
}  // namespace quorvane::testing

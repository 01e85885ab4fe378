#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/AppRuntimeSimFixture.h"
#include "platform/AccessibilityNames.h"
#include "platform/sim/SimGlobalInput.h"
#include "tracking/WindowDiscoveryController.h"

// What the running application reads again around a switch, on the simulated desktop under X11 focus:
// the events its own minimises, restores and focus cause are known as its own and start no discovery,
// while what others do in the meantime is still followed.
namespace quorvane::testing {
namespace {

class AppRuntimeSwitchEchoTest : public AppRuntimeSim {
protected:
    AppRuntimeSwitchEchoTest() { desktop.setFocusMode(SimFocusMode::x11); }

    // Three windows a project; after each round trip School's window the user focused last has the focus
    // and is School's latest focus, also one the user focused right after a switch back.
    void expectTheUsersFocusKeptThroughRoundTrips() {
        launchWithProjects(3);
        const auto latestFocused = [&] { return latestFocusedIn(school); };
        const auto roundTrip = [&](const SoloWindow& chosen) {
            runSwitch(development, 0s);
            runSwitch(school, 0s);
            EXPECT_EQ(desktop.frontmostPid(), chosen.pid);
            EXPECT_EQ(latestFocused(), chosen.element);
        };
        desktop.focusWindow(schoolWindows[0].element);
        advance(20s);
        roundTrip(schoolWindows[0]);
        advance(20s);
        roundTrip(schoolWindows[0]);
        desktop.focusWindow(schoolWindows[1].element);
        advance(1s);
        EXPECT_EQ(latestFocused(), schoolWindows[1].element);
        roundTrip(schoolWindows[1]);
    }

    // `count` windows of one application each in "school" and in "development", the application started
    // and every window assigned; the bursts of the start have run out.
    void launchWithProjects(int count) {
        for (const ProjectID& project : {school, development})
            for (int n = 0; n < count; ++n)
                (project == school ? schoolWindows : developmentWindows)
                    .push_back(addSoloWindow(project.rawValue + std::to_string(n)));
        launch();
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        putWindowsByTitle(school, development);
    }

    // Four windows a project; the user uses school-1 and then school-3, goes to Development and closes
    // school-3 from there (its application ends with it, as a terminal's does). `gap` later school-1 is
    // School's latest focus, and back in School it has the focus from the switch's first step (before
    // Development's windows go, so that what the user types meanwhile lands there) to its end.
    void closeTheWindowUsedLastAndGoBackAfter(Duration gap) {
        launchWithProjects(4);
        desktop.focusWindow(schoolWindows[1].element);
        advance(1s);
        desktop.focusWindow(schoolWindows[3].element);
        advance(1s);
        runSwitch(development, 0s);
        advance(2s);
        desktop.terminateApplication(schoolWindows[3].pid);
        advance(gap);
        EXPECT_EQ(latestFocusedIn(school), schoolWindows[1].element);
        std::optional<std::int32_t> focusedAsDevelopmentGoes;
        for (const SoloWindow& window : developmentWindows)
            desktop.onCall({.kind = SimCallKind::setAttribute,
                            .name = std::string(ax::attribute::minimized),
                            .pid = window.pid},
                           [&] {
                               if (!focusedAsDevelopmentGoes)
                                   focusedAsDevelopmentGoes = desktop.frontmostPid();
                           });
        runSwitch(school, 0s);
        EXPECT_EQ(focusedAsDevelopmentGoes, schoolWindows[1].pid);
        EXPECT_EQ(desktop.frontmostPid(), schoolWindows[1].pid);
        advance(5s);
        EXPECT_EQ(latestFocusedIn(school), schoolWindows[1].element);
    }

    // The window the project's latest focus names.
    std::optional<AccessibilityElement> latestFocusedIn(const ProjectID& project) const {
        const auto latest = runtime->projectStore().latestFocusedWindowID(project);
        if (!latest) return std::nullopt;
        for (const WindowDescriptor& window : runtime->discovery().managedWindows().get())
            if (window.id == *latest) return window.accessibilityElement.rawValue;
        return std::nullopt;
    }

    // Discoveries of one application (the rescans of events and bursts) and of all of them, since the
    // log was last marked.
    void mark() {
        marked = logLines("windowing").size();
        persistenceMarked = logLines("persistence").size();
    }
    int discoveries(bool single) const {
        const std::vector<std::string> lines = logLines("windowing");
        int count = 0;
        for (std::size_t index = marked; index < lines.size(); ++index) {
            if (!lines[index].starts_with("Starting window discovery for ")) continue;
            if ((lines[index] == "Starting window discovery for 1 application") == single) ++count;
        }
        return count;
    }
    // The workspace file writes since the log was last marked.
    int saves() const {
        const std::vector<std::string> lines = logLines("persistence");
        int count = 0;
        for (std::size_t index = persistenceMarked; index < lines.size(); ++index)
            if (lines[index].starts_with("workspace_save ")) ++count;
        return count;
    }
    // How often discovery read the application's windows (its frontmost state opens every scan of it).
    std::size_t scansOf(std::int32_t pid) const {
        return desktop
            .calls({.kind = SimCallKind::copyAttributes,
                    .name = std::string(ax::attribute::frontmost),
                    .pid = pid})
            .size();
    }
    bool isManaged(const AccessibilityElement& element) const {
        const std::vector<WindowDescriptor> windows = runtime->discovery().managedWindows().get();
        return std::any_of(windows.begin(), windows.end(), [&](const WindowDescriptor& window) {
            return window.accessibilityElement.rawValue == element;
        });
    }

    const ProjectID school{"school"};
    const ProjectID development{"development"};
    std::vector<SoloWindow> schoolWindows;
    std::vector<SoloWindow> developmentWindows;
    std::size_t marked = 0;
    std::size_t persistenceMarked = 0;
};

// Every minimise, restore, move and focus of a switch comes back as an event; none of them makes any
// application be read again, there and back.
TEST_F(AppRuntimeSwitchEchoTest, TheEventsOfASwitchsOwnWritesStartNoDiscovery) {
    launchWithProjects(4);
    for (const ProjectID& target : {development, school}) {
        SCOPED_TRACE(target.rawValue);
        mark();
        runSwitch(target, 0s);
        advance(20s);
        EXPECT_EQ(runtime->projectStore().activeProjectID().get(), target);
        for (const SoloWindow& window : target == development ? schoolWindows : developmentWindows)
            EXPECT_TRUE(desktop.window(window.element)->minimized);
        for (const SoloWindow& window : target == development ? developmentWindows : schoolWindows)
            EXPECT_FALSE(desktop.window(window.element)->minimized);
        EXPECT_EQ(discoveries(true), 0);
    }
}

// A switch writes the workspace file where it asks to save: once for the requests of the windows it
// minimises and once for each one's ownership, once for each it restores (the ownership given back), once
// for the active project and once for each focus it records (the outgoing window's and the one it gives). A
// restore gives no focus under X11, and the layout, with every window already in place, writes nothing. What
// the file holds afterwards is the workspace.
TEST_F(AppRuntimeSwitchEchoTest, ASwitchWritesWhatItAsksToSaveAndNoMore) {
    launchWithProjects(4);
    // A first round trip lays both projects out.
    for (const ProjectID& target : {development, school}) {
        runSwitch(target, 0s);
        advance(20s);
    }
    for (const ProjectID& target : {development, school}) {
        SCOPED_TRACE(target.rawValue);
        mark();
        runSwitch(target, 0s);
        advance(20s);
        EXPECT_EQ(runtime->projectStore().activeProjectID().get(), target);
        EXPECT_EQ(saves(), 1 + 4 + 4 + 1 + 2);
        std::ifstream file(temporary.path() / "workspace-v1.json");
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const auto stored = WorkspacePersistenceStore::decodeCurrent(text);
        ASSERT_TRUE(stored.hasValue());
        PersistedWorkspace current = runtime->projectStore().workspaceSnapshot();
        current.savedAt = stored->savedAt;
        EXPECT_EQ(*stored, current);
    }
}

// The window manager hands the focus on from each active window the switch minimises, which is no use of
// a window by the user, and the switch's restores take no focus. Back in School, the window the user
// focused there last has the focus and is School's latest focus, not the one restored last: through
// several switches, and also when the user focused another one right after a switch back (no echo of a
// restore takes the user's focus for the program's own).
TEST_F(AppRuntimeSwitchEchoTest, BackInAProjectTheWindowTheUserFocusedThereLastHasTheFocus) {
    expectTheUsersFocusKeptThroughRoundTrips();
}

// The same under a window manager that focuses every window it shows again (as fluxbox does): the
// restores are then activations, whose focus is the program's own and records nothing.
TEST_F(AppRuntimeSwitchEchoTest, UnderAWindowManagerThatFocusesWhatItRestoresTheUsersChoiceIsKeptToo) {
    desktop.setWindowManagerAbilities({.restoresWithoutFocus = false});
    expectTheUsersFocusKeptThroughRoundTrips();
}

// The user used school-1 and then school-3 there, and closes school-3 (its application ends with it, as a
// terminal's does) from another project. Back in School, the window used before it has the focus: the
// project's latest focus is the most recent of the windows left, not lost with the record.
TEST_F(AppRuntimeSwitchEchoTest, ClosingTheWindowUsedLastLeavesTheOneUsedBeforeItFocusedOnReturn) {
    closeTheWindowUsedLastAndGoBackAfter(5s);
}

// The same with the switch back at once, before the closed window's record is gone (its process's end
// settles a second later): the record still names the project's latest focus, but no window of its.
TEST_F(AppRuntimeSwitchEchoTest, AWindowClosedJustBeforeTheSwitchBackLeavesTheOneUsedBeforeItFocused) {
    closeTheWindowUsedLastAndGoBackAfter(200ms);
}

// A window that opens in School takes the focus as it opens (the window manager focuses a window it maps),
// before it has a record: that focus is its use. It becomes School's latest focus when routing gives it its
// record, and after the user went to Development through one of its windows (a task list), the switch back
// comes back to it rather than to the window used before it: a window of a new application (whose first
// events come before its observer), and another window of a running one.
TEST_F(AppRuntimeSwitchEchoTest, TheFocusANewWindowTakesAsItOpensIsItsUse) {
    launchWithProjects(3);
    runtime->projectStore().setAutomaticRoutingEnabled(true);
    desktop.focusWindow(schoolWindows[0].element);
    advance(20s);
    for (const bool ownApplication : {true, false}) {
        SCOPED_TRACE(ownApplication ? "a new application" : "a running application");
        SoloWindow opened;
        if (ownApplication) {
            opened = addSoloWindow("school-new");
        } else {
            opened.pid = schoolWindows[1].pid;
            opened.element =
                desktop.addWindow(opened.pid, SimWindow{.title = std::string("school-1 second")});
        }
        desktop.focusWindow(opened.element);
        advance(5s);
        ASSERT_EQ(runtime->projectStore().projectID({opened.pid, opened.element.hash()}), school);
        EXPECT_EQ(latestFocusedIn(school), opened.element);
        desktop.focusWindow(developmentWindows[0].element);
        advance(5s);
        ASSERT_EQ(runtime->projectStore().activeProjectID().get(), development);
        runSwitch(school, 0s);
        EXPECT_EQ(desktop.frontmostPid(), opened.pid);
        EXPECT_EQ(latestFocusedIn(school), opened.element);
    }
}

// Under a window manager that focuses every window it shows again (as fluxbox does), the user chooses a
// window of School while the switch back there shows the others: a click before the window manager's
// focus of it (an echo of the program's own restore still expected) or after (that focus already taken
// for the echo), or a focus with no press (the window manager's keys, a task list) while another window
// has it. The window chosen keeps the focus through the restores that come after, is School's latest
// focus, and the next round trip comes back to it.
enum class ChoiceDuringSwitch { clickBeforeItsFocus, clickAfterItsFocus, focusWithoutClick };

class AppRuntimeSwitchChoiceTest : public AppRuntimeSwitchEchoTest,
                                   public ::testing::WithParamInterface<ChoiceDuringSwitch> {
protected:
    AppRuntimeSwitchChoiceTest() {
        platform.input = &input;
        desktop.setWindowManagerAbilities({.restoresWithoutFocus = false});
    }
    SimGlobalInput input;
};

TEST_P(AppRuntimeSwitchChoiceTest, AWindowTheUserChoosesDuringASwitchIsTheUsersFocusAndKeepsIt) {
    ASSERT_NO_FATAL_FAILURE(launchWithProjects(4));
    desktop.focusWindow(schoolWindows[0].element);
    advance(20s);

    // A round trip tells the order School's windows come back in: the one used last, then the others.
    const SimCallMatcher restores{.kind = SimCallKind::setAttribute,
                                  .name = std::string(ax::attribute::minimized)};
    runSwitch(development, 0s);
    const std::size_t from = desktop.calls(restores).size();
    runSwitch(school, 0s);
    std::vector<SoloWindow> order;
    const std::vector<SimCallRecord> calls = desktop.calls(restores);
    for (std::size_t index = from; index < calls.size(); ++index)
        for (const SoloWindow& window : schoolWindows)
            if (window.element == calls[index].element) order.push_back(window);
    ASSERT_EQ(order.size(), 4u);
    ASSERT_EQ(order.front().element, schoolWindows[0].element);
    const SoloWindow chosen = order[1];

    runSwitch(development, 0s);
    // The choice comes as the program asks for the restore of the window named here.
    const std::map<ChoiceDuringSwitch, SoloWindow> restoredThen{
        {ChoiceDuringSwitch::clickBeforeItsFocus, chosen},
        {ChoiceDuringSwitch::clickAfterItsFocus, order[2]},
        {ChoiceDuringSwitch::focusWithoutClick, order[3]}};
    desktop.onCall({.kind = SimCallKind::setAttribute,
                    .name = std::string(ax::attribute::minimized),
                    .element = restoredThen.at(GetParam()).element},
                   [&] {
                       if (GetParam() != ChoiceDuringSwitch::focusWithoutClick)
                           input.leftDownIn(chosen.element, chosen.pid);
                       if (GetParam() != ChoiceDuringSwitch::clickAfterItsFocus)
                           desktop.focusWindow(chosen.element);
                   });
    runSwitch(school, 0s);
    EXPECT_EQ(desktop.frontmostPid(), chosen.pid) << "the switch took the focus the user gave";
    const auto latest = runtime->projectStore().latestFocusedWindowID(school);
    ASSERT_TRUE(latest.has_value());
    EXPECT_EQ(latest->processIdentifier, chosen.pid);
    advance(20s);
    runSwitch(development, 0s);
    runSwitch(school, 0s);
    EXPECT_EQ(desktop.frontmostPid(), chosen.pid) << "back in School";
}

INSTANTIATE_TEST_SUITE_P(Choices, AppRuntimeSwitchChoiceTest,
                         ::testing::Values(ChoiceDuringSwitch::clickBeforeItsFocus,
                                           ChoiceDuringSwitch::clickAfterItsFocus,
                                           ChoiceDuringSwitch::focusWithoutClick),
                         [](const auto& info) {
                             switch (info.param) {
                                 case ChoiceDuringSwitch::clickBeforeItsFocus:
                                     return "ClickBeforeItsFocus";
                                 case ChoiceDuringSwitch::clickAfterItsFocus:
                                     return "ClickAfterItsFocus";
                                 case ChoiceDuringSwitch::focusWithoutClick:
                                     break;
                             }
                             return "FocusWithoutClick";
                         });

// While a switch runs, someone opens a window of an application outside both projects and closes
// another: the application is read again and both changes reach the window list.
TEST_F(AppRuntimeSwitchEchoTest, WhatOthersDoDuringASwitchIsStillFollowed) {
    SimApplication other;
    other.name = "Other";
    other.identifier = "org.example.other";
    auto builder = desktop.addApplication(std::move(other));
    builder.addWindow({.title = std::string("closing")});
    const AccessibilityElement closing = builder.window(0);
    const std::int32_t pid = builder.pid();
    launchWithProjects(2);
    ASSERT_TRUE(isManaged(closing));

    AccessibilityElement opened{};
    desktop.onCall({.kind = SimCallKind::setAttribute, .name = std::string(ax::attribute::minimized)}, [&] {
        opened = desktop.addWindow(pid, {.title = std::string("opened during the switch")});
        desktop.destroyWindow(closing);
    });
    const std::size_t before = scansOf(pid);
    runSwitch(development, 0s);
    advance(20s);
    EXPECT_GT(scansOf(pid), before);
    EXPECT_TRUE(isManaged(opened));
    EXPECT_FALSE(isManaged(closing));
}

// Several windows of one application that open together (minimised, so that no focus moves) are one
// rescan of it, not one each.
TEST_F(AppRuntimeSwitchEchoTest, EventsOfOneApplicationThatArriveTogetherAreOneRescan) {
    SimApplication other;
    other.name = "Other";
    other.identifier = "org.example.other";
    auto builder = desktop.addApplication(std::move(other));
    builder.addWindow({.title = std::string("first")});
    const std::int32_t pid = builder.pid();
    launchWithProjects(1);

    mark();
    const std::size_t before = scansOf(pid);
    std::vector<AccessibilityElement> opened;
    for (int n = 0; n < 3; ++n)
        opened.push_back(desktop.addWindow(pid, {.title = "other " + std::to_string(n), .minimized = true}));
    advance(100ms);
    // Whole-desktop discoveries read every application; the rest read this one.
    EXPECT_EQ(scansOf(pid) - before - static_cast<std::size_t>(discoveries(false)), 1u);
    advance(20s);
    for (const AccessibilityElement& window : opened) EXPECT_TRUE(isManaged(window));
}

}  // namespace
}  // namespace quorvane::testing

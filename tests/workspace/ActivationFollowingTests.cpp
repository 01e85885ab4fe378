/*
 * Checks that bringing an application to the front switches the workspace to the project of its
 * window and focuses that window. An activation leads to a scan of the application's windows,
 * repeated after growing pauses while no window is eligible, and then to a project switch. The
 * tests observe this through the store's active project, the controller's list of switch results,
 * the desktop's call record and the log. Some start calls without waiting for them, to overlap an
 * activation with another one or with a running switch.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "observation/WindowObservationController.h"
#include "workspace/WorkspaceSimFixture.h"
#include "workspace/WorkspaceTestProjects.h"

namespace quorvane::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

class ActivationFollowing : public WorkspaceSim {
protected:
    std::int32_t pidOf(const AccessibilityElement& element) { return managed(element).processIdentifier; }

    // The user brings the window's application to the front.
    std::int32_t activateAsUser(const AccessibilityElement& element) {
        // Activating the application and focusing the window are separate actions on the desktop;
        // the second decides which of its windows is in front.
        const std::int32_t pid = pidOf(element);
        desktop.activateApplication(pid);
        desktop.focusWindow(element);
        return pid;
    }

    // Milliseconds after `start` at which the application's windows were listed: one per attempt.
    std::vector<double> scansOf(std::int32_t pid, UptimeInstant start) const {
        // An attempt asks the application element for its window list, so these calls reveal both
        // the number and the timing of attempts.
        std::vector<double> times;
        for (const SimCallRecord& call : desktop.calls({.name = std::string(ax::attribute::windows),
                                         .element = AccessibilityElement::application(pid)}))
            times.push_back(std::chrono::duration<double, std::milli>(call.at - start).count());
        return times;
    }

    // Returns once the call has finished, including its retries; tests that need overlap use start
    // instead.
    void follow(std::int32_t pid) { run(controller().followApplicationActivation(pid)); }
};

// Development holds two windows, so the focus check shows that the activated window is chosen and
// not merely any member of the project.
TEST_F(ActivationFollowing, AWindowOfAnotherProjectSwitchesThereAndFocusesIt) {
    open();
    addAssigned("Notes", school);
    const auto terminal = addAssigned("Terminal", development);
    addAssigned("Editor", development);
    const std::int32_t pid = activateAsUser(terminal);

    follow(pid);

    EXPECT_EQ(store().activeProjectID().get(), development);
    ASSERT_EQ(controller().state().results.get().size(), 1u);
    EXPECT_EQ(controller().state().results.get().back().focusedWindowID, managed(terminal).id);
    EXPECT_EQ(desktop.frontmostPid(), pid);
}

// The pauses add up: 0, then 120, 120 + 300 = 420 and 420 + 600 = 1020 ms. The window lies on
// another Space, so no attempt finds it eligible and the active project stays as it was.
TEST_F(ActivationFollowing, WithoutAnEligibleWindowItTriesFourTimesAfter0_120_300And600Ms) {
    open();
    addAssigned("Notes", school);
    const auto hidden = addAssigned("Chat", development, SimWindow{.title = "Chat"});
    desktop.moveWindowToSpace(hidden, 1);
    const std::int32_t pid = pidOf(hidden);
    desktop.activateApplication(pid);
    // Scans made while the windows were being set up would otherwise be counted as attempts.
    desktop.clearCallLog();
    const UptimeInstant start = clock.uptime();

    follow(pid);

    EXPECT_THAT(scansOf(pid, start), ElementsAre(0, 120, 420, 1020));
    const std::vector<std::string> lines = logLines("windowing");
    // Four lines for four attempts: the message is also written for the one that has no further
    // attempt after it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Retrying application activation for PID " + std::to_string(pid)),
              4);
    EXPECT_EQ(store().activeProjectID().get(), school);
    EXPECT_TRUE(controller().state().results.get().empty());
}

// A full-screen window settles the matter at the first scan, whereas a minimised one may still
// come back, so all four attempts are used. In both cases the project and the window's minimised
// state stay unchanged.
TEST_F(ActivationFollowing, FullScreenEndsAtOnceAndAWindowTheUserMinimisedIsNotFollowed) {
    struct Case {
        const char* application;
        SimWindow window;
        std::size_t attempts;
    };
    const std::vector<Case> cases{
        {"FullScreenPlayer", SimWindow{.title = "Film", .fullScreen = true}, 1},
        {"MinimisedPlayer", SimWindow{.title = "Film", .minimized = true}, 4},
    };
    open();
    addAssigned("Notes", school);
    // In a freeform project no window takes a tile, so a minimised one is no layout member.
    const std::vector<ProjectLayoutConfiguration> layouts = store().projectLayouts().get();
    // The loop runs over a copy of the layouts and edits a copy of each, so updating the store
    // does not disturb the iteration.
    for (ProjectLayoutConfiguration layout : layouts) {
        if (layout.projectID != development) continue;
        layout.preset = LayoutPreset::freeform;
        ASSERT_FALSE(store().updateProjectLayout(layout).has_value());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.application);
        const auto window = addAssigned(c.application, development, c.window);
        const std::int32_t pid = pidOf(window);
        desktop.activateApplication(pid);
        desktop.clearCallLog();

        follow(pid);

        // Only the number of scans matters here, so any start time will do.
        EXPECT_EQ(scansOf(pid, clock.uptime()).size(), c.attempts);
        EXPECT_EQ(store().activeProjectID().get(), school);
        EXPECT_EQ(minimized(window), c.window.minimized);
    }
    EXPECT_TRUE(controller().state().results.get().empty());
}

// The switch to development minimises the notes itself, which sets them apart from a window the
// user minimised: activating them leads back to school and restores them.
TEST_F(ActivationFollowing, AWindowTheSystemMinimisedIsFollowedAndComesBack) {
    open();
    const auto notes = addAssigned("Notes", school);
    addAssigned("Terminal", development);
    run(controller().switchProject(development, std::nullopt, std::make_shared<GeometryWriteLease>()));
    ASSERT_TRUE(minimized(notes));

    follow(activateAsUser(notes));

    EXPECT_EQ(store().activeProjectID().get(), school);
    EXPECT_FALSE(minimized(notes));
    // The earlier switch left a result as well, so the one to check is the last.
    EXPECT_EQ(controller().state().results.get().back().focusedWindowID, managed(notes).id);
}

// The board and the pause are lifted again after their part, so that the final part, with two
// overlapping calls, tests supersession alone.
TEST_F(ActivationFollowing, TheBoardANewerActivationAndAPauseEachEndTheCall) {
    open();
    addAssigned("Notes", school);
    const auto terminal = addAssigned("Terminal", development);
    const auto editor = addAssigned("Editor", development);

    controller().setProjectBoardPresented(true);
    // An unchanged generation shows that the call ended before it registered as a new activation,
    // so it could not have superseded an earlier one.
    const std::uint64_t generation = controller().state().applicationActivationGeneration.get();
    follow(activateAsUser(terminal));
    EXPECT_EQ(controller().state().applicationActivationGeneration.get(), generation);
    controller().setProjectBoardPresented(false);

    controller().setAutomationPaused(true);
    follow(activateAsUser(terminal));
    controller().setAutomationPaused(false);
    EXPECT_EQ(store().activeProjectID().get(), school);

    // The first call stops at its test after the rescan; only the second switches, to its own window.
    const WindowIdentifier terminalID = managed(terminal).id;
    const WindowIdentifier editorID = managed(editor).id;
    // Holding the window scans keeps the first call suspended in the middle of an attempt while
    // the second begins.
    SimHang scans = desktop.hangCalls({.name = std::string(ax::attribute::windows)});
    bool firstDone = false;
    bool secondDone = false;
    desktop.activateApplication(terminalID.processIdentifier);
    start(controller().followApplicationActivation(terminalID.processIdentifier), firstDone);
    main.runUntilIdle();
    // Without this wait the second activation could arrive before the first call has reached its
    // scan, and the overlap would not be tested.
    scans.waitUntilHeld();
    desktop.activateApplication(editorID.processIdentifier);
    desktop.focusWindow(editor);
    start(controller().followApplicationActivation(editorID.processIdentifier), secondDone);
    main.runUntilIdle();
    scans.release();
    drive([&] { return firstDone && secondDone; });
    EXPECT_EQ(store().activeProjectID().get(), development);
    ASSERT_EQ(controller().state().results.get().size(), 1u);
    // Both windows belong to development, so the active project cannot tell which call switched;
    // the focused window can.
    EXPECT_EQ(controller().state().results.get().back().focusedWindowID, managed(editor).id);
}

// The follow call begins inside the switch, at the moment the notes' minimised state is written.
// It has to wait for the switch, and then finds development already active, so it adds no second
// result.
TEST_F(ActivationFollowing, AnActivationDuringASwitchWaitsForTheSwitchBeforeItDecides) {
    open();
    const auto notes = addAssigned("Notes", school);
    const auto terminal = addAssigned("Terminal", development);
    const std::int32_t terminalPid = pidOf(terminal);
    // The user activates the terminal while the switch minimises the notes.
    bool followed = false;
    whenMinimizedStateWritten(notes, [&] {
        desktop.activateApplication(terminalPid);
        start(controller().followApplicationActivation(terminalPid), followed);
    });

    run(controller().switchProject(development, std::nullopt, std::make_shared<GeometryWriteLease>()));
    // run waits for the switch alone; the follow call started by the callback has to be driven to
    // its end separately.
    drive([&] { return followed; });

    // Deciding during the switch would have failed its first attempt and retried.
    for (const std::string& line : logLines("windowing"))
        EXPECT_FALSE(line.starts_with("Retrying application activation")) << line;
    EXPECT_EQ(store().activeProjectID().get(), development);
    EXPECT_EQ(controller().state().results.get().size(), 1u) << "the terminal's project is already active";
}

// The runtime's wiring: window observation reports activations, and each is followed. Under X11 focus,
// restoring and minimising move the activation; those activations answer the system's own requests and
// must not be followed, or the switch would lose its final focus.
TEST_F(ActivationFollowing, UnderX11FocusASwitchIsNotDisturbedByTheActivationsItCausesItself) {
    desktop.setFocusMode(SimFocusMode::x11);
    open();
    const auto notes = addAssigned("Notes", school);
    const auto mail = addAssigned("Mail", school);
    const auto terminal = addAssigned("Terminal", development);
    const auto editor = addAssigned("Editor", development);
    // The recorded focus makes the editor the window that the switch to development must leave in
    // front, not the terminal.
    ASSERT_TRUE(store().recordFocus(managed(editor).id));
    activateAsUser(mail);

    auto observation =
        WindowObservationController::create(&store(), &rig.mutations,
                                            {&desktop.accessibility(), &desktop.applications(),
                                             &desktop.processes(), &main, &pool, &clock, &clock, &uuids},
                                            {});
    std::vector<std::int32_t> followed;
    std::vector<TaskHandle<void>> following;
    // True for an empty list as well, so the first drive can finish when no activation was
    // reported.
    const auto allFollowed = [&] {
        return std::all_of(following.begin(), following.end(),
                           [](const auto& task) { return task.isDone(); });
    };
    observation->setOnApplicationActivated([&](std::int32_t pid) {
        followed.push_back(pid);
        // The handles are kept so the test can wait for the calls it started from the callback.
        following.push_back(spawn(main, controller().followApplicationActivation(pid)));
    });
    // Observation starts after the mail was activated, so that activation is not among those
    // reported.
    observation->startObserving(rig.discovery);

    run(controller().switchProject(development, std::nullopt, std::make_shared<GeometryWriteLease>()));
    drive(allFollowed);

    EXPECT_TRUE(followed.empty());
    EXPECT_TRUE(minimized(notes));
    EXPECT_FALSE(minimized(terminal));
    ASSERT_EQ(controller().state().results.get().size(), 1u);
    EXPECT_EQ(controller().state().results.get().back().focusedWindowID, managed(editor).id);
    EXPECT_EQ(desktop.frontmostPid(), pidOf(editor));

    // The user's own activation is followed.
    const std::int32_t user = activateAsUser(mail);
    // The report arrives while the loop is being driven, so the list must first be non-empty;
    // allFollowed alone would be satisfied immediately.
    drive([&] { return !followed.empty() && allFollowed(); });
    EXPECT_EQ(store().activeProjectID().get(), school);
    // Following the mail causes a second switch with activations of its own, and a single entry
    // shows that those are not reported either.
    EXPECT_THAT(followed, ElementsAre(user));
    EXPECT_FALSE(minimized(mail));
    // The callback refers to local vectors, so observation stops while they still exist.
    observation->stopObserving();
}

}  // namespace
}  // namespace quorvane::testing

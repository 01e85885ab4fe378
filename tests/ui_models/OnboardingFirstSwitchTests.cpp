/*
 * Starts the application, brings setup to the step where the user first switches project, then
 * runs that switch and the way back. A test calls launchAtFirstSwitch() before it touches
 * firstSwitch, waits for the readiness it needs, and then drives the coroutines through start() or
 * await(), which move the clock themselves. Results are judged in three places: the answer, where
 * an empty optional means success and text is a message for the user, the store's active project,
 * and the progress held by the onboarding controller. The parameterised fixture adds a switch that
 * completes but leaves one window in trouble.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "app/AppRuntimeSimFixture.h"
#include "app/OnboardingController.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/models/OnboardingFirstSwitch.h"
#include "ui/models/OnboardingFlow.h"
#include "ui/models/ProjectBoardView.h"
#include "workspace/WorkspaceController.h"

// Setup's guided switch and its undo on the whole application in virtual time.
namespace quorvane::testing {
namespace {

using Step = OnboardingStep;
using Answer = std::optional<std::string>;

// Result slot shared by a running coroutine and the test. An empty answer means success, so done
// is needed to tell a finished task from one that is still waiting.
struct Awaited {
    Answer answer;
    bool done = false;
};

// Takes the slot as a shared pointer by value, so the coroutine frame keeps it alive even if the
// test lets go of its copy while the task is suspended. The answer is stored before done is set,
// so a reader that sees done also sees the answer.
Task<void> capture(Task<Answer> task, std::shared_ptr<Awaited> out) {
    out->answer = co_await std::move(task);
    out->done = true;
}

class OnboardingFirstSwitchTest : public AppRuntimeSim {
protected:
    // Empty until launchAtFirstSwitch() fills it, because its collaborators are references into a
    // runtime that exists only after launch(). As a member of the derived fixture it is destroyed
    // before the base fixture's members.
    std::optional<OnboardingFirstSwitch> firstSwitch;

    OnboardingController& onboarding() { return *runtime->onboarding(); }
    const ProjectID& active() { return runtime->projectStore().activeProjectID().get(); }

    // Launches and walks setup up to its first-switch step.
    void launchAtFirstSwitch() {
        launch();
        // Completes the steps in their declared order and stops before firstSwitch, which leaves
        // that step as the next one. The projects step goes through its own call, which deals with
        // the shortcuts as well.
        for (const Step step : OnboardingProgress::stepOrder) {
            if (step == Step::firstSwitch) break;
            if (step == Step::projects)
                onboarding().completeStepWithShortcuts(step);
            else
                onboarding().completeStep(step);
        }
        AppRuntimeController* r = runtime.get();
        // The two callbacks ask the runtime each time they are called instead of keeping a value
        // from launch, so a test may change access afterwards and have the switch see it.
        firstSwitch.emplace(OnboardingFirstSwitch::Collaborators{
            onboarding(), runtime->projectStore(), runtime->collaborators().workspace,
            [r] { return r->capabilityPolicy().get().admitsExplicitCommands; },
            [r] { return r->permission().windowManagerAbilities().waylandSession; }});
    }
    // Starts the action and runs virtual time for up to 10 s or until it ends.
    std::shared_ptr<Awaited> start(Task<Answer> task) {
        // The slot is returned whether or not the task ended: 1000 turns of 10 ms make the 10 s
        // limit. A caller that expects a parked task checks done and may go on advancing time with
        // the same slot.
        auto out = std::make_shared<Awaited>();
        spawn(main, capture(std::move(task), out));
        for (int step = 0; step < 1000 && !out->done; ++step) advance(10ms);
        return out;
    }
    // Window and project are taken by value because a coroutine can outlive the full expression
    // that called it; references to temporaries could dangle after a suspension.
    Task<void> assign(WindowDescriptor window, ProjectID project) {
        std::optional<ProjectID> destination = std::move(project);
        EXPECT_EQ(co_await runtime->workspace().assignWindow(std::move(window), std::move(destination)),
                  std::nullopt);
    }
    // A task that misses the limit leaves its answer empty, which looks like success, so the check
    // on done is what exposes a hang.
    Answer await(Task<Answer> task) {
        const auto out = start(std::move(task));
        EXPECT_TRUE(out->done);
        return out->answer;
    }
};

TEST_F(OnboardingFirstSwitchTest, SwitchesToTheNextProjectCompletesTheStepAndUndoes) {
    launchAtFirstSwitch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    // Copied, since active() returns a reference to the store's current value and the switch is
    // about to change it.
    const ProjectID source = active();
    const std::optional<ProjectID> target = firstSwitch->target();
    ASSERT_TRUE(target);
    ASSERT_NE(*target, source);

    EXPECT_EQ(await(firstSwitch->performFirstSwitch()), std::nullopt);
    EXPECT_EQ(active(), *target);
    EXPECT_EQ(onboarding().progress().get().nextStep(), Step::finish);
    // The project left is kept in the progress, and the undo below goes back to it and clears it.
    EXPECT_EQ(onboarding().progress().get().firstSwitchSource, source);
    EXPECT_TRUE(onboarding().progress().get().usableWorkspaceDate);
    EXPECT_FALSE(firstSwitch->isWorking().get());

    EXPECT_EQ(await(firstSwitch->returnToPreviousProject()), std::nullopt);
    EXPECT_EQ(active(), source);
    EXPECT_FALSE(onboarding().progress().get().firstSwitchSource);
    EXPECT_EQ(onboarding().progress().get().nextStep(), Step::finish) << "undo does not reopen the step";
}

// While the runtime waits for access the switch is parked: the window stays busy until it runs.
TEST_F(OnboardingFirstSwitchTest, AParkedSwitchKeepsTheWindowBusyUntilAccessReturns) {
    // Access is taken away before launch, so the runtime comes up waiting and the switch cannot
    // run at once.
    desktop.setTrusted(false);
    launchAtFirstSwitch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::waitingForAccessibility()));
    const ProjectID source = active();
    EXPECT_EQ(await(firstSwitch->returnToPreviousProject()),
              std::string(OnboardingFirstSwitch::previousUnavailable))
        << "nothing recorded yet";

    // The task cannot finish here, so this call uses up the full 10 s of virtual time before it
    // returns the unfinished slot.
    const auto parked = start(firstSwitch->performFirstSwitch());
    EXPECT_FALSE(parked->done);
    EXPECT_TRUE(firstSwitch->isWorking().get());
    // The source is recorded as soon as the switch is asked for, while the step stays open until
    // the switch has really run.
    EXPECT_EQ(onboarding().progress().get().firstSwitchSource, source);
    EXPECT_EQ(onboarding().progress().get().nextStep(), Step::firstSwitch);
    // A recorded source is not enough for an undo: while the switch is parked the answer is the
    // same as with nothing recorded.
    EXPECT_EQ(await(firstSwitch->returnToPreviousProject()),
              std::string(OnboardingFirstSwitch::previousUnavailable));

    desktop.setTrusted(true);
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    // Waits on the original slot, so this proves that the parked request itself resumes; the test
    // does not ask for a second switch.
    for (int step = 0; step < 1000 && !parked->done; ++step) advance(10ms);
    ASSERT_TRUE(parked->done);
    EXPECT_EQ(parked->answer, std::nullopt);
    EXPECT_FALSE(firstSwitch->isWorking().get());
    EXPECT_NE(active(), source);
    EXPECT_EQ(onboarding().progress().get().nextStep(), Step::finish);
}

// Covers a user who changes project outside the guided step, first forwards and then back, with a
// source already recorded.
TEST_F(OnboardingFirstSwitchTest, ASwitchByOtherMeansOnlyCompletesAndUndoLaysTheSourceOutAgain) {
    launchAtFirstSwitch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    const ProjectID source = active();
    onboarding().recordFirstSwitchSource(source);
    const ProjectID third = runtime->projectStore().projects().get().back().id;
    ASSERT_NE(third, source);
    runtime->switchProject(third);
    advance(2s);
    ASSERT_EQ(active(), third);
    // The number of recorded results is the evidence below that the guided action ran no further
    // switch; an unchanged active project alone would not rule out a repeated one.
    const std::size_t switches = runtime->workspace().state().results.get().size();

    EXPECT_EQ(await(firstSwitch->performFirstSwitch()), std::nullopt);
    EXPECT_EQ(active(), third) << "no second switch";
    EXPECT_EQ(runtime->workspace().state().results.get().size(), switches);
    EXPECT_EQ(onboarding().progress().get().nextStep(), Step::finish);

    // The user went back by other means: undo arranges the source and forgets it.
    runtime->switchProject(source);
    advance(2s);
    ASSERT_EQ(active(), source);
    EXPECT_EQ(await(firstSwitch->returnToPreviousProject()), std::nullopt);
    EXPECT_FALSE(onboarding().progress().get().firstSwitchSource);
}

// An undo whose switch back leaves a window of the other project behind says so, and names the undo by
// its button.
// The first switch with a failure says where to see which window failed: the board, which marks a window
// its layout could not place (one too large for any tile), or Diagnostics, where a window of the project
// left refused to be minimised.
class OnboardingFirstSwitchFailureTest : public OnboardingFirstSwitchTest,
                                         public ::testing::WithParamInterface<bool> {};

// The parameter picks the failure: true gives a window in the project being left that cannot be
// minimised, false gives a window in the target project that is too large for its tile.
TEST_P(OnboardingFirstSwitchFailureTest, ASwitchWithFailuresSaysWhereToSeeWhichWindowFailed) {
    const bool refusesMinimise = GetParam();
    launchAtFirstSwitch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    const auto target = firstSwitch->target();
    ASSERT_TRUE(target.has_value());
    ProjectStore& store = runtime->projectStore();
    // Iterates over a copy, because updateProjectLayout() changes the store's list inside the
    // loop.
    for (ProjectLayoutConfiguration configuration : std::vector(store.projectLayouts().get()))
        if (configuration.projectID == *target) {
            configuration.preset = LayoutPreset::grid;
            EXPECT_EQ(store.updateProjectLayout(configuration), std::nullopt);
        }
    const std::string title = refusesMinimise ? "Stubborn" : "Tall";
    if (refusesMinimise)
        addWindow({.title = title, .minimizedSettable = false},
                  {.identifier = "org.example.stubborn", .name = "Stubborn"});
    else
        addWindow({.title = title, .frame = Rect(300, 200, 900, 1100), .minimumSize = Size(900, 1100)},
                  {.identifier = "org.example.tall", .name = "Tall"});
    runtime->discovery().refresh(true);
    advance(1s);
    // Also a copy: the iterator found here is read again after the switch, when discovery may have
    // replaced its own list.
    const auto windows = runtime->discovery().windows().get();
    const auto window = std::find_if(windows.begin(), windows.end(),
                                     [&](const WindowDescriptor& each) { return each.title == title; });
    ASSERT_NE(window, windows.end());
    // The window has to sit on the side of the switch where it fails: minimising concerns the
    // project left, tiling the project entered.
    run(assign(*window, refusesMinimise ? active() : *target));
    advance(2s);

    const Answer answer = await(firstSwitch->performFirstSwitch());
    // The switch itself goes through in both cases; the answer reports a window that failed, not a
    // switch that was refused.
    ASSERT_EQ(active(), *target);
    const auto& results = runtime->workspace().state().results.get();
    ASSERT_FALSE(results.empty());
    const auto& layout = results.back().layoutResult;
    // The same lookup the board uses for its marks, applied to the latest result. A result without
    // a layout counts as not marked.
    const bool marked = layout && layoutFailuresOf(*layout, store).contains(window->id);
    if (refusesMinimise) {
        EXPECT_EQ(answer, std::string(OnboardingFirstSwitch::switchedWithFailuresInDiagnostics));
        // A refused minimise is absent from the layout failures, so sending the user to the board
        // would show them nothing.
        EXPECT_FALSE(marked);
    } else {
        EXPECT_EQ(answer, std::string(OnboardingFirstSwitch::switchedWithFailures));
        EXPECT_TRUE(marked) << "the board does not mark the window that failed";
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, OnboardingFirstSwitchFailureTest, ::testing::Values(false, true),
                         [](const auto& info) {
                             return info.param ? "RefusedMinimise" : "TooLargeForATile";
                         });

TEST_F(OnboardingFirstSwitchTest, AnUndoThatLeavesAWindowBehindNamesItsButton) {
    launchAtFirstSwitch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    // The first switch must succeed before the stubborn window exists, so that the failure belongs
    // to the way back alone.
    ASSERT_EQ(await(firstSwitch->performFirstSwitch()), std::nullopt);
    // A window of the project switched to that refuses to be minimised.
    addWindow({.title = "Stubborn", .minimizedSettable = false},
              {.identifier = "org.example.stubborn", .name = "Stubborn"});
    runtime->discovery().refresh(true);
    advance(1s);
    const auto& windows = runtime->discovery().windows().get();
    const auto stubborn = std::find_if(windows.begin(), windows.end(), [](const WindowDescriptor& window) {
        return window.title == "Stubborn";
    });
    ASSERT_NE(stubborn, windows.end());
    // active() is now the project switched to, the one the undo will leave and whose windows it
    // has to minimise.
    run(assign(*stubborn, active()));

    const Answer answer = await(firstSwitch->returnToPreviousProject());
    // Fatal on mismatch, which also guarantees that the answer holds text before it is
    // dereferenced below.
    ASSERT_EQ(answer, std::string(OnboardingFirstSwitch::windowsNotRestored));
    EXPECT_NE(answer->find(onboarding::returnToPreviousProjectTitle), std::string::npos) << *answer;
    EXPECT_EQ(answer->find("Undo"), std::string::npos) << *answer;
}

}  // namespace
}  // namespace quorvane::testing

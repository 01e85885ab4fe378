/*
 * Follows the setup assistant from what its main button says to what pressing it saves. One
 * function turns the current step and a few facts into a title, hint, enabled state and action,
 * and is checked from a table. The other tests run those actions on a real controller whose
 * progress is stored in simulated user defaults. Because those defaults can be told to fail a
 * number of writes, the tests can show that a step counts as done only once it has been saved.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/OnboardingController.h"
#include "async/VirtualClock.h"
#include "platform/sim/SimUserDefaults.h"
#include "ui/models/OnboardingActions.h"

namespace quorvane::testing {
namespace {

using Step = OnboardingStep;
using onboarding::PrimaryAction;
using onboarding::PrimaryButtonInputs;

TEST(OnboardingPrimaryButtonTest, EachStepHasItsTitleHintAndEnabledState) {
    struct Case {
        const char* name;
        PrimaryButtonInputs inputs;
        std::string title;
        std::optional<std::string> hint;
        bool disabled;
        PrimaryAction action;
    };
    // Inputs left out keep their defaults. The first member is the next step and the second is
    // whether a window manager is trusted, so {Step::accessibility} alone is the untrusted case.
    const std::vector<Case> cases{
        {"welcome", {Step::welcome}, "Get started", std::nullopt, false, PrimaryAction::completeStep},
        {"untrusted",
         {Step::accessibility},
         "Continue",
         "Start a window manager that follows the EWMH standard to continue.",
         true,
         PrimaryAction::completeStep},
        {"trusted",
         {Step::accessibility, true},
         "Continue",
         "A window manager is managing windows",
         false,
         PrimaryAction::completeStep},
        {"projects",
         {Step::projects},
         "Use these projects",
         std::nullopt,
         false,
         PrimaryAction::completeStepWithShortcuts},
        {"no destinations",
         {Step::applications},
         "Continue",
         "Adding windows is optional.",
         false,
         PrimaryAction::completeStep},
        {"a destination chosen",
         {.next = Step::applications, .hasDestinations = true},
         "Continue",
         "Assign your selection, or leave it unassigned.",
         true,
         PrimaryAction::completeStep},
        {"one project",
         {.next = Step::firstSwitch, .projectCount = 1, .admitsExplicitCommands = true},
         "Continue",
         "You can undo this on the next screen.",
         false,
         PrimaryAction::firstSwitch},
        {"two projects",
         {.next = Step::firstSwitch, .projectCount = 2, .admitsExplicitCommands = true},
         "Switch project",
         "You can undo this on the next screen.",
         false,
         PrimaryAction::firstSwitch},
        {"runtime not ready",
         {.next = Step::firstSwitch, .projectCount = 2},
         "Switch project",
         "You can undo this on the next screen.",
         true,
         PrimaryAction::firstSwitch},
        {"finish", {Step::finish}, "Finish setup", std::nullopt, false, PrimaryAction::finish},
        {"no next step", {}, "Close", std::nullopt, false, PrimaryAction::close},
    };
    // The case name is attached to each expectation, because many rows share the same title and
    // hint.
    for (const Case& c : cases) {
        const auto button = onboarding::primaryButton(c.inputs);
        EXPECT_EQ(button.title, c.title) << c.name;
        // The hint is turned into an owned string first, so that text and absence can be compared
        // with the table in one expression.
        EXPECT_EQ(button.hint ? std::optional<std::string>(std::string(*button.hint)) : std::nullopt, c.hint)
            << c.name;
        EXPECT_EQ(button.isDisabled, c.disabled) << c.name;
        EXPECT_EQ(button.action, c.action) << c.name;
    }
}

// Defaults, store, clock and controller are built on each other in declaration order, and the
// controller must come last. A write failure set on `defaults` reaches the controller through the
// store.
class OnboardingActionsTest : public ::testing::Test {
protected:
    VirtualClock clock;
    SimUserDefaults defaults;
    UserDefaultsOnboardingProgressStore store{defaults};
    OnboardingController controller{store, clock};

    // Presses the primary button as the window would, for the steps the button completes itself.
    std::optional<std::string> press() {
        // Dereferenced below without a check, so press() may be called only while a step remains.
        // It also ignores the disabled state, which lets a test press a button the window would
        // have greyed out.
        const auto next = controller.progress().get().nextStep();
        const auto button =
            onboarding::primaryButton({next, controller.permissionIsCurrentlyTrusted().get()});
        return onboarding::completeStep(controller, *next, button.action);
    }
};

// Returned text means the step was not saved; no value means it was.
TEST_F(OnboardingActionsTest, ThePrimaryButtonWalksSetupAndAFailedSaveKeepsTheStep) {
    EXPECT_EQ(press(), std::nullopt);
    EXPECT_EQ(press(), std::nullopt);
    EXPECT_EQ(controller.progress().get().nextStep(), Step::accessibility);
    EXPECT_EQ(press(), std::string(onboarding::notSavedMessage)) << "the trust is not recorded yet";
    // The same press that just failed now succeeds, as completing this step depends on the
    // recorded trust.
    controller.setPermissionTrusted(true);
    EXPECT_EQ(press(), std::nullopt);
    EXPECT_EQ(press(), std::nullopt);
    EXPECT_EQ(controller.progress().get().nextStep(), Step::projects);
    // Fails exactly one write. The step must stay at projects, and the next press, with nothing
    // else changed, must succeed.
    defaults.failNextWrites(1);
    EXPECT_EQ(press(), std::string(onboarding::notSavedMessage));
    EXPECT_EQ(controller.progress().get().nextStep(), Step::projects);
    EXPECT_EQ(press(), std::nullopt);
    // The projects button uses the action that completes shortcuts as well, so one press finishes
    // both steps.
    EXPECT_TRUE(controller.progress().get().completedSteps.contains(Step::shortcuts));
}

TEST_F(OnboardingActionsTest, FinishAppliesTheUpdateChoiceThenClosesOnlyOnceSaved) {
    // Completes everything before finish in the defined order. Trust is set on each pass, though
    // the accessibility step is the one that needs it; projects goes through the shortcuts
    // variant, as its button does.
    for (const Step step : OnboardingProgress::stepOrder) {
        if (step == Step::finish) break;
        controller.setPermissionTrusted(true);
        if (step == Step::projects)
            controller.completeStepWithShortcuts(step);
        else
            controller.completeStep(step);
    }
    std::vector<bool> applied;
    // The choice is offered, its value is false, and the callback records what gets applied.
    onboarding::UpdateChoice choice{true, false, [&](bool value) { applied.push_back(value); }};
    defaults.failNextWrites(1);
    auto outcome = onboarding::finish(controller, choice);
    // After a failed save the window stays open with a message, but the update choice has already
    // been applied. A retry would apply it again if it were still offered, so the callback has to
    // tolerate repeats.
    EXPECT_EQ(outcome.localError, std::string(onboarding::notSavedMessage));
    EXPECT_FALSE(outcome.dismisses);
    EXPECT_EQ(applied, std::vector<bool>{false}) << "applied before the save";

    choice.isOffered = false;
    outcome = onboarding::finish(controller, choice);
    EXPECT_EQ(outcome.localError, std::nullopt);
    EXPECT_TRUE(outcome.dismisses);
    EXPECT_EQ(applied.size(), 1u) << "not offered: nothing changes";
}

// Each of the two moves saves a change of the skipped state, and a failed save is reported in the
// same way as for a step.
TEST_F(OnboardingActionsTest, SetUpLaterAndResumeMoveInAndOutOfTheCompletionCard) {
    // With no earlier skip, resuming succeeds without touching storage. The write count is read
    // before any failure is set up, so zero means nothing was attempted.
    EXPECT_EQ(onboarding::resumeSetup(controller), std::nullopt);
    EXPECT_EQ(defaults.writeCount(), 0) << "resume without a skip saves nothing";
    defaults.failNextWrites(1);
    EXPECT_EQ(onboarding::setUpLater(controller), std::string(onboarding::notSavedMessage));
    EXPECT_EQ(onboarding::setUpLater(controller), std::nullopt);
    // The card depends on the skipped flag alone: after a skip it offers to resume, after a real
    // completion it does not.
    const auto card = onboarding::completionCard(controller.progress().get().didSkip);
    EXPECT_EQ(card.title, "Pick up when you’re ready.");
    EXPECT_TRUE(card.offersResume);
    EXPECT_EQ(onboarding::resumeSetup(controller), std::nullopt);
    // Nothing was completed before the skip, so resuming leads back to the first step.
    EXPECT_EQ(controller.progress().get().nextStep(), Step::welcome);
    EXPECT_FALSE(onboarding::completionCard(false).offersResume);
}

}  // namespace
}  // namespace quorvane::testing

/*
 * Maps the current setup step to what the window shows around a page: phase, heading, card and
 * error line. Several steps share a phase, and phaseNumber alone decides which; the label and the
 * rows both build on it, so they cannot disagree. The functions keep no state, so the window can
 * call them again whenever the step or an input changes.
 */
#include "ui/models/OnboardingFlow.h"

#include "app/AccessibilityPermissionController.h"

namespace quorvane::onboarding {

int phaseNumber(std::optional<OnboardingStep> step) {
    if (!step) return 5;
    // There is no default case, so a compiler with switch warnings on can point to a step that was
    // added to the enum but not here.
    switch (*step) {
        case OnboardingStep::welcome:
            return 1;
        case OnboardingStep::privacy:
        case OnboardingStep::accessibility:
            return 2;
        case OnboardingStep::demonstration:
        case OnboardingStep::projects:
        case OnboardingStep::applications:
        case OnboardingStep::shortcuts:
            return 3;
        case OnboardingStep::firstSwitch:
            return 4;
        case OnboardingStep::finish:
            return 5;
    }
    // Only a value outside the cases above gets here; it counts as the last phase.
    return 5;
}

std::string phaseLabel(std::optional<OnboardingStep> step) {
    // The finish step and no step are both phase 5, but finish reads "Phase 5 of 5" and only no
    // step reads "All set".
    if (!step) return "All set";
    return "Phase " + std::to_string(phaseNumber(step)) + " of " + std::to_string(phaseCount);
}

std::vector<PhaseRow> phaseRows(std::optional<OnboardingStep> step) {
    // For the accessibility step this is 2: row 1 is completed, row 2 current and rows 3 to 5
    // upcoming. With no step it is 5, so the last row shows as current, not completed.
    const int current = phaseNumber(step);
    std::vector<PhaseRow> rows;
    for (int phase = 1; phase <= phaseCount; ++phase) {
        PhaseRow row;
        // Phases count from 1 and the titles from 0. The row keeps a view of static text, which
        // stays valid when the row is moved or copied.
        row.title = phaseTitles[static_cast<std::size_t>(phase - 1)];
        std::string_view word;
        if (phase < current) {
            row.state = PhaseState::completed;
            row.symbolName = "checkmark.circle.fill";
            word = "completed";
        } else if (phase == current) {
            row.state = PhaseState::current;
            row.symbolName = "circle.inset.filled";
            word = "current";
        } else {
            // The state is not set here because a new row starts as upcoming.
            row.symbolName = "circle";
            word = "upcoming";
        }
        // Puts the state into words, which the symbol shows only as a picture: "Access & privacy,
        // current".
        row.accessibilityLabel = std::string(row.title) + ", " + std::string(word);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The heading holds views, so each text has to be a literal or other static storage; a string
// built here would be gone once the function returns.
StepHeading stepHeading(OnboardingStep step) {
    switch (step) {
        case OnboardingStep::welcome:
            return {"Your computer, organized by project.",
                    "Create a little separation between the things you do. Let’s get your workspace ready."};
        case OnboardingStep::privacy:
            return {
                "Your workspace stays yours.",
                "Quorvane organizes your windows on this computer. You stay in control of what you share."};
        case OnboardingStep::accessibility:
            return {"Let Quorvane move your windows.",
                    "A window manager that follows the EWMH standard lets Quorvane arrange, minimize, and "
                    "restore the windows in your projects."};
        case OnboardingStep::demonstration:
            return {
                "Switch projects. See only what you need.",
                "Each project keeps its own windows together, so you can focus on what’s in front of you."};
        // These two steps share one heading, so moving between them leaves the header as it is.
        case OnboardingStep::projects:
        case OnboardingStep::shortcuts:
            return {"Your projects & shortcuts",
                    "Make these projects your own and choose how to switch between them. Your current "
                    "shortcuts are shown alongside each project."};
        case OnboardingStep::applications:
            return {"Add windows to projects",
                    "Choose a project for your open apps. You can leave anything unassigned and organize it "
                    "later."};
        case OnboardingStep::firstSwitch:
            return {"Try switching projects",
                    "Switch to another project to see your workspace change. Unassigned windows stay where "
                    "they are."};
        case OnboardingStep::finish:
            return {"Make room for your next project.",
                    "Your projects are ready. Keep working, and adjust the details whenever you need to."};
    }
    // An unlisted value gets an empty title and subtitle.
    return {};
}

// The inputs matter to four steps only: accessibility, demonstration, firstSwitch and finish.
// StepGroup owns its strings, unlike StepHeading, because the window manager's title is made at
// run time.
std::optional<StepGroup> stepGroup(OnboardingStep step, const StepGroupInputs& inputs) {
    switch (step) {
        case OnboardingStep::privacy:
            return StepGroup{"On this computer", "Your window and project details stay local."};
        case OnboardingStep::accessibility:
            // Nothing is granted on this desktop: the step checks that a window manager runs.
            if (inputs.permissionTrusted)
                return StepGroup{windowManagerManagingText(inputs.windowManagerName), ""};
            // The empty detail leaves a card with a title alone, in both accessibility cases.
            return StepGroup{"Start a window manager that follows the EWMH standard", ""};
        case OnboardingStep::demonstration:
            // Only the title follows the preview; the detail is the same for both sample projects.
            return StepGroup{inputs.demoMoved ? "Personal is in focus" : "School is in focus",
                             "Try switching the preview. Your real windows won’t move."};
        case OnboardingStep::firstSwitch:
            // The card describes the next project, so without one there is nothing to put in it.
            if (!inputs.hasOtherProject) return std::nullopt;
            return StepGroup{
                "Your next project",
                "Assigned windows in the current project will hide. Windows in this project will "
                "return."};
        case OnboardingStep::finish:
            // The usual text sends the user to the tray, which would be a dead end where no tray
            // shows the icon.
            if (!inputs.trayHostPresent)
                return StepGroup{"Ready when you are", std::string(noTrayFinishText)};
            return StepGroup{"Ready when you are",
                             "Find Quorvane in your tray to switch projects and open Settings."};
        // Steps without a card are listed by name, so that leaving one out of the switch stays
        // noticeable.
        case OnboardingStep::welcome:
        case OnboardingStep::projects:
        case OnboardingStep::shortcuts:
        case OnboardingStep::applications:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> errorLine(const std::optional<std::string>& localError,
                                     const std::optional<std::string>& controllerError) {
    // Only presence is tested, so an empty local message would still hide the controller's error.
    return localError ? localError : controllerError;
}

std::string errorAccessibilityLabel(std::string_view message) {
    return "Setup error: " + std::string(message);
}

}  // namespace quorvane::onboarding

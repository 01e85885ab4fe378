/*
 * Decides what the setup window's main button says and does, and runs the matching controller
 * calls. primaryButton derives title, hint, disabled state and action from its inputs alone; the
 * action it returns then tells completeStep which controller method to use. Progress changes go
 * through saved, which turns an exception into one fixed sentence, so callers get text and not a
 * thrown error.
 */
#include "ui/models/OnboardingActions.h"

#include "app/AccessibilityPermissionController.h"
#include "app/OnboardingController.h"
#include "ui/models/OnboardingFlow.h"

namespace quorvane::onboarding {
namespace {

// Runs a controller change; any failure leaves the user where they were with the not-saved sentence.
std::optional<std::string> saved(const std::function<void()>& change) {
    try {
        change();
        return std::nullopt;
    } catch (...) {
        return std::string(notSavedMessage);
    }
}

}  // namespace

PrimaryButton primaryButton(const PrimaryButtonInputs& in) {
    using Step = OnboardingStep;
    if (!in.next) return {closeTitle, std::nullopt, false, PrimaryAction::close};
    switch (*in.next) {
        case Step::welcome:
            return {"Get started", std::nullopt, false, PrimaryAction::completeStep};
        case Step::privacy:
        case Step::demonstration:
            return {"Continue", std::nullopt, false, PrimaryAction::completeStep};
        case Step::accessibility:
            return {"Continue",
                    in.permissionTrusted
                        ? windowManagerManagingText(in.windowManagerName)
                        : std::string("Start a window manager that follows the EWMH standard to continue."),
                    !in.permissionTrusted, PrimaryAction::completeStep};
        // Progress that stands at the shortcuts step gets the same button as the projects step,
        // because the one action covers both.
        case Step::projects:
        case Step::shortcuts:
            return {"Use these projects", std::nullopt, false, PrimaryAction::completeStepWithShortcuts};
        // The button is disabled while a project is picked, so a selection is not passed over
        // unnoticed. Assigning the windows, or setting each application back to unassigned,
        // enables it again.
        case Step::applications:
            return {"Continue",
                    std::string(in.hasDestinations ? "Assign your selection, or leave it unassigned."
                                                   : "Adding windows is optional."),
                    in.hasDestinations, PrimaryAction::completeStep};
        // Only the title depends on the project count: with one project it reads "Continue", yet
        // the action is still firstSwitch.
        case Step::firstSwitch:
            return {in.projectCount >= 2 ? "Switch project" : "Continue",
                    "You can undo this on the next screen.", !in.admitsExplicitCommands,
                    PrimaryAction::firstSwitch};
        case Step::finish:
            return {"Finish setup", std::nullopt, false, PrimaryAction::finish};
    }
    return {closeTitle, std::nullopt, false, PrimaryAction::close};
}

std::optional<std::string> completeStep(OnboardingController& onboarding, OnboardingStep step,
                                        PrimaryAction action) {
    return saved([&] {
        // Asks the controller again, because the trust shown when the button was built may have
        // changed by the time it is pressed. The throw is caught by saved, so this case also gives
        // the not-saved sentence.
        if (step == OnboardingStep::accessibility && !onboarding.permissionIsCurrentlyTrusted().get())
            throw OnboardingProgressError{OnboardingProgressError::Kind::accessibilityPermissionRequired};
        if (action == PrimaryAction::completeStepWithShortcuts)
            onboarding.completeStepWithShortcuts(step);
        else
            onboarding.completeStep(step);
    });
}

FinishOutcome finish(OnboardingController& onboarding, const UpdateChoice& updates) {
    // Runs outside saved: an exception from this callback reaches the caller, and the finish step
    // is then not attempted. An empty callback is skipped, since calling one would throw.
    if (updates.isOffered && updates.setAutomaticallyChecks)
        updates.setAutomaticallyChecks(updates.checksForUpdates);
    FinishOutcome outcome;
    outcome.localError = saved([&] { onboarding.completeStep(OnboardingStep::finish); });
    // Read from the progress after the attempt and not derived from localError, so the window
    // closes only when no step is left.
    outcome.dismisses = !onboarding.progress().get().nextStep();
    return outcome;
}

std::optional<std::string> setUpLater(OnboardingController& onboarding) {
    return saved([&] { onboarding.skip(); });
}

std::optional<std::string> resumeSetup(OnboardingController& onboarding) {
    if (!onboarding.progress().get().didSkip) return std::nullopt;
    return saved([&] { onboarding.resume(); });
}

bool launchAtLoginIsOn(LaunchAtLoginStatus status) {
    // Any status other than enabled shows as off, whatever its reason.
    return status == LaunchAtLoginStatus::enabled;
}

std::string launchAtLoginErrorText(std::string_view message) {
    return "Couldn’t update login settings: " + std::string(message) + ". Try again in General Settings.";
}

CompletionCard completionCard(bool didSkip, bool trayHostPresent) {
    // The application lives in the desktop's tray here, when it has one.
    const std::string_view text =
        trayHostPresent ? "Quorvane lives in your tray. Your projects and settings are always a click away."
                        : noTrayFinishText;
    // Skipping changes the title and offers to resume; the body text depends on the tray alone.
    if (didSkip) return {"Pick up when you’re ready.", text, true};
    return {"Make room for your next project.", text, false};
}

}  // namespace quorvane::onboarding

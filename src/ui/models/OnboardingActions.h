#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/OnboardingProgress.h"
#include "platform/LaunchAtLoginServicing.h"
#include "platform/WindowManagerAbilities.h"

namespace quorvane {

class OnboardingController;

// What the setup window's primary button does and shows, and the controller calls behind the window's
// own actions. Each action answers the window's new error text: none on success, else the not-saved
// sentence whatever the failure was.
namespace onboarding {

inline constexpr std::string_view notSavedMessage =
    "This step was not saved, so Quorvane kept you here. Check available disk space and try again.";
inline constexpr std::string_view closeTitle = "Close";

enum class PrimaryAction {
    completeStep,
    // Also records the shortcuts step.
    completeStepWithShortcuts,
    firstSwitch,
    finish,
    // Setup has no next step: close the window.
    close,
};

struct PrimaryButtonInputs {
    std::optional<OnboardingStep> next;
    bool permissionTrusted = false;
    // The applications step has a project chosen for some application.
    bool hasDestinations = false;
    int projectCount = 0;
    bool admitsExplicitCommands = false;
    // The name the found window manager publishes, if any.
    std::optional<std::string> windowManagerName{};
    // What the found window manager says it can do.
    WindowManagerAbilities windowManagerAbilities{};
    // A tray shows the tray icon.
    bool trayHostPresent = true;
};

struct PrimaryButton {
    std::string_view title;
    std::optional<std::string> hint;
    bool isDisabled = false;
    PrimaryAction action = PrimaryAction::completeStep;

    friend bool operator==(const PrimaryButton&, const PrimaryButton&) = default;
};

PrimaryButton primaryButton(const PrimaryButtonInputs& inputs);

// Completes `step`, the next step; the accessibility step only once the controller holds the trust.
std::optional<std::string> completeStep(OnboardingController& onboarding, OnboardingStep step,
                                        PrimaryAction action);

// The update choice of the finish page, offered only with an update service and no stored choice.
struct UpdateChoice {
    bool isOffered = false;
    bool checksForUpdates = true;
    std::function<void(bool)> setAutomaticallyChecks;
};

struct FinishOutcome {
    std::optional<std::string> localError;
    // Setup is complete: the window closes.
    bool dismisses = false;
};

// Applies the update choice first (it stays applied when saving fails), then completes `finish`.
FinishOutcome finish(OnboardingController& onboarding, const UpdateChoice& updates);

std::optional<std::string> setUpLater(OnboardingController& onboarding);
// Only a skipped setup resumes; otherwise just clears the error.
std::optional<std::string> resumeSetup(OnboardingController& onboarding);

// ---- The finish page and the completion card ----

inline constexpr std::string_view launchAtLoginTitle = "Open Quorvane when I log in";
inline constexpr std::string_view checkForUpdatesTitle = "Check for updates automatically";
inline constexpr std::string_view checkForUpdatesNote =
    "Quorvane looks for a new version once a day, so fixes reach you quickly. Nothing about your windows or "
    "projects is sent.";

bool launchAtLoginIsOn(LaunchAtLoginStatus status);
// "Couldn’t update login settings: <message>. Try again in General Settings."
std::string launchAtLoginErrorText(std::string_view message);

struct CompletionCard {
    std::string_view title;
    std::string_view text;
    bool offersResume = false;
};

CompletionCard completionCard(bool didSkip, bool trayHostPresent = true);
inline constexpr std::string_view resumeSetupTitle = "Resume setup";

}  // namespace onboarding
}  // namespace quorvane

#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/OnboardingProgress.h"

namespace quorvane {

// The frame every setup page shares: phases, the header, each step's heading and the card around its
// body. Pure: the window binds it to the controller's progress.
namespace onboarding {

inline constexpr int phaseCount = 5;
inline constexpr std::array<std::string_view, phaseCount> phaseTitles{
    "Welcome", "Access & privacy", "Your workspace", "Make it yours", "Ready to go"};

inline constexpr std::string_view windowTitle = "Welcome to Quorvane";
inline constexpr std::string_view sidebarHeadline = "A little more space.\nA lot more clarity.";
inline constexpr std::string_view sidebarTagline = "Your computer, organized by project.";
inline constexpr std::string_view previewAccessibilityLabel =
    "Preview of windows organized into separate projects";
inline constexpr std::string_view setUpLaterTitle = "Set up later";
inline constexpr std::string_view setUpLaterHelp =
    "Your workspace stays saved. To return, open Settings → General → Rerun onboarding.";
inline constexpr std::string_view setUpLaterFailure =
    "This step was not saved, so Quorvane kept you here. Check available disk space and try again.";

// 1–5; no next step is phase 5.
int phaseNumber(std::optional<OnboardingStep> step);

// "Phase 2 of 5", or "All set" when setup has no next step.
std::string phaseLabel(std::optional<OnboardingStep> step);

enum class PhaseState { completed, current, upcoming };

struct PhaseRow {
    std::string_view title;
    PhaseState state = PhaseState::upcoming;
    // "checkmark.circle.fill", "circle.inset.filled" or "circle".
    std::string_view symbolName;
    // The title, ", " and "completed", "current" or "upcoming".
    std::string accessibilityLabel;

    friend bool operator==(const PhaseRow&, const PhaseRow&) = default;
};

std::vector<PhaseRow> phaseRows(std::optional<OnboardingStep> step);

struct StepHeading {
    std::string_view title;
    std::string_view subtitle;
};

StepHeading stepHeading(OnboardingStep step);

// The titled card around a step's body; none for the steps whose body is not in one.
struct StepGroup {
    std::string title;
    std::string detail;

    friend bool operator==(const StepGroup&, const StepGroup&) = default;
};

struct StepGroupInputs {
    bool permissionTrusted = false;
    bool demoMoved = false;
    // The first-switch step has a project other than the active one to switch to.
    bool hasOtherProject = false;
    // The name the found window manager publishes, if any.
    std::optional<std::string> windowManagerName{};
    // A tray shows the tray icon.
    bool trayHostPresent = true;
};

// The last page's words when no tray shows the tray icon: the ways to Quorvane that work without it.
inline constexpr std::string_view noTrayFinishText =
    "There is no tray on this desktop. Switch projects with their shortcuts, and start Quorvane again to "
    "open the board and Settings.";

std::optional<StepGroup> stepGroup(OnboardingStep step, const StepGroupInputs& inputs);

inline constexpr std::string_view oneProjectText =
    "Your workspace has one project. You can add more whenever you need them.";
inline constexpr std::string_view returnToPreviousProjectTitle = "Return to previous project";

// The window's own error first, else the controller's; none shows no line.
std::optional<std::string> errorLine(const std::optional<std::string>& localError,
                                     const std::optional<std::string>& controllerError);
// "Setup error: " and the message.
std::string errorAccessibilityLabel(std::string_view message);

}  // namespace onboarding
}  // namespace quorvane

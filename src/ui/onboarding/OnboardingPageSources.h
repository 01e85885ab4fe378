#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/ProjectID.h"
#include "model/VirtualProject.h"
#include "model/WindowDescriptor.h"
#include "ui/models/SettingsTab.h"

namespace quorvane {

class InstalledApplicationsReading;
class KeyboardLayoutTranslating;
class LaunchAtLoginController;
class ReduceMotionReading;

// What the setup window's step bodies read and do beyond the onboarding controller. An absent source
// shows nothing for its part (or an empty list) and an absent action does nothing.
struct OnboardingPageSources {
    // Asks again, without a prompt, whether a window manager runs, and records the answer.
    std::function<void()> checkAccessibilityAgain;
    std::function<std::vector<VirtualProject>()> projects;
    std::function<std::optional<ProjectID>()> activeProject;
    KeyboardLayoutTranslating* keyboardLayout = nullptr;
    // Selects the settings page and opens the settings window (also when the page stays).
    std::function<void(SettingsTab)> openSettingsTab;
    InstalledApplicationsReading* installedApplications = nullptr;
    // The managed windows setup offers on the applications step, in discovery order.
    std::function<std::vector<WindowDescriptor>()> adoptionCandidates;
    // Runs the applications step's assignment of the picked windows.
    std::function<void()> assignSelected;
    std::function<void()> returnToPreviousProject;
    // Why the trial switch acted on no window, or left the other projects' windows shown, for the last page;
    // none when there is nothing to say.
    std::function<std::optional<std::string>()> trialSwitchNote;
    // The login item's state, and the change of it the finish page's toggle starts.
    LaunchAtLoginController* launchAtLogin = nullptr;
    std::function<void(bool)> setLaunchAtLogin;
    ReduceMotionReading* reduceMotion = nullptr;
};

}  // namespace quorvane

#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "async/TaskHandle.h"
#include "ui/OnboardingWindow.h"
#include "ui/models/OnboardingFirstSwitch.h"

namespace quorvane {

class AppRuntimeController;
class InstalledApplicationsReading;
class KeyboardLayoutTranslating;
class MainExecutor;
class ReduceMotionReading;

// The setup window at launch: shown while setup has a next step, with the runtime's state behind its
// primary button and pages. Main thread.
class OnboardingScene {
public:
    // What the pages need beyond the runtime; each may be absent (its part then shows nothing).
    struct Environment {
        KeyboardLayoutTranslating* keyboardLayout = nullptr;
        InstalledApplicationsReading* installedApplications = nullptr;
        ReduceMotionReading* reduceMotion = nullptr;
        std::function<void(SettingsTab)> openSettingsTab;
        // This program's process: its own windows are never offered.
        std::int32_t ownProcessIdentifier = 0;
    };

    // None when there is no setup progress or setup is finished or skipped.
    static std::unique_ptr<OnboardingScene> presentIfNeeded(AppRuntimeController& runtime, MainExecutor& main,
                                                            Environment environment);
    static std::unique_ptr<OnboardingScene> presentIfNeeded(AppRuntimeController& runtime,
                                                            MainExecutor& main) {
        return presentIfNeeded(runtime, main, Environment());
    }

    OnboardingWindow& window() { return *window_; }
    // Shows the window above the others and gives it the focus: when it opens, when it is opened again,
    // and once a switch it started has focused the project's window.
    void present();
    // Brings the window back to the front unless the user closed it, after a switch it started has
    // focused the project's window.
    void bringBack();

private:
    OnboardingScene(AppRuntimeController& runtime, MainExecutor& main, Environment environment);
    OnboardingPageSources pageSources(Environment& environment);
    std::optional<std::string> perform(onboarding::PrimaryAction action);
    void startTask(Task<void> task);
    Task<void> runFirstSwitch();
    Task<void> runReturnToPreviousProject();
    Task<void> runAssignment();

    AppRuntimeController& runtime_;
    MainExecutor& main_;
    OnboardingFirstSwitch firstSwitch_;
    std::unique_ptr<OnboardingWindow> window_;
    std::optional<TaskHandle<void>> task_;
    std::vector<Connection> connections_;
};

}  // namespace quorvane

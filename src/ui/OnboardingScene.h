#pragma once

#include <memory>
#include <optional>

#include "async/TaskHandle.h"
#include "ui/OnboardingWindow.h"
#include "ui/models/OnboardingFirstSwitch.h"

namespace quorvane {

class AppRuntimeController;
class MainExecutor;

// The setup window at launch: shown while setup has a next step, with the runtime's state behind its
// primary button. Main thread.
class OnboardingScene {
public:
    // None when there is no setup progress or setup is finished or skipped.
    static std::unique_ptr<OnboardingScene> presentIfNeeded(AppRuntimeController& runtime,
                                                            MainExecutor& main);

    OnboardingWindow& window() { return *window_; }

private:
    OnboardingScene(AppRuntimeController& runtime, MainExecutor& main);
    std::optional<std::string> perform(onboarding::PrimaryAction action);
    Task<void> runFirstSwitch();

    AppRuntimeController& runtime_;
    MainExecutor& main_;
    OnboardingFirstSwitch firstSwitch_;
    std::unique_ptr<OnboardingWindow> window_;
    std::optional<TaskHandle<void>> task_;
    std::vector<Connection> connections_;
};

}  // namespace quorvane

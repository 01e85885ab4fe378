#include "ui/OnboardingScene.h"

#include "app/AppRuntimeController.h"
#include "app/OnboardingController.h"
#include "store/ProjectStore.h"

namespace quorvane {

std::unique_ptr<OnboardingScene> OnboardingScene::presentIfNeeded(AppRuntimeController& runtime,
                                                                  MainExecutor& main) {
    OnboardingController* onboarding = runtime.onboarding();
    if (onboarding == nullptr || !onboarding->progress().get().nextStep()) return nullptr;
    std::unique_ptr<OnboardingScene> scene(new OnboardingScene(runtime, main));
    scene->window_->show();
    return scene;
}

OnboardingScene::OnboardingScene(AppRuntimeController& runtime, MainExecutor& main)
    : runtime_(runtime),
      main_(main),
      firstSwitch_({*runtime.onboarding(), runtime.projectStore(), runtime.collaborators().workspace,
                    [&runtime] { return runtime.capabilityPolicy().get().admitsExplicitCommands; }}) {
    OnboardingWindow::Hooks hooks;
    hooks.buttonInputs = [this] {
        onboarding::PrimaryButtonInputs inputs;
        inputs.permissionTrusted =
            runtime_.permission().status().get() == AccessibilityPermissionController::Status::trusted;
        inputs.projectCount = static_cast<int>(runtime_.projectStore().projects().get().size());
        inputs.admitsExplicitCommands = runtime_.capabilityPolicy().get().admitsExplicitCommands;
        return inputs;
    };
    hooks.perform = [this](onboarding::PrimaryAction action) { return perform(action); };
    window_ = std::make_unique<OnboardingWindow>(*runtime.onboarding(), std::move(hooks));
    // The button's enabled state follows the runtime as well as the progress.
    const auto refresh = [this] { window_->refresh(); };
    connections_.push_back(const_cast<Observable<AppRuntimeCapabilityPolicy>&>(runtime.capabilityPolicy())
                               .subscribe([refresh](const AppRuntimeCapabilityPolicy&) { refresh(); }));
    connections_.push_back(
        firstSwitch_.subscribe([this](const bool& working) { window_->setEnabled(!working); }));
}

std::optional<std::string> OnboardingScene::perform(onboarding::PrimaryAction action) {
    if (action == onboarding::PrimaryAction::finish) {
        // No update service on this platform: finishing changes nothing about updates.
        const onboarding::FinishOutcome outcome = onboarding::finish(*runtime_.onboarding(), {});
        if (outcome.dismisses) window_->close();
        return outcome.localError;
    }
    if (action == onboarding::PrimaryAction::firstSwitch && !firstSwitch_.isWorking().get())
        task_ = spawn(main_, runFirstSwitch());
    return std::nullopt;
}

Task<void> OnboardingScene::runFirstSwitch() {
    std::optional<std::string> answer = co_await firstSwitch_.performFirstSwitch();
    window_->setLocalError(std::move(answer));
}

}  // namespace quorvane

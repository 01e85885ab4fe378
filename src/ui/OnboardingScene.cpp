/*
 * Connects the setup window to the running application. presentIfNeeded makes a scene only while
 * setup has a next step; the constructor gives the window callbacks that read the runtime on
 * demand, and subscribes to the runtime so that changes redraw it. User actions come back through
 * perform or the page sources, and longer ones run as coroutines on the main executor that report
 * to the window when done. The runtime and the executor are held by reference and must outlive the
 * scene.
 */
#include "ui/OnboardingScene.h"

#include "app/AppRuntimeController.h"
#include "app/LaunchAtLoginController.h"
#include "app/OnboardingController.h"
#include "store/ProjectStore.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/models/BoardAccessPrompt.h"
#include "ui/models/OnboardingAdoptionCandidates.h"

namespace quorvane {

std::unique_ptr<OnboardingScene> OnboardingScene::presentIfNeeded(AppRuntimeController& runtime,
                                                                  MainExecutor& main,
                                                                  Environment environment) {
    OnboardingController* onboarding = runtime.onboarding();
    // The null test has to come before construction, because the constructor dereferences
    // runtime.onboarding() without asking.
    if (onboarding == nullptr || !onboarding->progress().get().nextStep()) return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<OnboardingScene> scene(new OnboardingScene(runtime, main, std::move(environment)));
    scene->present();
    return scene;
}

void OnboardingScene::present() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void OnboardingScene::bringBack() {
    // A window the user closed meanwhile stays closed.
    if (window_->isVisible()) present();
}

// firstSwitch_ gets functions for the command policy and the Wayland session, so both are read
// when asked and not fixed at launch.
OnboardingScene::OnboardingScene(AppRuntimeController& runtime, MainExecutor& main, Environment environment)
    : runtime_(runtime),
      main_(main),
      firstSwitch_({*runtime.onboarding(), runtime.projectStore(), runtime.collaborators().workspace,
                    [&runtime] { return runtime.capabilityPolicy().get().admitsExplicitCommands; },
                    [&runtime] { return runtime.permission().windowManagerAbilities().waylandSession; }}) {
    OnboardingWindow::Hooks hooks;
    // Reads the runtime anew on each call. The next step and the presence of destinations are not
    // set here; the window fills them in itself.
    hooks.buttonInputs = [this] {
        onboarding::PrimaryButtonInputs inputs;
        inputs.permissionTrusted =
            runtime_.permission().status().get() == AccessibilityPermissionController::Status::trusted;
        inputs.windowManagerName = runtime_.permission().windowManagerName();
        inputs.windowManagerAbilities = runtime_.permission().windowManagerAbilities();
        inputs.trayHostPresent = runtime_.trayHostPresent().get();
        inputs.projectCount = static_cast<int>(runtime_.projectStore().projects().get().size());
        inputs.admitsExplicitCommands = runtime_.capabilityPolicy().get().admitsExplicitCommands;
        return inputs;
    };
    hooks.perform = [this](onboarding::PrimaryAction action) { return perform(action); };
    hooks.pages = pageSources(environment);
    window_ = std::make_unique<OnboardingWindow>(*runtime.onboarding(), std::move(hooks));
    // The window follows the runtime, the projects and the login item as well as the progress.
    const auto refresh = [this] { window_->refresh(); };
    // The runtime hands out const observables while subscribing needs a mutable one, hence the
    // cast. connections_ is the last member and so is destroyed before the window its callbacks
    // use.
    const auto follow = [this, refresh](const auto& observable) {
        using Value = std::decay_t<decltype(observable.get())>;
        connections_.push_back(
            const_cast<Observable<Value>&>(observable).subscribe([refresh](const Value&) { refresh(); }));
    };
    follow(runtime.capabilityPolicy());
    follow(runtime.permission().status());
    follow(runtime.trayHostPresent());
    follow(runtime.projectStore().projects());
    follow(runtime.projectStore().activeProjectID());
    if (auto* login = runtime.collaborators().launchAtLogin)
        connections_.push_back(login->subscribe([refresh] { refresh(); }));
    // The switch's own working state disables and enables the window, so the two switch coroutines
    // do not call setWorking themselves.
    connections_.push_back(
        firstSwitch_.subscribe([this](const bool& working) { window_->setWorking(working); }));
}

// Runs before window_ exists, and the window's constructor already asks for adoptionCandidates
// when it opens on the applications step, so that callback must not touch window_. openSettingsTab
// is moved out of the environment, which therefore serves one call.
OnboardingPageSources OnboardingScene::pageSources(Environment& environment) {
    OnboardingPageSources sources;
    sources.checkAccessibilityAgain = [this] {
        AccessibilityPermissionController& permission = runtime_.permission();
        // The check comes first; the other way round, setup would record the status from before
        // it.
        checkAccessibilityAgain(permission);
        runtime_.onboarding()->setPermissionTrusted(permission.status().get() ==
                                                    AccessibilityPermissionController::Status::trusted);
    };
    sources.projects = [this] { return runtime_.projectStore().projects().get(); };
    sources.activeProject = [this]() -> std::optional<ProjectID> {
        return runtime_.projectStore().activeProjectID().get();
    };
    sources.keyboardLayout = environment.keyboardLayout;
    sources.openSettingsTab = std::move(environment.openSettingsTab);
    sources.installedApplications = environment.installedApplications;
    sources.reduceMotion = environment.reduceMotion;
    // The process identifier is copied because the environment is a constructor parameter and is
    // gone when later calls come.
    sources.adoptionCandidates = [this, ownPid = environment.ownProcessIdentifier] {
        const ProjectStore& store = runtime_.projectStore();
        return onboardingAdoptionCandidates(
            runtime_.discovery().managedWindows().get(),
            [&store](const WindowIdentifier& window) { return store.projectID(window).has_value(); }, ownPid);
    };
    sources.assignSelected = [this] {
        // Ignored while something is running, since startTask would replace the handle of the
        // unfinished task.
        if (!window_->isWorking()) startTask(runAssignment());
    };
    sources.returnToPreviousProject = [this] {
        if (!window_->isWorking()) startTask(runReturnToPreviousProject());
    };
    sources.trialSwitchNote = [this] { return firstSwitch_.note(); };
    sources.launchAtLogin = runtime_.collaborators().launchAtLogin;
    sources.setLaunchAtLogin = [this](bool on) {
        if (auto* login = runtime_.collaborators().launchAtLogin) spawn(main_, login->setEnabled(on));
    };
    return sources;
}

// The returned text is an error to show at once. firstSwitch returns none, because its answer
// comes later from the coroutine through setLocalError.
std::optional<std::string> OnboardingScene::perform(onboarding::PrimaryAction action) {
    if (action == onboarding::PrimaryAction::finish) {
        // No update service on this platform: finishing changes nothing about updates.
        const onboarding::FinishOutcome outcome = onboarding::finish(*runtime_.onboarding(), {});
        if (outcome.dismisses) window_->close();
        return outcome.localError;
    }
    if (action == onboarding::PrimaryAction::firstSwitch && !firstSwitch_.isWorking().get())
        startTask(runFirstSwitch());
    return std::nullopt;
}

void OnboardingScene::startTask(Task<void> task) {
    task_ = spawn(main_, std::move(task));
}

Task<void> OnboardingScene::runFirstSwitch() {
    std::optional<std::string> answer = co_await firstSwitch_.performFirstSwitch();
    window_->setLocalError(std::move(answer));
    bringBack();
}

Task<void> OnboardingScene::runReturnToPreviousProject() {
    std::optional<std::string> answer = co_await firstSwitch_.returnToPreviousProject();
    window_->setLocalError(std::move(answer));
    bringBack();
}

// Assignment does not go through firstSwitch_, so the working state is set and cleared by hand
// around it. The workspace pointer is a shared copy handed on to the adoption model.
Task<void> OnboardingScene::runAssignment() {
    window_->setWorking(true);
    std::shared_ptr<WorkspaceController> workspace = runtime_.collaborators().workspace;
    co_await window_->adoption().assignSelected(std::move(workspace));
    window_->setWorking(false);
}

}  // namespace quorvane

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/OnboardingProgressStore.h"
#include "async/Observable.h"
#include "async/Signal.h"

namespace quorvane {

class ClockReading;

// Owns the onboarding progress for the life of the process and is its only writer: every change is
// stored first and published only once stored, so no screen shows progress that a restart would lose.
// Throwing operations throw `OnboardingProgressError` or the store's error and change nothing then.
// Main thread.
class OnboardingController {
public:
    static constexpr std::string_view unreadableMessage =
        "Setup progress could not be read. Quorvane has restarted setup without changing your workspace.";
    static constexpr std::string_view trustNotSavedMessage =
        "A window manager is managing windows, but setup progress could not be saved. Check disk access, "
        "then check again.";

    // Loads the progress; an unreadable record starts a fresh setup in memory, saved by the first change.
    OnboardingController(OnboardingProgressStoring& store, const ClockReading& clock);

    const Observable<OnboardingProgress>& progress() const { return progress_; }
    const Observable<std::optional<std::string>>& errorMessage() const { return errorMessage_; }
    const Observable<bool>& permissionIsCurrentlyTrusted() const { return permissionIsCurrentlyTrusted_; }

    // Called after any of the three values above changed.
    [[nodiscard]] Connection subscribe(UniqueFunction<void()> callback) {
        return changed_.connect(std::move(callback));
    }

    // Called after a change that made setup complete (done or skipped) or no longer complete.
    std::function<void()> onCompletionChanged;

    // Records the live trust; the first trusted report marks it observed in the record. Never throws.
    void setPermissionTrusted(bool trusted);

    void completeStep(OnboardingStep step);
    // Also records `shortcuts` (the projects step).
    void completeStepWithShortcuts(OnboardingStep step);
    // Also stamps the first time the workspace became usable, once (the first-switch step).
    void completeStepMarkingWorkspaceUsable(OnboardingStep step);

    // Keeps the first project active before the guided switch; later calls keep the first.
    void recordFirstSwitchSource(ProjectID source);
    void clearFirstSwitchSource();

    void skip();
    void resume();
    void setTurnsOnAutomaticAssignment(bool value);
    // Back to `welcome`, keeping what was observed and decided.
    void restart();

    bool turnsOnAutomaticAssignmentAfterSetup() const;

private:
    void completeStepWith(OnboardingStep step, const std::function<void(OnboardingProgress&)>& change);
    void requireNextStep(OnboardingStep step) const;
    void persist(OnboardingProgress next);

    OnboardingProgressStoring& store_;
    const ClockReading& clock_;
    Observable<OnboardingProgress> progress_;
    Observable<std::optional<std::string>> errorMessage_;
    Observable<bool> permissionIsCurrentlyTrusted_;
    Signal<> changed_;
    std::vector<Connection> connections_;
};

}  // namespace quorvane

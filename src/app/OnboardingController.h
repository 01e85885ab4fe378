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
// A rerun ("Rerun onboarding…") is the one exception: the record from before it stays stored until the
// rerun is finished, so that a rerun closed, put off or cut short by a quit leaves the earlier setup as it
// was; meanwhile only what the record observes (trust, the automatic-assignment decision) is stored.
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

    // Within a rerun, leaves it: the record stored before it stands, put off in turn when unfinished.
    void skip();
    void resume();
    void setTurnsOnAutomaticAssignment(bool value);
    // A rerun from `welcome`, keeping what was observed and decided. The stored record is written again
    // unchanged, so that a store that refuses writes is reported now rather than at the rerun's end.
    void restart();
    // Ends a rerun without storing it (its window was closed): the stored record is shown again. Nothing
    // happens outside a rerun.
    void leaveRerun();
    bool isRerunning() const { return beforeRerun_.has_value(); }

    bool turnsOnAutomaticAssignmentAfterSetup() const;

private:
    void completeStepWith(OnboardingStep step, const std::function<void(OnboardingProgress&)>& change);
    void requireNextStep(OnboardingStep step) const;
    // The save sequence: stores `next`, which then stands (a rerun ends with it), and shows it.
    void persist(OnboardingProgress next);
    // A step of the flow: stored, except within a rerun until the rerun is finished.
    void advance(OnboardingProgress next);
    // What the record observes: stored at once, within a rerun into the record that stands as well.
    void record(const std::function<void(OnboardingProgress&)>& change);
    // Publishes `next`, reporting a change of completion.
    void show(OnboardingProgress next);

    OnboardingProgressStoring& store_;
    const ClockReading& clock_;
    Observable<OnboardingProgress> progress_;
    // The stored record while a rerun is shown in `progress_`.
    std::optional<OnboardingProgress> beforeRerun_;
    Observable<std::optional<std::string>> errorMessage_;
    Observable<bool> permissionIsCurrentlyTrusted_;
    Signal<> changed_;
    std::vector<Connection> connections_;
};

}  // namespace quorvane

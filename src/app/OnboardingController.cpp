/*
 * Keeps the shown onboarding progress and the stored one in step. A change is made on a copy, and
 * where it is to be stored the save comes before the publishing, so a save that throws leaves the
 * shown progress as it was. During a rerun there are two records, the shown one and the earlier
 * one in `beforeRerun_`: steps of the flow go through advance() and touch only the shown one until
 * no step is left, while observed facts go through record() and change both.
 */
#include "app/OnboardingController.h"

#include "async/Clocks.h"
#include "model/JsonCodingError.h"
#include "platform/LogCategories.h"
#include "platform/UserDefaultsStoring.h"

namespace quorvane {
namespace {

std::string loadFailureText(const OnboardingProgressError& error) {
    return "unsupported version " + std::to_string(error.version);
}

OnboardingProgressError outOfOrder() {
    return {OnboardingProgressError::Kind::stepsCompletedOutOfOrder};
}

}  // namespace

OnboardingController::OnboardingController(OnboardingProgressStoring& store, const ClockReading& clock)
    : store_(store), clock_(clock) {
    std::optional<std::string> failure;
    try {
        progress_.set(store_.load());
    } catch (const JsonCodingError& error) {
        failure = message(error);
    } catch (const OnboardingProgressError& error) {
        failure = loadFailureText(error);
    }
    // The cause goes to the log and a fixed text to the screens. An exception of another type is
    // not caught and makes the construction fail.
    if (failure) {
        logging::persistence().error("Could not read setup progress: %{public}s", *failure);
        progress_.set(OnboardingProgress::fresh());
        errorMessage_.set(std::string(unreadableMessage));
    }
    // The callbacks capture `this`, so the controller must keep its address while they are
    // connected.
    connections_.push_back(progress_.subscribe([this](const OnboardingProgress&) { changed_.emit(); }));
    connections_.push_back(
        errorMessage_.subscribe([this](const std::optional<std::string>&) { changed_.emit(); }));
    connections_.push_back(permissionIsCurrentlyTrusted_.subscribe([this](const bool&) { changed_.emit(); }));
}

void OnboardingController::show(OnboardingProgress next) {
    // Both answers are taken before the set, which replaces the old value and moves `next` away.
    // The completion callback runs last and so sees the new progress.
    const bool wasComplete = !progress_.get().nextStep().has_value();
    const bool isComplete = !next.nextStep().has_value();
    progress_.set(std::move(next));
    if (wasComplete != isComplete && onCompletionChanged) onCompletionChanged();
}

void OnboardingController::persist(OnboardingProgress next) {
    // The save may throw, so it comes before any change in memory. The rerun is ended before
    // show(), so that callbacks already find isRerunning() false.
    store_.save(next);
    beforeRerun_.reset();
    show(std::move(next));
    errorMessage_.set(std::nullopt);
}

void OnboardingController::advance(OnboardingProgress next) {
    // In a rerun, completing `welcome` leaves `privacy` next, so the result is only shown;
    // completing `finish` leaves no step, so it is saved and ends the rerun.
    if (beforeRerun_ && next.nextStep())
        show(std::move(next));
    else
        persist(std::move(next));
}

void OnboardingController::record(const std::function<void(OnboardingProgress&)>& change) {
    OnboardingProgress next = progress_.get();
    change(next);
    if (!beforeRerun_) {
        persist(std::move(next));
        return;
    }
    OnboardingProgress standing = *beforeRerun_;
    // The change is applied a second time, to the earlier record, because saving the shown one
    // would replace the completed steps of the earlier setup.
    change(standing);
    store_.save(standing);
    beforeRerun_ = std::move(standing);
    show(std::move(next));
    errorMessage_.set(std::nullopt);
}

void OnboardingController::setPermissionTrusted(bool trusted) {
    permissionIsCurrentlyTrusted_.set(trusted);
    if (!trusted || progress_.get().permissionWasObserved) return;
    try {
        record([](OnboardingProgress& next) { next.permissionWasObserved = true; });
    } catch (...) {
        // The next trusted report tries again.
        errorMessage_.set(std::string(trustNotSavedMessage));
    }
}

void OnboardingController::requireNextStep(OnboardingStep step) const {
    // A skipped or finished setup has no next step, so every step is refused then.
    if (progress_.get().nextStep() != step) throw outOfOrder();
}

void OnboardingController::completeStepWith(OnboardingStep step,
                                            const std::function<void(OnboardingProgress&)>& change) {
    requireNextStep(step);
    OnboardingProgress next = progress_.get();
    if (change) change(next);
    next.completedSteps.insert(step);
    advance(std::move(next));
}

void OnboardingController::completeStep(OnboardingStep step) {
    completeStepWith(step, nullptr);
}

void OnboardingController::completeStepWithShortcuts(OnboardingStep step) {
    completeStepWith(step,
                     [](OnboardingProgress& next) { next.completedSteps.insert(OnboardingStep::shortcuts); });
}

void OnboardingController::completeStepMarkingWorkspaceUsable(OnboardingStep step) {
    const WallTime now = clock_.wallNow();
    completeStepWith(step, [now](OnboardingProgress& next) {
        // restart() keeps this date, so a rerun finds it set and does not replace it.
        if (!next.usableWorkspaceDate) next.usableWorkspaceDate = now;
    });
}

void OnboardingController::recordFirstSwitchSource(ProjectID source) {
    // Checked first, so a repeated call outside the first-switch step throws even when a source is
    // already kept.
    requireNextStep(OnboardingStep::firstSwitch);
    if (progress_.get().firstSwitchSource) return;
    OnboardingProgress next = progress_.get();
    next.firstSwitchSource = std::move(source);
    advance(std::move(next));
}

void OnboardingController::clearFirstSwitchSource() {
    if (!progress_.get().firstSwitchSource) return;
    OnboardingProgress next = progress_.get();
    next.firstSwitchSource.reset();
    advance(std::move(next));
}

void OnboardingController::skip() {
    OnboardingProgress next = beforeRerun_.value_or(progress_.get());
    // A complete earlier record is simply shown again. An unfinished one, say stopped at
    // `projects`, keeps its own steps and is saved as skipped, which drops the steps done in the
    // rerun.
    if (beforeRerun_ && !next.nextStep()) {
        leaveRerun();
        return;
    }
    next.didSkip = true;
    persist(std::move(next));
}

void OnboardingController::resume() {
    OnboardingProgress next = progress_.get();
    next.didSkip = false;
    advance(std::move(next));
}

void OnboardingController::setTurnsOnAutomaticAssignment(bool value) {
    record([value](OnboardingProgress& next) { next.turnsOnAutomaticAssignment = value; });
}

void OnboardingController::restart() {
    // A restart within a rerun keeps the record from before the first one, not the half-done steps
    // on screen.
    OnboardingProgress standing = beforeRerun_.value_or(progress_.get());
    store_.save(standing);
    OnboardingProgress next = standing;
    next.completedSteps.clear();
    next.didSkip = false;
    next.firstSwitchSource.reset();
    beforeRerun_ = std::move(standing);
    show(std::move(next));
    errorMessage_.set(std::nullopt);
}

void OnboardingController::leaveRerun() {
    if (!beforeRerun_) return;
    OnboardingProgress standing = std::move(*beforeRerun_);
    beforeRerun_.reset();
    // No save is needed: restart() and record() have already stored this same record.
    show(std::move(standing));
}

bool OnboardingController::turnsOnAutomaticAssignmentAfterSetup() const {
    const OnboardingProgress& progress = progress_.get();
    // Skipping counts as done here too, and an undecided value gives false.
    return !progress.nextStep() && progress.turnsOnAutomaticAssignment.value_or(false);
}

}  // namespace quorvane

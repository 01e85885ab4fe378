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
    if (failure) {
        logging::persistence().error("Could not read setup progress: %{public}s", *failure);
        progress_.set(OnboardingProgress::fresh());
        errorMessage_.set(std::string(unreadableMessage));
    }
    connections_.push_back(progress_.subscribe([this](const OnboardingProgress&) { changed_.emit(); }));
    connections_.push_back(
        errorMessage_.subscribe([this](const std::optional<std::string>&) { changed_.emit(); }));
    connections_.push_back(permissionIsCurrentlyTrusted_.subscribe([this](const bool&) { changed_.emit(); }));
}

void OnboardingController::persist(OnboardingProgress next) {
    store_.save(next);
    const bool wasComplete = !progress_.get().nextStep().has_value();
    const bool isComplete = !next.nextStep().has_value();
    progress_.set(std::move(next));
    if (wasComplete != isComplete && onCompletionChanged) onCompletionChanged();
    errorMessage_.set(std::nullopt);
}

void OnboardingController::setPermissionTrusted(bool trusted) {
    permissionIsCurrentlyTrusted_.set(trusted);
    if (!trusted || progress_.get().permissionWasObserved) return;
    OnboardingProgress next = progress_.get();
    next.permissionWasObserved = true;
    try {
        persist(std::move(next));
    } catch (...) {
        // The next trusted report tries again.
        errorMessage_.set(std::string(trustNotSavedMessage));
    }
}

void OnboardingController::requireNextStep(OnboardingStep step) const {
    if (progress_.get().nextStep() != step) throw outOfOrder();
}

void OnboardingController::completeStepWith(OnboardingStep step,
                                            const std::function<void(OnboardingProgress&)>& change) {
    requireNextStep(step);
    OnboardingProgress next = progress_.get();
    if (change) change(next);
    next.completedSteps.insert(step);
    persist(std::move(next));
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
        if (!next.usableWorkspaceDate) next.usableWorkspaceDate = now;
    });
}

void OnboardingController::recordFirstSwitchSource(ProjectID source) {
    requireNextStep(OnboardingStep::firstSwitch);
    if (progress_.get().firstSwitchSource) return;
    OnboardingProgress next = progress_.get();
    next.firstSwitchSource = std::move(source);
    persist(std::move(next));
}

void OnboardingController::clearFirstSwitchSource() {
    if (!progress_.get().firstSwitchSource) return;
    OnboardingProgress next = progress_.get();
    next.firstSwitchSource.reset();
    persist(std::move(next));
}

void OnboardingController::skip() {
    OnboardingProgress next = progress_.get();
    next.didSkip = true;
    persist(std::move(next));
}

void OnboardingController::resume() {
    OnboardingProgress next = progress_.get();
    next.didSkip = false;
    persist(std::move(next));
}

void OnboardingController::setTurnsOnAutomaticAssignment(bool value) {
    OnboardingProgress next = progress_.get();
    next.turnsOnAutomaticAssignment = value;
    persist(std::move(next));
}

void OnboardingController::restart() {
    OnboardingProgress next = progress_.get();
    next.completedSteps.clear();
    next.didSkip = false;
    next.firstSwitchSource.reset();
    persist(std::move(next));
}

bool OnboardingController::turnsOnAutomaticAssignmentAfterSetup() const {
    const OnboardingProgress& progress = progress_.get();
    return !progress.nextStep() && progress.turnsOnAutomaticAssignment.value_or(false);
}

}  // namespace quorvane

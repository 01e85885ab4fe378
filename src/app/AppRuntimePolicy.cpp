// Readiness, capability policy, the pause switch and the automatic assignment after setup.
#include <utility>

#include "app/AppRuntimeController.h"
#include "app/OnboardingController.h"
#include "async/Executor.h"
#include "observation/WindowObservationController.h"
#include "platform/LogCategories.h"
#include "recovery/WorkspaceRecoveryCoordinator.h"
#include "shortcuts/GlobalShortcutController.h"
#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {
namespace {

// False when the progress could not be saved.
bool recordTurnsOnAutomaticAssignment(OnboardingController& onboarding, bool value) {
    // Turns an exception into false, so the callers, one of them a coroutine, can log the failure
    // and carry on.
    try {
        onboarding.setTurnsOnAutomaticAssignment(value);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

using Status = AccessibilityPermissionController::Status;

// Both halves are needed: a recovery in the ready state still counts as unsettled while the
// workspace refuses recovery requests.
bool AppRuntimeController::recoverySettled() const {
    return c_.recovery.state().get().kind == WorkspaceRecoveryState::Kind::ready &&
           c_.workspace->acceptsRecoveryRequests();
}

// Works everything out again from the current trust, recovery and pause state, so callers update
// those first. While trust and recovery hold, each call repeats registerAll and startObserving.
void AppRuntimeController::refreshReadiness() {
    if (hasStopped_) return;
    const bool trusted = c_.permission.status().get() == Status::trusted;
    const WorkspaceRecoveryState& state = c_.recovery.state().get();
    const bool settled = recoverySettled();
    enableAutomaticAssignmentAfterSetup();
    if (trusted && settled) {
        c_.shortcuts->registerAll();
        c_.observation->startObserving(c_.discovery);
        // Pausing holds back only application recovery here. Trusted, settled and paused gives
        // registered shortcuts, running observation, setRuntimeReady(false) and the paused
        // readiness.
        if (c_.applicationRecovery != nullptr) c_.applicationRecovery->setRuntimeReady(!isPaused_.get());
    } else {
        c_.shortcuts->unregisterAll();
        c_.observation->stopObserving();
        if (c_.applicationRecovery != nullptr) c_.applicationRecovery->setRuntimeReady(false);
    }
    // The order sets which reason wins: a failed recovery hides missing trust, and missing trust
    // hides the pause. Paused but unsettled falls through to starting, so the paused policy, which
    // admits commands, never applies before recovery has settled.
    if (state.kind == WorkspaceRecoveryState::Kind::failed) {
        setDegradedReadiness(state.message);
    } else if (!trusted) {
        readiness_.set(AppRuntimeReadiness::waitingForAccessibility());
    } else if (isPaused_.get() && settled) {
        readiness_.set(AppRuntimeReadiness::paused());
    } else if (!settled) {
        readiness_.set(AppRuntimeReadiness::starting());
    } else {
        readiness_.set(AppRuntimeReadiness::ready());
    }
    // Must follow the branches above, because the policy is derived from the readiness they have
    // just stored.
    capabilityPolicy_.set(AppRuntimeCapabilityPolicy::forReadiness(readiness_.get()));
}

// Changes the readiness only; the capability policy follows when refreshReadiness derives it.
void AppRuntimeController::setDegradedReadiness(std::string message) {
    readiness_.set(AppRuntimeReadiness::degraded(std::move(message)));
}

// The permission controller must already hold the new status, since refreshReadiness reads trust
// from there and not from the argument. The collaborators get their flags first, so that the
// refresh sees their updated state.
void AppRuntimeController::accessibilityStatusChanged(Status status) {
    if (hasStopped_) return;
    const bool trusted = status == Status::trusted;
    if (c_.onboarding != nullptr) c_.onboarding->setPermissionTrusted(trusted);
    c_.workspace->setAccessibilityGranted(trusted);
    c_.recovery.setAccessibilityPermissionIsGranted(trusted);
    refreshReadiness();
    spawn(c_.main, forwardTrust(weak_from_this(), status));
}

Task<void> AppRuntimeController::forwardTrust(Weak self, Status status) {
    auto strong = self.lock();
    // A later change of trust makes this one's task do nothing.
    if (!strong || strong->hasStopped_ || strong->c_.permission.status().get() != status) co_return;
    // The strong reference lives across this wait, so the runtime cannot be destroyed until
    // recovery has taken in the change.
    co_await strong->c_.recovery.setAccessibilityPermission(status == Status::trusted);
}

void AppRuntimeController::setPaused(bool paused) {
    if (hasStopped_ || paused == isPaused_.get()) return;
    // Set before refreshReadiness, which reads it to choose between paused and ready.
    // Reconciliation starts last, and only on resuming.
    isPaused_.set(paused);
    c_.preferences.setAutomationIsPaused(paused);
    c_.workspace->setAutomationPaused(paused);
    c_.recovery.setDefersWindowRecovery(paused);
    refreshReadiness();
    if (!paused) startResumeReconciliation();
}

void AppRuntimeController::startResumeReconciliation() {
    // A stored handle means a run is still going. Pausing and resuming again during it neither
    // starts a second run nor raises the count.
    if (hasStopped_ || resumeTask_) return;
    resumeReconciliationCount_.set(resumeReconciliationCount_.get() + 1);
    resumeTask_ = spawn(c_.main, resumeReconciliation(weak_from_this()));
}

Task<void> AppRuntimeController::resumeReconciliation(Weak self) {
    if (auto strong = self.lock()) {
        // Keeps the workspace alive through the wait while letting go of the runtime, which may
        // therefore be destroyed meanwhile; hence the second lock below.
        const auto workspace = strong->c_.workspace;
        strong.reset();
        co_await workspace->processDiscoveredWindows();
    }
    if (auto strong = self.lock()) strong->resumeTask_.reset();
}

// Every readiness refresh comes through here, so the stored task handle is what prevents a second
// attempt while one is running.
void AppRuntimeController::enableAutomaticAssignmentAfterSetup() {
    if (hasStopped_ || c_.onboarding == nullptr || !c_.onboarding->turnsOnAutomaticAssignmentAfterSetup() ||
        automaticAssignmentTask_ || c_.permission.status().get() != Status::trusted || !recoverySettled())
        return;
    automaticAssignmentTask_ = spawn(c_.main, automaticAssignment(weak_from_this()));
}

Task<void> AppRuntimeController::automaticAssignment(Weak self) {
    auto strong = self.lock();
    if (!strong) co_return;
    // Not checked for null, because enableAutomaticAssignmentAfterSetup spawns this task only when
    // onboarding exists.
    OnboardingController& onboarding = *strong->c_.onboarding;
    bool succeeded = true;
    // If routing is already on, the workspace call is skipped and only the mark is cleared.
    if (!strong->c_.projectStore.automaticRoutingEnabled().get()) {
        const auto workspace = strong->c_.workspace;
        strong.reset();
        // A returned value means failure, hence the negation.
        succeeded = !(co_await workspace->setAutomaticAssignmentEnabled(true)).has_value();
        strong = self.lock();
        if (!strong) co_return;
    }
    // The mark is spent only once automatic assignment is on; after a failure it stays, so that a later
    // readiness refresh tries again.
    if (succeeded && !recordTurnsOnAutomaticAssignment(onboarding, false)) succeeded = false;
    if (!succeeded) logging::persistence().error("Could not turn on automatic assignment after setup.");
    // Cleared after a failure too, since a handle left in place would block every later attempt.
    strong->automaticAssignmentTask_.reset();
}

// Sets the mark that automaticAssignment later clears. An empty next step means setup is over, and
// then nothing is saved.
void AppRuntimeController::markSetupTurnsOnAutomaticAssignment() {
    if (c_.onboarding == nullptr) return;
    // Only while setup runs and has not decided yet.
    const OnboardingProgress& progress = c_.onboarding->progress().get();
    if (!progress.nextStep() || progress.turnsOnAutomaticAssignment) return;
    if (!recordTurnsOnAutomaticAssignment(*c_.onboarding, true))
        logging::persistence().error("Could not save that setup turns on automatic assignment.");
}

}  // namespace quorvane

/*
 * Carries the runtime from construction to shutdown. make() wires the hooks, start() installs the
 * observers and spawns workspace recovery, and stop() closes the entrances first and then waits
 * for work in progress. While recovery runs, it calls back through the workspace-loaded hook to
 * line up the displays and shortcuts with the stored workspace. The callbacks registered here
 * capture the runtime weakly, so the collaborators do not own it in return. hasStopped_ is final:
 * start() does nothing once it is set, and tasks that resume late check it before they act.
 */
#include "app/AppRuntimeController.h"

#include <utility>

#include "app/AppObjectGraph.h"
#include "app/AppUpdateController.h"
#include "app/CrashReportCenter.h"
#include "app/LaunchAtLoginController.h"
#include "app/OnboardingController.h"
#include "async/Executor.h"
#include "async/TimerScheduling.h"
#include "display/DisplayCoordinator.h"
#include "display/DisplayInventoryController.h"
#include "observation/WindowFrameCaptureController.h"
#include "observation/WindowObservationController.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/AccessibilityTrustProviding.h"
#include "platform/LogCategories.h"
#include "recovery/WorkspaceRecoveryCoordinator.h"
#include "shortcuts/GlobalShortcutController.h"
#include "shortcuts/ProjectAutosaveController.h"
#include "store/ProjectStore.h"
#include "tracking/WindowDiscoveryController.h"
#include "windows/WindowControlController.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

// The last three initialisers read c_ because collaborators has been moved from by then. Members
// are initialised in declaration order, so c_ must stay declared before those fields in the class.
AppRuntimeController::AppRuntimeController(Collaborators collaborators, std::unique_ptr<AppObjectGraph> graph)
    : graph_(std::move(graph)),
      c_(std::move(collaborators)),
      isPaused_(c_.preferences.automationIsPaused()),
      notchboardEnabled_(c_.preferences.notchboardEnabled()),
      dockVisibility_(c_.preferences.dockVisibility()) {}

// Gives no ownership; the result is null when the runtime was made without a graph.
ApplicationRecoveryController* AppRuntimeController::applicationRecoveryController() const {
    return graph_ != nullptr ? graph_->applicationRecovery.get() : nullptr;
}

AppRuntimeController::~AppRuntimeController() {
    // Callbacks into the collaborators that outlive this object would reach a dead runtime.
    trustSubscription_.cancel();
    // Cleared here as well as in stop(), because a runtime can be destroyed without having been
    // stopped.
    c_.permission.onStatusChanged = nullptr;
    c_.recovery.hooks().onStateChanged = nullptr;
}

// The hooks need a weak pointer to the runtime, which exists only once a shared_ptr owns it. That
// is why they are set here and not in the constructor.
std::shared_ptr<AppRuntimeController> AppRuntimeController::make(Collaborators collaborators,
                                                                 std::unique_ptr<AppObjectGraph> graph) {
    std::shared_ptr<AppRuntimeController> runtime(
        new AppRuntimeController(std::move(collaborators), std::move(graph)));
    const Weak weak = runtime;
    OnboardingController* onboarding = runtime->c_.onboarding;
    if (onboarding != nullptr) {
        onboarding->onCompletionChanged = [weak] {
            if (auto strong = weak.lock()) strong->enableAutomaticAssignmentAfterSetup();
        };
    }
    runtime->c_.recovery.hooks().onNewWorkspace = [weak] {
        if (auto strong = weak.lock()) strong->markSetupTurnsOnAutomaticAssignment();
    };
    runtime->c_.recovery.hooks().onWorkspaceLoaded =
        [weak]() -> Task<std::optional<DiagnosticErrorIdentity>> {
        // The strong pointer is a local of the coroutine and so keeps the runtime alive across the
        // await. If the runtime is already gone, nullopt reports that there was no error.
        auto strong = weak.lock();
        if (!strong) co_return std::nullopt;
        co_return co_await strong->workspaceLoaded();
    };
    runtime->c_.observation->setOnApplicationActivated([weak](std::int32_t pid) {
        if (auto strong = weak.lock()) strong->applicationActivated(pid);
    });
    return runtime;
}

// ---- Start ----

void AppRuntimeController::start() {
    // A second call, or one after stop(), has no effect, so a stopped runtime cannot be brought
    // back.
    if (hasStarted_ || hasStopped_) return;
    hasStarted_ = true;
    startCount_.set(startCount_.get() + 1);
    if (c_.updates != nullptr) c_.updates->start();
    if (c_.crashReports != nullptr) c_.crashReports->refresh();
    const Weak weak = weak_from_this();
    // Set before the refresh further down, so a status change found at launch already reaches the
    // runtime.
    c_.permission.onStatusChanged = [weak](AccessibilityPermissionController::Status status) {
        if (auto strong = weak.lock()) strong->accessibilityStatusChanged(status);
    };
    c_.recovery.hooks().onStateChanged = [weak](const WorkspaceRecoveryState&) {
        if (auto strong = weak.lock()) strong->refreshReadiness();
    };
    installObservers();
    // The stored pause is handed over before the recovery task is spawned, so the workspace knows
    // it before recovery begins.
    c_.workspace->setAutomationPaused(isPaused_.get());
    applyDockVisibility();
    c_.permission.refresh("launch");
    // Has to follow the refresh above, or onboarding would be given the status from before the
    // launch check.
    if (c_.onboarding != nullptr)
        c_.onboarding->setPermissionTrusted(c_.permission.status().get() ==
                                            AccessibilityPermissionController::Status::trusted);
    if (c_.launchAtLogin != nullptr) c_.launchAtLogin->refreshStatus();
    // The handle is kept so that stop() can cancel a startup still under way.
    startupTask_ = spawn(c_.main, startupTask(weak));
    logging::lifecycle().notice("Quorvane runtime started");
}

void AppRuntimeController::installObservers() {
    // Lets the application and scene callbacks below tell a running runtime from one not yet
    // started or already stopped.
    observersInstalled_ = true;
    const Weak weak = weak_from_this();
    trustSubscription_ = c_.trust.subscribeTrustChanges([weak] {
        if (auto strong = weak.lock()) strong->accessibilitySystemChanged();
    });
}

void AppRuntimeController::removeObservers() {
    observersInstalled_ = false;
    trustSubscription_.cancel();
}

void AppRuntimeController::applicationBecameActive() {
    if (!observersInstalled_) return;
    c_.permission.refresh("appBecameActive");
    if (c_.launchAtLogin != nullptr) c_.launchAtLogin->refreshStatus();
}

void AppRuntimeController::applicationDidFinishLaunching() {
    if (observersInstalled_) applyDockVisibility();
}

void AppRuntimeController::sceneDidDisappear() {
    // Stops at zero: a disappearance with no matching appearance leaves the count at 0 instead of
    // making it -1.
    if (sceneCount_.get() > 0) sceneCount_.set(sceneCount_.get() - 1);
}

void AppRuntimeController::accessibilitySystemChanged() {
    // Each notification gets its own delayed check; two in quick succession lead to two refreshes.
    spawn(c_.main, delayedTrustCheck(weak_from_this()));
}

Task<void> AppRuntimeController::delayedTrustCheck(Weak self) {
    TimerScheduling* timers = nullptr;
    // The lock ends with this statement, so the sleep does not keep the runtime alive. It is
    // looked up again afterwards, and a runtime that is gone or stopped skips the refresh.
    if (auto strong = self.lock()) timers = &strong->c_.timers;
    if (timers == nullptr || !co_await timers->sleep(trustRecheckDelay)) co_return;
    auto strong = self.lock();
    if (!strong || strong->hasStopped_) co_return;
    strong->c_.permission.refresh("systemChange");
}

Task<void> AppRuntimeController::startupTask(Weak self) {
    WorkspaceRecoveryCoordinator* recovery = nullptr;
    bool trusted = false;
    bool paused = false;
    // Both flags are read when the task first runs, not when it was spawned, and recovery starts
    // from these copies.
    if (auto strong = self.lock()) {
        recovery = &strong->c_.recovery;
        trusted = strong->c_.permission.status().get() == AccessibilityPermissionController::Status::trusted;
        paused = strong->isPaused_.get();
    }
    if (recovery == nullptr) co_return;
    co_await recovery->start(trusted, paused);
    const bool cancelled = co_await isTaskCancelled();
    auto strong = self.lock();
    // After a stop during recovery, readiness must keep the stopped value that stop() has set, so
    // the refresh is skipped.
    if (!strong || strong->hasStopped_ || cancelled) co_return;
    strong->refreshReadiness();
}

// ---- Workspace loaded, display catalog, activations ----

namespace {

// std::visit needs a handler for each alternative, so a new error type has to be given an identity
// here before this compiles. Two of the handlers use the numeric value of the kind as the code;
// changing such a value changes what diagnostics report.
DiagnosticErrorIdentity identityOf(const WorkspaceMutationError& error) {
    struct Visitor {
        DiagnosticErrorIdentity operator()(const WorkspacePersistenceError& e) const {
            return diagnosticIdentity(e);
        }
        DiagnosticErrorIdentity operator()(const ProjectStoreError& e) const {
            return {"Quorvane.ProjectStoreError", static_cast<std::int64_t>(e.kind)};
        }
        DiagnosticErrorIdentity operator()(const WorkspaceValidationError& e) const {
            return {"Quorvane.WorkspaceValidationError", static_cast<std::int64_t>(e.kind)};
        }
    };
    return std::visit(Visitor{}, error);
}

}  // namespace

// Feeds the stored display identities into the inventory, refreshes it and writes the resulting
// list back. If that write fails, its error is returned and neither the shortcuts nor the display
// coordinator are brought up.
Task<std::optional<DiagnosticErrorIdentity>> AppRuntimeController::workspaceLoaded() {
    // The collaborators live as long as the process; hold this runtime across the awaits.
    const auto keep = shared_from_this();
    DisplayInventoryController& inventory = *c_.displayInventory;
    std::vector<KnownDisplayIdentity> catalog = c_.projectStore.displayState().get().knownIdentities;
    // Called by hand before the first change, with onSnapshotChanged as its counterpart after the
    // refresh, so that the steps between them are framed as one change.
    if (inventory.onWillChange) inventory.onWillChange();
    inventory.setKnownIdentities(std::move(catalog));
    inventory.setExplicitBindings({});
    inventory.refresh();
    if (inventory.onSnapshotChanged) inventory.onSnapshotChanged();
    const Weak weak = weak_from_this();
    // Set after the stored catalog has gone in, so that on a first load the loading does not
    // itself pass through validateDisplayCatalog() and cause a save.
    inventory.onCatalogChanged = [weak](const std::vector<KnownDisplayIdentity>& changed) {
        if (auto strong = weak.lock()) strong->validateDisplayCatalog(changed);
    };
    std::vector<KnownDisplayIdentity> identities = inventory.knownIdentities().get();
    if (auto error = co_await c_.mutations.setKnownDisplayIdentities(std::move(identities)))
        co_return identityOf(*error);
    // stop() may have run during the await above and closed the window commands. Starting the
    // coordinator now would bring it up after its shutdown, so this ends early, without an error.
    if (c_.workspace->windowCommandsAreClosed()) co_return std::nullopt;
    c_.shortcuts->updateProjects(c_.projectStore.projects().get());
    c_.displayCoordinator->start();
    co_await c_.displayCoordinator->waitUntilSettled();
    co_return std::nullopt;
}

void AppRuntimeController::validateDisplayCatalog(const std::vector<KnownDisplayIdentity>& catalog) {
    DisplayWorkspaceState state = c_.projectStore.displayState().get();
    state.knownIdentities = catalog;
    // The store returns an error when it refuses the state, so this branch is the failure and the
    // catalog is not saved.
    if (c_.projectStore.setDisplayState(std::move(state))) {
        logging::persistence().error("Display catalog validation failed.");
        return;
    }
    spawn(c_.main, saveDisplayCatalog(weak_from_this()));
}

Task<void> AppRuntimeController::saveDisplayCatalog(Weak self) {
    auto strong = self.lock();
    if (!strong) co_return;
    static_cast<void>(co_await strong->c_.mutations.persist(false));
}

void AppRuntimeController::applicationActivated(std::int32_t processIdentifier) {
    if (c_.workspace->state().projectBoardIsPresented.get()) {
        logging::windowing().debug(
            "Ignoring application activation for PID %d while project board is presented", processIdentifier);
        return;
    }
    // Takes the lease as it stands at the moment of activation and hands it to the workspace,
    // which receives it together with the process identifier.
    spawn(c_.main, followActivation(c_.workspace, processIdentifier,
                                    c_.workspace->state().applicationActivationLease.get()));
}

Task<void> AppRuntimeController::followActivation(std::weak_ptr<WorkspaceController> workspace,
                                                  std::int32_t pid,
                                                  std::shared_ptr<GeometryWriteLease> lease) {
    // Holds the workspace, not the runtime, while the activation is followed.
    auto strong = workspace.lock();
    if (!strong) co_return;
    co_await strong->followApplicationActivation(pid, std::move(lease));
}

// ---- Stop ----

Task<void> AppRuntimeController::stop() {
    // A second caller returns at once and does not wait for the saves of the first.
    if (hasStopped_) co_return;
    hasStopped_ = true;
    ++stopCount_;
    // Keeps the runtime alive through the awaits below, even if its last outside owner lets go in
    // the meantime.
    const auto keep = shared_from_this();
    // Nothing new starts from here on: a hot key or a command arriving while the saves below are awaited
    // finds the runtime stopped, the hot keys gone and window commands closed.
    readiness_.set(AppRuntimeReadiness::stopped());
    capabilityPolicy_.set({});
    if (c_.onboarding != nullptr) c_.onboarding->onCompletionChanged = nullptr;
    if (startupTask_) startupTask_->cancel();
    if (resumeTask_) resumeTask_->cancel();
    c_.shortcuts->unregisterAll();
    c_.workspace->closeWindowCommands();
    c_.control->cancelCompatibilityMatrix();
    // Every project edited on the projects page is saved before anything else stops.
    if (c_.projectAutosave != nullptr) {
        // Waits for the worker that exists at this point, while persistence and the other
        // collaborators are still running.
        if (const auto worker = c_.projectAutosave->worker()) co_await worker->join();
    }
    // Also cancels the timer of a message still on show.
    setLastCommandMessage(std::nullopt);
    // Both callbacks are detached before recovery is cancelled below, so a state change caused by
    // the cancellation does not refresh the readiness of a stopped runtime.
    c_.permission.onStatusChanged = nullptr;
    c_.recovery.hooks().onStateChanged = nullptr;
    removeObservers();
    c_.displayInventory->onCatalogChanged = nullptr;
    c_.displayCoordinator->stop();
    if (c_.applicationRecovery != nullptr) c_.applicationRecovery->setRuntimeReady(false);
    // Sets the coordinator's cancellation request before its first suspension.
    co_await c_.recovery.cancelForTermination();
    // Stopping the coordinator above does not wait for its admission task, so a task still present
    // is joined here.
    if (const auto admission = c_.displayCoordinator->admissionTask()) co_await admission->join();
    if (c_.applicationRecovery != nullptr) co_await c_.applicationRecovery->stop();
    co_await c_.control->waitForTasks();
    if (const auto& captures = c_.observation->frameCaptureController()) {
        // Copies the pointer, since captures is a reference; the copy keeps the controller alive
        // until its flush has finished.
        const auto held = captures;
        co_await held->flushPendingCaptures();
    } else {
        // With no capture controller there is nothing to go through first, so the mutations are
        // flushed directly.
        co_await c_.mutations.flush();
    }
    // Comes last because the capture controller flushed above is obtained from the observation.
    c_.observation->stopObserving();
}

}  // namespace quorvane

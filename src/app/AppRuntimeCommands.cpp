// The board's commands, the command message and the preference setters.
#include <utility>

#include "app/AppRuntimeController.h"
#include "async/Executor.h"
#include "async/TimerScheduling.h"
#include "platform/LogCategories.h"
#include "platform/UuidGenerating.h"
#include "store/ProjectStore.h"
#include "tracking/WindowDiscoveryController.h"
#include "windows/WindowControlController.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

namespace {

// A null lease counts as invalid, so the commands below can pass on whatever they were given.
bool isValid(const std::shared_ptr<GeometryWriteLease>& lease) {
    return lease != nullptr && lease->isValid();
}

}  // namespace

void AppRuntimeController::switchProject(ProjectID project) {
    if (hasStopped_) return;
    if (!commandsAdmitted()) {
        setLastCommandMessage("Project switching is unavailable until Quorvane is ready.");
        return;
    }
    // The lease is read at the time of the request and checked when the coroutine runs, so a
    // request whose lease has become invalid in between does nothing.
    spawn(c_.main, switchCommand(weak_from_this(), std::move(project),
                                 c_.workspace->state().windowCommandLease.get()));
}

Task<void> AppRuntimeController::switchCommand(Weak self, ProjectID project,
                                               std::shared_ptr<GeometryWriteLease> lease) {
    auto strong = self.lock();
    if (!strong || strong->hasStopped_ || !isValid(lease)) co_return;
    // Copies the shared workspace and drops the runtime before the await: the switch keeps the
    // workspace alive, but not this runtime.
    const auto workspace = strong->c_.workspace;
    strong.reset();
    auto admission = std::make_shared<GeometryWriteLease>();
    co_await workspace->switchProject(std::move(project), std::nullopt, std::move(admission));
}

void AppRuntimeController::focusWindow(WindowIdentifier window) {
    if (hasStopped_ || !commandsAdmitted()) return;
    // Project and record are noted now because the command may wait behind a switch. focusStep()
    // compares them with the store's values at that later time.
    std::optional<ProjectID> project = c_.projectStore.projectID(window);
    std::optional<WindowRecordID> record = c_.projectStore.recordID(window);
    spawn(c_.main, focusCommand(weak_from_this(), window, std::move(project), std::move(record),
                                c_.workspace->state().windowCommandLease.get()));
}

Task<void> AppRuntimeController::focusCommand(Weak self, WindowIdentifier window,
                                              std::optional<ProjectID> project,
                                              std::optional<WindowRecordID> record,
                                              std::shared_ptr<GeometryWriteLease> lease) {
    auto strong = self.lock();
    if (!strong || strong->hasStopped_ || !isValid(lease)) co_return;
    // A window without a project, or one in the active project, needs no switch and goes straight
    // to focusStep().
    if (project && *project != strong->c_.projectStore.activeProjectID().get()) {
        const auto workspace = strong->c_.workspace;
        strong.reset();
        auto admission = std::make_shared<GeometryWriteLease>();
        co_await workspace->switchProject(*project, std::nullopt, std::move(admission));
        // The runtime was released for the switch and may be gone by now. The outcome of the
        // switch is not read here: if it left another project active, focusStep() notices and
        // returns.
        strong = self.lock();
        if (!strong) co_return;
    }
    strong->focusStep(window, project, record, lease);
}

void AppRuntimeController::focusStep(const WindowIdentifier& window, const std::optional<ProjectID>& project,
                                     const std::optional<WindowRecordID>& record,
                                     const std::shared_ptr<GeometryWriteLease>& lease) {
    // Asked again because the lease, the readiness or a newer switch may have changed the
    // situation during the await.
    if (!isValid(lease) || !commandsAdmitted() || c_.workspace->state().isSwitching.get()) return;
    const std::optional<ProjectID> projectNow = c_.projectStore.projectID(window);
    // If the window was in project A at the request and is in B now, or in none, the first test
    // ends the command. For a window that had no project and still has none, both sides are empty
    // and it passes.
    if (projectNow != project || (project && *project != c_.projectStore.activeProjectID().get())) return;
    if (c_.projectStore.recordID(window) != record) return;
    for (const WindowDescriptor& descriptor : c_.discovery->managedWindows().get()) {
        // Uses the current descriptor, not one from the request. A window no longer in the list
        // gets no focus, and a minimized one is found but left alone.
        if (descriptor.id != window) continue;
        if (!descriptor.isMinimized) c_.control->focus(descriptor);
        return;
    }
}

void AppRuntimeController::reapplyLayout() {
    if (hasStopped_) return;
    if (!commandsAdmitted()) {
        setLastCommandMessage("Reapply is unavailable until Quorvane is ready.");
        return;
    }
    // Clears the outcome of the previous run first, so an old success or message is not taken for
    // the result of this one.
    layoutReapplySuccessID_.set(std::nullopt);
    setLastCommandMessage(std::nullopt);
    spawn(c_.main, reapplyCommand(weak_from_this(), c_.workspace->state().windowCommandLease.get()));
}

Task<void> AppRuntimeController::reapplyCommand(Weak self, std::shared_ptr<GeometryWriteLease> lease) {
    auto strong = self.lock();
    if (!strong || strong->hasStopped_ || !isValid(lease)) co_return;
    const auto workspace = strong->c_.workspace;
    strong.reset();
    // The active project's saved layout, applied and focused under the operation gate.
    const WorkspaceController::OperationResult failure = co_await workspace->arrangeWindowsNow();
    strong = self.lock();
    // Checks the same lease as before the await. A result that arrives after a stop or after the
    // lease was lost is dropped, with neither a message nor a success ID.
    if (!strong || strong->hasStopped_ || !isValid(lease)) co_return;
    if (failure) {
        strong->setLastCommandMessage("The current layout could not be reapplied.");
    } else {
        // A fresh ID gives two successes in a row different values, so an observer can tell them
        // apart.
        strong->layoutReapplySuccessID_.set(strong->c_.uuids.makeRandom());
    }
}

void AppRuntimeController::setLastCommandMessage(std::optional<std::string> message) {
    lastCommandMessage_.set(std::move(message));
    // The old timer has to go before a new one starts. If message B replaced message A one second
    // into A's lifetime, A's timer would otherwise clear B a second early. An empty message leaves
    // no timer behind.
    if (commandMessageDismissalTask_) commandMessageDismissalTask_->cancel();
    commandMessageDismissalTask_.reset();
    if (!lastCommandMessage_.get()) return;
    commandMessageDismissalTask_ = spawn(c_.main, dismissCommandMessage(weak_from_this(), c_.timers));
}

Task<void> AppRuntimeController::dismissCommandMessage(Weak self, TimerScheduling& timers) {
    if (!co_await timers.sleep(commandMessageLifetime)) co_return;
    // Catches a cancellation that comes after the sleep has succeeded but before this task goes
    // on, which would otherwise wipe a newer message.
    if (co_await isTaskCancelled()) co_return;
    if (auto strong = self.lock()) strong->setLastCommandMessage(std::nullopt);
}

void AppRuntimeController::setNotchboardEnabled(bool enabled) {
    if (hasStopped_) return;
    notchboardEnabled_.set(enabled);
    c_.preferences.setNotchboardEnabled(enabled);
}

void AppRuntimeController::setDockVisibility(DockVisibilityPreference preference) {
    if (hasStopped_) return;
    dockVisibility_.set(preference);
    c_.preferences.setDockVisibility(preference);
    applyDockVisibility();
}

void AppRuntimeController::setTrayHostPresent(bool present) {
    // A repeated report of the same state ends here, so the log line and the dock update happen on
    // a change.
    if (hasStopped_ || trayHostPresent_.get() == present) return;
    trayHostPresent_.set(present);
    if (present) {
        logging::lifecycle().notice("A tray is running: the tray icon opens the board");
    } else {
        logging::lifecycle().notice(
            "No tray is running: Quorvane lists its windows in the taskbar; the project shortcuts "
            "switch, and starting Quorvane again opens the board");
    }
    applyDockVisibility();
}

void AppRuntimeController::applyDockVisibility() {
    if (hasStopped_ || c_.dock == nullptr) return;
    // Without a tray the value passed on is menuBarAndDock even when the preference is
    // menuBarOnly. The preference itself is left untouched, so it takes effect again once a tray
    // appears.
    c_.dock->applyDockVisibility(trayHostPresent_.get() ? dockVisibility_.get()
                                                        : DockVisibilityPreference::menuBarAndDock);
}

}  // namespace quorvane

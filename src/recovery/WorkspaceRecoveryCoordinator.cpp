/*
 * Carries the startup recovery from loading the workspace file to a ready or failed state. start
 * runs the load once, which then waits for permission, becomes ready or goes on to recover
 * windows; setAccessibilityPermission continues from the waiting state, and finishRecoveryPass
 * restarts a pass whose lease lapsed. The recovery transaction can stay open between passes, so
 * its flag is cleared before the end is awaited and it is ended only once. Since cancellation and
 * permission can change during a suspension, they are tested again afterwards.
 */
#include "recovery/WorkspaceRecoveryCoordinator.h"

#include "model/CountText.h"
#include "persistence/WorkspaceMutationController.h"
#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

// The coordinator's load phase, permission changes, pass scheduling, recovery transaction and termination.
namespace quorvane {
namespace {

DiagnosticErrorIdentity diagnosticIdentity(const WorkspaceValidationError& error) {
    return {"Quorvane.WorkspaceValidationError", static_cast<std::int64_t>(error.kind)};
}

}  // namespace

WorkspaceRecoveryCoordinator::WorkspaceRecoveryCoordinator(Collaborators collaborators)
    : c_(std::move(collaborators)) {}

void WorkspaceRecoveryCoordinator::setState(WorkspaceRecoveryState state) {
    // Setting an equal state does nothing, so the hook runs only on real changes, and it already
    // sees the new value.
    if (state_.get() == state) return;
    state_.set(std::move(state));
    if (hooks_.onStateChanged) hooks_.onStateChanged(state_.get());
}

// Waiting for permission counts as ongoing, which is what lets setAccessibilityPermission resume
// recovery from there.
bool WorkspaceRecoveryCoordinator::isOngoing() const {
    using Kind = WorkspaceRecoveryState::Kind;
    const Kind kind = state_.get().kind;
    return kind != Kind::ready && kind != Kind::failed;
}

Task<void> WorkspaceRecoveryCoordinator::start(bool accessibilityGranted, bool defersWindowRecovery) {
    c_.workspaceController.setAccessibilityGranted(accessibilityGranted);
    accessibilityPermissionIsGranted_ = accessibilityGranted;
    defersWindowRecovery_ = defersWindowRecovery;
    if (cancellationRequested_) co_return;
    // A second call does not load again; it acts as a permission change with the new values.
    if (hasStarted_) {
        co_await setAccessibilityPermission(accessibilityGranted);
        co_return;
    }
    hasStarted_ = true;
    TaskHandle<void> task = spawn(c_.mainExecutor, runStartupRecovery());
    // The handle is kept so that cancelForTermination can wait for this run to end.
    recoveryTask_ = task;
    co_await task.join();
}

Task<void> WorkspaceRecoveryCoordinator::runStartupRecovery() {
    setState(WorkspaceRecoveryState::loading());
    const WorkspaceLoadResult result = co_await c_.persistence.load();
    loadIssue_.set(result.issue);
    didFinishLoading_.set(true);
    if (result.workspace) {
        // Only records that belong to a project count: with 10 records of which 7 do, the load
        // message speaks of 7.
        int assigned = 0;
        for (const PersistedWindowRecord& record : result.workspace->windows)
            if (record.membership.kind == WindowMembership::Kind::project) ++assigned;
        loadedRecordCount_.set(assigned);
    } else {
        loadedRecordCount_.set(std::nullopt);
    }
    if (cancellationRequested_) co_return;
    // An issue that blocks saving ends recovery before the store is touched.
    if (result.issue && result.issue->blocksSaving) {
        setState(WorkspaceRecoveryState::failed(result.issue->message));
        c_.workspaceController.stopRecovery();
        co_return;
    }
    if (!result.workspace) {
        // The hook for a new workspace runs only if there was nothing to load; a file that was
        // rejected does not count as a first start.
        if (!result.issue && hooks_.onNewWorkspace) hooks_.onNewWorkspace();
    } else if (auto error = c_.projectStore.replaceWorkspace(*result.workspace)) {
        failRecovery(diagnosticErrorText(diagnosticIdentity(*error)));
        co_return;
    }
    if (hooks_.onWorkspaceLoaded) {
        if (auto error = co_await hooks_.onWorkspaceLoaded()) {
            failRecovery(diagnosticErrorText(*error));
            co_return;
        }
    }
    if (cancellationRequested_) co_return;
    // Until this is set, setAccessibilityPermission only records its value. A permission granted
    // during the load is therefore picked up by the check that follows.
    hasLoaded_ = true;
    if (!accessibilityPermissionIsGranted_) {
        setState(WorkspaceRecoveryState::waitingForPermission());
        co_return;
    }
    if (defersWindowRecovery_) {
        co_await c_.workspaceController.acceptRecoveryRequests();
        setState(WorkspaceRecoveryState::ready());
        co_return;
    }
    co_await recoverWindows();
}

Task<void> WorkspaceRecoveryCoordinator::setAccessibilityPermission(bool granted) {
    c_.workspaceController.setAccessibilityGranted(granted);
    accessibilityPermissionIsGranted_ = granted;
    // A withdrawn permission is only recorded here; a running pass finds out through
    // shouldContinueRecovery. The two pass flags keep a second pass from starting beside one that
    // runs or is queued.
    if (!hasLoaded_ || cancellationRequested_ || isRecovering_ || recoveryPassIsQueued_ || !granted ||
        !isOngoing())
        co_return;
    if (defersWindowRecovery_) {
        // An earlier pass may have left the transaction open when it lost the permission. It must
        // be ended before the state becomes ready, and a failure to do so has already set the
        // failed state.
        const bool closed = co_await closeRecoveryTransaction();
        if (closed && !cancellationRequested_) {
            co_await c_.workspaceController.acceptRecoveryRequests();
            setState(WorkspaceRecoveryState::ready());
        }
        co_return;
    }
    setState(WorkspaceRecoveryState::matching());
    TaskHandle<void> task = startRecoveryPass();
    co_await task.join();
}

TaskHandle<void> WorkspaceRecoveryCoordinator::startRecoveryPass() {
    // Covers the time between spawning and the first step of the body, in which a permission
    // change would otherwise start another pass.
    recoveryPassIsQueued_ = true;
    // The coordinator is passed as a parameter because parameters live in the coroutine's frame,
    // while captures would be lost with the lambda object.
    auto body = [](WorkspaceRecoveryCoordinator& self) -> Task<void> {
        self.recoveryPassIsQueued_ = false;
        co_await self.recoverWindows();
    };
    TaskHandle<void> task = spawn(c_.mainExecutor, body(*this));
    recoveryTask_ = task;
    return task;
}

// Tells a pass whether to go on. A missing permission leaves the transaction open for the next
// pass, whereas a lapsed lease closes it, since that pass starts over.
Task<bool> WorkspaceRecoveryCoordinator::shouldContinueRecovery(LeasePointer lease) {
    if (cancellationRequested_) co_return false;
    if (!accessibilityPermissionIsGranted_) {
        co_await c_.mutationController.flush();
        // Both values can change during the flush; if the permission has returned by then, the
        // pass simply continues.
        if (cancellationRequested_) co_return false;
        if (!accessibilityPermissionIsGranted_) {
            // The transaction stays open: the next pass continues it.
            setState(WorkspaceRecoveryState::waitingForPermission());
            co_return false;
        }
    }
    if (lease->isValid()) co_return true;
    co_await closeRecoveryTransaction();
    co_return false;
}

void WorkspaceRecoveryCoordinator::finishRecoveryPass(const LeasePointer& lease) {
    isRecovering_ = false;
    // A pass cut short by a lapsed lease runs again from the start once window commands are open again.
    if (!lease->isValid() && c_.workspaceController.state().windowCommandLease.get()->isValid() &&
        !cancellationRequested_ && !defersWindowRecovery_ && accessibilityPermissionIsGranted_)
        startRecoveryPass();
}

// True also when no transaction was open, so callers need not check first. On an error the state
// is already failed when this returns false.
Task<bool> WorkspaceRecoveryCoordinator::closeRecoveryTransaction() {
    if (!recoveryTransactionIsOpen_) co_return true;
    recoveryTransactionIsOpen_ = false;
    if (auto error = co_await c_.mutationController.endRecoveryTransaction()) {
        failRecovery(message(*error));
        co_return false;
    }
    co_return true;
}

void WorkspaceRecoveryCoordinator::failRecovery(const std::string& message) {
    setState(WorkspaceRecoveryState::failed(message));
    c_.workspaceController.stopRecovery();
}

// The order matters: the cancellation flag makes a running pass stop at its next check, and only
// when that pass and any switch have ended is the transaction closed.
Task<void> WorkspaceRecoveryCoordinator::cancelForTermination() {
    cancellationRequested_ = true;
    c_.workspaceController.stopRecovery();
    if (recoveryTask_) {
        // The handle is copied because recoveryTask_ may be replaced while the join is suspended.
        const TaskHandle<void> task = *recoveryTask_;
        co_await task.join();
    }
    if (auto switchTask = c_.workspaceController.switchTask()) co_await switchTask->join();
    // Waits until every operation queued at the gate has passed.
    co_await c_.workspaceController.operations().acquire();
    c_.workspaceController.operations().release();
    co_await finishTermination();
}

Task<void> WorkspaceRecoveryCoordinator::finishTermination() {
    // A pass that stopped for lack of permission leaves its transaction open, and this is where it
    // is closed if no further pass came.
    if (recoveryTransactionIsOpen_) {
        recoveryTransactionIsOpen_ = false;
        co_await c_.mutationController.endRecoveryTransaction();
    }
    c_.workspaceController.stopRecovery();
    setState(WorkspaceRecoveryState::failed("Recovery was cancelled during termination."));
    co_await c_.mutationController.flush();
}

std::string WorkspaceRecoveryCoordinator::loadMessage() const {
    if (!didFinishLoading_.get()) return "Reading the saved workspace.";
    const std::optional<WorkspacePersistenceIssue>& issue = loadIssue_.get();
    if (!issue) {
        // No count means no workspace was loaded. A loaded workspace without assignments has the
        // count 0 and takes the "Loaded" sentence below.
        if (!loadedRecordCount_.get()) {
            // Once saved, the new workspace is the saved one.
            if (c_.mutationController.lastSuccessfulSaveDate().get())
                return "Started a new workspace and saved it locally.";
            return "No saved workspace found. Starting a new workspace.";
        }
        return "Loaded " +
               countText(*loadedRecordCount_.get(), "saved window assignment", "saved window assignments") +
               ".";
    }
    if (issue->blocksSaving) return issue->message;
    std::string text;
    switch (issue->category) {
        case WorkspacePersistenceErrorCategory::decoding:
            text = "Saved workspace rejected because its JSON could not be decoded.";
            break;
        case WorkspacePersistenceErrorCategory::validation:
            text = "Saved workspace rejected because its records failed validation.";
            break;
        case WorkspacePersistenceErrorCategory::unsupportedVersion:
            text = "Saved workspace rejected because it uses an unsupported schema version.";
            break;
        case WorkspacePersistenceErrorCategory::inputOutput:
            text = "Saved workspace could not be read. Check storage access.";
            break;
    }
    // The backup is tested first, so an issue that also names a preserved file reports the
    // restored workspace, not an empty one.
    if (issue->restoredFromBackup)
        return text + " The original file was preserved. Restored the last saved good workspace.";
    if (issue->preservedFileURL)
        return text + " The original file was preserved. Starting with an empty workspace.";
    return text + " The original file could not be preserved. Saves may be blocked to protect it.";
}

}  // namespace quorvane

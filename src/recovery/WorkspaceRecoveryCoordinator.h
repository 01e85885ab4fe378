#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/Executor.h"
#include "async/GeometryWriteLease.h"
#include "async/Observable.h"
#include "async/Task.h"
#include "async/TaskHandle.h"
#include "model/DiagnosticTexts.h"
#include "model/WindowDescriptor.h"
#include "persistence/WorkspacePersisting.h"
#include "recovery/WorkspaceRecoveryState.h"
#include "windows/SavedWindowMatcher.h"

namespace quorvane {

class ProjectStore;
class WorkspaceMutationController;
class WorkspaceRecoveryDiscovering;
class ProjectWindowVisibilityControlling;
class WindowFrameRestoring;
class ProjectWindowFocusControlling;
class WorkspaceController;

// Brings the saved workspace back at start: loads the file into the store, waits for the accessibility
// permission, then runs window recovery passes (one at a time) that rebind, hide, restore, place and focus
// the remembered windows. Main thread only; failures are reported through `state`, never thrown.
class WorkspaceRecoveryCoordinator {
public:
    struct Collaborators {
        ProjectStore& projectStore;
        WorkspacePersisting& persistence;
        WorkspaceMutationController& mutationController;
        WorkspaceRecoveryDiscovering& discovery;
        WindowRecoveryMatcher matcher;
        ProjectWindowVisibilityControlling& visibilityController;
        WindowFrameRestoring& frameRestorer;
        ProjectWindowFocusControlling& focusController;
        WorkspaceController& workspaceController;
        MainExecutor& mainExecutor;
    };

    // Installed by the composition root and the runtime.
    struct Hooks {
        // Runs once after the loaded workspace was handed to the store; an error stops recovery.
        std::function<Task<std::optional<DiagnosticErrorIdentity>>()> onWorkspaceLoaded;
        // Told every real change of `state`, inside the assignment.
        std::function<void(const WorkspaceRecoveryState&)> onStateChanged;
        // No saved workspace was found.
        std::function<void()> onNewWorkspace;
    };

    explicit WorkspaceRecoveryCoordinator(Collaborators collaborators);
    WorkspaceRecoveryCoordinator(const WorkspaceRecoveryCoordinator&) = delete;
    WorkspaceRecoveryCoordinator& operator=(const WorkspaceRecoveryCoordinator&) = delete;

    Hooks& hooks() { return hooks_; }

    // Called once by the runtime's start-up; returns when the load phase and, when it ran, the first pass
    // have finished. A second call only updates the permission.
    Task<void> start(bool accessibilityGranted, bool defersWindowRecovery);
    Task<void> setAccessibilityPermission(bool granted);
    // Records the trust at once; `setAccessibilityPermission` later lets a waiting recovery continue.
    void setAccessibilityPermissionIsGranted(bool granted) { accessibilityPermissionIsGranted_ = granted; }
    // Stops recovery for termination: waits for the running pass, the switch and the operation gate, ends
    // the recovery transaction and flushes pending saves.
    Task<void> cancelForTermination();

    // Window management is paused: recovery loads the workspace but does no window work.
    bool defersWindowRecovery() const { return defersWindowRecovery_; }
    void setDefersWindowRecovery(bool defers) { defersWindowRecovery_ = defers; }
    // Windows already open keep their positions during recovery.
    bool preservesOpenWindowPositions() const { return preservesOpenWindowPositions_; }
    void setPreservesOpenWindowPositions(bool preserves) { preservesOpenWindowPositions_ = preserves; }

    const Observable<WorkspaceRecoveryState>& state() const { return state_; }
    const Observable<std::optional<WorkspacePersistenceIssue>>& loadIssue() const { return loadIssue_; }
    const Observable<std::optional<int>>& loadedRecordCount() const { return loadedRecordCount_; }
    const Observable<bool>& didFinishLoading() const { return didFinishLoading_; }
    const Observable<std::optional<WorkspaceRecoverySummary>>& summary() const { return summary_; }
    WorkspaceMutationController& mutationController() const { return c_.mutationController; }

    bool hasStarted() const { return hasStarted_; }
    bool hasLoaded() const { return hasLoaded_; }
    bool isRecovering() const { return isRecovering_; }
    bool recoveryTransactionIsOpen() const { return recoveryTransactionIsOpen_; }
    bool cancellationRequested() const { return cancellationRequested_; }

    // How the saved workspace was loaded, as the sentence shown to the user; a new workspace is said to be
    // saved once a save succeeded.
    std::string loadMessage() const;

    // The window to focus among `candidates`: the one whose record of `activeProject` was focused last
    // (the earlier on equal dates), else the first.
    std::optional<WindowDescriptor> preferredFocusWindow(const std::vector<WindowDescriptor>& candidates,
                                                         const ProjectID& activeProject) const;

private:
    using LeasePointer = std::shared_ptr<GeometryWriteLease>;

    Task<void> runStartupRecovery();
    Task<void> recoverWindows();
    TaskHandle<void> startRecoveryPass();
    Task<bool> shouldContinueRecovery(LeasePointer lease);
    void finishRecoveryPass(const LeasePointer& lease);
    Task<bool> closeRecoveryTransaction();
    void failRecovery(const std::string& message);
    Task<void> finishTermination();
    void setState(WorkspaceRecoveryState state);
    bool isOngoing() const;

    Collaborators c_;
    Hooks hooks_;
    bool hasStarted_ = false;
    bool hasLoaded_ = false;
    bool isRecovering_ = false;
    bool recoveryPassIsQueued_ = false;
    std::optional<TaskHandle<void>> recoveryTask_;
    bool cancellationRequested_ = false;
    bool recoveryTransactionIsOpen_ = false;
    bool accessibilityPermissionIsGranted_ = false;
    bool defersWindowRecovery_ = false;
    bool preservesOpenWindowPositions_ = false;
    Observable<WorkspaceRecoveryState> state_{WorkspaceRecoveryState::loading()};
    Observable<std::optional<WorkspacePersistenceIssue>> loadIssue_;
    Observable<std::optional<WorkspaceRecoverySummary>> summary_;
    Observable<std::optional<int>> loadedRecordCount_;
    Observable<bool> didFinishLoading_{false};
};

}  // namespace quorvane

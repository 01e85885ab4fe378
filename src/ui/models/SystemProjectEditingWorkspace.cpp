/*
 * Backs project editing with the project store for reading and the workspace controller for
 * changes. The constructor turns store and controller changes into two signals without arguments,
 * one for the project list and one for readiness. A listener learns only that something changed
 * and reads the new value through projects(), activeProjectID() or isReadyForEdits().
 */
#include "ui/models/SystemProjectEditingWorkspace.h"

#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

SystemProjectEditingWorkspace::SystemProjectEditingWorkspace(ProjectStore& store,
                                                             std::shared_ptr<WorkspaceController> workspace)
    : store_(store), workspace_(std::move(workspace)) {
    connections_.push_back(
        store_.subscribe(store_.projects(), [this](const auto&) { projectsChanged_.emit(); }));
    // A new active project is announced as a readiness change, so a listener that shows
    // activeProjectID() needs subscribeReadiness; projectsChanged_ follows the project list alone.
    connections_.push_back(
        store_.subscribe(store_.activeProjectID(), [this](const auto&) { readinessChanged_.emit(); }));
    const auto& state = workspace_->state();
    const auto notify = [this](const bool&) { readinessChanged_.emit(); };
    // Readiness itself is computed by the controller. If isReadyForEdits() comes to depend on
    // another field, that field has to join this list, or listeners keep a stale answer.
    for (const auto* field :
         {&state.acceptsRecoveryRequests, &state.recoveryHasStopped, &state.accessibilityIsGranted,
          &state.isSwitching, &state.isUpdatingAssignment}) {
        connections_.push_back(workspace_->subscribe(*field, notify));
    }
}

SystemProjectEditingWorkspace::~SystemProjectEditingWorkspace() = default;

std::vector<VirtualProject> SystemProjectEditingWorkspace::projects() const {
    return store_.projects().get();
}

ProjectID SystemProjectEditingWorkspace::activeProjectID() const {
    return store_.activeProjectID().get();
}

bool SystemProjectEditingWorkspace::isReadyForEdits() const {
    return workspace_->isReadyForEdits();
}

Task<ProjectEditingWorkspace::OperationResult> SystemProjectEditingWorkspace::updateProjects(
    ProjectListEdit edit) {
    return workspace_->updateProjects(std::move(edit));
}

Task<ProjectEditingWorkspace::OperationResult> SystemProjectEditingWorkspace::deleteProject(
    ProjectID project, ProjectDeletionDestination destination, std::optional<ProjectID> newActiveProjectID) {
    return workspace_->deleteProject(std::move(project), std::move(destination),
                                     std::move(newActiveProjectID));
}

void SystemProjectEditingWorkspace::shortcutRecordingChanged(bool recording) {
    // The hook is optional; with none set, the change of recording state is dropped silently.
    if (const auto& hook = workspace_->hooks().onShortcutRecording) hook(recording);
}

Connection SystemProjectEditingWorkspace::subscribeProjects(UniqueFunction<void()> callback) {
    return projectsChanged_.connect(std::move(callback));
}

Connection SystemProjectEditingWorkspace::subscribeReadiness(UniqueFunction<void()> callback) {
    return readinessChanged_.connect(std::move(callback));
}

}  // namespace quorvane

/*
 * Holds the choices and progress of deleting one project. The caller picks a destination project
 * and whether the windows become unassigned instead; deleteProject() turns that into one workspace
 * operation and a coroutine awaits its result. While it runs, `isWorking_` blocks further edits
 * and a second start. A failure leaves an error message and allows another attempt, and success
 * calls the completion. State changes and workspace notifications go out through `changed_`, after
 * which observers read the values again.
 */
#include "ui/models/ProjectDeletionModel.h"

#include <algorithm>

#include "async/TaskHandle.h"
#include "workspace/WorkspaceOperationErrorText.h"

namespace quorvane {

std::shared_ptr<ProjectDeletionModel> ProjectDeletionModel::create(MainExecutor& mainExecutor,
                                                                   ProjectEditingWorkspace& workspace,
                                                                   ProjectDeletionRequest request,
                                                                   std::function<void()> onDeleted) {
    // The model must be owned by a shared_ptr: deleteProject() passes weak_from_this() to the
    // coroutine, and for an object without such an owner that pointer would be empty.
    return std::shared_ptr<ProjectDeletionModel>(
        new ProjectDeletionModel(mainExecutor, workspace, std::move(request), std::move(onDeleted)));
}

ProjectDeletionModel::ProjectDeletionModel(MainExecutor& mainExecutor, ProjectEditingWorkspace& workspace,
                                           ProjectDeletionRequest request, std::function<void()> onDeleted)
    : mainExecutor_(mainExecutor),
      workspace_(workspace),
      request_(std::move(request)),
      onDeleted_(std::move(onDeleted)) {
    readiness_ = workspace_.subscribeReadiness([this] { changed_.emit(); });
    projects_ = workspace_.subscribeProjects([this] { changed_.emit(); });
}

std::vector<VirtualProject> ProjectDeletionModel::destinations() const {
    auto projects = workspace_.projects();
    // The project being deleted cannot receive its own windows, so it is never offered.
    std::erase_if(projects, [&](const VirtualProject& p) { return p.id == request_.project.id; });
    return projects;
}

std::optional<VirtualProject> ProjectDeletionModel::selectedDestination() const {
    if (!destinationID_) return std::nullopt;
    // Only the ID is stored and the project is looked up on every call. If the chosen project
    // disappears meanwhile, this returns none and canDelete() turns false.
    return findProject(destinations(), *destinationID_);
}

void ProjectDeletionModel::selectInitialDestination() {
    const auto candidates = destinations();
    const ProjectID active = workspace_.activeProjectID();
    // When the active project is the one being deleted, it is missing from the candidates and the
    // first remaining one is taken: deleting active A from A, B, C selects B.
    if (findProject(candidates, active)) {
        destinationID_ = active;
    } else if (!candidates.empty()) {
        destinationID_ = candidates.front().id;
    } else {
        destinationID_.reset();
    }
    changed_.emit();
}

void ProjectDeletionModel::setDestination(std::optional<ProjectID> id) {
    if (isWorking_ || destinationID_ == id) return;
    destinationID_ = std::move(id);
    changed_.emit();
}

void ProjectDeletionModel::setToUnassigned(bool on) {
    if (isWorking_ || toUnassigned_ == on) return;
    toUnassigned_ = on;
    changed_.emit();
}

std::string ProjectDeletionModel::title() const {
    return "Delete " + request_.project.name + "?";
}

std::string ProjectDeletionModel::destinationNote() const {
    return toUnassigned_
               ? "App rules for this project will be removed. Windows hidden by Quorvane will be restored."
               : "Windows moved to an inactive project stay hidden. Windows moved to your active project "
                 "are restored if Quorvane hid them.";
}

std::optional<std::string> ProjectDeletionModel::activeProjectNote() const {
    if (workspace_.activeProjectID() != request_.project.id) return std::nullopt;
    const auto destination = selectedDestination();
    if (!destination) return std::nullopt;
    return "Quorvane will switch to " + destination->name + " before deleting this active project.";
}

bool ProjectDeletionModel::canDelete() const {
    // A destination is required even when the windows become unassigned, so the only remaining
    // project cannot be deleted.
    return !isWorking_ && workspace_.isReadyForEdits() && selectedDestination().has_value();
}

void ProjectDeletionModel::deleteProject() {
    // Checks again what canDelete() checks, since readiness or the project list may have changed
    // after the caller last asked.
    if (isWorking_ || !workspace_.isReadyForEdits()) return;
    const auto destination = selectedDestination();
    if (!destination) return;
    const auto windows = toUnassigned_ ? ProjectDeletionDestination::unassigned()
                                       : ProjectDeletionDestination::project(destination->id);
    std::optional<ProjectID> switchTarget;
    // The destination has a second role here. Deleting the active project switches to it even when
    // `toUnassigned_` sends the windows elsewhere.
    if (workspace_.activeProjectID() == request_.project.id) switchTarget = destination->id;
    // Set before the operation starts, so a repeated call stops at the first check above.
    isWorking_ = true;
    errorMessage_.reset();
    changed_.emit();
    auto deletion = workspace_.deleteProject(request_.project.id, windows, std::move(switchTarget));
    // The coroutine gets a weak pointer and owns the deletion task, so a running deletion does not
    // keep the model alive.
    spawn(mainExecutor_, run(weak_from_this(), std::move(deletion)));
}

Task<void> ProjectDeletionModel::run(std::weak_ptr<ProjectDeletionModel> weak,
                                     Task<ProjectEditingWorkspace::OperationResult> deletion) {
    // No member may be touched before the lock below succeeds, because the model can be released
    // during this wait.
    const auto failure = co_await std::move(deletion);
    auto self = weak.lock();
    if (!self) co_return;  // the sheet was closed meanwhile
    self->isWorking_ = false;
    if (failure) {
        self->errorMessage_ = localizedDescription(*failure).value_or(fallbackFailure);
        self->changed_.emit();
        co_return;
    }
    self->changed_.emit();
    // Last: the page's completion closes the sheet, which may release this model.
    auto onDeleted = self->onDeleted_;
    // With the callback copied and the strong reference dropped, the call below uses no member and
    // the coroutine does not prolong the model's life.
    self.reset();
    if (onDeleted) onDeleted();
}

}  // namespace quorvane

#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "async/OneShot.h"
#include "shortcuts/ProjectAutosaveController.h"
#include "ui/models/ProjectEditingWorkspace.h"

namespace quorvane::uitest {

inline VirtualProject project(std::string id, std::int64_t sortOrder = 0,
                              std::optional<ShortcutChord> shortcut = std::nullopt) {
    return {ProjectID{id},      "Project " + id,     "folder.fill",
            ProjectColor::blue, std::move(shortcut), sortOrder};
}

// A store and workspace controller whose list updates and deletions stay pending until the test lets
// them run; a released call plans against the list as it is then, like the controller's gate.
class FakeProjectEditingWorkspace final : public ProjectEditingWorkspace {
public:
    struct Call {
        std::string kind;  // "update" or "delete"
        ProjectListEdit edit;
        ProjectID deleted;
        ProjectDeletionDestination destination;
        std::optional<ProjectID> switchTarget;
        OneShot<std::optional<WorkspaceOperationError>> forced;
    };

    std::vector<VirtualProject> list;
    ProjectID active;
    bool ready = true;
    std::vector<bool> recordingChanges;
    std::deque<Call> calls;

    std::vector<VirtualProject> projects() const override { return list; }
    ProjectID activeProjectID() const override { return active; }
    bool isReadyForEdits() const override { return ready; }

    Task<OperationResult> updateProjects(ProjectListEdit edit) override {
        calls.push_back({"update", std::move(edit), {}, {}, {}, {}});
        return finish(this, calls.back().forced, &calls.back());
    }
    Task<OperationResult> deleteProject(ProjectID project, ProjectDeletionDestination destination,
                                        std::optional<ProjectID> newActive) override {
        calls.push_back({"delete", {}, std::move(project), std::move(destination), std::move(newActive), {}});
        return finish(this, calls.back().forced, &calls.back());
    }
    void shortcutRecordingChanged(bool recording) override { recordingChanges.push_back(recording); }
    Connection subscribeProjects(UniqueFunction<void()> callback) override {
        return projectsChanged.connect(std::move(callback));
    }
    Connection subscribeReadiness(UniqueFunction<void()> callback) override {
        return readinessChanged.connect(std::move(callback));
    }

    // Lets the oldest pending call run, failing with `failure` when given.
    void release(std::optional<WorkspaceOperationError> failure = std::nullopt) {
        Call& call = calls.at(released_++);
        call.forced.resume(std::move(failure));
    }
    std::size_t pending() const { return calls.size() - released_; }

    // The autosave's save through this workspace's project-list update; a failure is "The disk is full.".
    ProjectAutosaveController::Saving autosaveSaving() {
        return [this](VirtualProject value) { return saveProject(this, std::move(value)); };
    }

    void setProjects(std::vector<VirtualProject> projects) {
        list = std::move(projects);
        projectsChanged.emit();
    }
    void setReady(bool value) {
        ready = value;
        readinessChanged.emit();
    }

    Signal<> projectsChanged;
    Signal<> readinessChanged;

private:
    static Task<std::optional<ProjectSaveFailure>> saveProject(FakeProjectEditingWorkspace* self,
                                                               VirtualProject value) {
        ProjectListEdit edit = [value](const std::vector<VirtualProject>& projects) {
            return planProjectUpdate(value, projects);
        };
        auto failure = co_await self->updateProjects(std::move(edit));
        if (failure) co_return ProjectSaveFailure{"The disk is full.", std::nullopt};
        co_return std::nullopt;
    }

    static Task<OperationResult> finish(FakeProjectEditingWorkspace* self,
                                        OneShot<std::optional<WorkspaceOperationError>> forced, Call* call) {
        auto failure = co_await forced;
        if (failure) co_return failure;
        if (call->kind == "update") {
            auto plan = call->edit(self->list);
            if (!plan) co_return plan.error();
            self->setProjects(plan.value().projects);
        } else {
            if (call->switchTarget) self->active = *call->switchTarget;
            auto plan = planProjectDeletion(call->deleted, self->list, self->active, call->destination);
            if (!plan) co_return plan.error();
            self->setProjects(plan.value().projects);
        }
        co_return std::nullopt;
    }

    std::size_t released_ = 0;
};

}  // namespace quorvane::uitest

#pragma once

#include <optional>
#include <vector>

#include "async/Signal.h"
#include "async/Task.h"
#include "async/UniqueFunction.h"
#include "model/ProjectListPlanning.h"
#include "model/VirtualProject.h"
#include "workspace/WorkspaceModels.h"

namespace quorvane {

// What the projects page and the deletion sheet use of the store and the workspace controller. Main
// thread only.
class ProjectEditingWorkspace {
public:
    using ProjectListEdit =
        UniqueFunction<ProjectListPlanResult(const std::vector<VirtualProject>& projects)>;
    using OperationResult = std::optional<WorkspaceOperationError>;

    virtual ~ProjectEditingWorkspace() = default;

    // The saved projects, in the store's order.
    virtual std::vector<VirtualProject> projects() const = 0;
    virtual ProjectID activeProjectID() const = 0;
    virtual bool isReadyForEdits() const = 0;
    virtual Task<OperationResult> updateProjects(ProjectListEdit edit) = 0;
    virtual Task<OperationResult> deleteProject(ProjectID project, ProjectDeletionDestination destination,
                                                std::optional<ProjectID> newActiveProjectID) = 0;
    // The shortcut recorder started (true) or stopped (false) recording.
    virtual void shortcutRecordingChanged(bool recording) = 0;

    // Called after the projects changed.
    [[nodiscard]] virtual Connection subscribeProjects(UniqueFunction<void()> callback) = 0;
    // Called after the active project or the readiness for edits may have changed.
    [[nodiscard]] virtual Connection subscribeReadiness(UniqueFunction<void()> callback) = 0;
};

}  // namespace quorvane

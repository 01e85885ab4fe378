/*
 * Declares the adapter between project editing and the application's store and controller. Its
 * subscriptions run for the whole life of the object and feed the two signals that callers connect
 * to.
 */
#pragma once

#include <memory>
#include <vector>

#include "ui/models/ProjectEditingWorkspace.h"

namespace quorvane {

class ProjectStore;
class WorkspaceController;

// The page's workspace: the application's project store and workspace controller.
class SystemProjectEditingWorkspace final : public ProjectEditingWorkspace {
public:
    // The subscriptions made here capture this, so the object must stay at its address.
    SystemProjectEditingWorkspace(ProjectStore& store, std::shared_ptr<WorkspaceController> workspace);
    ~SystemProjectEditingWorkspace() override;

    std::vector<VirtualProject> projects() const override;
    ProjectID activeProjectID() const override;
    bool isReadyForEdits() const override;
    Task<OperationResult> updateProjects(ProjectListEdit edit) override;
    Task<OperationResult> deleteProject(ProjectID project, ProjectDeletionDestination destination,
                                        std::optional<ProjectID> newActiveProjectID) override;
    void shortcutRecordingChanged(bool recording) override;
    Connection subscribeProjects(UniqueFunction<void()> callback) override;
    Connection subscribeReadiness(UniqueFunction<void()> callback) override;

private:
    // Not owned, unlike the shared controller: the store must outlive this object.
    ProjectStore& store_;
    std::shared_ptr<WorkspaceController> workspace_;
    Signal<> projectsChanged_;
    Signal<> readinessChanged_;
    // Declared last and so destroyed first: its callbacks emit the two signals above, which must
    // still exist while a connection does.
    std::vector<Connection> connections_;
};

}  // namespace quorvane

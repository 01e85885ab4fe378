#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/Executor.h"
#include "async/Signal.h"
#include "async/Task.h"
#include "model/VirtualProject.h"
#include "ui/models/ProjectEditingWorkspace.h"

namespace quorvane {

// The saved project whose deletion sheet is open.
struct ProjectDeletionRequest {
    VirtualProject project;

    friend bool operator==(const ProjectDeletionRequest&, const ProjectDeletionRequest&) = default;
};

// The deletion sheet without its widgets: where the deleted project's windows and rules go, and the
// deletion itself. Shared-owned: the deletion task holds it weakly, so a sheet closed meanwhile is never
// written to. Main thread only.
class ProjectDeletionModel : public std::enable_shared_from_this<ProjectDeletionModel> {
public:
    static std::shared_ptr<ProjectDeletionModel> create(MainExecutor& mainExecutor,
                                                        ProjectEditingWorkspace& workspace,
                                                        ProjectDeletionRequest request,
                                                        std::function<void()> onDeleted);

    // The store's projects without the deleted one.
    std::vector<VirtualProject> destinations() const;
    std::optional<VirtualProject> selectedDestination() const;
    // The active project when it is a destination, else the first destination, else none.
    void selectInitialDestination();
    void setDestination(std::optional<ProjectID> id);
    void setToUnassigned(bool on);
    // The "Delete project" action.
    void deleteProject();

    const ProjectDeletionRequest& request() const { return request_; }
    const std::optional<ProjectID>& destinationID() const { return destinationID_; }
    bool toUnassigned() const { return toUnassigned_; }
    bool isWorking() const { return isWorking_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }

    std::string title() const;
    // The note under the switch or the picker.
    std::string destinationNote() const;
    // Shown when the deleted project is the active one and a destination is chosen.
    std::optional<std::string> activeProjectNote() const;
    bool canDelete() const;
    // Cancel and Escape close the sheet only while no deletion runs.
    bool canDismiss() const { return !isWorking_; }

    // Called after any state above changed.
    [[nodiscard]] Connection subscribe(UniqueFunction<void()> callback) {
        return changed_.connect(std::move(callback));
    }

    static constexpr const char* explanation =
        "Choose where its windows should go. No windows or apps will be closed.";
    static constexpr const char* unassignedLabel = "Make windows Unassigned";
    static constexpr const char* pickerLabel = "Move windows and app rules to";
    static constexpr const char* fallbackFailure =
        "The project was not deleted. Check Quorvane’s save status and try again.";

private:
    ProjectDeletionModel(MainExecutor& mainExecutor, ProjectEditingWorkspace& workspace,
                         ProjectDeletionRequest request, std::function<void()> onDeleted);
    static Task<void> run(std::weak_ptr<ProjectDeletionModel> weak,
                          Task<ProjectEditingWorkspace::OperationResult> deletion);

    MainExecutor& mainExecutor_;
    ProjectEditingWorkspace& workspace_;
    ProjectDeletionRequest request_;
    std::function<void()> onDeleted_;
    std::optional<ProjectID> destinationID_;
    bool toUnassigned_ = false;
    bool isWorking_ = false;
    std::optional<std::string> errorMessage_;
    Signal<> changed_;
    // The workspace's readiness and projects: "Delete project" and the destinations follow them.
    Connection readiness_;
    Connection projects_;
};

}  // namespace quorvane

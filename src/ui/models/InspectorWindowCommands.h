#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "async/Executor.h"
#include "async/Task.h"
#include "display/DisplayTopology.h"
#include "model/ProjectID.h"
#include "model/WindowDescriptor.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

// The window commands of the inspector's table rows: following the application rule, assigning a project
// and placing the window on a display. Each runs as a main-thread task that outlives the row and the page
// and ends by handing the page's project error message to `report` (none clears it); `report` is not
// called when a command leaves the message as it was.
class InspectorWindowCommands {
public:
    using Report = std::function<void(std::optional<std::string>)>;

    InspectorWindowCommands(WorkspaceController& workspace, MainExecutor& main, Report report)
        : workspace_(workspace), main_(main), report_(std::move(report)) {}

    void followApplicationRule(WindowDescriptor window);
    void assign(WindowDescriptor window, std::optional<ProjectID> project);
    void placeOnDisplay(WindowDescriptor window, std::uint32_t displayID,
                        std::optional<DisplayTopologySnapshot> snapshot);

    // The message of a failed assignment: names the application and the window's title.
    static std::string assignmentFailureText(const WindowDescriptor& window);

private:
    static Task<void> follow(WorkspaceController& workspace, Report report, WindowDescriptor window);
    static Task<void> assignTask(WorkspaceController& workspace, Report report, WindowDescriptor window,
                                 std::optional<ProjectID> project);
    static Task<void> place(WorkspaceController& workspace, Report report, WindowDescriptor window,
                            std::uint32_t displayID, std::optional<DisplayTopologySnapshot> snapshot);

    WorkspaceController& workspace_;
    MainExecutor& main_;
    Report report_;
};

}  // namespace quorvane

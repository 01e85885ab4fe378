#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "async/Task.h"
#include "display/DisplayTopology.h"
#include "model/ProjectID.h"
#include "model/WindowDescriptor.h"
#include "model/WindowIdentifier.h"
#include "platform/Geometry.h"
#include "workspace/WorkspaceModels.h"

namespace quorvane {

// What the board's drag and drop reads of the workspace and the two gated operations a drop runs. Main
// thread. The production implementation reaches the runtime's controllers; tests script it.
class BoardWorkspaceOperating {
public:
    using OperationResult = std::optional<WorkspaceOperationError>;

    virtual ~BoardWorkspaceOperating() = default;

    // The runtime's capability policy admits explicit commands.
    virtual bool admitsExplicitCommands() const = 0;
    virtual std::vector<WindowDescriptor> discoveredWindows() const = 0;
    // The window's project; none while it is unassigned.
    virtual std::optional<ProjectID> projectID(const WindowIdentifier& window) const = 0;
    virtual bool isDisplayArrangementEditable() const = 0;
    // The workspace controller's settled displays and the display inventory's current ones.
    virtual std::optional<DisplayTopologySnapshot> settledDisplaySnapshot() const = 0;
    virtual std::optional<DisplayTopologySnapshot> inventorySnapshot() const = 0;
    // The frame the project's layout would give each of `windows`.
    virtual std::unordered_map<WindowIdentifier, Rect> plannedWindowFrames(
        const ProjectID& project, const std::vector<WindowDescriptor>& windows) const = 0;

    // Puts the window into `project` by hand, next to `anchor` when given, without refreshing the window
    // list first.
    virtual Task<OperationResult> assignWindow(WindowDescriptor window, ProjectID project,
                                               std::optional<WindowIdentifier> anchor) = 0;
    // Moves the window to the display as one gated workspace operation.
    virtual Task<OperationResult> moveWindowToDisplay(WindowDescriptor window, std::uint32_t displayID,
                                                      std::optional<DisplayTopologySnapshot> snapshot) = 0;
};

}  // namespace quorvane

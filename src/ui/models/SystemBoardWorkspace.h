/*
 * Declares the adapter that lets board code work against the BoardWorkspaceOperating interface
 * while its calls land in the running application. It keeps nothing but a reference to the
 * runtime, so each answer is looked up at the moment of the call.
 */
#pragma once

#include "ui/models/BoardWorkspaceOperating.h"

namespace quorvane {

class AppRuntimeController;

// The board's drops over the running application's controllers.
class SystemBoardWorkspace final : public BoardWorkspaceOperating {
public:
    explicit SystemBoardWorkspace(AppRuntimeController& runtime) : runtime_(runtime) {}

    bool admitsExplicitCommands() const override;
    std::vector<WindowDescriptor> discoveredWindows() const override;
    std::optional<ProjectID> projectID(const WindowIdentifier& window) const override;
    bool isDisplayArrangementEditable() const override;
    std::optional<DisplayTopologySnapshot> settledDisplaySnapshot() const override;
    std::optional<DisplayTopologySnapshot> inventorySnapshot() const override;
    std::unordered_map<WindowIdentifier, Rect> plannedWindowFrames(
        const ProjectID& project, const std::vector<WindowDescriptor>& windows) const override;
    Task<OperationResult> assignWindow(WindowDescriptor window, ProjectID project,
                                       std::optional<WindowIdentifier> anchor) override;
    Task<OperationResult> moveWindowToDisplay(WindowDescriptor window, std::uint32_t displayID,
                                              std::optional<DisplayTopologySnapshot> snapshot) override;

private:
    // Not owned: the runtime must outlive this object and the tasks it has returned, since the
    // coroutines reach the workspace controller through it.
    AppRuntimeController& runtime_;
};

}  // namespace quorvane

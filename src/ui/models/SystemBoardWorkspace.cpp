/*
 * Answers the board's questions and carries out its drops by forwarding each call to a controller
 * or store reached through the runtime. The queries return values, not references, so a caller
 * holds a copy that later changes do not touch. The discovery and display inventory collaborators
 * may be absent, and their queries then give an empty result. The two window operations are
 * coroutines that await the workspace controller and hand back its result unchanged.
 */
#include "ui/models/SystemBoardWorkspace.h"

#include "app/AppRuntimeController.h"
#include "display/DisplayInventoryController.h"
#include "store/ProjectStore.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/models/ProjectTileModel.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {
bool SystemBoardWorkspace::admitsExplicitCommands() const {
    return runtime_.capabilityPolicy().get().admitsExplicitCommands;
}

std::vector<WindowDescriptor> SystemBoardWorkspace::discoveredWindows() const {
    const auto& discovery = runtime_.collaborators().discovery;
    return discovery ? boardWindows(discovery->managedWindows().get()) : std::vector<WindowDescriptor>{};
}

std::optional<ProjectID> SystemBoardWorkspace::projectID(const WindowIdentifier& window) const {
    return runtime_.projectStore().projectID(window);
}

bool SystemBoardWorkspace::isDisplayArrangementEditable() const {
    return runtime_.workspace().isDisplayArrangementEditable();
}

std::optional<DisplayTopologySnapshot> SystemBoardWorkspace::settledDisplaySnapshot() const {
    return runtime_.workspace().state().settledDisplaySnapshot.get();
}

std::optional<DisplayTopologySnapshot> SystemBoardWorkspace::inventorySnapshot() const {
    const auto& inventory = runtime_.collaborators().displayInventory;
    // No inventory and an inventory without a snapshot both come back as none; a caller cannot
    // tell the two apart.
    return inventory ? inventory->snapshot().get() : std::nullopt;
}

std::unordered_map<WindowIdentifier, Rect> SystemBoardWorkspace::plannedWindowFrames(
    const ProjectID& project, const std::vector<WindowDescriptor>& windows) const {
    return runtime_.workspace().plannedWindowFrames(project, windows);
}

// The body reads runtime_ through this object, so the workspace has to be alive whenever the task
// runs up to that point.
Task<BoardWorkspaceOperating::OperationResult> SystemBoardWorkspace::assignWindow(
    WindowDescriptor window, ProjectID project, std::optional<WindowIdentifier> anchor) {
    // The controller takes an optional project; a drop names one, so the value passed from here is
    // engaged every time.
    std::optional<ProjectID> target = std::move(project);
    co_return co_await runtime_.workspace().assignWindow(std::move(window), std::move(target), false, anchor);
}

Task<BoardWorkspaceOperating::OperationResult> SystemBoardWorkspace::moveWindowToDisplay(
    WindowDescriptor window, std::uint32_t displayID, std::optional<DisplayTopologySnapshot> snapshot) {
    // The controller's move takes the operation gate itself: wrapping it in a second operation would
    // wait for ever behind this one.
    co_return co_await runtime_.workspace().moveWindowToDisplay(std::move(window), displayID,
                                                                std::move(snapshot));
}

}  // namespace quorvane

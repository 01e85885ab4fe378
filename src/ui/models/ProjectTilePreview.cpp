#include "ui/models/ProjectTilePreview.h"

#include "app/AppRuntimeController.h"
#include "display/DisplayInventoryController.h"
#include "store/ProjectStore.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/models/BoardDragAndDrop.h"
#include "ui/models/BoardOperations.h"
#include "ui/models/ProjectBoardView.h"
#include "ui/models/ProjectTileModel.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {
namespace {

bool admitsCommands(const ProjectBoardView& board) {
    return board.runtime().capabilityPolicy().get().admitsExplicitCommands;
}

}  // namespace

SpatialPreviewInputs projectTilePreviewInputs(const ProjectBoardView& board, const VirtualProject& project) {
    const AppRuntimeController& runtime = board.runtime();
    const BoardDragAndDrop& drops = board.dragAndDrop();
    SpatialPreviewInputs inputs;
    inputs.windows = projectTileWindows(runtime.projectStore(), project.id,
                                        boardWindows(runtime.discovery().managedWindows().get()));
    inputs.projectID = project.id;
    if (const auto monitor = drops.highlightedMonitor(); monitor && monitor->projectID == project.id)
        inputs.monitorDropTargetID = monitor->displayID;
    if (const auto& inventory = runtime.collaborators().displayInventory) {
        if (const auto snapshot = inventory->snapshot().get())
            inputs.displays = snapshot->signature.drawableDisplays();
    }
    inputs.layoutFrames = runtime.workspace().plannedWindowFrames(project.id, inputs.windows);
    inputs.projectDropTargetID = drops.projectDropTarget(project.id);
    inputs.enabled = board.controlsEnabled();
    inputs.hoverable = admitsCommands(board);
    inputs.active = runtime.projectStore().activeProjectID().get() == project.id;
    inputs.highlightedWindow = board.state().highlightedWindow;
    return inputs;
}

SpatialPreviewActions projectTilePreviewActions(ProjectBoardView& board, const ProjectID& project) {
    // The board outlives its tiles and their miniatures.
    ProjectBoardView* view = &board;
    SpatialPreviewActions actions;
    actions.focus = [view](const WindowIdentifier& window) { view->runtime().focusWindow(window); };
    actions.moveBetweenProjects = [view, project](const WindowIdentifier& window, Point point, bool ended) {
        return view->dragAndDrop().moveBetweenProjects(project, window, point, ended);
    };
    actions.cancelProjectDrag = [view] {
        view->update([](ProjectBoardState& state) { state.dragging.reset(); });
    };
    actions.beginDrag = [view](const WindowIdentifier& window, Point point) {
        return view->runtime().workspace().beginLayoutDrag(window, point);
    };
    actions.dragIsCurrent = [view](const WindowLayoutDrag& drag) {
        return view->runtime().workspace().isLayoutDragCurrent(drag);
    };
    actions.completeDrag = [view](WindowLayoutDrag drag, Point point) {
        return view->runtime().workspace().completeLayoutDrag(std::move(drag), true, point);
    };
    actions.crossDisplayDrop = [view](const WindowLayoutDrag& drag,
                                      Point point) -> std::optional<PreviewCrossDisplayDrop> {
        auto preview = view->runtime().workspace().layoutDropPreview(drag, point);
        if (!preview) return std::nullopt;
        return PreviewCrossDisplayDrop{preview->sourceFrame, std::move(preview->frames)};
    };
    actions.moveToDisplay = [view](const WindowDescriptor& window, std::uint32_t displayID,
                                   const DisplayTopologySnapshot& snapshot) {
        view->operations().moveWindowToDisplay(window, displayID, snapshot);
    };
    actions.setHighlightedWindow = [view](std::optional<WindowIdentifier> window) {
        if (view->state().highlightedWindow == window) return;
        view->update([&](ProjectBoardState& state) { state.highlightedWindow = std::move(window); });
    };
    return actions;
}

std::optional<DisplayTopologySnapshot> projectTilePreviewDisplaySnapshot(const ProjectBoardView& board) {
    return board.runtime().workspace().state().settledDisplaySnapshot.get();
}

bool projectTileCanMoveToDisplay(const ProjectBoardView& board) {
    return admitsCommands(board) && !board.state().working &&
           board.runtime().workspace().isDisplayArrangementEditable();
}

}  // namespace quorvane

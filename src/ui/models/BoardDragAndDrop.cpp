/*
 * Turns drag points into drops. Row points are shifted by the row's frame and outside windows'
 * points go through the screen conversion, so every hit test runs in the board's space. A drop
 * resolves to a monitor shape or a project tile, becomes a BoardDropRequest and goes through
 * startWindowDrop() to the board's operations. The feedback methods repeat the same hit tests on
 * the current drag point without changing anything. The drag itself lives in the board's state, so
 * each path that ends one has to clear `dragging` there.
 */
#include "ui/models/BoardDragAndDrop.h"

#include <iterator>
#include <map>
#include <string>

#include "async/UniqueFunction.h"
#include "display/BoardHitTesting.h"
#include "display/DominantDisplay.h"
#include "platform/LogCategories.h"
#include "ui/models/BoardExternalDrag.h"
#include "ui/models/BoardOperations.h"
#include "ui/models/ProjectBoardView.h"

namespace quorvane {
namespace {

// "{x, y}", each number in its shortest exact text, as rectangles are written in log lines.
std::string pointText(Point point) {
    // The rectangle's text starts with its origin, so for point (3, 4) the text "{{3, 4}, ..." has
    // its first '}' at index 7, and seven characters from index 1 give "{3, 4}".
    const std::string text = rectText(Rect(point.x, point.y, 0, 0));
    return text.substr(1, text.find('}'));
}

// Moves a point from a row's own coordinates to the board's: (5, 8) in a row whose frame starts at
// (100, 40) becomes (105, 48).
Point offset(Point point, const Rect& frame) {
    return {point.x + frame.minX(), point.y + frame.minY()};
}

}  // namespace

BoardDragAndDrop::BoardDragAndDrop(ProjectBoardView& board,
                                   std::shared_ptr<BoardWorkspaceOperating> workspace,
                                   BoardOperations& operations)
    : board_(board), workspace_(std::move(workspace)), operations_(operations) {}

BoardDragAndDrop::~BoardDragAndDrop() = default;

Point BoardDragAndDrop::boardPointFromScreen(Point screenPoint) const {
    const auto converted = screenToBoard_ ? screenToBoard_(screenPoint) : std::nullopt;
    return converted.value_or(Point{-1, -1});
}

// Searches the workspace's list anew on each call, so a caller holding an older descriptor can get
// the current one or learn that the window is gone.
std::optional<WindowDescriptor> BoardDragAndDrop::discovered(const WindowIdentifier& window) const {
    for (auto& each : workspace_->discoveredWindows()) {
        if (each.id == window) return std::move(each);
    }
    return std::nullopt;
}

bool BoardDragAndDrop::rowDragEnabled() const {
    return workspace_->admitsExplicitCommands() && !board_.state().working;
}

void BoardDragAndDrop::dragWindowRow(const WindowIdentifier& window, const Rect& rowFrame, Point point) {
    if (!rowDragEnabled()) return;
    // Window and point change in one update, so observers don't see the new window paired with the
    // previous drag point.
    board_.update([&](ProjectBoardState& state) {
        state.dragging = window;
        state.dragPoint = offset(point, rowFrame);
    });
}

void BoardDragAndDrop::dropWindowRow(const WindowDescriptor& window, const Rect& rowFrame, Point point) {
    // Each exit below goes through this, or the row would still count as dragged after its
    // release.
    auto finish = [this] { board_.update([](ProjectBoardState& state) { state.dragging.reset(); }); };
    if (!rowDragEnabled()) {
        board_.update([](ProjectBoardState& state) { state.message = kBoardMovementUnavailable; });
        return finish();
    }
    const Point q = offset(point, rowFrame);
    const ProjectBoardState& state = board_.state();
    std::string columns;
    for (const auto& [project, frame] : state.projectFrames)
        columns += (columns.empty() ? "" : ";") + rectText(frame);
    logging::windowing().debug(
        "Board drop point=%{public}s source=%{public}s viewport=%{public}s columns=%{public}s", pointText(q),
        rectText(rowFrame), rectText(state.canvasFrame), columns);

    // A project tile must lie under the point before monitor shapes are considered: a release
    // outside the visible tiles cancels here.
    const auto target = boardProjectTileAtPoint(state.projectFrames, q, state.canvasFrame);
    if (!target) {
        logging::windowing().debug("Board drop cancelled: no visible destination");
        return finish();
    }
    // The monitor test comes first because a shape inside the window's own project can still mean
    // a move to another display. Only when it declines does a drop on the window's own project
    // count as nothing to do.
    if (dropOnMonitor(window, q) || workspace_->projectID(window.id) == target) return finish();
    // The row's descriptor may date from when the row was drawn; the request takes the current
    // one, and a window that has vanished meanwhile is reported instead of assigned.
    auto fresh = discovered(window.id);
    if (!fresh) {
        board_.update([](ProjectBoardState& s) { s.message = kBoardWindowUnavailable; });
        return finish();
    }
    // A row drop names no anchor and no display, so the task only assigns the window to the
    // project.
    startWindowDrop({std::nullopt, std::move(*fresh), *target, std::nullopt, std::nullopt});
    finish();
}

// Handles a release that didn't begin on the board: `dragging` is left alone, and a drop that
// can't be carried out ends without a message. With no board window the converted point is (-1,
// -1), which hits no tile.
void BoardDragAndDrop::dropExternalWindow(const WindowIdentifier& window, Point screenPoint) {
    if (!workspace_->admitsExplicitCommands() || board_.state().working) return;
    const Point q = boardPointFromScreen(screenPoint);
    const auto target = boardProjectTileAtPoint(board_.state().projectFrames, q, board_.state().canvasFrame);
    if (!target) return;
    auto descriptor = discovered(window);
    // A monitor shape takes precedence over the window tile beneath it, so the anchor is looked up
    // only when no display move was found.
    if (!descriptor || dropOnMonitor(*descriptor, q)) return;
    const auto anchor = anchorAt(window, *target, q);
    // Without an anchor a drop on the window's own project has nothing to do; with one it reorders.
    if (!anchor && workspace_->projectID(window) == target) return;
    startWindowDrop({std::nullopt, std::move(*descriptor), *target, anchor, std::nullopt});
}

std::optional<WindowIdentifier> BoardDragAndDrop::anchorAt(const WindowIdentifier& dropped,
                                                           const ProjectID& project, Point point) const {
    std::vector<std::pair<WindowIdentifier, Rect>> candidates;
    for (const auto& [window, frame] : board_.state().snapFrames) {
        // The dropped window's own tile may lie under the pointer; leaving it out keeps a window
        // from being placed next to itself. Membership is asked of the workspace, since the snap
        // frames carry no project.
        if (window != dropped && workspace_->projectID(window) == project)
            candidates.emplace_back(window, frame);
    }
    return boardWindowTileAtPoint(candidates, point, board_.state().canvasFrame);
}

bool BoardDragAndDrop::moveBetweenProjects(const ProjectID& tileProject, const WindowIdentifier& window,
                                           Point point, bool ended) {
    // An empty `at` leaves the last drag point as it was; currentDragPoint() ignores that point
    // once `dragging` is empty.
    const auto setDragging = [this](std::optional<WindowIdentifier> dragging, std::optional<Point> at) {
        board_.update([&](ProjectBoardState& state) {
            state.dragging = std::move(dragging);
            if (at) state.dragPoint = *at;
        });
    };
    auto descriptor = discovered(window);
    // Monitor shapes are tested before the tile comparison. Otherwise a shape inside the
    // miniature's own tile would be taken for a layout drag, and the window could not be sent to
    // another display of its project.
    if (descriptor && monitorTarget(*descriptor, point)) {
        if (!ended) {
            setDragging(window, point);
            return true;
        }
        setDragging(std::nullopt, std::nullopt);
        // The answer is true whatever this call returns: the board has already claimed the
        // gesture, so the miniature must not finish it as a layout change too.
        dropOnMonitor(*descriptor, point);
        return true;
    }
    // Over no tile this is empty and therefore differs from `tileProject`, so the board keeps the
    // drag while the pointer crosses the space between tiles.
    const auto target =
        boardProjectTileAtPoint(board_.state().projectFrames, point, board_.state().canvasFrame);
    // Inside its own tile the miniature keeps the drag as a move within the layout.
    if (target == tileProject) {
        setDragging(std::nullopt, std::nullopt);
        return false;
    }
    if (!rowDragEnabled()) {
        setDragging(std::nullopt, std::nullopt);
        // The gesture is still claimed while commands are refused, so leaving the tile doesn't
        // fall back to a layout drag.
        return true;
    }
    if (!ended) {
        setDragging(window, point);
        return true;
    }
    setDragging(std::nullopt, std::nullopt);
    // Released over no visible tile, a window gone, or one that changed project meanwhile: nothing.
    if (!target || !descriptor || workspace_->projectID(window) != tileProject) return true;
    const auto anchor = anchorAt(window, *target, point);
    startWindowDrop({std::nullopt, std::move(*descriptor), *target, anchor, std::nullopt});
    return true;
}

// Checks the sources in the same order as currentDragPoint(), external drag first. The two must
// stay in step, or one drag's window would be tested against the other's point.
std::optional<WindowIdentifier> BoardDragAndDrop::draggedWindow() const {
    if (const auto& external = board_.externalDrag(); external && external->windowID())
        return external->windowID();
    return board_.state().dragging;
}

std::optional<WindowIdentifier> BoardDragAndDrop::projectDropTarget(const ProjectID& project) const {
    const auto point = currentDragPoint();
    const auto dragged = draggedWindow();
    if (!point || !dragged) return std::nullopt;
    // Uses the same lookup as drops from outside and from miniatures, so the tile it names is the
    // anchor such a drop would get at this point.
    return anchorAt(*dragged, project, *point);
}

std::optional<BoardMonitorTarget> BoardDragAndDrop::monitorTarget(const WindowDescriptor& window,
                                                                  Point point) const {
    if (!workspace_->admitsExplicitCommands() || board_.state().working) return std::nullopt;
    if (!workspace_->isDisplayArrangementEditable()) return std::nullopt;
    const auto settled = workspace_->settledDisplaySnapshot();
    // Both snapshots must describe the same displays. While they differ, window frames and display
    // frames could belong to different arrangements, and comparing them below would mean nothing.
    if (!settled || settled != workspace_->inventorySnapshot()) return std::nullopt;
    const auto drawable = settled->signature.drawableDisplays();
    // With a single display, monitor shapes are never drop targets.
    if (drawable.size() < 2) return std::nullopt;
    const auto hit = boardMonitorAtPoint(board_.state().monitorFrames, point, board_.state().canvasFrame);
    if (!hit) return std::nullopt;

    std::map<std::uint32_t, Rect> displayFrames;
    // Stays false both for a hit display that is absent from the drawable ones and for one whose
    // identity is not resolved; either way the shape is no target.
    bool hitIsResolved = false;
    for (const auto& display : drawable) {
        if (display.frame) displayFrames.emplace(display.probe.runtimeID, *display.frame);
        if (display.probe.runtimeID == hit->displayID)
            hitIsResolved = display.identity.identityID().has_value();
    }
    if (!hitIsResolved) return std::nullopt;

    // A window in no project has no place to compare, so each shape that got this far is a target
    // for it.
    const auto project = workspace_->projectID(window.id);
    if (!project) return hit;
    // The window's own frame is only the fallback. A frame planned by the project's layout
    // replaces it, so the window counts as lying where the layout puts it, even if it isn't there
    // yet. For a window of project A planned on display 2, A's shape for display 2 gives none,
    // while A's display 1 and B's display 2 are both targets.
    std::optional<Rect> rect = window.frame;
    std::vector<WindowDescriptor> members;
    // The plan is made for the project's windows together, so its members are gathered first.
    for (auto& each : workspace_->discoveredWindows()) {
        if (workspace_->projectID(each.id) == project) members.push_back(std::move(each));
    }
    const auto planned = workspace_->plannedWindowFrames(*project, members);
    if (const auto found = planned.find(window.id); found != planned.end()) rect = found->second;
    // Already on that display of that project: nothing to move.
    if (*project == hit->projectID && dominantDisplayID(rect, displayFrames) == hit->displayID)
        return std::nullopt;
    return hit;
}

// Finds the target again instead of taking it from the caller, so a change since the last movement
// counts. True means that a monitor shape claimed the drop, even if startWindowDrop() then
// declines it.
bool BoardDragAndDrop::dropOnMonitor(const WindowDescriptor& window, Point point) {
    const auto target = monitorTarget(window, point);
    if (!target) return false;
    auto settled = workspace_->settledDisplaySnapshot();
    if (!settled) return false;
    // The request carries the snapshot the decision was based on, which lets the task notice
    // displays that changed before it ran.
    startWindowDrop({std::move(settled), window, target->projectID, std::nullopt, target->displayID});
    return true;
}

bool BoardDragAndDrop::startWindowDrop(BoardDropRequest request) {
    // Repeats the callers' checks because this method is public and can be called without them.
    if (!workspace_->admitsExplicitCommands() || board_.state().working) return false;
    // The request is moved out when the operation is called, so it can be called only once. It
    // holds the workspace by shared pointer and doesn't capture `this`; the coroutine takes both
    // by value, so they outlive this closure.
    UniqueFunction<Task<BoardWorkspaceOperating::OperationResult>()> operation =
        [request = std::move(request), workspace = workspace_]() mutable {
            return performWindowDrop(std::move(request), std::move(workspace));
        };
    operations_.run(std::move(operation));
    return true;
}

Task<BoardWorkspaceOperating::OperationResult> BoardDragAndDrop::performWindowDrop(
    BoardDropRequest request, std::shared_ptr<BoardWorkspaceOperating> workspace) {
    // Checked before anything changes: if the displays differ from those of the decision, neither
    // the assignment nor the move happens. Requests without a snapshot skip the check.
    if (request.snapshot && workspace->settledDisplaySnapshot() != request.snapshot) {
        co_return DisplayControlsError::staleTopology;
    }
    // Assigning is skipped when the window is already in the project, unless an anchor asks for a
    // new position there. A drop on another display of the same project thus goes straight to the
    // move.
    if (workspace->projectID(request.window.id) != request.project || request.anchor) {
        // Copies, because `request.window` is still needed for the display move after the
        // assignment.
        WindowDescriptor window = request.window;
        ProjectID project = request.project;
        if (auto failure =
                co_await workspace->assignWindow(std::move(window), std::move(project), request.anchor)) {
            co_return failure;
        }
    }
    // An empty result means success; without a display the assignment was the whole job.
    if (!request.displayID) co_return std::nullopt;
    // An assignment that succeeded stays when the move fails.
    auto snapshot = request.snapshot ? request.snapshot : workspace->settledDisplaySnapshot();
    co_return co_await workspace->moveWindowToDisplay(std::move(request.window), *request.displayID,
                                                      std::move(snapshot));
}

std::optional<Point> BoardDragAndDrop::currentDragPoint() const {
    if (const auto& external = board_.externalDrag(); external && external->windowID())
        return boardPointFromScreen(external->screenPoint());
    if (board_.state().dragging) return board_.state().dragPoint;
    return std::nullopt;
}

std::optional<ProjectID> BoardDragAndDrop::highlightedProject() const {
    const auto point = currentDragPoint();
    if (!point) return std::nullopt;
    return boardProjectTileAtPoint(board_.state().projectFrames, *point, board_.state().canvasFrame);
}

std::optional<BoardMonitorTarget> BoardDragAndDrop::highlightedMonitor() const {
    const auto point = currentDragPoint();
    if (!point) return std::nullopt;
    // The dereference relies on currentDragPoint() having a value only when draggedWindow() has
    // one.
    const auto window = discovered(*draggedWindow());
    return window ? monitorTarget(*window, *point) : std::nullopt;
}

std::optional<WindowDescriptor> BoardDragAndDrop::dragPreviewWindow() const {
    // Only the board's own drag gets a card; a window dragged in from outside isn't considered
    // here.
    const auto& dragging = board_.state().dragging;
    return dragging ? discovered(*dragging) : std::nullopt;
}

}  // namespace quorvane

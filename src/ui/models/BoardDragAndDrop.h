#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "display/DisplayTopology.h"
#include "model/ProjectID.h"
#include "model/WindowDescriptor.h"
#include "model/WindowIdentifier.h"
#include "platform/Geometry.h"
#include "ui/models/BoardMonitorTarget.h"
#include "ui/models/BoardWorkspaceOperating.h"

namespace quorvane {

class BoardOperations;
class ProjectBoardView;

// One drop to carry out: assign the window to `project` (next to `anchor` when given), then move it to
// `displayID` when given, under the displays `snapshot` named when the decision was made.
struct BoardDropRequest {
    std::optional<DisplayTopologySnapshot> snapshot;
    WindowDescriptor window;
    ProjectID project;
    std::optional<WindowIdentifier> anchor;
    std::optional<std::uint32_t> displayID;
};

inline constexpr const char* kBoardMovementUnavailable =
    "Window movement is unavailable. Try again when Quorvane is ready.";
inline constexpr const char* kBoardWindowUnavailable = "This window is no longer available.";

// The board's drag and drop: where a dragged window row or a window dropped from another application
// lands (a monitor shape moves it to that display and into that project, a project tile assigns it), the
// drag feedback the tiles draw, and the one drop task at a time that runs the workspace operations. Reads
// and writes the board's state (`dragging`, `dragPoint`, `working`, `message`, the frame maps and the
// viewport). Drops run as the board's operations. Main thread.
class BoardDragAndDrop {
public:
    BoardDragAndDrop(ProjectBoardView& board, std::shared_ptr<BoardWorkspaceOperating> workspace,
                     BoardOperations& operations);
    ~BoardDragAndDrop();
    BoardDragAndDrop(const BoardDragAndDrop&) = delete;
    BoardDragAndDrop& operator=(const BoardDragAndDrop&) = delete;

    // Converts a screen point (global top-left space) into the board's space; none while the board has no
    // window, which answers (-1, -1), a point outside every frame.
    void setScreenConversion(std::function<std::optional<Point>(Point)> convert) {
        screenToBoard_ = std::move(convert);
    }
    Point boardPointFromScreen(Point screenPoint) const;

    // A window row's surface is enabled while commands are admitted and no operation runs.
    bool rowDragEnabled() const;
    // A drag point of a row (in the row's coordinates; `rowFrame` in the board's space).
    void dragWindowRow(const WindowIdentifier& window, const Rect& rowFrame, Point point);
    void dropWindowRow(const WindowDescriptor& window, const Rect& rowFrame, Point point);
    // A window of another application released at a screen point.
    void dropExternalWindow(const WindowIdentifier& window, Point screenPoint);

    // The monitor shape under a board point that would move the window to another display; none when
    // moves are not possible now or the window already lies on that display of that project.
    std::optional<BoardMonitorTarget> monitorTarget(const WindowDescriptor& window, Point point) const;
    // True when the drop is a move to a display (the task starts when it may).
    bool dropOnMonitor(const WindowDescriptor& window, Point point);
    // A miniature's drag of one of its window tiles, on every movement and once more when it `ended`, at a
    // board point: true when the board takes it over (a monitor shape, another project's tile, or no drop
    // possible now), false when it stays a layout drag inside `tileProject`.
    bool moveBetweenProjects(const ProjectID& tileProject, const WindowIdentifier& window, Point point,
                             bool ended);
    // The window tile of `project` under the current drag point that a drop would place the dragged
    // window next to.
    std::optional<WindowIdentifier> projectDropTarget(const ProjectID& project) const;

    // When commands are admitted and no operation runs: starts the drop task as the board's operation
    // (assign, then move to the display; the first failure becomes the board's message). False otherwise.
    bool startWindowDrop(BoardDropRequest request);

    // Drag feedback: the row drag's point, the project tile under it and the monitor target under it.
    // The external drag's pointer while it carries a window, else the board's own drag point.
    std::optional<Point> currentDragPoint() const;
    std::optional<ProjectID> highlightedProject() const;
    std::optional<BoardMonitorTarget> highlightedMonitor() const;
    // The window the floating drag card shows, while it is still discovered.
    std::optional<WindowDescriptor> dragPreviewWindow() const;

private:
    // The window of an external drag, else the board's own dragged window.
    std::optional<WindowIdentifier> draggedWindow() const;
    std::optional<WindowDescriptor> discovered(const WindowIdentifier& window) const;
    std::optional<WindowIdentifier> anchorAt(const WindowIdentifier& dropped, const ProjectID& project,
                                             Point point) const;
    static Task<BoardWorkspaceOperating::OperationResult> performWindowDrop(
        BoardDropRequest request, std::shared_ptr<BoardWorkspaceOperating> workspace);

    ProjectBoardView& board_;
    std::shared_ptr<BoardWorkspaceOperating> workspace_;
    BoardOperations& operations_;
    std::function<std::optional<Point>(Point)> screenToBoard_;
};

}  // namespace quorvane

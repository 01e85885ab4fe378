#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/Executor.h"
#include "async/Task.h"
#include "display/DisplayTopology.h"
#include "layout/WindowLayoutDrag.h"
#include "model/WindowDescriptor.h"
#include "model/WindowIdentifier.h"
#include "platform/Geometry.h"
#include "ui/models/BoardMonitorTarget.h"
#include "ui/models/SpatialPreviewScene.h"

namespace quorvane {

// Where a dragged window would land on another display: its slot there and every window's frame after.
struct PreviewCrossDisplayDrop {
    Rect slot;
    std::unordered_map<WindowIdentifier, Rect> frames;
};

// What the project tile lets the miniature do; each reaches the board or the workspace controller.
struct SpatialPreviewActions {
    std::function<void(const WindowIdentifier&)> focus;
    // True when the board takes the drag at this board point (`ended`: the final drop).
    std::function<bool(const WindowIdentifier&, Point, bool ended)> moveBetweenProjects;
    std::function<void()> cancelProjectDrag;
    // A layout drag of the window from a global point, or none when it cannot be dragged in the layout now.
    std::function<std::optional<WindowLayoutDrag>(const WindowIdentifier&, Point)> beginDrag;
    std::function<bool(const WindowLayoutDrag&)> dragIsCurrent;
    // Performs the move or swap a drop at the global point means; returns when it has finished.
    std::function<Task<void>(WindowLayoutDrag, Point)> completeDrag;
    std::function<std::optional<PreviewCrossDisplayDrop>(const WindowLayoutDrag&, Point)> crossDisplayDrop;
    std::function<void(const WindowDescriptor&, std::uint32_t, const DisplayTopologySnapshot&)> moveToDisplay;
    // The board's highlighted window (a two-way binding).
    std::function<void(std::optional<WindowIdentifier>)> setHighlightedWindow;
};

// The "Move to Display" menu of one window: one item per drawable display of the snapshot.
struct WindowDisplayDestinationMenu {
    struct Item {
        std::uint32_t displayID = 0;
        std::string title;
        bool enabled = false;

        friend bool operator==(const Item&, const Item&) = default;
    };
    bool enabled = false;
    std::vector<Item> items;

    // None (an empty context menu) without a snapshot of more than one drawable display. An item is
    // disabled for the window's current display and for a display whose identity is not resolved.
    static std::optional<WindowDisplayDestinationMenu> make(
        const std::optional<DisplayTopologySnapshot>& snapshot, const std::optional<Rect>& windowFrame,
        bool enabled);
};

inline constexpr const char* kMoveToDisplayTitle = "Move to Display";

// A miniature's behaviour: click to focus, hover, the move-to-display menu, and the drag of a window tile,
// which the board takes over for another project or display or which, in the active project, drops onto a
// slot of the tiled layout and holds the tiles at their new places until the move is done. Gesture points
// are in the canvas's coordinates. Main thread.
class SpatialPreviewInteraction {
public:
    explicit SpatialPreviewInteraction(Executor& main);
    ~SpatialPreviewInteraction();
    SpatialPreviewInteraction(const SpatialPreviewInteraction&) = delete;
    SpatialPreviewInteraction& operator=(const SpatialPreviewInteraction&) = delete;

    void setInputs(SpatialPreviewInputs inputs) { inputs_ = std::move(inputs); }
    void setActions(SpatialPreviewActions actions) { actions_ = std::move(actions); }
    void setDisplayMenu(std::optional<DisplayTopologySnapshot> snapshot, bool canMoveToDisplay);
    // The canvas's frame in the board's space.
    void setCanvasFrame(const Rect& frame) { canvasFrame_ = frame; }
    // Runs after every change of the drag state.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    const SpatialPreviewInputs& inputs() const { return inputs_; }
    const SpatialPreviewDragState& dragState() const { return state_; }
    SpatialPreviewScene scene(bool reduceMotion) const;
    // The frames the miniature publishes in the board's space: its display shapes (only with a project)
    // and its window tiles.
    std::unordered_map<BoardMonitorTarget, Rect> monitorFrames() const;
    std::unordered_map<WindowIdentifier, Rect> snapFrames() const;

    void click(const WindowDescriptor& window);
    void hover(const WindowIdentifier& window, bool entered);
    std::optional<WindowDisplayDestinationMenu> displayMenu(const WindowDescriptor& window) const;
    void chooseDisplay(const WindowDescriptor& window, std::uint32_t displayID);

    void gestureChanged(const WindowDescriptor& window, Point start, Point current);
    void gestureEnded(const WindowDescriptor& window, Point start, Point end);
    // The gesture is over (ended or cancelled by the system): the only way out of a cancelled drag.
    void gestureInactive();
    void escape();
    void disappeared();

    static std::string tileTooltip(const WindowDescriptor& window);
    std::string tileAccessibilityLabel(const WindowDescriptor& window) const;

private:
    struct Alive {};
    std::optional<Point> globalPoint(Point canvasPoint) const;
    Point boardPoint(Point canvasPoint) const;
    void clearDrag(bool cancelled);
    void startCompletion(WindowLayoutDrag drag, Point point);
    void changed();
    static Task<void> complete(std::function<Task<void>(WindowLayoutDrag, Point)> completeDrag,
                               WindowLayoutDrag drag, Point point, SpatialPreviewInteraction* self,
                               std::weak_ptr<Alive> alive);

    Executor& main_;
    SpatialPreviewInputs inputs_;
    SpatialPreviewActions actions_;
    std::optional<DisplayTopologySnapshot> displaySnapshot_;
    bool canMoveToDisplay_ = false;
    Rect canvasFrame_;
    SpatialPreviewDragState state_;
    std::function<void()> onChange_;
    std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
};

}  // namespace quorvane

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/DisplayTopology.h"
#include "layout/WindowLayoutDrag.h"
#include "model/ProjectID.h"
#include "model/WindowDescriptor.h"
#include "model/WindowIdentifier.h"
#include "platform/Geometry.h"
#include "ui/models/SpatialPreviewGeometry.h"

// What a project's miniature draws for its inputs, its drag state and its canvas size: one value the
// widget paints layer by layer, recomputed on every change.
namespace quorvane {

// What the project tile hands the miniature to draw.
struct SpatialPreviewInputs {
    std::vector<WindowDescriptor> windows;
    // Without it, no monitor frames are published.
    std::optional<ProjectID> projectID;
    // The display the board's current drag would drop onto.
    std::optional<std::uint32_t> monitorDropTargetID;
    std::vector<TopologyDisplay> displays;
    // The frames the project's layout would give its windows.
    std::unordered_map<WindowIdentifier, Rect> layoutFrames;
    // The window tile the board's current drag would drop onto.
    std::optional<WindowIdentifier> projectDropTargetID;
    bool enabled = false;
    bool hoverable = false;
    // The active project: minimised windows are not drawn, tiled windows can be dragged into slots.
    bool active = false;
    std::optional<WindowIdentifier> highlightedWindow;
};

// The miniature's own drag state (global points).
struct SpatialPreviewDragState {
    std::optional<WindowLayoutDrag> drag;
    std::optional<Point> dragPoint;
    bool dragCancelled = false;
    // Frames shown after a drop until its move is complete; they win over every other frame.
    std::unordered_map<WindowIdentifier, Rect> settlingFrames;
};

struct PreviewDisplayShape {
    std::uint32_t displayID = 0;
    std::string name;
    Rect rect;
    std::string tooltip;
    std::string accessibilityLabel;

    friend bool operator==(const PreviewDisplayShape&, const PreviewDisplayShape&) = default;
};

struct PreviewWindowTile {
    WindowIdentifier window;
    Rect rect;
    double opacity = 1;
    // Higher is drawn above: 5 the window in the slot under a drag, 4 the dragged window, 2 the
    // highlighted, 1 the focused, else 0.
    int zIndex = 0;
    // The board's drag would drop next to this window: drawn with a drop outline.
    bool isDropTarget = false;
    bool highlighted = false;
    // Frame changes spring into place unless a drag runs or motion is reduced.
    bool animatesFrame = false;

    friend bool operator==(const PreviewWindowTile&, const PreviewWindowTile&) = default;
};

struct PreviewDisplayHighlight {
    Rect rect;
    // The badge at the bottom centre.
    std::string name;

    friend bool operator==(const PreviewDisplayHighlight&, const PreviewDisplayHighlight&) = default;
};

enum class PreviewHint { none, dropWindowHere, positionsUnavailable };

struct SpatialPreviewScene {
    SpatialPreviewCanvas canvas;
    std::vector<PreviewDisplayShape> displays;
    std::vector<PreviewWindowTile> tiles;
    std::optional<PreviewDisplayHighlight> displayHighlight;
    std::optional<Rect> slotHighlight;
    PreviewHint hint = PreviewHint::none;
    // Where "Drop a window here" is centred; the whole canvas holds the other hint.
    Rect hintRect;
    // The caption row's text and tooltip; empty when the row is absent.
    std::string caption;
    std::string captionTooltip;
};

inline constexpr const char* kPreviewAccessibilityLabel = "Last known window positions across displays";
inline constexpr const char* kPreviewTooltip = "Last known window positions.";
inline constexpr const char* kPreviewDropHint = "Drop a window here";
inline constexpr const char* kPreviewPositionsUnavailable = "Display positions unavailable";

// The tile frame of a window (global): the dragged window's initial frame moved with the pointer, else its
// settling frame, its layout frame, its own frame; none without any.
std::optional<Rect> previewTileFrame(const WindowDescriptor& window, const SpatialPreviewInputs& inputs,
                                     const SpatialPreviewDragState& state);
// The slot of the active layout under the dragged window, while a layout drag follows the pointer.
std::optional<LayoutPlacement> previewSlotPlacement(const SpatialPreviewDragState& state);

SpatialPreviewScene layoutSpatialPreview(const SpatialPreviewInputs& inputs,
                                         const SpatialPreviewDragState& state, Size canvasSize,
                                         bool reduceMotion);

}  // namespace quorvane

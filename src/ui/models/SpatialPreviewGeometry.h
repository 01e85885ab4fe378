#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/DisplayTopology.h"
#include "model/WindowDescriptor.h"
#include "model/WindowIdentifier.h"
#include "platform/Geometry.h"

// The pure geometry of a project's miniature: which displays and windows it draws and where. Global
// rectangles are in top-left space, like window and display frames; the canvas has the same orientation,
// so nothing is flipped.
namespace quorvane {

// Fits the union of the drawable displays' visible frames into a canvas of `size`, keeping its aspect
// ratio and centred; no inset and no minimum size.
struct SpatialPreviewCanvas {
    Rect displayUnion = Rect::null();
    Size size;

    // None unless the rectangle, the union and the size are usable and the result is a valid frame.
    std::optional<Rect> canvasRect(const Rect& global) const;
    // The inverse mapping of a canvas point; none when it cannot be made.
    std::optional<Point> globalPoint(Point canvasPoint) const;

private:
    std::optional<double> scale() const;
};

// The displays whose visible frame passes the frame test, in their order.
std::vector<TopologyDisplay> previewDrawableDisplays(const std::vector<TopologyDisplay>& displays);
// The union of their visible frames; the null rectangle when there are none.
Rect previewDisplayUnion(const std::vector<TopologyDisplay>& drawableDisplays);

// The frame a window's tile starts from: its layout frame when it has one, else its own frame.
std::optional<Rect> previewCandidateFrame(const WindowDescriptor& window,
                                          const std::unordered_map<WindowIdentifier, Rect>& layoutFrames);

// The windows the miniature draws, in order: a candidate frame that passes the frame test and overlaps the
// full frame of a drawable display; minimised windows are left out of the active project only.
std::vector<WindowDescriptor> previewVisibleWindows(
    const std::vector<WindowDescriptor>& windows,
    const std::unordered_map<WindowIdentifier, Rect>& layoutFrames,
    const std::vector<TopologyDisplay>& drawableDisplays, bool active);

// The names of the external displays that hold at least one window by its own frame; empty with fewer
// than two drawable displays. Built-in displays are never named.
std::vector<std::string> occupiedDisplayNames(const std::vector<WindowDescriptor>& windows,
                                              const std::vector<TopologyDisplay>& displays);

// The names of the drawable displays the window's own frame lies on, joined with ", ", or
// "Position unavailable".
std::string windowDisplayText(const WindowDescriptor& window, const std::vector<TopologyDisplay>& displays);

// The largest canvas rectangle of the drawable displays' visible frames (the first of equal ones); the
// zero rectangle when none maps.
Rect previewDropHintRect(const SpatialPreviewCanvas& canvas,
                         const std::vector<TopologyDisplay>& drawableDisplays);

}  // namespace quorvane

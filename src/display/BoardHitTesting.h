#pragma once

#include <optional>

#include "model/ProjectID.h"
#include "model/WindowIdentifier.h"
#include "platform/Geometry.h"

// What lies under a point of the project board: the frames its tiles, monitor shapes and window tiles
// publish, looked up within the visible viewport. All rectangles of one call are in one space (the
// board's: origin at its top left, y downwards). Containment is half-open: minimum edges in, maximum
// edges out, and an empty rectangle holds nothing.
namespace quorvane {

// The key of the first entry of `frames` (any range of key/rectangle pairs, visited in its order) whose
// frame, clipped to `viewport`, holds `point`; none when the viewport does not hold the point. Clipping
// is what keeps a tile scrolled (partly) out of view from being hit outside its visible part.
template <class FrameMap>
auto boardHitAtPoint(const FrameMap& frames, Point point, const Rect& viewport)
    -> std::optional<typename FrameMap::value_type::first_type> {
    if (!viewport.contains(point)) return std::nullopt;
    for (const auto& [key, frame] : frames) {
        if (frame.intersection(viewport).contains(point)) return key;
    }
    return std::nullopt;
}

template <class FrameMap>
std::optional<ProjectID> boardProjectTileAtPoint(const FrameMap& projectFrames, Point point,
                                                 const Rect& viewport) {
    return boardHitAtPoint(projectFrames, point, viewport);
}

// Keyed by the board's monitor target (a project and a display runtime number).
template <class FrameMap>
auto boardMonitorAtPoint(const FrameMap& monitorFrames, Point point, const Rect& viewport) {
    return boardHitAtPoint(monitorFrames, point, viewport);
}

template <class FrameMap>
std::optional<WindowIdentifier> boardWindowTileAtPoint(const FrameMap& snapFrames, Point point,
                                                       const Rect& viewport) {
    return boardHitAtPoint(snapFrames, point, viewport);
}

}  // namespace quorvane

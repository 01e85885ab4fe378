#pragma once

#include <optional>

#include "platform/Geometry.h"

namespace quorvane {

// The frame a window should move to when it refused its place's size and now sticks out of the work
// area of its display: the same size, moved so that it lies wholly inside the work area, or as much of
// it as fits with its top-left corner inside. None when it already lies inside, or when it is not larger
// than `requested` (when there is one: the window had a place) by more than `slack` in either direction.
// Global top-left coordinates.
std::optional<Rect> oversizedWindowInsideFrame(const Rect& observed, const std::optional<Rect>& requested,
                                               const Rect& workArea, double slack);

}  // namespace quorvane

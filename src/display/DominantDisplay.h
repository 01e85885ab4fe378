#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "platform/Geometry.h"

namespace quorvane {

// The display whose frame `frame` overlaps most (largest intersection area; on equal areas the lower
// runtime ID); none for an absent or invalid frame or when it overlaps no display with a positive width
// and height. All rectangles in top-left space.
std::optional<std::uint32_t> dominantDisplayID(const std::optional<Rect>& frame,
                                               const std::map<std::uint32_t, Rect>& displayFrames);

}  // namespace quorvane

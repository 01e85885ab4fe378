#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "model/ProjectLayoutConfiguration.h"
#include "platform/Geometry.h"

// Equal tile geometry of one display. A length computed as end − start for a rectangle that must not
// reach past `end` is shortened by the smallest representable amount when start + length would round
// past `end`, so a computed rectangle never extends past its bound.
namespace quorvane {

// One segment of a run of equal segments.
struct LengthSegment {
    double start = 0;
    double length = 0;

    friend bool operator==(const LengthSegment&, const LengthSegment&) = default;
};

// end − start, shortened until start + length does not round past end.
double lengthWithinBound(double start, double end);

// `count` equal segments over [origin, origin + length] with `gap` between neighbours; the last one
// ends exactly at origin + length. Nothing when the gaps leave no positive, finite space.
std::optional<std::vector<LengthSegment>> splitLength(std::size_t count, double origin, double length,
                                                      double gap);

// One frame per window in tile order, or nothing when the preset has no tiles (freeform) or the tiles
// do not fit inside `usable`. One window, and every window under focus, gets the whole usable frame.
std::optional<std::vector<Rect>> tileFrames(std::size_t count, LayoutPreset preset, const Rect& usable,
                                            double ratio, double innerGap);

}  // namespace quorvane

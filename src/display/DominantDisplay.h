#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "display/DisplayTopology.h"
#include "platform/Geometry.h"

// The two rules that name the display a rectangle mostly lies on. They differ only on ties, and both are
// kept on purpose: the display geometry and the board break a tie by the lower runtime number, the
// store's placement bookkeeping by the earlier display of its list.
namespace quorvane {

// One candidate of `dominantDisplayID`: a display and the area it shares with the rectangle.
struct DisplayRankingEntry {
    std::uint32_t displayID = 0;
    double score = 0;

    friend bool operator==(const DisplayRankingEntry&, const DisplayRankingEntry&) = default;
};

// Greatest score first; equal scores by ascending runtime number. Stable.
void sortDisplayRanking(std::vector<DisplayRankingEntry>& entries);

// The display whose frame `frame` overlaps most (largest intersection area; on equal areas the lower
// runtime ID); none for an absent or invalid frame or when it overlaps no display with a positive width
// and height. All rectangles in top-left space.
std::optional<std::uint32_t> dominantDisplayID(const std::optional<Rect>& frame,
                                               const std::map<std::uint32_t, Rect>& displayFrames);

// Of `displays` (already in display order), the first whose frame overlaps `frame` with the largest
// positive area; none when no display overlaps it.
const TopologyDisplay* displayWithLargestOverlap(const std::vector<TopologyDisplay>& displays,
                                                 const Rect& frame);

}  // namespace quorvane

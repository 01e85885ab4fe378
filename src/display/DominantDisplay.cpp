/*
 * Names the display a rectangle mostly lies on by comparing intersection areas, in two ways that
 * differ on ties. One ranks all overlapping displays by area and then by ID; the other walks the
 * caller's list once and keeps the first largest.
 */
#include "display/DominantDisplay.h"

#include <algorithm>

#include "model/DisplayPlacementGeometry.h"

namespace quorvane {

void sortDisplayRanking(std::vector<DisplayRankingEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.score > b.score || (a.score == b.score && a.displayID < b.displayID);
    });
}

std::optional<std::uint32_t> dominantDisplayID(const std::optional<Rect>& frame,
                                               const std::map<std::uint32_t, Rect>& displayFrames) {
    if (!frame || !DisplayPlacementGeometry::isValidFrame(*frame)) return std::nullopt;
    std::vector<DisplayRankingEntry> ranking;
    for (const auto& [runtimeID, displayFrame] : displayFrames) {
        const Rect overlap = frame->intersection(displayFrame);
        // Displays that only touch the rectangle along an edge or a corner do not count.
        if (overlap.isNull() || !(overlap.size.width > 0) || !(overlap.size.height > 0)) continue;
        // A 300 by 200 frame with 100 of its width on one display and 200 on the next scores 20000
        // and 40000, so the second display wins.
        ranking.push_back({runtimeID, overlap.size.width * overlap.size.height});
    }
    if (ranking.empty()) return std::nullopt;
    sortDisplayRanking(ranking);
    return ranking.front().displayID;
}

const TopologyDisplay* displayWithLargestOverlap(const std::vector<TopologyDisplay>& displays,
                                                 const Rect& frame) {
    const TopologyDisplay* chosen = nullptr;
    // Starting from zero means that a mere touch never wins. The result points into `displays` and
    // is valid only while that vector stays unchanged.
    double best = 0;
    for (const auto& display : displays) {
        if (!display.frame) continue;
        const Rect common = display.frame->intersection(frame);
        const double area = common.isNull() ? 0 : common.size.width * common.size.height;
        // A later display wins only with a strictly larger area.
        if (area > best) {
            best = area;
            chosen = &display;
        }
    }
    return chosen;
}

}  // namespace quorvane

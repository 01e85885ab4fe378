#include "display/DominantDisplay.h"

#include "display/DisplayPlacementGeometry.h"

namespace quorvane {

std::optional<std::uint32_t> dominantDisplayID(const std::optional<Rect>& frame,
                                               const std::map<std::uint32_t, Rect>& displayFrames) {
    if (!frame || !DisplayPlacementGeometry::isValidFrame(*frame)) return std::nullopt;
    std::optional<std::uint32_t> best;
    double bestArea = 0;
    // Ascending runtime IDs: a later display wins only with a strictly larger area.
    for (const auto& [runtimeID, displayFrame] : displayFrames) {
        const Rect overlap = frame->intersection(displayFrame);
        if (overlap.isNull() || !(overlap.size.width > 0) || !(overlap.size.height > 0)) continue;
        const double area = overlap.size.width * overlap.size.height;
        if (!best || area > bestArea) {
            best = runtimeID;
            bestArea = area;
        }
    }
    return best;
}

}  // namespace quorvane

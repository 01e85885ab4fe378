/*
 * Finds which drop region a point selects, skipping regions whose geometry is unusable. Callers
 * can compare the returned index with an earlier one to see whether a preview still applies.
 */
#include "layout/WindowSnapPreview.h"

#include <cmath>

namespace quorvane {

namespace {

// Not null, not infinite, finite with finite far edges, and of positive size.
bool isUsableRegion(const Rect& rect) {
    if (rect.isNull() || rect.isInfinite()) return false;
    // The far edges are checked too, because finite values can overflow when added: an origin and
    // a width of 1e308 each give an infinite edge.
    const double values[] = {rect.origin.x,    rect.origin.y, rect.size.width,
                             rect.size.height, rect.maxX(),   rect.maxY()};
    for (const double value : values)
        if (!std::isfinite(value)) return false;
    return rect.size.width > 0 && rect.size.height > 0;
}

}  // namespace

std::optional<int> WindowSnapPreview::targetIndex(const std::vector<Rect>& regions, bool preferNearestCenter,
                                                  Point point) {
    std::optional<int> chosen;
    double chosenDistance = 0;
    for (std::size_t index = 0; index < regions.size(); ++index) {
        const Rect& region = regions[index];
        if (!isUsableRegion(region) || !region.contains(point)) continue;
        if (!preferNearestCenter) return static_cast<int>(index);
        const double dx = region.midX() - point.x;
        const double dy = region.midY() - point.y;
        // Squared distance orders the centres just as well. For the point (40, 50), a region
        // centred at (50, 50) scores 100 and loses to one centred at (40, 50).
        const double distance = dx * dx + dy * dy;
        if (!chosen || distance < chosenDistance) {
            chosen = static_cast<int>(index);
            chosenDistance = distance;
        }
    }
    return chosen;
}

}  // namespace quorvane

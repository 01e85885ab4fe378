#include "ui/models/PopupPlacement.h"

#include <algorithm>

namespace quorvane {
namespace {

// `value` moved into [low, high], the low bound applied last (a popup too large keeps its top-left corner
// inside).
double clampLowLast(double value, double low, double high) {
    return std::max(std::min(value, high), low);
}

// Along one axis: after the anchor where the popup fits, else before it, else inside the room.
double placedAlong(double anchorMin, double anchorMax, double length, double roomMin, double roomMax) {
    if (const double after = std::max(anchorMax, roomMin); after + length <= roomMax) return after;
    if (const double before = std::min(anchorMin, roomMax) - length; before >= roomMin) return before;
    return clampLowLast(anchorMax, roomMin, roomMax - length);
}

}  // namespace

Point popupOrigin(const Rect& anchorRect, const Size& popup, const Rect& workAreaRect, PopupSide side) {
    const Rect anchor = anchorRect.standardized();
    const Rect work = workAreaRect.standardized();
    if (side == PopupSide::below)
        return {clampLowLast(anchor.minX(), work.minX(), work.maxX() - popup.width),
                placedAlong(anchor.minY(), anchor.maxY(), popup.height, work.minY(), work.maxY())};
    return {placedAlong(anchor.minX(), anchor.maxX(), popup.width, work.minX(), work.maxX()),
            clampLowLast(anchor.minY(), work.minY(), work.maxY() - popup.height)};
}

}  // namespace quorvane

/*
 * Follows one press at a time through `press`, `move` and `release`, ending in a click, a drop or
 * nothing. Moves and releases without a captured press are ignored.
 */
#include "ui/models/BoardPointerTracker.h"

#include <cmath>

#include "platform/LogCategories.h"

namespace quorvane {

void BoardPointerTracker::press(Point point) {
    if (!isEnabled) return;
    origin_ = point;
    didDrag_ = false;
    isTracking_ = true;
    logging::windowing().debug("Board pointer press captured");
}

void BoardPointerTracker::move(Point point) {
    if (!isTracking_) return;
    // Once dragging has begun the distance no longer matters, so moving back near the origin still
    // reports drags.
    if (!didDrag_ && std::hypot(point.x - origin_.x, point.y - origin_.y) < dragThreshold) return;
    didDrag_ = true;
    if (onDrag) onDrag(point);
}

void BoardPointerTracker::release(Point point, bool inside) {
    if (!isTracking_) return;
    isTracking_ = false;
    logging::windowing().debug("Board pointer released; drag=%{bool,public}d", didDrag_);
    if (didDrag_) {
        if (onDrop) onDrop(point);
    } else if (inside && onClick) {
        onClick();
    }
    didDrag_ = false;
}

}  // namespace quorvane

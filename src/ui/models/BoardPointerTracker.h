#pragma once

#include <functional>

#include "platform/Geometry.h"

namespace quorvane {

// Turns one surface's mouse presses into a click, or a drag and a drop: a press becomes a drag once the
// pointer is 5 points or more from where it went down; a press released without dragging is a click only
// inside the surface. Points are in the surface's own coordinates (y downwards). Main thread.
class BoardPointerTracker {
public:
    static constexpr double dragThreshold = 5;

    // Read only when a press starts: disabling the surface during a press does not end it.
    bool isEnabled = true;
    std::function<void()> onClick;
    std::function<void(Point)> onDrag;
    std::function<void(Point)> onDrop;

    void press(Point point);
    void move(Point point);
    // `inside`: the surface's bounds hold the point.
    void release(Point point, bool inside);

    bool isTracking() const { return isTracking_; }

private:
    Point origin_;
    bool didDrag_ = false;
    bool isTracking_ = false;
};

}  // namespace quorvane

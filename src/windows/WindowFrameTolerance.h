#pragma once

#include "platform/Geometry.h"

namespace quorvane {

// Both frames valid, and x, y, width and height each within 3 points (inclusive).
bool framesMatchWithinTolerance(const Rect& observed, const Rect& expected);

// Both frames valid, the origin within 3 points, and each dimension at most 3 points larger or less
// than `slack` points smaller than expected (a window that stopped at its application's size step).
bool frameMatchesAllowingSizeSlack(const Rect& observed, const Rect& expected, double slack);

}  // namespace quorvane

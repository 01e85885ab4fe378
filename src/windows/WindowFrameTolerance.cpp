#include "windows/WindowFrameTolerance.h"

#include <cmath>

#include "model/DisplayPlacementGeometry.h"

namespace quorvane {
namespace {

// The distance, in points, within which a window frame counts as the one that was written.
constexpr double kFrameTolerance = 3;

// False for a NaN difference, like every comparison with one.
bool withinTolerance(double a, double b) {
    return std::abs(a - b) <= kFrameTolerance;
}

// At most the tolerance larger, and less than `slack` smaller.
bool withinSlack(double observed, double expected, double slack) {
    const double shortfall = expected - observed;
    return shortfall >= -kFrameTolerance && shortfall < slack;
}

bool bothValid(const Rect& a, const Rect& b) {
    return DisplayPlacementGeometry::isValidFrame(a) && DisplayPlacementGeometry::isValidFrame(b);
}

}  // namespace

bool framesMatchWithinTolerance(const Rect& observed, const Rect& expected) {
    return bothValid(observed, expected) && withinTolerance(observed.origin.x, expected.origin.x) &&
           withinTolerance(observed.origin.y, expected.origin.y) &&
           withinTolerance(observed.size.width, expected.size.width) &&
           withinTolerance(observed.size.height, expected.size.height);
}

bool frameMatchesAllowingSizeSlack(const Rect& observed, const Rect& expected, double slack) {
    return bothValid(observed, expected) && withinTolerance(observed.minX(), expected.minX()) &&
           withinTolerance(observed.minY(), expected.minY()) &&
           withinSlack(observed.size.width, expected.size.width, slack) &&
           withinSlack(observed.size.height, expected.size.height, slack);
}

}  // namespace quorvane

/*
 * Sets one fixed expected frame against a table of observed frames and asks two checks about each:
 * a strict one that allows three points on x, y, width and height, and one that also accepts a
 * size falling short by less than a given slack. A frame without width, with a NaN coordinate or
 * the null rectangle fails both.
 */
#include "windows/WindowFrameTolerance.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quorvane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case {
    std::string name;
    Rect observed;
    bool strict;
    bool withSlack;
};

TEST(WindowFrameToleranceTest, ComparesFramesWithinThreePointsAndTheSizeSlack) {
    const Rect expected(100, 100, 800, 600);
    // The slack of 24 helps only sizes that are too small: a width of 776.1 is 23.9 short and
    // passes, 776 is exactly 24 short and fails, 803.5 is too wide. An origin 4 points off fails
    // even when the width is within the slack.
    const Case cases[] = {
        {"identical", expected, true, true},
        {"3 points off everywhere", Rect(103, 97, 803, 597), true, true},
        {"x 3.0001 off", Rect(103.0001, 100, 800, 600), false, false},
        {"height 3.0001 larger", Rect(100, 100, 800, 603.0001), false, false},
        {"width 3.5 larger", Rect(100, 100, 803.5, 600), false, false},
        {"width 23.9 smaller", Rect(100, 100, 776.1, 600), false, true},
        {"width 24 smaller", Rect(100, 100, 776, 600), false, false},
        {"height 10 smaller", Rect(100, 100, 800, 590), false, true},
        {"origin 4 off", Rect(104, 100, 790, 600), false, false},
        {"zero width", Rect(100, 100, 0, 600), false, false},
        {"NaN y", Rect(100, kNaN, 800, 600), false, false},
        {"null", Rect::null(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(framesMatchWithinTolerance(c.observed, expected), c.strict);
        EXPECT_EQ(frameMatchesAllowingSizeSlack(c.observed, expected, 24), c.withSlack);
    }
    // An invalid frame matches nothing, itself included.
    EXPECT_FALSE(framesMatchWithinTolerance(Rect(0, 0, 0, 0), Rect(0, 0, 0, 0)));
    EXPECT_FALSE(framesMatchWithinTolerance(Rect::infinite(), Rect::infinite()));
}

}  // namespace
}  // namespace quorvane

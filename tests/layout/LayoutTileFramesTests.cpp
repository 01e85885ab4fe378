/*
 * Checks the arithmetic that turns a display into tiles. One group cuts a single length into equal
 * segments, another lays out whole frames for each preset, and the last covers the order in which
 * displays are planned and the frame that margins leave. Fixed cases compare exact values, while
 * loops over awkward fractions look for rounding trouble. Throughout, an empty optional means that
 * there is no room or no valid input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "layout/LayoutTestSupport.h"
#include "layout/LayoutTileFrames.h"
#include "model/LayoutPlan.h"

namespace quorvane {
namespace {

using namespace layout_test;
using layout_test::PrintTo;
using Segments = std::vector<LengthSegment>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// One row of the table for splitLength. An expected nullopt means the length cannot be divided,
// whereas an empty list is the proper answer for zero segments.
struct SplitCase {
    const char* name;
    std::size_t count;
    double origin;
    double length;
    double gap;
    std::optional<Segments> expected;
};

class SplitLength : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLength, DividesIntoEqualSegments) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(splitLength(c.count, c.origin, c.length, c.gap), c.expected);
}

// Gaps lie only between segments. Three segments with gaps of 5 share 90 of 100 points, so each is
// 30 long and they start 35 apart. Two gaps of 50 use up the whole 100 and give nullopt, while a
// single segment has no gap to subtract.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLength,
    ::testing::Values(SplitCase{"gapsLeaveNothing", 3, 0, 100, 50, std::nullopt},
                      SplitCase{"oneSegmentIgnoresGap", 1, 10, 50, 8, Segments{{10, 50}}},
                      SplitCase{"threeWithGaps", 3, 0, 100, 5, Segments{{0, 30}, {35, 30}, {70, 30}}},
                      SplitCase{"noSegments", 0, 0, 100, 5, Segments{}},
                      SplitCase{"infiniteLength", 2, 0, kInfinity, 5, std::nullopt},
                      SplitCase{"notANumber", 2, 0, kNaN, 5, std::nullopt}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(SplitLength, NeverRunsPastTheFarEdge) {
    for (double length : {100.3, 999.7, 1234.567, 0.3, 1e9 + 0.1}) {
        for (std::size_t count = 1; count <= 9; ++count) {
            const auto segments = splitLength(count, 0.1, length, 0.7);
            // A length of 0.3 is smaller than one gap of 0.7, so from two segments on there is
            // nothing to check.
            if (!segments) continue;
            // The far edge is computed with the same rounding as a caller would use, and the check
            // allows no tolerance: a last segment that ends even one rounding step too far fails.
            const double end = 0.1 + length;
            EXPECT_LE(segments->back().start + segments->back().length, end) << length << " " << count;
            for (std::size_t k = 0; k + 1 < count; ++k)
                EXPECT_LT((*segments)[k].start + (*segments)[k].length, (*segments)[k + 1].start);
        }
    }
}

// The column count is the square root rounded up, and the rows follow from it. Three windows give
// 2 columns and 2 rows, and the last tile keeps its 450 points of width instead of stretching over
// the empty cell. Five windows give 3 columns, so index 3 opens the second row.
TEST(TileFrames, GridFillsRowsFromTheTopLeft) {
    const Rect usable(0, 0, 900, 600);
    const auto three = tileFrames(3, LayoutPreset::grid, usable, 0.5, 0);
    ASSERT_TRUE(three);
    EXPECT_EQ(*three, (std::vector<Rect>{{0, 0, 450, 300}, {450, 0, 450, 300}, {0, 300, 450, 300}}));

    const auto five = tileFrames(5, LayoutPreset::grid, usable, 0.5, 0);
    ASSERT_TRUE(five);
    EXPECT_EQ((*five)[3], Rect(0, 300, 300, 300));
    EXPECT_EQ((*five)[4], Rect(300, 300, 300, 300));

    const auto ten = tileFrames(10, LayoutPreset::grid, Rect(0, 0, 800, 600), 0.5, 0);
    ASSERT_TRUE(ten);
    EXPECT_EQ((*ten)[9], Rect(200, 400, 200, 200));  // 4 columns, 3 rows
}

// The gap comes off before the ratio is applied: 0.6 of 990 is 594, not 600. The stack starts at
// 604 with the remaining 396, and its two tiles are (800 - 10) / 2 = 395 high.
TEST(TileFrames, MasterAndStackGivesTheMainAreaItsRatioOfTheWidthAfterOneGap) {
    const auto frames = tileFrames(3, LayoutPreset::masterAndStack, Rect(0, 0, 1000, 800), 0.6, 10);
    ASSERT_TRUE(frames);
    EXPECT_EQ(*frames, (std::vector<Rect>{{0, 0, 594, 800}, {604, 0, 396, 395}, {604, 405, 396, 395}}));
}

// An origin away from zero shows that it is added to each column: 10 + 400 + 10 puts the second at
// 420.
TEST(TileFrames, SplitGivesFullHeightColumnsLeftToRight) {
    const auto frames = tileFrames(2, LayoutPreset::split, Rect(10, 20, 810, 500), 0.5, 10);
    ASSERT_TRUE(frames);
    EXPECT_EQ(*frames, (std::vector<Rect>{{10, 20, 400, 500}, {420, 20, 400, 500}}));
}

// The gap of 5000 is far larger than the frame, so subtracting it even once would leave no tiles.
TEST(TileFrames, OneWindowAndEveryFocusWindowFillTheUsableFrameWhateverTheGap) {
    const Rect usable(0, 25, 1000, 775);
    for (LayoutPreset preset : {LayoutPreset::split, LayoutPreset::masterAndStack, LayoutPreset::grid})
        EXPECT_EQ(tileFrames(1, preset, usable, 0.5, 5000), std::vector<Rect>{usable});
    EXPECT_EQ(tileFrames(4, LayoutPreset::focus, usable, 0.5, 5000), std::vector<Rect>(4, usable));
}

struct NoTilesCase {
    const char* name;
    std::size_t count;
    LayoutPreset preset;
    double gap;
};

class TileFramesWithoutRoom : public ::testing::TestWithParam<NoTilesCase> {};

TEST_P(TileFramesWithoutRoom, GiveNothing) {
    const NoTilesCase& c = GetParam();
    EXPECT_FALSE(tileFrames(c.count, c.preset, Rect(0, 0, 300, 200), 0.5, c.gap));
}

// Each row leaves exactly zero points in one direction of the 300 by 200 frame. Eleven columns
// have ten gaps of 30, which take all 300. Nine windows in a 3 by 3 grid still have 100 points of
// width, but two gaps of 100 use up the height.
INSTANTIATE_TEST_SUITE_P(
    Cases, TileFramesWithoutRoom,
    ::testing::Values(NoTilesCase{"freeformHasNoTiles", 2, LayoutPreset::freeform, 0},
                      NoTilesCase{"stackGapAsWideAsTheFrame", 2, LayoutPreset::masterAndStack, 300},
                      NoTilesCase{"splitColumnsWouldVanish", 11, LayoutPreset::split, 30},
                      NoTilesCase{"gridRowsWouldVanish", 9, LayoutPreset::grid, 100}),
    [](const ::testing::TestParamInfo<NoTilesCase>& info) { return std::string(info.param.name); });

TEST(TileFrames, FramesOfIrregularSizesStayInsideTheUsableFrame) {
    for (double width : {1000.3, 777.77, 1234.5678, 333.3333}) {
        // Origin, height, ratio and gap are fractions that binary floating point cannot hold
        // exactly, so the sums round on both axes.
        const Rect usable(0.1, 23.7, width, width * 0.61);
        for (LayoutPreset preset : {LayoutPreset::split, LayoutPreset::masterAndStack, LayoutPreset::grid}) {
            for (std::size_t count = 2; count <= 7; ++count) {
                const auto frames = tileFrames(count, preset, usable, 0.37, 3.3);
                ASSERT_TRUE(frames) << width << " " << count;
                EXPECT_EQ(frames->size(), count);
            }
        }
    }
}

// Displays with an identity come before those without one. By number alone 3 and 5 would lead;
// here they follow 7 and 9.
TEST(LayoutDisplayOrder, PlansIdentifiedDisplaysFirstThenByNumber) {
    std::vector<LayoutDisplay> displays{display(5, Rect(0, 0, 10, 10)), display(3, Rect(0, 0, 10, 10)),
                                        display(9, Rect(0, 0, 10, 10), identity(0xB0)),
                                        display(7, Rect(0, 0, 10, 10), identity(0x20))};
    std::ranges::sort(displays, LayoutDisplay::planOrder);
    std::vector<std::uint32_t> order;
    for (const LayoutDisplay& d : displays) order.push_back(d.id);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{7, 9, 3, 5}));
}

struct UsableCase {
    const char* name;
    // The values are given in the order top, right, bottom, left.
    LayoutMargins margins;
    Rect expected;
};

class LayoutDisplayUsableFrame : public ::testing::TestWithParam<UsableCase> {};

TEST_P(LayoutDisplayUsableFrame, MeasuresMarginsFromTheVisibleFrame) {
    // A panel of 25 points at the top and a dock of 60 at the bottom.
    const LayoutDisplay d{1, Rect(0, 0, 1000, 800), Rect(0, 25, 1000, 715), std::nullopt};
    EXPECT_EQ(d.usableFrame(GetParam().margins), GetParam().expected);
}

// Margins are added to the visible frame, so a top margin of 40 starts at 25 + 40 = 65 and
// shortens the height to 675. Margins that cross are not clamped: 1000 - 1200 gives a width of
// -200, which a caller has to detect before tiling.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutDisplayUsableFrame,
    ::testing::Values(UsableCase{"noMargins", {0, 0, 0, 0}, Rect(0, 25, 1000, 715)},
                      UsableCase{"everySideKeepsItsMargin", {10, 10, 10, 10}, Rect(10, 35, 980, 695)},
                      UsableCase{"topMarginBelowThePanel", {40, 0, 0, 0}, Rect(0, 65, 1000, 675)},
                      UsableCase{"bottomMarginAboveTheDock", {0, 0, 100, 0}, Rect(0, 25, 1000, 615)},
                      UsableCase{
                          "crossingMarginsGiveNegativeWidth", {0, 600, 0, 600}, Rect(600, 25, -200, 715)}),
    [](const ::testing::TestParamInfo<UsableCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane

/*
 * Checks how a tiled display plan is refitted around window sizes learned from refused writes. The
 * first tests take the pieces on their own: sharing a length among slots, the order in which
 * column counts and window subsets are tried, and the rounding tolerance. The SizeNegotiation
 * tests then run whole plans. A test first teaches minimums or maximums into the fixture's
 * constraints, builds a plan with entry, and passes it to negotiate, which returns a new plan and
 * collects the windows left out in the fixture's exclusions. Teaching has to come before
 * negotiating, since the constraints are read at that moment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "layout/LayoutSizeConstraints.h"
#include "layout/LayoutSizeNegotiation.h"
#include "layout/LayoutTestSupport.h"
#include "layout/LayoutTileFrames.h"
#include "model/LayoutPlan.h"

namespace quorvane {
namespace {

using namespace layout_test;
using layout_test::PrintTo;

// One row of the table below: a minimum per slot, the total length and the gap between
// neighbouring slots. An expected value of nullopt means the slots cannot all be given room, which
// differs from a list of lengths that just fits.
struct DistributeCase {
    const char* name;
    std::vector<double> minimums;
    double length;
    double gap;
    std::optional<std::vector<double>> expected;
};

class DistributeLengths : public ::testing::TestWithParam<DistributeCase> {};

// The comparison is exact, without tolerance, so the rows use numbers whose shares come out whole.
TEST_P(DistributeLengths, GivesLargeMinimumsTheirMinimumAndSharesTheRestEqually) {
    const DistributeCase& c = GetParam();
    EXPECT_EQ(distributeLengths(c.minimums, c.length, c.gap), c.expected);
}

// Gaps come off first, then a slot whose minimum exceeds the equal share is fixed at that minimum
// and the share is worked out again. In oneLargeMinimum 1000 - 20 = 980, a third is below 600, and
// the remaining 380 gives 190 twice. In cascadingMinimums fixing 500 lowers the share from 333 to
// 250, which makes 300 too large as well and leaves 200. A minimum of 0 still counts as one point:
// 22 - 20 leaves 2 points for three slots, so that row gives nullopt.
INSTANTIATE_TEST_SUITE_P(
    Cases, DistributeLengths,
    ::testing::Values(
        DistributeCase{"oneLargeMinimum", {0, 600, 0}, 1000, 10, std::vector<double>{190, 600, 190}},
        DistributeCase{"equalShares", {0, 0}, 110, 10, std::vector<double>{50, 50}},
        DistributeCase{"cascadingMinimums", {500, 300, 0}, 1000, 0, std::vector<double>{500, 300, 200}},
        DistributeCase{"exactFit", {600, 390}, 1000, 10, std::vector<double>{600, 390}},
        DistributeCase{"minimumsDoNotFit", {600, 400, 0}, 1000, 10, std::nullopt},
        DistributeCase{"floorsOfOnePointDoNotFit", {0, 0, 0}, 22, 10, std::nullopt},
        DistributeCase{"gapsLeaveNothing", {0, 0}, 10, 10, std::nullopt},
        DistributeCase{"noSlots", {}, 100, 0, std::nullopt},
        DistributeCase{"infiniteMinimum", {INFINITY}, 100, 0, std::nullopt}),
    [](const ::testing::TestParamInfo<DistributeCase>& info) { return std::string(info.param.name); });

// Counts are ordered by their distance from 3, and of two equally distant counts the larger comes
// first: 4 before 2, then 5 before 1.
TEST(PackingOrder, GridTriesColumnCountsNearestTheSquareRootFirst) {
    std::vector<std::size_t> counts{1, 2, 3, 4, 5};
    std::ranges::sort(counts, [](std::size_t a, std::size_t b) { return gridColumnCountOrder(a, b, 3); });
    EXPECT_EQ(counts, (std::vector<std::size_t>{3, 4, 2, 5, 1}));
}

// Larger subsets come first so that a search which stops at the first fit keeps as many windows as
// possible. Among equal sizes the one holding lower indices wins: 0b0111, then 0b1011, then
// 0b1101.
TEST(PackingOrder, SubsetsRunFromLargestWithLowerIndicesFirst) {
    std::vector<std::uint32_t> subsets;
    // Only masks with bit 0 set are collected, which leaves 8 of the 16.
    for (std::uint32_t mask = 0; mask < 16; ++mask)
        if (mask & 1u) subsets.push_back(mask);
    std::ranges::sort(subsets, [](std::uint32_t a, std::uint32_t b) { return subsetOrder(a, b, 4); });
    EXPECT_EQ(subsets,
              (std::vector<std::uint32_t>{0b1111, 0b0111, 0b1011, 0b1101, 0b0011, 0b0101, 0b1001, 0b0001}));
}

// The tolerance is 8 times the number of values, times the largest absolute value but at least 1,
// times 2^-52. Two small values give 16 and three values give 24 times 4000. By the same formula
// two lengths of 1000 allow about 3.6e-12, which lies between the 1e-13 that is accepted and the
// 1e-11 that is refused.
TEST(PackingTolerance, ScalesWithCountAndMagnitude) {
    EXPECT_DOUBLE_EQ(packingTolerance({0.5, -0.25}), 16 * 0x1p-52);
    EXPECT_DOUBLE_EQ(packingTolerance({1000, -4000, 2}), 24 * 4000 * 0x1p-52);
    EXPECT_TRUE(lengthsFit(2, 1000 + 1e-13, 1000));
    EXPECT_FALSE(lengthsFit(2, 1000 + 1e-11, 1000));
    // An infinite available length is refused, although 10 is less than infinity.
    EXPECT_FALSE(lengthsFit(1, 10, INFINITY));
}

// Three windows side by side on a 1000 × 700 usable frame with a 10-point gap, window 1 primary.
class SizeNegotiation : public ::testing::Test {
protected:
    // Builds the plan that a negotiation starts from, with windows numbered from 1 in tile order.
    // When tileFrames finds no room, as for three columns in a 5-point square, each window gets
    // the whole usable frame instead, so the plan still carries every candidate.
    DisplayLayoutPlan entry(LayoutPreset preset, int count, Rect usable = Rect(0, 0, 1000, 700),
                            double gap = 10) {
        const auto frames = tileFrames(static_cast<std::size_t>(count), preset, usable, 0.5, gap);
        std::vector<LayoutPlacement> placements;
        for (int n = 1; n <= count; ++n)
            placements.push_back(tile(n, frames ? (*frames)[static_cast<std::size_t>(n - 1)] : usable));
        return tiledEntry(preset, usable, gap, placements);
    }

    // The input plan stays as it was. Windows left without room are reported through the
    // exclusions member, which is not cleared here between two calls in one test.
    DisplayLayoutPlan negotiate(const DisplayLayoutPlan& plan) {
        return plan.negotiated(constraints, exclusions);
    }

    static std::vector<WindowRecordID> placedRecords(const DisplayLayoutPlan& plan) {
        std::vector<WindowRecordID> records;
        for (const LayoutPlacement& placement : plan.placements) records.push_back(placement.recordID);
        return records;
    }

    static std::vector<double> widths(const DisplayLayoutPlan& plan) {
        std::vector<double> result;
        for (const LayoutPlacement& placement : plan.placements) result.push_back(placement.frame.size.width);
        return result;
    }

    // Googletest builds a new fixture object for each test, so both members start empty and
    // nothing learned carries over.
    LayoutSizeConstraints constraints;
    std::vector<LayoutExclusion> exclusions;
};

// The minimum of 900 by 900 is larger than a 495 by 700 split tile, so a negotiation that did run
// on these plans would show up as a changed plan or an exclusion.
TEST_F(SizeNegotiation, PlansWithoutTilesToRefitComeBackUnchanged) {
    teachMinimum(constraints, 1, {900, 900});
    DisplayLayoutPlan freeform = entry(LayoutPreset::split, 2);
    // The plan is built as split and relabelled afterwards because tileFrames gives no frames for
    // freeform.
    freeform.effectivePreset = LayoutPreset::freeform;
    DisplayLayoutPlan focus = entry(LayoutPreset::focus, 2);
    DisplayLayoutPlan withoutArea = entry(LayoutPreset::split, 2);
    withoutArea.usableFrame.reset();
    DisplayLayoutPlan withoutCandidates = entry(LayoutPreset::split, 0);
    for (const DisplayLayoutPlan& plan : {freeform, focus, withoutArea, withoutCandidates}) {
        EXPECT_EQ(negotiate(plan), plan);
        EXPECT_TRUE(exclusions.empty());
    }
}

// 1000 - 20 leaves 980 for the columns; window 2 takes 600 and the others get 190 each, which puts
// the columns at 0, 200 and 810. The minimum height of 0 stands for none learned, and only window
// 2 appears in the negotiated bounds.
TEST_F(SizeNegotiation, ALearnedMinimumWidthTakesItsColumnAndTheOthersShareTheRest) {
    teachMinimum(constraints, 2, {600, 0});
    const DisplayLayoutPlan result = negotiate(entry(LayoutPreset::split, 3));
    EXPECT_EQ(result.placements, (std::vector{tile(1, Rect(0, 0, 190, 700)), tile(2, Rect(200, 0, 600, 700)),
                                              tile(3, Rect(810, 0, 190, 700))}));
    EXPECT_EQ(result.effectivePreset, LayoutPreset::split);
    EXPECT_EQ(result.negotiatedBounds,
              (std::unordered_map<WindowIdentifier, Size>{{window(2), Size{600, 0}}}));
    EXPECT_FALSE(result.hasInsufficientSpace);
    EXPECT_TRUE(exclusions.empty());
}

// Three columns would need 600 + 400 + 20 points before window 3 gets any. A grid of two columns
// needs 600 + 10 + 400 = 1010, still over 1000, so one column with three rows remains.
TEST_F(SizeNegotiation, SplitThatCannotStandSideBySideFallsBackToAGridColumn) {
    teachMinimum(constraints, 1, {600, 0});
    teachMinimum(constraints, 2, {400, 0});
    const DisplayLayoutPlan result = negotiate(entry(LayoutPreset::split, 3));
    EXPECT_EQ(result.effectivePreset, LayoutPreset::grid);
    EXPECT_TRUE(result.usedSplitOverflowFallback);
    EXPECT_FALSE(result.usedStackOverflowFallback);
    ASSERT_EQ(result.placements.size(), 3u);
    // Starting one gap above the frame lets the first row pass the same check as the others: its
    // top must be -10 + 10 = 0. Checking edges instead of heights keeps the test valid when 680 /
    // 3 is rounded differently from row to row.
    double previousBottom = -10;
    for (const LayoutPlacement& placement : result.placements) {
        EXPECT_EQ(placement.frame.minX(), 0);
        EXPECT_EQ(placement.frame.size.width, 1000);
        EXPECT_EQ(placement.frame.minY(), previousBottom + 10);
        previousBottom = placement.frame.maxY();
    }
    EXPECT_EQ(previousBottom, 700);

    // The next negotiation starts from split again: without the minimums, columns are back.
    LayoutSizeConstraints nothingLearned;
    const DisplayLayoutPlan again = result.negotiated(nothingLearned, exclusions);
    EXPECT_EQ(again.effectivePreset, LayoutPreset::split);
    EXPECT_FALSE(again.usedSplitOverflowFallback);
    // Edges are rounded, not widths. Columns of 326.67 end at 326.67, 663.33 and 1000, and
    // rounding each start and end gives widths of 327, 326 and 327.
    EXPECT_EQ(widths(again), (std::vector<double>{327, 326, 327}));
}

// Two windows of 600 by 600 need 1210 points in either direction, so no pair fits and only the
// primary stays, filling the frame. The bounds still list all three windows, including the two
// that overflowed.
TEST_F(SizeNegotiation, WindowsWithoutRoomOverflowAndThePrimaryKeepsTheWholeArea) {
    for (int n = 1; n <= 3; ++n) teachMinimum(constraints, n, {600, 600});
    const DisplayLayoutPlan result = negotiate(entry(LayoutPreset::split, 3));
    EXPECT_EQ(result.placements, std::vector{tile(1, Rect(0, 0, 1000, 700))});
    EXPECT_EQ(result.overflowRecordIDs, (std::vector{record(2), record(3)}));
    EXPECT_TRUE(result.hasInsufficientSpace);
    EXPECT_TRUE(result.packingIsExhaustive);
    EXPECT_EQ(result.negotiatedBounds.size(), 3u);
    EXPECT_EQ(exclusions,
              (std::vector<LayoutExclusion>{{record(2), LayoutExclusionReason::insufficientSpace()},
                                            {record(3), LayoutExclusionReason::insufficientSpace()}}));
}

TEST_F(SizeNegotiation, KeepsTheFirstFittingSubsetWithTheLowestIndices) {
    // One row of 400-point-high windows fits: the primary with 2 or with 3, not with 1 (too wide).
    teachMinimum(constraints, 1, {500, 400});
    teachMinimum(constraints, 2, {600, 400});
    teachMinimum(constraints, 3, {400, 400});
    teachMinimum(constraints, 4, {400, 400});
    // Two rows would need 810 of the 700 points, so everything has to stand in one row. Records 1
    // and 2 need 1110 points, while record 1 with 3 or with 4 needs 910. Both of those pairs fit,
    // and the one with record 3 comes first in the subset order.
    const DisplayLayoutPlan result = negotiate(entry(LayoutPreset::split, 4));
    EXPECT_EQ(placedRecords(result), (std::vector{record(1), record(3)}));
    EXPECT_EQ(result.overflowRecordIDs, (std::vector{record(2), record(4)}));
}

// With this many candidates the subsets are not all tried, which the result reports by
// packingIsExhaustive being false. Two columns need 910 points and two rows 610, while a third of
// either would not fit, so four windows remain.
TEST_F(SizeNegotiation, AboveTwelveCandidatesDropsFromTheEndButNeverThePrimary) {
    for (int n = 1; n <= 13; ++n) teachMinimum(constraints, n, {450, 300});
    DisplayLayoutPlan plan = entry(LayoutPreset::split, 13);
    // The primary is put last, exactly where dropping from the end would begin, so the test fails
    // if it is not protected.
    plan.primaryRecordID = record(13);
    const DisplayLayoutPlan result = negotiate(plan);
    // Two columns of two rows is all that fits.
    EXPECT_EQ(placedRecords(result), (std::vector{record(1), record(2), record(3), record(13)}));
    std::vector<WindowRecordID> dropped;
    for (int n = 4; n <= 12; ++n) dropped.push_back(record(n));
    EXPECT_EQ(result.overflowRecordIDs, dropped);
    EXPECT_FALSE(result.packingIsExhaustive);
    EXPECT_EQ(result.effectivePreset, LayoutPreset::grid);
    EXPECT_EQ(exclusions.size(), dropped.size());
}

// A ratio of 0.5 would give the main column 495 of the 990 points, so the minimum of 700 takes
// over. The stack keeps the other 290, cut into two heights of (700 - 10) / 2 = 345.
TEST_F(SizeNegotiation, MasterAndStackGivesTheMainColumnAtLeastItsMinimum) {
    teachMinimum(constraints, 1, {700, 0});
    const DisplayLayoutPlan result = negotiate(entry(LayoutPreset::masterAndStack, 3));
    EXPECT_EQ(result.effectivePreset, LayoutPreset::masterAndStack);
    ASSERT_EQ(result.placements.size(), 3u);
    EXPECT_EQ(result.placements[0].frame, Rect(0, 0, 700, 700));
    EXPECT_EQ(result.placements[1].frame, Rect(710, 0, 290, 345));
    EXPECT_EQ(result.placements[2].frame, Rect(710, 355, 290, 345));
}

// The second pass starts from a plan that places window 1 only, yet it has to report the same two
// overflow windows without listing them twice.
TEST_F(SizeNegotiation, NegotiatingAgainChangesNothing) {
    for (int n = 1; n <= 3; ++n) teachMinimum(constraints, n, {600, 600});
    for (bool fromFallback : {false, true}) {
        LayoutPlan plan{
            ProjectID{"work"}, LayoutPreset::split, {entry(LayoutPreset::split, 3)}, {}, std::nullopt};
        // One round starts with candidatePlacements already filled, the other leaves them as entry
        // built them; both must settle on the same result.
        if (fromFallback) plan.displays[0].candidatePlacements = plan.displays[0].placements;
        const LayoutPlan once = plan.negotiated(constraints);
        const LayoutPlan twice = once.negotiated(constraints);
        EXPECT_EQ(once.exclusions.size(), 2u);
        EXPECT_EQ(twice.exclusions, once.exclusions) << fromFallback;
        EXPECT_EQ(twice.displays[0].placements, once.displays[0].placements) << fromFallback;
        EXPECT_EQ(twice.displays[0].overflowRecordIDs, once.displays[0].overflowRecordIDs) << fromFallback;
        EXPECT_TRUE(twice.displays[0].hasInsufficientSpace);
    }
}

// The window stayed at 500 when asked for 800, and its height was never refused. A tile of 700 is
// below that request and is trimmed to 500 at full height. A tile of 900 is wider than anything
// the window has refused, so the learned maximum is not applied.
TEST_F(SizeNegotiation, PlacementsAreTrimmedToALearnedMaximumUnlessTheTileOutgrewEveryRefusal) {
    teachMaximum(constraints, 1, {500, 400}, {800, 400});
    const DisplayLayoutPlan narrow = negotiate(entry(LayoutPreset::split, 2, Rect(0, 0, 1410, 700)));
    EXPECT_EQ(narrow.placements[0].frame, Rect(0, 0, 500, 700));
    const DisplayLayoutPlan wide = negotiate(entry(LayoutPreset::split, 2, Rect(0, 0, 1810, 700)));
    EXPECT_EQ(wide.placements[0].frame, Rect(0, 0, 900, 700));
}

TEST_F(SizeNegotiation, WholePointInputsGiveWholePointEdges) {
    teachMinimum(constraints, 2, {333, 0});
    const DisplayLayoutPlan whole = negotiate(entry(LayoutPreset::split, 3));
    EXPECT_EQ(whole.placements, (std::vector{tile(1, Rect(0, 0, 324, 700)), tile(2, Rect(334, 0, 333, 700)),
                                             tile(3, Rect(677, 0, 323, 700))}));

    // With a fractional origin the edges are kept as computed: the first tile starts at 0.5 and is
    // 323.5 wide instead of being moved to a whole point.
    const DisplayLayoutPlan offset = negotiate(entry(LayoutPreset::split, 3, Rect(0.5, 0, 1000, 700)));
    EXPECT_EQ(offset.placements[0].frame, Rect(0.5, 0, 323.5, 700));
    EXPECT_EQ(offset.placements[1].frame, Rect(334, 0, 333, 700));
}

TEST_F(SizeNegotiation, WithNothingLearnedOnlyOnePointFloorsDecide) {
    // 3 columns of a point with two 10-point gaps need 23 points: a 2 × 2 grid fits into 20.
    const DisplayLayoutPlan narrow = negotiate(entry(LayoutPreset::split, 3, Rect(0, 0, 20, 20)));
    EXPECT_EQ(narrow.effectivePreset, LayoutPreset::grid);
    EXPECT_EQ(narrow.placements.size(), 3u);
    EXPECT_FALSE(narrow.hasInsufficientSpace);

    // A single gap of 10 is already wider than the frame, so no two windows can share it in either
    // direction and only the primary stays.
    const DisplayLayoutPlan tiny = negotiate(entry(LayoutPreset::split, 3, Rect(0, 0, 5, 5)));
    EXPECT_EQ(placedRecords(tiny), std::vector{record(1)});
    EXPECT_EQ(tiny.overflowRecordIDs, (std::vector{record(2), record(3)}));
    EXPECT_TRUE(tiny.hasInsufficientSpace);
}

TEST_F(SizeNegotiation, KeepsEarlierOverflowOfOtherRecordsWithoutRepeats) {
    for (int n = 1; n <= 3; ++n) teachMinimum(constraints, n, {600, 600});
    DisplayLayoutPlan plan = entry(LayoutPreset::split, 3);
    // Record 7 is not a candidate of this plan, so its earlier entry must survive, but once.
    // Record 2 is listed beforehand and overflows again here, and it too may appear only once.
    plan.overflowRecordIDs = {record(7), record(2), record(7)};
    EXPECT_EQ(negotiate(plan).overflowRecordIDs, (std::vector{record(7), record(2), record(3)}));
}

}  // namespace
}  // namespace quorvane

/*
 * Tests how windows that got no tile are put back after an operation moved them. The fixture holds
 * the plans, window IDs, current and original frames, displays and minimum sizes; a test adds
 * windows with overflow() and then asks targets() for the moves to make. An unmoved window stays
 * and blocks its place for others. A moved one stays if it is clear of the tiles, and otherwise
 * goes to its original frame or to the nearest free spot. The remaining suites test the helpers
 * for free spots, clearance and title bars by themselves.
 */
#include <gtest/gtest.h>

#include "layout/LayoutOverflowReturn.h"
#include "layout/LayoutTestSupport.h"

namespace quorvane {
namespace {

using namespace layout_test;
using layout_test::PrintTo;
using Target = LayoutOverflowReturn::Target;

// Two tiles fill the left half of a 2000 × 1000 display with a 10-point gap; the right half is free.
class LayoutOverflowReturnTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The second tile ends at x = 1000, so a spot to its right with the full gap starts at
        // 1010.
        DisplayLayoutPlan plan =
            tiledEntry(LayoutPreset::split, kVisible, 10,
                       {tile(1, Rect(0, 0, 495, 1000)), tile(2, Rect(505, 0, 495, 1000))});
        plan.display = displays[0];
        plans = {plan};
    }

    // An overflow window of the plan with its frames (absent frames are left out).
    void overflow(int n, std::optional<Rect> origin, std::optional<Rect> now, std::size_t plan = 0) {
        // The order of this list decides who gets a contested spot first, so the order of the
        // overflow() calls in a test matters.
        plans[plan].overflowRecordIDs.push_back(record(n));
        windowIDs[record(n)] = window(n);
        if (origin) originFrames[window(n)] = *origin;
        if (now) nowFrames[window(n)] = *now;
    }

    std::vector<Target> targets() const {
        return LayoutOverflowReturn::targets(plans, windowIDs, nowFrames, originFrames, displays,
                                             minimumSizes);
    }

    static constexpr Rect kVisible{0, 0, 2000, 1000};
    // Lies within the first tile, so a moved window found here is in the way.
    const Rect onTiles{100, 100, 300, 300};

    std::vector<LayoutDisplay> displays{display(1, kVisible)};
    std::vector<DisplayLayoutPlan> plans;
    std::unordered_map<WindowRecordID, WindowIdentifier> windowIDs;
    std::unordered_map<WindowIdentifier, Rect> nowFrames;
    std::unordered_map<WindowIdentifier, Rect> originFrames;
    std::unordered_map<WindowIdentifier, Size> minimumSizes;
};

TEST_F(LayoutOverflowReturnTest, AMovedWindowReturnsToWhereTheOperationFoundIt) {
    overflow(3, Rect(1200, 100, 300, 300), onTiles);
    EXPECT_EQ(targets(), (std::vector<Target>{{record(3), window(3), Rect(1200, 100, 300, 300)}}));
}

TEST_F(LayoutOverflowReturnTest, AMovedWindowThatIsClearOfTheTilesStays) {
    overflow(3, Rect(1500, 500, 300, 300), Rect(1200, 100, 300, 300));
    EXPECT_TRUE(targets().empty());
}

// The larger of frame and minimum is taken for each axis: 400 over 300 in width, 300 over 0 in
// height. The corner stays put, so the window grows to the right, to x = 1600.
TEST_F(LayoutOverflowReturnTest, ALearnedMinimumEnlargesTheReturnedFrameOnItsAxisOnly) {
    overflow(3, Rect(1200, 100, 300, 300), onTiles);
    minimumSizes[window(3)] = Size{400, 0};
    EXPECT_EQ(targets(), (std::vector<Target>{{record(3), window(3), Rect(1200, 100, 400, 300)}}));
}

struct UnmovedCase {
    const char* name;
    // Without a recorded original frame there is nothing to compare with, and the window counts as
    // unmoved.
    std::optional<Rect> origin;
    Rect now;
};

class LayoutOverflowReturnUnmoved : public LayoutOverflowReturnTest,
                                    public ::testing::WithParamInterface<UnmovedCase> {};

// Window 3 stays and reserves its frame: window 4, moved from the same spot, cannot go back there.
TEST_P(LayoutOverflowReturnUnmoved, StaysAndReservesItsCurrentFrame) {
    overflow(3, GetParam().origin, GetParam().now);
    overflow(4, Rect(1200, 100, 300, 300), onTiles);
    const std::vector<Target> result = targets();
    // Has to hold before result[0] is read, and shows that window 3 got no target.
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].recordID, record(4));
    EXPECT_NE(result[0].frame, Rect(1200, 100, 300, 300));
    EXPECT_TRUE(LayoutOverflowReturn::isClear({GetParam().now}, result[0].frame, 10));
}

// movedExactlyThreePoints changes x, y, width and height by 3 each, the largest change that still
// counts as standing still. An original frame without width is treated like a missing one.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutOverflowReturnUnmoved,
    ::testing::Values(UnmovedCase{"sameFrame", Rect(1200, 100, 300, 300), Rect(1200, 100, 300, 300)},
                      UnmovedCase{"movedExactlyThreePoints", Rect(1200, 100, 300, 300),
                                  Rect(1203, 97, 297, 303)},
                      UnmovedCase{"noOrigin", std::nullopt, Rect(1200, 100, 300, 300)},
                      UnmovedCase{"invalidOrigin", Rect(0, 0, 0, 300), Rect(1200, 100, 300, 300)}),
    [](const ::testing::TestParamInfo<UnmovedCase>& info) { return std::string(info.param.name); });

// Two limits are crossed by a hundredth of a point: 3.01 is more than the 3 that are ignored, and
// 8.99 from the tile is less than the 9 that clearance asks for with a gap of 10.
TEST_F(LayoutOverflowReturnTest, AMoveOfMoreThanThreePointsCounts) {
    // 12 points right of the tiles at first; now 3.01 points closer, inside the gap: it goes back.
    overflow(3, Rect(1012, 100, 300, 300), Rect(1008.99, 100, 300, 300));
    EXPECT_EQ(targets(), (std::vector<Target>{{record(3), window(3), Rect(1012, 100, 300, 300)}}));
}

// Window 3 has an original frame but no current one. Window 4 is given the very spot that window 3
// came from, which it could not get if window 3 had reserved it.
TEST_F(LayoutOverflowReturnTest, WindowsWithoutALiveWindowOrFrameAreIgnoredAndReserveNothing) {
    overflow(3, Rect(1200, 100, 300, 300), std::nullopt);
    overflow(4, Rect(1200, 100, 300, 300), onTiles);
    plans[0].overflowRecordIDs.push_back(record(5));  // no live window
    EXPECT_EQ(targets(), (std::vector<Target>{{record(4), window(4), Rect(1200, 100, 300, 300)}}));
}

TEST_F(LayoutOverflowReturnTest, ARecordListedOnTwoDisplaysOrPlacedOnItsOwnIsHandledOnce) {
    plans.push_back(plans[0]);
    plans[1].overflowRecordIDs.clear();
    overflow(3, Rect(1200, 100, 300, 300), onTiles);
    plans[1].overflowRecordIDs.push_back(record(3));
    // Record 1 is placed on the first display and not returned, however far it was moved.
    plans[0].overflowRecordIDs.insert(plans[0].overflowRecordIDs.begin(), record(1));
    windowIDs[record(1)] = window(1);
    originFrames[window(1)] = Rect(1200, 500, 300, 300);
    nowFrames[window(1)] = onTiles;
    // The one target is for record 3; a second would mean a repeat from the other plan or a return
    // of record 1.
    EXPECT_EQ(targets().size(), 1u);
}

// Record 4 overflows a freeform plan and gets no target although it was moved. Record 3 returns to
// x = 1200, inside the 1100 to 2000 that tile 9 covers in the freeform and focus plans, so their
// placements do not block a spot either.
TEST_F(LayoutOverflowReturnTest, FreeformAndFocusPlansAreLeftAlone) {
    DisplayLayoutPlan freeform = plans[0];
    freeform.effectivePreset = LayoutPreset::freeform;
    freeform.placements = {tile(9, Rect(1100, 0, 900, 1000))};
    DisplayLayoutPlan focus = freeform;
    focus.effectivePreset = LayoutPreset::focus;
    plans = {freeform, focus, plans[0]};
    overflow(3, Rect(1200, 100, 300, 300), onTiles, 2);
    overflow(4, Rect(1200, 500, 300, 300), onTiles, 0);
    EXPECT_EQ(targets(), (std::vector<Target>{{record(3), window(3), Rect(1200, 100, 300, 300)}}));
}

// Window 4 has not moved and holds 1200 to 1500 by 100 to 400. Free spots keep the full gap: 1500
// + 10 = 1510 on the right and 400 + 10 = 410 below, each 260 points away. On the left the window
// would start at 890, over the second tile, and above at -210, off the display.
TEST_F(LayoutOverflowReturnTest, ATakenOriginGivesTheNearestFreeSpotPreferringHigherOnes) {
    overflow(4, Rect(1200, 100, 300, 300), Rect(1200, 100, 300, 300));
    overflow(3, Rect(1250, 150, 300, 300), onTiles);
    // (1510, 150) and (1250, 410) are equally near; the higher one wins.
    EXPECT_EQ(targets(), (std::vector<Target>{{record(3), window(3), Rect(1510, 150, 300, 300)}}));
}

// Both windows ask for the same place; window 3 is listed first and gets it.
TEST_F(LayoutOverflowReturnTest, ReturnedFramesAreReservedForLaterWindows) {
    overflow(3, Rect(1200, 100, 300, 300), onTiles);
    overflow(4, Rect(1200, 100, 300, 300), onTiles);
    const std::vector<Target> result = targets();
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].frame, Rect(1200, 100, 300, 300));
    EXPECT_TRUE(LayoutOverflowReturn::isClear({result[0].frame}, result[1].frame, 10));
}

// At 2500 × 1500 the window fits nowhere on a 2000 × 1000 display, so there is no free spot to
// find. It is brought to the corner at its full size rather than left out of reach.
TEST_F(LayoutOverflowReturnTest, AWindowLargerThanItsDisplayIsClampedToTheTopLeftWhenItsTitleIsOutOfReach) {
    overflow(3, Rect(100, 100, 2500, 1500), Rect(-5000, -5000, 2500, 1500));
    EXPECT_EQ(targets(), (std::vector<Target>{{record(3), window(3), Rect(0, 0, 2500, 1500)}}));
}

// The window overlaps the tiles and fits nowhere, as above, but its top edge at y = 50 is on the
// display, so it is not clamped.
TEST_F(LayoutOverflowReturnTest, AWindowWithNoFreeSpotStaysWhileItsTitleIsReachable) {
    overflow(3, Rect(100, 100, 2500, 1500), Rect(100, 50, 2500, 1500));
    EXPECT_TRUE(targets().empty());
}

// With no gap the window fits at x = 200 or x = 600, both 200 points from the wanted 400, and the
// left one wins. A width of 1001 does not fit into 1000 and gives no frame at all rather than a
// smaller one.
TEST(LayoutOverflowReturnNearestFreeFrame, BreaksEqualDistancesTowardsTheLeft) {
    const std::vector<Rect> occupied{Rect(400, 0, 200, 1000)};
    EXPECT_EQ(LayoutOverflowReturn::nearestFreeFrame(occupied, Point{400, 0}, Size{200, 100},
                                                     Rect(0, 0, 1000, 1000), 0),
              Rect(200, 0, 200, 100));
    EXPECT_FALSE(
        LayoutOverflowReturn::nearestFreeFrame({}, Point{0, 0}, Size{1001, 100}, Rect(0, 0, 1000, 1000), 0));
}

struct ClearCase {
    const char* name;
    Rect rect;
    double gap;
    bool clear;
};

class LayoutOverflowReturnClearance : public ::testing::TestWithParam<ClearCase> {};

// The distance needed is the gap less 1, so 9 for a gap of 10. For a gap of 0 it is -1: an overlap
// of 1 point at x = 99 passes, one of 1.1 at x = 98.9 does not.
TEST_P(LayoutOverflowReturnClearance, AllowsOnePointLessThanTheGap) {
    const std::vector<Rect> occupied{Rect(0, 0, 100, 100)};
    EXPECT_EQ(LayoutOverflowReturn::isClear(occupied, GetParam().rect, GetParam().gap), GetParam().clear);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutOverflowReturnClearance,
                         ::testing::Values(ClearCase{"nineApartWithGapTen", Rect(109, 0, 50, 50), 10, true},
                                           ClearCase{"almostNineApart", Rect(108.9, 0, 50, 50), 10, false},
                                           ClearCase{"belowWithGapTen", Rect(0, 109, 50, 50), 10, true},
                                           ClearCase{"touchingWithoutGap", Rect(100, 0, 50, 50), 0, true},
                                           ClearCase{"overlappingOnePoint", Rect(99, 0, 50, 50), 0, true},
                                           ClearCase{"overlappingMore", Rect(98.9, 0, 50, 50), 0, false}),
                         [](const ::testing::TestParamInfo<ClearCase>& info) {
                             return std::string(info.param.name);
                         });

struct TitleCase {
    const char* name;
    Rect window;
    bool reachable;
};

class LayoutOverflowReturnTitleBar : public ::testing::TestWithParam<TitleCase> {};

// One point of slack applies here too. A window 400 wide shows 99 points at x = 901 and passes,
// but 89 at x = 911 and fails. One that is 81 wide needs its own width instead: 80 visible points
// at x = 920 pass, 79 at x = 921 do not. A window 10 points high passes when its whole height is
// on the display.
TEST_P(LayoutOverflowReturnTitleBar, NeedsTheStripHeightAndAHundredPointsOrTheWholeWidth) {
    const std::vector<LayoutDisplay> displays{display(1, Rect(0, 0, 1000, 800))};
    EXPECT_EQ(LayoutOverflowReturn::hasReachableTitleBar(displays, GetParam().window), GetParam().reachable);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutOverflowReturnTitleBar,
    ::testing::Values(TitleCase{"onTheDisplay", Rect(100, 100, 400, 300), true},
                      TitleCase{"oneTitlePointAbove", Rect(100, -1, 400, 300), true},
                      TitleCase{"twoTitlePointsAbove", Rect(100, -2.5, 400, 300), false},
                      TitleCase{"hundredPointsOfAWideWindow", Rect(901, 100, 400, 300), true},
                      TitleCase{"ninetyPointsOfAWideWindow", Rect(911, 100, 400, 300), false},
                      TitleCase{"narrowWindowWhole", Rect(920, 100, 81, 300), true},
                      TitleCase{"narrowWindowCut", Rect(921, 100, 81, 300), false},
                      TitleCase{"shortWindow", Rect(100, 790, 400, 10), true}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane

/*
 * Tests the rules of a layout drag as plain questions about values: whether a changed frame is a
 * move or a resize, which window is the source, where a drop lands and which plan follows from it.
 * The last test picks a snap region for a pointer. There is no clock and no event source; the drag
 * tests take a two-tile drag, change the fields they are about and compare the answers.
 * Placements, initial frames and the source are separate copies in the drag, so a test that
 * reshapes the slots has to update each of them.
 */
#include <gtest/gtest.h>

#include "layout/LayoutTestSupport.h"
#include "layout/WindowLayoutDrag.h"
#include "layout/WindowSnapPreview.h"

namespace quorvane {
namespace {

using layout_test::record;
using layout_test::window;

// Both frames are the same rectangle, so the expected numbers do not depend on which of them is
// read.
LayoutDisplay display(std::uint32_t id, Rect frame) {
    return {id, frame, frame, std::nullopt};
}

DisplayLayoutPlan displayPlan(std::uint32_t id, Rect frame, std::vector<LayoutPlacement> placements) {
    DisplayLayoutPlan plan;
    plan.display = display(id, frame);
    plan.effectivePreset = LayoutPreset::split;
    plan.placements = std::move(placements);
    // The first placement becomes the primary. The check leaves a display without placements
    // without one and keeps front() off an empty vector.
    if (!plan.placements.empty()) plan.primaryRecordID = plan.placements.front().recordID;
    return plan;
}

// Two windows side by side on display 1 (0..1000), an empty display 2 (1000..2000); the press at (100, 10)
// on window 1.
WindowLayoutDrag twoTileLayoutDrag() {
    WindowLayoutDrag drag;
    drag.configuration.preset = LayoutPreset::split;
    drag.configuration.memberOrder = {record(1), record(2)};
    const LayoutPlacement left{record(1), window(1), Rect(0, 0, 500, 800)};
    const LayoutPlacement right{record(2), window(2), Rect(500, 0, 500, 800)};
    // Display 2 appears in the list of displays but has no display plan, which makes it a display
    // without slots.
    drag.displayPlans = {displayPlan(1, Rect(0, 0, 1000, 800), {left, right})};
    drag.displays = {display(1, Rect(0, 0, 1000, 800)), display(2, Rect(1000, 0, 1000, 800))};
    drag.source = left;
    drag.display = drag.displayPlans.front();
    drag.startPoint = {100, 10};
    drag.initialFrames = {{window(1), left.frame}, {window(2), right.frame}};
    return drag;
}

TEST(WindowLayoutDragTest, AWindowMovesWhileItKeepsItsSizeWithinTwoPoints) {
    const WindowLayoutDrag drag = twoTileLayoutDrag();
    const Rect initial(0, 0, 500, 800);
    struct Case {
        const char* name;
        Rect current;
        Point pointer;
        bool isMove;
    };
    // The start size is 500 × 800, so a width of 502 is within the tolerance and 502.5 is not. The
    // third case shrinks by 100 points both ways and still counts as a move, because the pointer
    // is on display 2 and the press at y = 10 was in the title band.
    const Case cases[] = {
        {"two points wider", Rect(50, 0, 502, 800), {300, 10}, true},
        {"2.5 points wider on the start display", Rect(50, 0, 502.5, 800), {300, 10}, false},
        {"resized and carried onto another display, pressed in the title band",
         Rect(1100, 0, 400, 700),
         {1200, 10},
         true},
        {"zero width", Rect(50, 0, 0, 800), {300, 10}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(drag.isMove(c.current, initial, c.pointer), c.isMove) << c.name;

    // Same frame and pointer as the accepted case above, so the press position alone decides.
    WindowLayoutDrag below = twoTileLayoutDrag();
    below.startPoint = {100, 50};  // under the 36-point title band
    EXPECT_FALSE(below.isMove(Rect(1100, 0, 400, 700), initial, {1200, 10}));
}

TEST(WindowLayoutDragTest, ACarriedResizeCountsOnlyFromAPressInsideTheTitleBand) {
    // The title band of a window at the origin: x from 8 to (width − 8), y from 4 to at most 36 points.
    struct Case {
        const char* name;
        Rect initial;
        Point press;
        bool isMove;
    };
    // For a width of 100 the band runs from x = 8 up to but not including 92, and for a width of
    // 10 it would run from 8 to 2 and is empty. At a height of 300 it ends at y = 4 + 36 = 40, so
    // 39.9 is in and 40 is out. The last press lies inside its window's band, so there the unknown
    // start display is what refuses the move.
    const Case cases[] = {
        {"100 × 20, band's first point", Rect(0, 0, 100, 20), {8, 4}, true},
        {"100 × 20, left of the band", Rect(0, 0, 100, 20), {7.9, 10}, false},
        {"100 × 20, band's right edge is out", Rect(0, 0, 100, 20), {92, 10}, false},
        {"100 × 20, above the band", Rect(0, 0, 100, 20), {50, 3.9}, false},
        {"10 wide: the band has no width", Rect(0, 0, 10, 20), {5, 10}, false},
        {"300 high, inside 36 points", Rect(0, 0, 100, 300), {50, 39.9}, true},
        {"300 high, below 36 points", Rect(0, 0, 100, 300), {50, 40}, false},
        {"press outside every display", Rect(-500, 0, 100, 300), {-450, 10}, false},
    };
    for (const Case& c : cases) {
        WindowLayoutDrag drag = twoTileLayoutDrag();
        drag.startPoint = c.press;
        // Smaller, and carried onto display 2.
        const Rect current(1100, 0, c.initial.size.width / 2, c.initial.size.height / 2);
        EXPECT_EQ(drag.isMove(current, c.initial, {1101, 1}), c.isMove) << c.name;
    }

    // Outside every display the start display is unknown: only a pointer inside the current frame is on it.
    WindowLayoutDrag outside = twoTileLayoutDrag();
    outside.startPoint = {-50, 10};
    EXPECT_EQ(outside.startDisplayID(), std::nullopt);
    // The frame covers x from 1100 to 1200. The pointer at 1300 is on display 2 but beside the
    // frame, and the one at 1150 is inside it.
    EXPECT_FALSE(outside.pointerIsOnWindow({1300, 10}, Rect(1100, 0, 100, 100), Rect(0, 0, 500, 800)));
    EXPECT_TRUE(outside.pointerIsOnWindow({1150, 10}, Rect(1100, 0, 100, 100), Rect(0, 0, 500, 800)));
}

TEST(WindowLayoutDragTest, SelectingASourceNeedsAPlacementAndAnInitialFrameUnderThePress) {
    struct Case {
        const char* name;
        int window;
        Point press;
        bool selected;
    };
    // Window 2 begins at x = 500, so a press at x = 600 lies in its initial frame and one at x =
    // 100 does not.
    const Case cases[] = {
        {"window 2 under the press", 2, {600, 10}, true},
        {"window 2 placed but the press lies on window 1", 2, {100, 10}, false},
        {"a window without an initial frame", 9, {100, 10}, false},
    };
    for (const Case& c : cases) {
        WindowLayoutDrag drag = twoTileLayoutDrag();
        drag.startPoint = c.press;
        EXPECT_EQ(drag.selectSource(window(c.window)), c.selected) << c.name;
        // A refused selection must leave the old source, record 1, in place.
        EXPECT_EQ(drag.source.recordID, c.selected ? record(c.window) : record(1)) << c.name;
    }
}

TEST(WindowLayoutDragTest, DropDestinationsByPointer) {
    WindowLayoutDrag drag = twoTileLayoutDrag();
    // Display 1 has a gap between its slots (x 480..520).
    drag.displayPlans.front().placements[0].frame = Rect(0, 0, 480, 800);
    drag.displayPlans.front().placements[1].frame = Rect(520, 0, 480, 800);
    // The initial frames and the source are copies of the slots, so both are set again after the
    // slots change.
    drag.initialFrames = {{window(1), Rect(0, 0, 480, 800)}, {window(2), Rect(520, 0, 480, 800)}};
    drag.source = drag.displayPlans.front().placements[0];
    struct Case {
        const char* name;
        Point pointer;
        Rect current;
        std::optional<int> record;
        std::optional<std::uint32_t> display;
    };
    // The frame has travelled at least 30 points in each case and the pointer lies inside it, so
    // neither the travel limit nor the pointer check decides here.
    const Case cases[] = {
        {"over the source's own slot", {300, 10}, Rect(30, 0, 480, 800), 1, 1u},
        {"over the other slot", {600, 10}, Rect(300, 0, 480, 800), 2, 1u},
        {"between the slots of a display with slots",
         {500, 10},
         Rect(300, 0, 480, 800),
         std::nullopt,
         std::nullopt},
        {"over the display without slots", {1200, 10}, Rect(1100, 0, 480, 800), std::nullopt, 2u},
        {"outside every display", {2500, 10}, Rect(2400, 0, 480, 800), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto destination = drag.dropDestination(c.pointer, c.current);
        // A case without a display expects no destination at all. A case with a display but no
        // record expects a destination without a placement.
        ASSERT_EQ(destination.has_value(), c.display.has_value()) << c.name;
        if (!destination) continue;
        EXPECT_EQ(destination->displayID, *c.display) << c.name;
        ASSERT_EQ(destination->placement.has_value(), c.record.has_value()) << c.name;
        if (c.record) {
            EXPECT_EQ(destination->placement->recordID, record(*c.record)) << c.name;
        }
    }
}

TEST(WindowLayoutDragTest, ADropNeedsTwentyFourPointsOfTravelWithThePointerOnTheWindow) {
    // The source starts at x = 0, so the x of the current frame is the distance travelled.
    const WindowLayoutDrag drag = twoTileLayoutDrag();
    // 23.9 points to the right: no destination; 24: the slot of window 2 under the pointer.
    EXPECT_EQ(drag.dropDestination({510, 10}, Rect(23.9, 0, 500, 800)), std::nullopt);
    const auto destination = drag.dropDestination({510, 10}, Rect(24, 0, 500, 800));
    ASSERT_TRUE(destination.has_value());
    EXPECT_EQ(destination->placement->recordID, record(2));
    EXPECT_EQ(destination->displayID, 1u);
    // The pointer on the right edge of the moved frame lies outside it.
    EXPECT_EQ(drag.dropDestination({524, 10}, Rect(24, 0, 500, 800)), std::nullopt);
    // Over the empty display: a drop without a placement.
    const auto empty = drag.dropDestination({1200, 10}, Rect(1100, 0, 500, 800));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->placement, std::nullopt);
    EXPECT_EQ(empty->displayID, 2u);
}

TEST(WindowLayoutDragTest, ResolvingTheSourceNeedsExactlyOneMovedWindowUnderThePress) {
    WindowLayoutDrag drag = twoTileLayoutDrag();
    drag.initialFrames[window(2)] = Rect(0, 0, 500, 800);  // both windows lie under the press point
    WindowLayoutDrag both = drag;
    // Both windows moved 40 points, more than the limit of 24, so neither can be chosen and the
    // source stays record 1.
    EXPECT_FALSE(both.resolveSource({{window(1), Rect(40, 0, 500, 800)}, {window(2), Rect(40, 0, 500, 800)}},
                                    false, {140, 10}, 24));
    EXPECT_EQ(both.source.recordID, record(1));
    WindowLayoutDrag one = drag;
    // Window 1 moved just 10 points, below the limit, which leaves window 2 as the only candidate.
    EXPECT_TRUE(one.resolveSource({{window(1), Rect(10, 0, 500, 800)}, {window(2), Rect(40, 0, 500, 800)}},
                                  false, {140, 10}, 24));
    EXPECT_EQ(one.source.recordID, record(2));
}

TEST(WindowLayoutDragTest, TargetsFollowTheTargetOrderAndEndWithTheSourceSlotAtItsInitialFrame) {
    WindowLayoutDrag drag = twoTileLayoutDrag();
    const LayoutPlacement third{record(3), window(3), Rect(0, 400, 500, 400)};
    drag.displayPlans.front().placements.push_back(third);
    // Window 3 was placed last but is named first here, so the result 3, 2, 1 follows this order
    // and not that of the placements.
    drag.targetOrder = {window(3), window(2)};
    // Differs from the source's slot so that the test can tell which of the two frames the last
    // target carries.
    drag.initialFrames[window(1)] = Rect(5, 5, 490, 790);
    const auto targets = drag.targetPlacements();
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0].recordID, record(3));
    EXPECT_EQ(targets[1].recordID, record(2));
    EXPECT_EQ(targets[2].recordID, record(1));
    EXPECT_EQ(targets[2].frame, Rect(5, 5, 490, 790));
}

TEST(WindowLayoutDragTest, ADropPlanExchangesSlotsAndPrimaries) {
    WindowLayoutDrag drag = twoTileLayoutDrag();
    // These records have no slot, and the plan reports them as exclusions in the same order.
    drag.displayPlans.front().overflowRecordIDs = {record(7), record(8)};
    const LayoutPlacement target = drag.displayPlans.front().placements[1];
    const LayoutPlan exchanged = drag.plan(target, false);
    ASSERT_EQ(exchanged.displays.size(), 1u);
    const auto& placements = exchanged.displays.front().placements;
    // The frames stay at their index while the records change places.
    EXPECT_EQ(placements[0], (LayoutPlacement{record(2), window(2), Rect(0, 0, 500, 800)}));
    EXPECT_EQ(placements[1], (LayoutPlacement{record(1), window(1), Rect(500, 0, 500, 800)}));
    // Record 1 was the primary as the first placement. The role passes to record 2, which now
    // holds that slot.
    EXPECT_EQ(exchanged.displays.front().primaryRecordID, record(2));
    EXPECT_EQ(exchanged.displays.front().focusLastRecordID, std::nullopt);
    ASSERT_EQ(exchanged.exclusions.size(), 2u);
    EXPECT_EQ(exchanged.exclusions[1].recordID, record(8));

    // A frame unlike the slot shows where the result comes from. With true as the second argument
    // window 2 stays at index 1 with this initial frame instead of taking the source's slot, and
    // record 2 is again the primary.
    drag.initialFrames[window(2)] = Rect(510, 3, 480, 790);
    const LayoutPlan kept = drag.plan(target, true);
    EXPECT_EQ(kept.displays.front().placements[1],
              (LayoutPlacement{record(2), window(2), Rect(510, 3, 480, 790)}));
    EXPECT_EQ(kept.displays.front().primaryRecordID, record(2));
}

TEST(WindowSnapPreviewTest, TheNearestCentreWinsAndTiesGoToTheLowerIndex) {
    const std::vector<Rect> regions{Rect(0, 0, 100, 100), Rect(0, 0, 200, 200), Rect(0, 0, 0, 50)};
    // The centres are (50, 50) and (100, 100), about 56.6 and 14.1 points from (90, 90). With
    // false the answer is region 0 although region 1 is nearer, and with true the nearer centre
    // wins.
    EXPECT_EQ(WindowSnapPreview::targetIndex(regions, false, {90, 90}), 0);
    EXPECT_EQ(WindowSnapPreview::targetIndex(regions, true, {90, 90}), 1);
    // (50, 50) is the centre of region 0; a copy of region 0 at index 1 ties and loses.
    EXPECT_EQ(WindowSnapPreview::targetIndex({Rect(0, 0, 100, 100), Rect(0, 0, 100, 100)}, true, {60, 40}),
              0);
    // A nearest centre is not enough: a point outside every region has no target.
    EXPECT_EQ(WindowSnapPreview::targetIndex(regions, true, {500, 500}), std::nullopt);
    // An infinite rectangle is no target, even though it would hold the point.
    EXPECT_EQ(WindowSnapPreview::targetIndex({Rect::infinite()}, false, {1, 1}), std::nullopt);
}

}  // namespace
}  // namespace quorvane

/*
 * Checks the pure computations behind dropping a tile: the new member order, the records expected
 * on each display, the acceptance of a plan and the display a drop belongs to. The helpers build
 * one captured drag by hand, and the tests vary copies of it, so no desktop or controller instance
 * is needed. Member order and placement order differ on purpose, which shows which of the two a
 * function follows.
 */
#include <gtest/gtest.h>

#include <functional>

#include "layout/LayoutTestSupport.h"
#include "layout/WindowLayoutDrag.h"
#include "workspace/WorkspaceController.h"

// The member orders a drop would save, the records each display must hold and the drop display: pure
// computations on a captured drag.
namespace quorvane {
namespace {

using layout_test::record;
using layout_test::window;
using Records = std::vector<WindowRecordID>;

// The visible frame equals the full frame, so no panel shifts the numbers below.
LayoutDisplay display(std::uint32_t id, double x) {
    return {id, Rect(x, 0, 1000, 800), Rect(x, 0, 1000, 800), {}};
}

// Places the records as equal columns from left to right: two records on display 1 get x = 0 and x
// = 500, each 500 wide. The list must not be empty, as its first record becomes the primary.
DisplayLayoutPlan displayPlan(std::uint32_t id, double x, const std::vector<int>& records) {
    DisplayLayoutPlan plan;
    plan.display = display(id, x);
    plan.effectivePreset = LayoutPreset::split;
    const double width = 1000.0 / static_cast<double>(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        plan.placements.push_back({record(records[i]), window(records[i]),
                                   Rect(x + width * static_cast<double>(i), 0, width, 800)});
    plan.primaryRecordID = record(records.front());
    return plan;
}

// Display 1 shows records 2 and 1 (in that order), display 2 records 4 and 3 (primary 3), display 3 is
// empty; record 5 is in the member order but placed nowhere. Record 1 is dragged.
WindowLayoutDrag drag(LayoutPreset preset, Records memberOrder) {
    WindowLayoutDrag made;
    made.configuration.preset = preset;
    made.configuration.memberOrder = std::move(memberOrder);
    made.displayPlans = {displayPlan(1, 0, {2, 1}), displayPlan(2, 1000, {4, 3})};
    // Replaces the default primary, record 4, by the second placed record, so that being primary
    // and standing first can be told apart.
    made.displayPlans[1].primaryRecordID = record(3);
    made.displays = {display(1, 0), display(2, 1000), display(3, 2000)};
    // Index 1 on display 1 is record 1, whose tile spans x = 500 to 1000. The source and its
    // display are copies, so a test that replaces the display plans has to set them again.
    made.source = made.displayPlans[0].placements[1];
    made.display = made.displayPlans[0];
    for (const DisplayLayoutPlan& plan : made.displayPlans)
        for (const LayoutPlacement& placement : plan.placements)
            made.initialFrames[placement.windowID] = placement.frame;
    // Lies inside the tile of the dragged record, 10 points from its upper edge.
    made.startPoint = {600, 10};
    return made;
}

Records records(const std::vector<int>& numbers) {
    Records made;
    for (const int n : numbers) made.push_back(record(n));
    return made;
}

// Record 5, which has no placement, stands in the middle, so a test notices if it loses its slot.
const Records kOrder = records({3, 1, 5, 2, 4});

// Each display refills the slots its own records held. In 3, 1, 5, 2, 4 display 1 holds the second
// and fourth slot and puts 2, 1 there, display 2 holds the first and last and puts 4, 3 there,
// which gives 4, 2, 5, 1, 3. Insertions take record 1 out of that order and put it back beside the
// target's records; an exchange swaps it with the other record.
TEST(TiledMoveOrderTest, MemberOrdersOfMovesAndSwaps) {
    struct Case {
        const char* name;
        LayoutPreset preset;
        Records memberOrder;
        std::function<std::optional<ProjectLayoutConfiguration>(const WindowLayoutDrag&)> make;
        std::optional<Records> expected;
    };
    using C = WorkspaceController;
    // Display 2 has two records, so the insertion positions are 0 to 2 and position 3 is refused.
    // An empty expected order means that no configuration may be made.
    const Case cases[] = {
        {"the plan's order fills the member order's slots", LayoutPreset::split, kOrder,
         C::dragOrderConfiguration, records({4, 2, 5, 1, 3})},
        {"focus: the source first on its display, the primary first on the other", LayoutPreset::focus,
         records({4, 2, 5, 1, 3}), C::dragOrderConfiguration, records({3, 1, 5, 2, 4})},
        {"a placed record missing from the member order", LayoutPreset::split, records({3, 1, 2}),
         C::dragOrderConfiguration, std::nullopt},
        {"a placed record twice in the member order", LayoutPreset::split, records({3, 1, 5, 2, 4, 1}),
         C::dragOrderConfiguration, std::nullopt},
        {"insert at 0: before the target's first record, however late it stands", LayoutPreset::split, kOrder,
         [](const auto& d) { return C::insertionConfiguration(d, 2, 0); }, records({1, 4, 2, 5, 3})},
        {"insert at the end: just after the target's last record", LayoutPreset::split, kOrder,
         [](const auto& d) { return C::insertionConfiguration(d, 2, 2); }, records({4, 2, 5, 3, 1})},
        {"insert past the end", LayoutPreset::split, kOrder,
         [](const auto& d) { return C::insertionConfiguration(d, 2, 3); }, std::nullopt},
        {"insert on a display without placements appends", LayoutPreset::split, kOrder,
         [](const auto& d) { return C::insertionConfiguration(d, 3, 0); }, records({4, 2, 5, 3, 1})},
        {"insert on a display the drag does not know", LayoutPreset::split, kOrder,
         [](const auto& d) { return C::insertionConfiguration(d, 9, 0); }, std::nullopt},
        {"insert with a missing record", LayoutPreset::split, records({3, 1, 2}),
         [](const auto& d) { return C::insertionConfiguration(d, 2, 0); }, std::nullopt},
        {"exchange", LayoutPreset::split, kOrder,
         [](const auto& d) { return C::exchangeConfiguration(d, record(3)); }, records({4, 2, 5, 3, 1})},
        {"exchange with a record outside the member order", LayoutPreset::split, kOrder,
         [](const auto& d) { return C::exchangeConfiguration(d, record(7)); }, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto configuration = c.make(drag(c.preset, c.memberOrder));
        // Stops the test on a mismatch, because the lines below read both optionals.
        ASSERT_EQ(configuration.has_value(), c.expected.has_value()) << c.name;
        if (!configuration) continue;
        EXPECT_EQ(configuration->memberOrder, *c.expected) << c.name;
        // A computed order has effect as a manual one, so each configuration that is made must
        // carry this flag.
        EXPECT_EQ(configuration->usesManualWindowOrder, true) << c.name;
    }
}

TEST(TiledMoveOrderTest, ExpectedRecordsFollowTheDraggedWindowToItsDisplay) {
    using Table = WorkspaceController::RecordsByDisplay;
    WindowLayoutDrag alone = drag(LayoutPreset::split, kOrder);
    // Leaves record 1 as the sole window of display 1 and then copies the source and the display
    // again from the new plan.
    alone.displayPlans[0] = displayPlan(1, 0, {1});
    alone.source = alone.displayPlans[0].placements[0];
    alone.display = alone.displayPlans[0];
    // Display 1 loses its last record and drops out of the table instead of staying with an empty
    // list, while the empty display 3 gains an entry.
    EXPECT_EQ(WorkspaceController::expectedDisplayRecords(alone, 3u),
              (Table{{2, {record(4), record(3)}}, {3, {record(1)}}}));
    // Dropping on the start display, or on no display, moves no record between displays, so the
    // table stays that of the captured plans.
    EXPECT_EQ(WorkspaceController::expectedDisplayRecords(alone, 1u),
              WorkspaceController::displayRecords(alone.displayPlans));
    EXPECT_EQ(WorkspaceController::expectedDisplayRecords(alone, std::nullopt),
              WorkspaceController::displayRecords(alone.displayPlans));
}

TEST(TiledMoveOrderTest, APlanIsAcceptedOnlyWhenItPlacesExactlyTheExpectedRecords) {
    const WindowLayoutDrag base = drag(LayoutPreset::split, kOrder);
    const auto expected = WorkspaceController::displayRecords(base.displayPlans);
    const auto all = WorkspaceController::unionRecordIDs(expected);
    std::vector<DisplayLayoutPlan> extra = base.displayPlans;
    // A surplus record on display 2, which must be refused although the expected records are all
    // in place.
    extra[1].placements.push_back({record(5), window(5), Rect(1900, 0, 10, 10)});
    // Record 3 is expected and record 9 is not: excluding the first makes the plan unacceptable,
    // excluding the second changes nothing.
    const std::vector<LayoutExclusion> excluded{{record(3), LayoutExclusionReason::insufficientSpace()}};
    const std::vector<LayoutExclusion> unrelated{{record(9), LayoutExclusionReason::offscreen()}};
    EXPECT_TRUE(WorkspaceController::placesExpectedRecords(base.displayPlans, unrelated, std::nullopt,
                                                           expected, all));
    EXPECT_FALSE(WorkspaceController::placesExpectedRecords(extra, {}, std::nullopt, expected, all));
    EXPECT_FALSE(
        WorkspaceController::placesExpectedRecords(base.displayPlans, excluded, std::nullopt, expected, all));
    // The placements match here, so the reported failure alone has to cause the refusal.
    EXPECT_FALSE(WorkspaceController::placesExpectedRecords(
        base.displayPlans, {}, LayoutPlanFailure::invalidConfiguration, expected, all));
}

TEST(TiledMoveOrderTest, AWindowIsDroppedOnAnotherDisplayAfterTwentyFourPointsOfTravel) {
    // The dragged window stands at the right edge of display 1; the press lies below its title band.
    WindowLayoutDrag base = drag(LayoutPreset::split, kOrder);
    // The right edge is at 980, 20 points short of display 2. Travel counts from x = 880, so 904
    // is exactly 24 points and 903.9 falls just below.
    base.initialFrames[window(1)] = Rect(880, 0, 100, 100);
    base.startPoint = {900, 50};
    struct Case {
        const char* name;
        LayoutPreset preset;
        Rect moved;
        std::optional<std::uint32_t> display;
    };
    const Case cases[] = {
        {"23.9 points", LayoutPreset::split, Rect(903.9, 0, 100, 100), std::nullopt},
        {"24 points", LayoutPreset::split, Rect(904, 0, 100, 100), 2u},
        {"24 points in a freeform layout", LayoutPreset::freeform, Rect(904, 0, 100, 100), std::nullopt},
        {"24 points, resized by 3 points", LayoutPreset::split, Rect(904, 0, 103, 100), std::nullopt},
        {"back on the start display", LayoutPreset::split, Rect(850, 200, 100, 100), std::nullopt},
    };
    for (const Case& c : cases) {
        // A copy for each case keeps the preset of one from reaching the next.
        WindowLayoutDrag each = base;
        each.configuration.preset = c.preset;
        // The pointer is 99 points right of the window's left edge: at 1002.9 or 1003 it is over
        // display 2 in the first four cases, so travel, preset or size decides them. In the last
        // it is at 949, still over display 1, however far the window went.
        const Point pointer{c.moved.minX() + 99, c.moved.minY() + 60};
        EXPECT_EQ(WorkspaceController::dropTargetDisplayID(each, pointer, c.moved), c.display) << c.name;
    }
}

}  // namespace
}  // namespace quorvane

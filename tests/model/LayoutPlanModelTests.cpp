/*
 * Tests equality of layout plans and their parts, and the reduction of a plan to chosen window
 * records. Equality matters in fine detail here: bounds, candidate lists and the last bit of a
 * frame must count, while data that does not belong to an exclusion reason's case must not. Pairs
 * of reasons run as separate named tests through a parameterized suite. The final test calls
 * restricted on a plan for two displays and checks what is filtered and what is kept.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "layout/LayoutTestSupport.h"
#include "model/LayoutPlan.h"

namespace quorvane {
namespace {

using namespace layout_test;
using layout_test::PrintTo;
using Reason = LayoutExclusionReason;

TEST(LayoutPlanEquality, DisplayEntriesDifferingInOneHiddenFieldAreUnequal) {
    // The frames fill the width exactly: 396 plus the gap of 8 puts the second tile at 404, and
    // another 396 reaches 800.
    const DisplayLayoutPlan base =
        tiledEntry(LayoutPreset::split, Rect(0, 0, 800, 600), 8,
                   {tile(1, Rect(0, 0, 396, 600)), tile(2, Rect(404, 0, 396, 600))});
    DisplayLayoutPlan withBounds = base;
    withBounds.negotiatedBounds[window(1)] = Size{300, 200};
    DisplayLayoutPlan withCandidates = base;
    // An empty candidate list is a value of its own. It must not compare equal to what tiledEntry
    // leaves in this field.
    withCandidates.candidatePlacements = std::vector<LayoutPlacement>{};

    // Compares with a copy, so equality has to come from the contents and not from being the same
    // object.
    EXPECT_EQ(base, DisplayLayoutPlan(base));
    EXPECT_NE(base, withBounds);
    EXPECT_NE(base, withCandidates);
}

TEST(LayoutPlanEquality, PlacementsCompareFramesExactly) {
    const LayoutPlacement placement = tile(1, Rect(0, 0, 500, 400));
    LayoutPlacement nudged = placement;
    // The next double above 500, larger by about 0.00000000000006. Any tolerance in the comparison
    // would treat the two frames as equal.
    nudged.frame.size.width = std::nextafter(500.0, std::numeric_limits<double>::infinity());
    EXPECT_NE(placement, nudged);
}

// The name becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
struct ReasonCase {
    const char* name;
    Reason a;
    Reason b;
    bool equal;
};

class LayoutExclusionReasonEquality : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(LayoutExclusionReasonEquality, ComparesCaseAndItsOwnPayload) {
    // Compares the result of the operator with a flag, which lets one test body serve both equal
    // and unequal pairs.
    EXPECT_EQ(GetParam().a == GetParam().b, GetParam().equal);
}

// Builds an offscreen reason that also carries the payload of two other cases. The fields have to
// be set by hand, and equality must look at the payload of the active case alone.
Reason offscreenWithStrayPayload() {
    Reason reason = Reason::offscreen();
    reason.exclusion = WindowEligibilityExclusion::cannotMove(WindowBooleanState::unknown());
    reason.displayRecoveryReason = "left over";
    return reason;
}

// The rows vary the case or its payload. A known false and an unknown state must stay distinct,
// although both exclude the window for not being movable.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutExclusionReasonEquality,
    ::testing::Values(
        ReasonCase{"cannotMoveKnownFalseVsUnknown",
                   Reason::safety(WindowEligibilityExclusion::cannotMove(WindowBooleanState::known(false))),
                   Reason::safety(WindowEligibilityExclusion::cannotMove(WindowBooleanState::unknown())),
                   false},
        ReasonCase{
            "sameSafetyPayload",
            Reason::safety(WindowEligibilityExclusion::cannotResize(WindowBooleanState::failed(-25204))),
            Reason::safety(WindowEligibilityExclusion::cannotResize(WindowBooleanState::failed(-25204))),
            true},
        ReasonCase{"floatingReasonsDiffer", Reason::floating(WindowLayoutDecision::Reason::windowOverride),
                   Reason::floating(WindowLayoutDecision::Reason::applicationDefault), false},
        ReasonCase{"displayRecoveryTextsDiffer", Reason::displayRecovery("paused"),
                   Reason::displayRecovery("gone"), false},
        ReasonCase{"payloadFreeCasesDiffer", Reason::offscreen(), Reason::insufficientSpace(), false},
        ReasonCase{"payloadFreeCaseIgnoresStrayFields", offscreenWithStrayPayload(), Reason::offscreen(),
                   true}),
    [](const ::testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.name); });

TEST(LayoutPlanRestriction, KeepsEveryEntryAndOnlyTheNamedPlacementsInOrder) {
    // Record 9 is excluded and has no placement, which lets the test see that exclusions pass
    // through unfiltered.
    LayoutPlan plan{
        ProjectID{"work"}, LayoutPreset::grid, {}, {{record(9), Reason::offscreen()}}, std::nullopt};
    DisplayLayoutPlan first = tiledEntry(
        LayoutPreset::grid, Rect(0, 0, 800, 600), 0,
        {tile(1, Rect(0, 0, 400, 300)), tile(2, Rect(400, 0, 400, 300)), tile(3, Rect(0, 300, 400, 300))});
    first.overflowRecordIDs = {record(4)};
    // Gives the candidates the same three tiles as the placements, so a filter applied to both
    // lists would show.
    first.candidatePlacements = first.placements;
    plan.displays = {
        first, tiledEntry(LayoutPreset::grid, Rect(800, 0, 800, 600), 0, {tile(5, Rect(800, 0, 800, 600))})};

    // The records are named in reverse to show that the result keeps the plan's order, with tile 1
    // before tile 3.
    const LayoutPlan kept = plan.restricted({record(3), record(1)});
    ASSERT_EQ(kept.displays.size(), 2u);
    EXPECT_EQ(kept.displays[0].placements, (std::vector{first.placements[0], first.placements[2]}));
    // Candidates and overflow keep records that were not named, such as 2 and 4. Restriction
    // touches the placements alone.
    EXPECT_EQ(kept.displays[0].candidatePlacements, first.candidatePlacements);
    EXPECT_EQ(kept.displays[0].overflowRecordIDs, first.overflowRecordIDs);
    // A display that loses all its placements keeps its entry, so positions in the list still
    // match the original plan.
    EXPECT_TRUE(kept.displays[1].placements.empty());
    EXPECT_EQ(kept.exclusions, plan.exclusions);

    // A record found on no display empties the placements but does not remove the display entries.
    const LayoutPlan none = plan.restricted({record(42)});
    ASSERT_EQ(none.displays.size(), 2u);
    EXPECT_TRUE(none.displays[0].placements.empty());
    EXPECT_TRUE(none.displays[1].placements.empty());
}

}  // namespace
}  // namespace quorvane

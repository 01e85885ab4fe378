/*
 * Checks how measured window frames are compared with a planned tiling, where each broken rule
 * comes back as a key with a magnitude. The tests build plans, mostly two columns with a gap, hand
 * the verifier a map of window frames and compare the map of failures it returns, so both the rule
 * named and the size of the error are pinned. A parameterized suite varies the frames against one
 * fixed plan, while separate tests change the plan. The last tests compare two sets of frames with
 * each other and check that failure keys work as map keys.
 */
#include <gtest/gtest.h>

#include "layout/LayoutGeometryVerification.h"
#include "layout/LayoutTestSupport.h"

namespace quorvane {
namespace {

using namespace layout_test;
using layout_test::PrintTo;
using Verification = LayoutGeometryVerification;
using Key = Verification::FailureKey;
using Invariant = Verification::PlacementInvariant;
using Axis = Verification::SeparatingAxis;
using Relation = Verification::RelationshipInvariant;

// Two columns planned 8 points apart on a 1000 × 800 usable frame.
const Rect kLeft(0, 0, 496, 800);
const Rect kRight(504, 0, 496, 800);

// The arguments say which window is planned in which column, so columns(2, 1) swaps the windows
// while the geometry stays: 0 to 496, a gap of 8, then 504 to 1000.
DisplayLayoutPlan columns(int left = 1, int right = 2) {
    return tiledEntry(LayoutPreset::split, Rect(0, 0, 1000, 800), 8,
                      {tile(left, kLeft), tile(right, kRight)});
}

// An absent argument leaves the window out of the map, which is how a window without a measured
// frame is represented. An empty Rect is a different input and has its own case below.
Verification::Frames frames(std::optional<Rect> first, std::optional<Rect> second) {
    Verification::Frames result;
    if (first) result[window(1)] = *first;
    if (second) result[window(2)] = *second;
    return result;
}

struct VerificationCase {
    const char* name;
    std::optional<Rect> left;
    std::optional<Rect> right;
    // An empty map means that the frames pass.
    Verification::Failures expected;
};

class LayoutGeometryVerificationColumns : public ::testing::TestWithParam<VerificationCase> {};

TEST_P(LayoutGeometryVerificationColumns, NamesEachBrokenRuleWithItsMagnitude) {
    const Verification::Failures result =
        Verification::failures({columns()}, frames(GetParam().left, GetParam().right));
    // Equal sizes together with each expected key being found make the key sets equal; the loop
    // alone would let extra failures through.
    ASSERT_EQ(result.size(), GetParam().expected.size());
    for (const auto& [key, magnitude] : GetParam().expected) {
        ASSERT_TRUE(result.contains(key));
        EXPECT_NEAR(result.at(key), magnitude, 1e-9);
    }
}

// One point of deviation is accepted. With the left window ending at 496, a right window at 503
// leaves a gap of 7 and passes, at 502 it leaves 6 and reports the whole shortfall of 2, and at
// 506 it leaves 10 and reports 1, the part beyond 9. leftWindowFellShort also leaves 10 but
// passes: there the right window starts at its planned 504 and the left one ends early, at 494. A
// frame that is absent or has no width counts as 1 and adds no failure for the pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutGeometryVerificationColumns,
    ::testing::Values(
        VerificationCase{"asPlanned", kLeft, kRight, {}},
        VerificationCase{
            "missingFrame", kLeft, std::nullopt, {{Key::placement(record(2), Invariant::invalidFrame), 1}}},
        VerificationCase{"invalidFrame",
                         kLeft,
                         Rect(504, 0, 0, 800),
                         {{Key::placement(record(2), Invariant::invalidFrame), 1}}},
        VerificationCase{"slightlyPastTheLeftEdge", Rect(-0.0005, 0, 496.0005, 800), kRight, {}},
        // A window the server keeps on whole pixels may end up one pixel off any bound.
        VerificationCase{"aPixelPastTheLeftEdge", Rect(-1, 0, 497, 800), kRight, {}},
        VerificationCase{"pastTheLeftEdge",
                         Rect(-1.002, 0, 497.002, 800),
                         kRight,
                         {{Key::placement(record(1), Invariant::leftContainment), 1.002}}},
        VerificationCase{"pastEveryEdge",
                         kLeft,
                         Rect(504, -5, 500, 810),
                         {{Key::placement(record(2), Invariant::rightContainment), 4},
                          {Key::placement(record(2), Invariant::topContainment), 5},
                          {Key::placement(record(2), Invariant::bottomContainment), 5}}},
        VerificationCase{"halfAPointTooFarApart", kLeft, Rect(504.5, 0, 495.5, 800), {}},
        VerificationCase{
            "twoPointsTooFarApart",
            kLeft,
            Rect(506, 0, 494, 800),
            {{Key::relationship(record(1), record(2), Relation::separationTooLarge(Axis::firstLeftOfSecond)),
              1}}},
        VerificationCase{"leftWindowFellShort", Rect(0, 0, 494, 800), kRight, {}},
        VerificationCase{"aPixelCloser", kLeft, Rect(503, 0, 497, 800), {}},
        VerificationCase{
            "tooClose",
            kLeft,
            Rect(502, 0, 498, 800),
            {{Key::relationship(record(1), record(2), Relation::separationTooSmall(Axis::firstLeftOfSecond)),
              2}}}),
    [](const ::testing::TestParamInfo<VerificationCase>& info) { return std::string(info.param.name); });

// The pair's order in the key does not change when the windows trade places, so the axis has to
// say which of them is on the left. The gap is 502 - 496 = 6, which is 2 short of the plan.
TEST(LayoutGeometryVerification, NamesPairsFromTheRecordWithTheSmallerText) {
    // Record 2 is planned on the left now: the pair is still (1, 2), and 1 is the right-hand window.
    const Verification::Failures result =
        Verification::failures({columns(2, 1)}, {{window(2), kLeft}, {window(1), Rect(502, 0, 498, 800)}});
    EXPECT_EQ(
        result,
        (Verification::Failures{
            {Key::relationship(record(1), record(2), Relation::separationTooSmall(Axis::secondLeftOfFirst)),
             2}}));
    // A pair failure counts against both of its records.
    EXPECT_EQ(Verification::failingRecordIDs({columns(2, 1)},
                                             {{window(2), kLeft}, {window(1), Rect(502, 0, 498, 800)}}),
              (std::unordered_set{record(1), record(2)}));
}

// The frames would fail under a plain split plan, since window 1 spills over each side of the
// usable frame and window 2 has no frame. An empty result therefore shows that the four plans were
// passed over, each for a reason of its own.
TEST(LayoutGeometryVerification, TestsOnlyTiledEntriesWithAUsableFrame) {
    const Verification::Frames garbage = frames(Rect(-500, -500, 3000, 3000), std::nullopt);
    DisplayLayoutPlan freeform = columns();
    freeform.effectivePreset = LayoutPreset::freeform;
    DisplayLayoutPlan focus = columns();
    focus.effectivePreset = LayoutPreset::focus;
    DisplayLayoutPlan withoutArea = columns();
    withoutArea.usableFrame.reset();
    // Keeps a tiled preset and its usable frame; the kind of its placements alone takes it out of
    // the check.
    DisplayLayoutPlan restorations = columns();
    for (LayoutPlacement& placement : restorations.placements)
        placement.kind = LayoutPlacement::Kind::freeformRestoration;
    EXPECT_TRUE(Verification::failures({freeform, focus, withoutArea, restorations}, garbage).empty());
}

// The minimum is held against the measured frame: 600 - 496 = 104 in width and 900 - 800 = 100 in
// height, under separate keys. Frames that follow the plan exactly can therefore still fail.
// Window 2 has no negotiated bounds and gives no failure.
TEST(LayoutGeometryVerification, ChecksTheNegotiatedMinimumSize) {
    DisplayLayoutPlan plan = columns();
    plan.negotiatedBounds[window(1)] = Size{600, 900};
    EXPECT_EQ(Verification::failures({plan}, frames(kLeft, kRight)),
              (Verification::Failures{{Key::placement(record(1), Invariant::minimumWidth), 104},
                                      {Key::placement(record(1), Invariant::minimumHeight), 100}}));
}

// The plan itself overlaps from x = 400 to 496 at the same height, so neither window is left of or
// above the other and there is no gap to measure. The magnitude is then a flat 1.
TEST(LayoutGeometryVerification, WindowsPlannedOnTopOfEachOtherHaveNoSeparatingAxis) {
    const DisplayLayoutPlan plan = tiledEntry(LayoutPreset::grid, Rect(0, 0, 1000, 800), 8,
                                              {tile(1, kLeft), tile(2, Rect(400, 0, 496, 800))});
    EXPECT_EQ(Verification::failures({plan}, frames(kLeft, Rect(400, 0, 496, 800))),
              (Verification::Failures{{Key::relationshipWithoutSeparatingAxis(record(1), record(2)), 1}}));
}

// Gaps of 190 points both ways pass, so such a pair cannot be too far apart here. At (405, 310)
// the gap is 5 across but 10 down, and one sufficient axis is enough. At (405, 305) it is 5 both
// ways, 3 short of 8, and each axis gets its own key.
TEST(LayoutGeometryVerification, DiagonalWindowsFailOnlyWhenTooCloseAlongEveryAxis) {
    const Rect topLeft(0, 0, 400, 300);
    const Rect bottomRight(500, 400, 400, 300);
    const DisplayLayoutPlan plan =
        tiledEntry(LayoutPreset::grid, Rect(0, 0, 1000, 800), 8, {tile(1, topLeft), tile(2, bottomRight)});
    EXPECT_TRUE(Verification::failures({plan}, frames(topLeft, Rect(590, 490, 400, 300))).empty());
    EXPECT_TRUE(Verification::failures({plan}, frames(topLeft, Rect(405, 310, 400, 300))).empty());
    EXPECT_EQ(
        Verification::failures({plan}, frames(topLeft, Rect(405, 305, 400, 300))),
        (Verification::Failures{
            {Key::relationship(record(1), record(2), Relation::separationTooSmall(Axis::firstLeftOfSecond)),
             3},
            {Key::relationship(record(1), record(2), Relation::separationTooSmall(Axis::firstAboveSecond)),
             3}}));
}

// The first plan and frames are the ones judged, the second pair is the baseline. A failure found
// in both counts when it has grown: going from a gap of 6 to one of 5 raises it from 2 to 3 and
// names both records, while the reverse is an improvement and names none.
TEST(LayoutGeometryVerificationRegression, FindsRecordsMadeWorseThanTheBaseline) {
    const LayoutPlan plan{ProjectID{"work"}, LayoutPreset::split, {columns()}, {}, std::nullopt};
    const Verification::Frames tooClose = frames(kLeft, Rect(502, 0, 498, 800));
    const Verification::Frames closer = frames(kLeft, Rect(501, 0, 499, 800));
    const Verification::Frames outside = frames(kLeft, Rect(502, 0, 500, 800));

    EXPECT_TRUE(Verification::regressedRecordIDs(plan, tooClose, plan, tooClose).empty());
    EXPECT_TRUE(Verification::regressedRecordIDs(plan, tooClose, plan, closer).empty());
    EXPECT_EQ(Verification::regressedRecordIDs(plan, closer, plan, tooClose),
              (std::unordered_set{record(1), record(2)}));
    // Window 2 now ends at 1002, 2 points outside, but the gap is still 6. The pair failure is
    // unchanged, so window 1 is not named for a fault of window 2 alone.
    EXPECT_EQ(Verification::regressedRecordIDs(plan, outside, plan, tooClose), std::unordered_set{record(2)});
}

TEST(LayoutGeometryVerificationKey, EqualityAndHashingIgnoreFieldsTheCaseDoesNotCarry) {
    // A placement key carries one record and one placement rule. The second record and the
    // relationship set next belong to other kinds of key and must not count.
    Key stray = Key::placement(record(1), Invariant::minimumWidth);
    stray.second = record(7);
    stray.relationshipInvariant = Relation::separationTooLarge(Axis::secondAboveFirst);
    const Key clean = Key::placement(record(1), Invariant::minimumWidth);
    EXPECT_EQ(stray, clean);
    // Equal keys must hash alike, or a lookup in an unordered container could miss an entry that
    // compares equal.
    EXPECT_EQ(Verification::FailureKeyHash{}(stray), Verification::FailureKeyHash{}(clean));
    EXPECT_NE(Key::relationshipWithoutSeparatingAxis(record(1), record(2)),
              Key::relationshipWithoutSeparatingAxis(record(1), record(3)));
    EXPECT_EQ(Key::relationshipWithoutSeparatingAxis(record(1), record(2)).recordIDs(),
              (std::unordered_set{record(1), record(2)}));
}

}  // namespace
}  // namespace quorvane

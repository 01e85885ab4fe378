/*
 * Checks how LayoutSizeConstraints learns per-window minimum and maximum sizes from the gap
 * between the frame a tile asked for and the frame the window settled at, and when it lets them
 * go. The evidence is a result together with a plan that places the same window, and
 * recordEvidence reports whether the pair taught anything. Settling larger than the tile gives a
 * minimum, settling smaller gives a maximum, and an accepted write can loosen either one. What was
 * learned belongs to a window's record and binding lifetime, so reconcile discards it when either
 * changes or the window is gone. The revision counter lets the tests tell a change in the limits
 * from a call that left them alone.
 */
#include <gtest/gtest.h>

#include <functional>

#include "layout/LayoutSizeConstraints.h"
#include "layout/LayoutTestSupport.h"

namespace quorvane {
namespace {

using namespace layout_test;
using layout_test::PrintTo;
using Outcome = ProjectLayoutWindowResult::Outcome;
using SizeMap = std::unordered_map<WindowIdentifier, Size>;

// Spans x 100 to 600 and y 50 to 450. With the origin held, a settled width of 700 is a refusal to
// shrink and one of 400 a refusal to grow.
const Rect kTile(100, 50, 500, 400);

// Holds the other tiledEntry arguments constant, so a test varies the preset and the placements
// and nothing else.
DisplayLayoutPlan planWith(LayoutPreset preset, std::vector<LayoutPlacement> placements) {
    return tiledEntry(preset, Rect(0, 0, 2000, 1000), 10, std::move(placements));
}

// Sets the id alone and leaves the other fields at their defaults, which is enough for the
// reconcile calls below.
std::vector<WindowDescriptor> descriptors(std::initializer_list<int> windows) {
    std::vector<WindowDescriptor> result;
    for (int n : windows) {
        WindowDescriptor descriptor;
        descriptor.id = window(n);
        result.push_back(descriptor);
    }
    return result;
}

// GoogleTest builds a new fixture for each test, so the constraints start empty at revision 0. The
// member record() hides layout_test::record inside these tests, which is why they spell out the
// namespace when they need a record id.
class LayoutSizeConstraintsTest : public ::testing::Test {
protected:
    // One placement of window 1 at kTile under `preset`, settled at `settled`.
    bool record(Outcome outcome, Rect settled, LayoutPreset preset = LayoutPreset::split,
                Rect tileFrame = kTile) {
        // The same tileFrame goes into the result and the placement, so the two agree and a test's
        // outcome depends on the outcome, the settled frame and the preset. Returns what
        // recordEvidence returns.
        return constraints.recordEvidence({settledResult(1, outcome, tileFrame, settled)},
                                          {planWith(preset, {tile(1, tileFrame)})});
    }

    LayoutSizeConstraints constraints;
};

TEST_F(LayoutSizeConstraintsTest, NothingToLearnLeavesTheRevision) {
    // A refusal with no plan has no placement to be matched against, and in the next check a plan
    // without results has nothing observed. Neither half is evidence alone.
    EXPECT_FALSE(constraints.recordEvidence(
        {settledResult(1, Outcome::failed(), kTile, Rect(100, 50, 700, 400))}, {}));
    EXPECT_FALSE(constraints.recordEvidence({}, {planWith(LayoutPreset::split, {tile(1, kTile)})}));
    EXPECT_EQ(constraints.revision(), 0u);
}

// One way to break otherwise good evidence. The name becomes the test's suffix, so it must be
// unique and made of characters GoogleTest accepts. The spoiler may edit the result or the plan.
struct FilterCase {
    const char* name;
    std::function<void(ProjectLayoutWindowResult&, DisplayLayoutPlan&)> spoil;
};

class LayoutSizeEvidenceFilter : public ::testing::TestWithParam<FilterCase> {};

// A failed write that settled 200 points wider teaches a minimum width, unless one of its facts is off.
TEST_P(LayoutSizeEvidenceFilter, IgnoresObservationsThatCannotBeTrusted) {
    ProjectLayoutWindowResult result = settledResult(1, Outcome::failed(), kTile, Rect(100, 50, 700, 400));
    DisplayLayoutPlan plan = planWith(LayoutPreset::split, {tile(1, kTile)});
    // Runs after both halves are built to match, so the edit made here is what separates this
    // evidence from a refusal that teaches.
    GetParam().spoil(result, plan);
    LayoutSizeConstraints constraints;
    EXPECT_FALSE(constraints.recordEvidence({result}, {plan}));
    EXPECT_TRUE(constraints.minimumSizes().empty());
    EXPECT_EQ(constraints.revision(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutSizeEvidenceFilter,
    ::testing::Values(
        FilterCase{"stale", [](auto& r, auto&) { r.outcome = Outcome::stale(); }},
        FilterCase{
            "skipped",
            [](auto& r, auto&) { r.outcome = Outcome::skipped(LayoutExclusionReason::insufficientSpace()); }},
        FilterCase{"otherRecord", [](auto& r, auto&) { r.recordID = record(2); }},
        FilterCase{"noControlResult", [](auto& r, auto&) { r.controlResult.reset(); }},
        FilterCase{"controlResultOfAnotherWindow",
                   [](auto& r, auto&) { r.controlResult->windowID = window(2); }},
        FilterCase{"noWriteEvidence", [](auto& r, auto&) { r.controlResult->frameWriteEvidence.reset(); }},
        FilterCase{"sizeNotWritten",
                   [](auto& r, auto&) { r.controlResult->frameWriteEvidence->sizeWriteAttempted = false; }},
        FilterCase{"finalTargetNotWritten",
                   [](auto& r, auto&) { r.controlResult->frameWriteEvidence->finalTargetWritten = false; }},
        FilterCase{"notCurrent",
                   [](auto& r, auto&) { r.controlResult->frameWriteEvidence->isCurrent = false; }},
        FilterCase{"noSettledFrame",
                   [](auto& r, auto&) { r.controlResult->frameWriteEvidence->settledFrame.reset(); }},
        FilterCase{"observedDiffersFromSettled", [](auto& r, auto&) { r.observedFrame->origin.x += 1; }},
        FilterCase{"requestedDiffersFromPlacement",
                   [](auto& r, auto&) { r.requestedFrame->size.width += 1; }},
        FilterCase{"settledFrameInvalid",
                   [](auto& r, auto&) {
                       // Both frames get the zero height together. Changing just the settled one
                       // would trip the check that it equals the observed frame, and the case
                       // would pass for the wrong reason.
                       r.controlResult->frameWriteEvidence->settledFrame = Rect(100, 50, 700, 0);
                       r.observedFrame = Rect(100, 50, 700, 0);
                   }},
        FilterCase{"stepWithAnError", [](auto& r, auto&) { r.controlResult->steps[0].axErrorCode = -25200; }},
        FilterCase{"focusPreset", [](auto&, auto& p) { p.effectivePreset = LayoutPreset::focus; }},
        FilterCase{"freeformPreset", [](auto&, auto& p) { p.effectivePreset = LayoutPreset::freeform; }},
        FilterCase{"notAnchored",
                   [](auto& r, auto&) {
                       // The tile spans x 100 to 600 and this frame 150 to 850, so neither
                       // vertical edge lines up although the window is 200 points wider. The
                       // observed frame moves with it to keep the two equal.
                       r.controlResult->frameWriteEvidence->settledFrame = Rect(150, 50, 700, 400);
                       r.observedFrame = Rect(150, 50, 700, 400);
                   }}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST_F(LayoutSizeConstraintsTest, ARequestedFrameIsOptional) {
    ProjectLayoutWindowResult result = settledResult(1, Outcome::failed(), kTile, Rect(100, 50, 700, 400));
    // A requested frame that differs from the placement spoils the evidence, but a missing one
    // does not: the placement's own frame still says what was asked.
    result.requestedFrame.reset();
    EXPECT_TRUE(constraints.recordEvidence({result}, {planWith(LayoutPreset::grid, {tile(1, kTile)})}));
}

TEST_F(LayoutSizeConstraintsTest, ARefusalToShrinkTeachesAMinimum) {
    EXPECT_TRUE(record(Outcome::failed(), Rect(100, 50, 700, 400)));
    // A zero means no limit is known on that axis. The width settled at 700 against 500 requested,
    // while the height came back as the 400 requested and taught nothing.
    EXPECT_EQ(constraints.minimumSizes(), (SizeMap{{window(1), Size{700, 0}}}));
    EXPECT_TRUE(constraints.maximumSizes().empty());
    EXPECT_EQ(constraints.records().at(window(1)), layout_test::record(1));
    const ApplicationSizeEvidence& evidence = constraints.evidence().at(window(1));
    EXPECT_EQ(evidence.source, ApplicationSizeEvidence::Source::settledResizeRefusal);
    EXPECT_EQ(evidence.requested, kTile);
    EXPECT_EQ(evidence.observed, Rect(100, 50, 700, 400));
    // The evidence carries the revision reached by learning it, 1 here, not the 0 that was current
    // when the call began.
    EXPECT_EQ(evidence.revision, 1u);
    EXPECT_EQ(constraints.revision(), 1u);
}

TEST_F(LayoutSizeConstraintsTest, ARefusalWithinThreePointsTeachesNothing) {
    // Every component is off by exactly 3: x 103 against 100, y 47 against 50, width 503 against
    // 500, height 397 against 400. The tolerance therefore includes 3 itself.
    EXPECT_FALSE(record(Outcome::failed(), Rect(103, 47, 503, 397)));
    EXPECT_TRUE(constraints.evidence().empty());
}

TEST_F(LayoutSizeConstraintsTest, ARefusalToGrowTeachesAMaximumThatLaterRefusalsOnlyLower) {
    // Settling at 400 when 500 was requested sets the maximum to 400. The refused 500 is kept
    // beside it, as later refusals are weighed against that request.
    EXPECT_TRUE(record(Outcome::failed(), Rect(100, 50, 400, 400)));
    EXPECT_EQ(constraints.maximumSizes(), (SizeMap{{window(1), Size{400, 0}}}));
    EXPECT_EQ(constraints.maximumRequests(), (SizeMap{{window(1), Size{500, 0}}}));

    // A tile no wider than the refused request plus 3 cannot raise the maximum.
    EXPECT_FALSE(record(Outcome::failed(), Rect(100, 50, 450, 400)));
    // The request of 503 is still within 500 plus 3, so the maximum can only go down, here from
    // 400 to 350. The remembered request moves up to 503 all the same.
    EXPECT_TRUE(
        record(Outcome::failed(), Rect(100, 50, 350, 400), LayoutPreset::split, Rect(100, 50, 503, 400)));
    EXPECT_EQ(constraints.maximumSizes().at(window(1)), (Size{350, 0}));
    EXPECT_EQ(constraints.maximumRequests().at(window(1)), (Size{503, 0}));

    // A larger request than any refused before replaces it.
    EXPECT_TRUE(
        record(Outcome::failed(), Rect(100, 50, 600, 400), LayoutPreset::split, Rect(100, 50, 900, 400)));
    EXPECT_EQ(constraints.maximumSizes().at(window(1)), (Size{600, 0}));
    EXPECT_EQ(constraints.maximumRequests().at(window(1)), (Size{900, 0}));
}

TEST_F(LayoutSizeConstraintsTest, AnAcceptedWritePastTheMaximumClearsIt) {
    record(Outcome::failed(), Rect(100, 50, 400, 400));
    ASSERT_TRUE(constraints.maximumSizes().contains(window(1)));
    // A width of 404 is four points over the maximum of 400, one more than the tolerance. The
    // focus preset, which disqualifies a refusal in the filter cases, does not stop an accepted
    // write from counting.
    EXPECT_TRUE(
        record(Outcome::applied(), Rect(100, 50, 404, 400), LayoutPreset::focus, Rect(100, 50, 404, 400)));
    EXPECT_TRUE(constraints.maximumSizes().empty());
    EXPECT_TRUE(constraints.maximumRequests().empty());
    EXPECT_EQ(constraints.evidence().at(window(1)).source,
              ApplicationSizeEvidence::Source::settledAcceptedResize);
    // Clearing the limit does not unbind the window: its record stays, and the evidence now
    // describes the accepted write.
    EXPECT_TRUE(constraints.records().contains(window(1)));
}

TEST_F(LayoutSizeConstraintsTest, AnAcceptedNarrowerWriteLowersTheMinimum) {
    record(Outcome::failed(), Rect(100, 50, 700, 400));
    // Narrower, but taller than before: no proof the width alone was accepted.
    EXPECT_FALSE(
        record(Outcome::applied(), Rect(100, 50, 600, 450), LayoutPreset::split, Rect(100, 50, 600, 450)));
    // With the height back at the 400 seen when the minimum was learned, the accepted 600 shows
    // that the window can be narrower than 700, so the minimum drops to 600.
    EXPECT_TRUE(
        record(Outcome::applied(), Rect(100, 50, 600, 400), LayoutPreset::split, Rect(100, 50, 600, 400)));
    EXPECT_EQ(constraints.minimumSizes().at(window(1)), (Size{600, 0}));
}

TEST_F(LayoutSizeConstraintsTest, AnAppliedResultMustReportSuccess) {
    ProjectLayoutWindowResult result = settledResult(1, Outcome::applied(), kTile, Rect(100, 50, 404, 400));
    // The outcome still says applied, but the control result now contradicts it, and that is
    // enough to reject the evidence.
    result.controlResult->succeeded = false;
    // Learns a maximum of 400 first, so that the 404 points in the prepared result have a limit to
    // exceed.
    record(Outcome::failed(), Rect(100, 50, 400, 400));
    EXPECT_FALSE(constraints.recordEvidence({result}, {planWith(LayoutPreset::split, {tile(1, kTile)})}));
}

TEST_F(LayoutSizeConstraintsTest, OneCallRaisesTheRevisionOnceForEveryWindowItTeaches) {
    const Rect second(700, 50, 500, 400);
    // The results are matched to placements in two separate plans with different presets. Window 2
    // keeps its width and settles 200 points taller, so its minimum is on the height alone.
    EXPECT_TRUE(constraints.recordEvidence(
        {settledResult(1, Outcome::failed(), kTile, Rect(100, 50, 700, 400)),
         settledResult(2, Outcome::failed(), second, Rect(700, 50, 500, 600))},
        {planWith(LayoutPreset::split, {tile(1, kTile)}), planWith(LayoutPreset::grid, {tile(2, second)})}));
    EXPECT_EQ(constraints.revision(), 1u);
    EXPECT_EQ(constraints.evidence().at(window(1)).revision, 1u);
    EXPECT_EQ(constraints.evidence().at(window(2)).revision, 1u);
    EXPECT_EQ(constraints.minimumSizes().at(window(2)), (Size{0, 600}));
}

TEST_F(LayoutSizeConstraintsTest, LearnsOnlyForTheRecordItLearnedUnder) {
    record(Outcome::failed(), Rect(100, 50, 700, 400));
    // The same window, now placed for another record.
    ProjectLayoutWindowResult other = settledResult(1, Outcome::failed(), kTile, Rect(100, 50, 900, 400));
    // The result and the placement both move to record 2 and so agree with each other. What rules
    // them out is that window 1's sizes were learned under record 1, and the minimum stays 700
    // rather than rising to 900.
    other.recordID = layout_test::record(2);
    LayoutPlacement placement = tile(1, kTile);
    placement.recordID = layout_test::record(2);
    EXPECT_FALSE(constraints.recordEvidence({other}, {planWith(LayoutPreset::split, {placement})}));
    EXPECT_EQ(constraints.minimumSizes().at(window(1)), (Size{700, 0}));
}

TEST_F(LayoutSizeConstraintsTest, ReconcileForgetsWindowsBoundAnewOnlyWhenGivenLifetimes) {
    teachMinimum(constraints, 1, {700, 0});
    teachMinimum(constraints, 2, {700, 0});
    teachMaximum(constraints, 3, {300, 300}, {600, 600});
    const std::unordered_map<WindowIdentifier, WindowRecordID> records{{window(1), layout_test::record(1)},
                                                                       {window(2), layout_test::record(2)},
                                                                       {window(3), layout_test::record(3)}};
    const std::uint64_t before = constraints.revision();

    // The records match those the sizes were learned under, and without lifetimes there is no sign
    // of a new binding, so nothing is dropped.
    constraints.reconcile(descriptors({1, 2, 3}), records, std::nullopt);
    EXPECT_EQ(constraints.revision(), before);
    EXPECT_EQ(constraints.minimumSizes().size(), 2u);

    // Lifetimes it has not seen before: every window was bound anew since the sizes were learned.
    const std::unordered_map<WindowIdentifier, Uuid> lifetimes{
        {window(1), lifetime(1)}, {window(2), lifetime(2)}, {window(3), lifetime(3)}};
    constraints.reconcile(descriptors({1, 2, 3}), records, lifetimes);
    // One step for each of the three windows that lost a limit, unlike recordEvidence, which takes
    // a single step per call.
    EXPECT_EQ(constraints.revision(), before + 3);
    EXPECT_TRUE(constraints.minimumSizes().empty());
    EXPECT_TRUE(constraints.maximumSizes().empty());
    EXPECT_TRUE(constraints.maximumRequests().empty());
    EXPECT_EQ(constraints.lifetimes(), lifetimes);
}

TEST_F(LayoutSizeConstraintsTest, ReconcileDropsOneRevisionPerWindowThatLeaves) {
    const std::unordered_map<WindowIdentifier, Uuid> lifetimes{{window(1), lifetime(1)},
                                                               {window(2), lifetime(2)}};
    // The lifetimes must be known before anything is taught. Passing the same map again later then
    // counts as the same binding, and the sizes survive unless something else changes.
    constraints.reconcile(descriptors({1, 2}), std::nullopt, lifetimes);
    teachMinimum(constraints, 1, {700, 0});
    teachMinimum(constraints, 2, {700, 0});
    const std::uint64_t before = constraints.revision();

    // Window 2 moves from record 2 to record 9 while its lifetime stays the same, so a changed
    // record is enough to drop its minimum. Window 1 keeps both and is untouched.
    std::unordered_map<WindowIdentifier, WindowRecordID> rebound{{window(1), layout_test::record(1)},
                                                                 {window(2), layout_test::record(9)}};
    constraints.reconcile(descriptors({1, 2}), rebound, lifetimes);
    EXPECT_EQ(constraints.revision(), before + 1);
    EXPECT_EQ(constraints.minimumSizes(), (SizeMap{{window(1), Size{700, 0}}}));

    // An empty window list means window 1 has left too. Omitting records and lifetimes skips those
    // comparisons but does not protect a window that is no longer listed.
    constraints.reconcile({}, std::nullopt, std::nullopt);
    EXPECT_EQ(constraints.revision(), before + 2);
    EXPECT_TRUE(constraints.minimumSizes().empty());
    EXPECT_TRUE(constraints.records().empty());
    EXPECT_TRUE(constraints.evidence().empty());
}

TEST_F(LayoutSizeConstraintsTest, EvidenceOfResetWindowsDoesNotOutliveTheirBinding) {
    record(Outcome::failed(), Rect(100, 50, 400, 400));
    // Accepting 404 clears the maximum of 400 and leaves the window with evidence and a record but
    // no limit, the state this test is about.
    record(Outcome::applied(), Rect(100, 50, 404, 400), LayoutPreset::split, Rect(100, 50, 404, 400));
    ASSERT_TRUE(constraints.maximumSizes().empty());
    const std::uint64_t before = constraints.revision();

    // Still bound to its record: what it showed is kept as the prior observation.
    const std::unordered_map<WindowIdentifier, WindowRecordID> same{{window(1), layout_test::record(1)}};
    constraints.reconcile(descriptors({1}), same, std::nullopt);
    EXPECT_TRUE(constraints.evidence().contains(window(1)));

    // Bound to another record: nothing learned under the old binding remains, and it may learn again.
    const std::unordered_map<WindowIdentifier, WindowRecordID> other{{window(1), layout_test::record(2)}};
    constraints.reconcile(descriptors({1}), other, std::nullopt);
    EXPECT_TRUE(constraints.evidence().empty());
    EXPECT_TRUE(constraints.records().empty());
    // Dropping evidence alone does not raise the revision, because no limit was in force and the
    // sizes a layout would use are unchanged.
    EXPECT_EQ(constraints.revision(), before);
    // The old record entry is gone, so evidence for record 1 is no longer turned away as belonging
    // to another binding.
    EXPECT_TRUE(record(Outcome::failed(), Rect(100, 50, 700, 400)));
}

TEST_F(LayoutSizeConstraintsTest, EvidenceOfResetWindowsIsDroppedWhenTheirBindingIsRenewed) {
    constraints.reconcile(descriptors({1}), std::nullopt,
                          std::unordered_map<WindowIdentifier, Uuid>{{window(1), lifetime(1)}});
    record(Outcome::failed(), Rect(100, 50, 400, 400));
    record(Outcome::applied(), Rect(100, 50, 404, 400), LayoutPreset::split, Rect(100, 50, 404, 400));
    // Evidence is stamped with the lifetime current when it was recorded, which gives the next
    // reconcile something to compare.
    ASSERT_EQ(constraints.evidence().at(window(1)).bindingLifetime, lifetime(1));

    // No records are passed, so the change from lifetime 1 to lifetime 2 is the sole reason the
    // leftovers go.
    constraints.reconcile(descriptors({1}), std::nullopt,
                          std::unordered_map<WindowIdentifier, Uuid>{{window(1), lifetime(2)}});
    EXPECT_TRUE(constraints.evidence().empty());
    EXPECT_TRUE(constraints.records().empty());
}

TEST_F(LayoutSizeConstraintsTest, ForgetMinimumSizesTouchesOnlyMinimums) {
    teachMinimum(constraints, 1, {700, 0});
    teachMaximum(constraints, 2, {300, 300}, {600, 600});
    const std::uint64_t before = constraints.revision();

    // Window 2 has only a maximum and window 3 was never taught anything, so there is no minimum
    // to forget and the revision holds.
    constraints.forgetMinimumSizes({window(2), window(3)});
    EXPECT_EQ(constraints.revision(), before);

    // Only window 1 loses a minimum, hence a single step. Window 2's maximum stays, and so does
    // window 1's evidence.
    constraints.forgetMinimumSizes({window(1), window(2)});
    EXPECT_EQ(constraints.revision(), before + 1);
    EXPECT_TRUE(constraints.minimumSizes().empty());
    EXPECT_EQ(constraints.maximumSizes().size(), 1u);
    EXPECT_TRUE(constraints.evidence().contains(window(1)));
}

}  // namespace
}  // namespace quorvane

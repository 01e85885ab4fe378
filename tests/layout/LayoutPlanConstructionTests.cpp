/*
 * Tests how a layout plan is made from members, configuration and displays, and how a display's
 * primary window is chosen. A test changes the fixture's fields, calls plan(), which hands them to
 * LayoutPlan::make, and inspects the display entries and exclusions. Unusable input gives a
 * failure and nothing else. Otherwise a member is excluded with a reason or assigned to a display,
 * put in order and placed as the preset asks, with a negotiated arrangement when the plain tiles
 * do not fit. The rules for the primary window have a table of their own.
 */
#include <gtest/gtest.h>

#include <functional>

#include "layout/LayoutTestSupport.h"
#include "model/LayoutPlan.h"

namespace quorvane {
namespace {

using namespace layout_test;
using layout_test::PrintTo;
using Reason = LayoutExclusionReason;

// Given to the eligibility policy, so that a window of this process counts as the application's
// own and is excluded.
constexpr std::int32_t kOwnProcess = 77;

class LayoutPlanConstruction : public ::testing::Test {
protected:
    // Reads the fixture's fields at the time of the call, so a test has to set config, displays
    // and the primaries first. Without further arguments it is a reapply with no focus hint.
    LayoutPlan plan(const std::vector<LayoutMember>& members,
                    LayoutApplicationIntent intent = LayoutApplicationIntent::reapply,
                    LayoutFocusHint focusHint = std::nullopt) const {
        return LayoutPlan::make(members, config, displays, primariesByID, primariesByIdentity, intent,
                                focusHint, WindowEligibilityPolicy{kOwnProcess});
    }

    // Keeps the order of the placements, which the tests rely on to check who comes first.
    static std::vector<WindowRecordID> placedRecords(const DisplayLayoutPlan& entry) {
        std::vector<WindowRecordID> records;
        for (const LayoutPlacement& placement : entry.placements) records.push_back(placement.recordID);
        return records;
    }

    // The starting point is valid as it stands, a split with 10-point gaps on one display; each
    // test changes what it is about.
    ProjectLayoutConfiguration config = configuration(LayoutPreset::split, 10);
    std::vector<LayoutDisplay> displays{display(1, Rect(0, 0, 1000, 800))};
    // Primary windows from an earlier plan, by display number here and by display identity below.
    // LooksUpThePreviousPrimaryByIdentityForIdentifiedDisplays shows which map serves which
    // display.
    std::unordered_map<std::uint32_t, WindowRecordID> primariesByID;
    std::unordered_map<DisplayIdentityID, WindowRecordID> primariesByIdentity;
};

// Each row spoils one thing in input that is otherwise valid, so the failure can have no other
// cause.
struct InvalidInputCase {
    const char* name;
    std::function<void(ProjectLayoutConfiguration&, std::vector<LayoutMember>&, std::vector<LayoutDisplay>&)>
        spoil;
    LayoutPlanFailure failure;
};

class LayoutPlanValidation : public LayoutPlanConstruction,
                             public ::testing::WithParamInterface<InvalidInputCase> {};

// A failed plan still names the project and the requested preset, so it can be told what was asked
// for, but it holds no entries or exclusions that could be taken for a result.
TEST_P(LayoutPlanValidation, ReportsUnusableInputsAsFailureWithoutPartialPlan) {
    std::vector<LayoutMember> members{member(1), member(2)};
    // Changes the fixture's own config and displays in place, which plan() then reads.
    GetParam().spoil(config, members, displays);
    const LayoutPlan result = plan(members);
    EXPECT_EQ(result.failure, GetParam().failure);
    EXPECT_EQ(result.projectID, config.projectID);
    EXPECT_EQ(result.requestedPreset, config.preset);
    EXPECT_TRUE(result.displays.empty());
    EXPECT_TRUE(result.exclusions.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutPlanValidation,
    ::testing::Values(
        InvalidInputCase{"ratioOutOfRange", [](auto& c, auto&, auto&) { c.ratio = 0.9; },
                         LayoutPlanFailure::invalidConfiguration},
        InvalidInputCase{"memberOrderNamesARecordTwice",
                         [](auto& c, auto&, auto&) {
                             // Record 1 would have two positions in the order.
                             c.memberOrder = {record(1), record(2), record(1)};
                         },
                         LayoutPlanFailure::invalidConfiguration},
        InvalidInputCase{"sharedRecord", [](auto&, auto& m, auto&) { m[1].recordID = record(1); },
                         LayoutPlanFailure::duplicateMemberIdentity},
        InvalidInputCase{"sharedWindow", [](auto&, auto& m, auto&) { m[1].window.id = window(1); },
                         LayoutPlanFailure::duplicateMemberIdentity},
        InvalidInputCase{"sharedDisplayNumber",
                         [](auto&, auto&, auto& d) { d.push_back(display(1, Rect(1000, 0, 800, 600))); },
                         LayoutPlanFailure::duplicateDisplayIdentity},
        InvalidInputCase{"sharedDisplayIdentity",
                         [](auto&, auto&, auto& d) {
                             // The display numbers 1 and 2 differ; the shared identity alone makes
                             // the clash.
                             d[0].identityID = identity(4);
                             d.push_back(display(2, Rect(1000, 0, 800, 600), identity(4)));
                         },
                         LayoutPlanFailure::duplicateDisplayIdentity},
        InvalidInputCase{"visibleFrameOutsideFrame",
                         [](auto&, auto&, auto& d) { d[0].visibleFrame = Rect(0, 25, 1000, 800); },
                         LayoutPlanFailure::invalidDisplayGeometry},
        InvalidInputCase{"zeroSizedFrame", [](auto&, auto&, auto& d) { d[0].frame = Rect(0, 0, 0, 800); },
                         LayoutPlanFailure::invalidDisplayGeometry}),
    [](const ::testing::TestParamInfo<InvalidInputCase>& info) { return std::string(info.param.name); });

// Two displays that both lack an identity are not taken for the same display.
TEST_F(LayoutPlanConstruction, DisplaysWithoutIdentityClashOnlyByNumber) {
    displays.push_back(display(2, Rect(1000, 0, 800, 600)));
    EXPECT_FALSE(plan({member(1)}).failure);
}

// A display without windows gets no entry, so having no members gives an empty plan, not a
// failure.
TEST_F(LayoutPlanConstruction, EmptyInputsGiveEmptyPlansOrPlacelessMembers) {
    const LayoutPlan empty = plan({});
    EXPECT_FALSE(empty.failure);
    EXPECT_TRUE(empty.displays.empty());
    EXPECT_TRUE(empty.exclusions.empty());

    // With no display left, the reason depends on whether the member asked for one: record 1 has
    // no destination and is offscreen, while record 2 names display 1, which no longer exists.
    displays.clear();
    LayoutMember chosen = member(2);
    chosen.destinationDisplayID = 1;
    const LayoutPlan noDisplays = plan({member(1), chosen});
    EXPECT_TRUE(noDisplays.displays.empty());
    EXPECT_EQ(noDisplays.exclusions,
              (std::vector<LayoutExclusion>{{record(1), Reason::offscreen()},
                                            {record(2), Reason::missingDestination()}}));
}

// The tests run in a fixed order and the first match gives the reason. Members are passed in
// backwards, yet the exclusions come out by record, so input order has no effect on them.
TEST_F(LayoutPlanConstruction, ClassifiesMembersByTheFirstTestThatApplies) {
    LayoutMember own = member(1);
    own.window.id.processIdentifier = kOwnProcess;
    // This member now meets two tests, own application and failed restoration; the safety test
    // comes first and decides.
    own.restorationFailed = true;
    LayoutMember failed = member(2);
    failed.restorationFailed = true;
    LayoutMember floating = member(3);
    floating.layoutOverride = WindowLayoutOverride::floating;
    LayoutMember floatingApp = member(4);
    floatingApp.window.bundleIdentifier = "com.example.palette";
    config.floatingApplicationBundleIdentifiers = {"com.example.palette"};
    LayoutMember elsewhere = member(5);
    elsewhere.destinationDisplayID = 9;
    LayoutMember away = member(6, Rect(5000, 5000, 300, 300));

    const LayoutPlan result = plan({away, elsewhere, floatingApp, floating, failed, own, member(7)});
    EXPECT_EQ(result.exclusions,
              (std::vector<LayoutExclusion>{
                  {record(1), Reason::safety({WindowEligibilityExclusion::Kind::ownApplication})},
                  {record(2), Reason::restorationFailed()},
                  {record(3), Reason::floating(WindowLayoutDecision::Reason::windowOverride)},
                  {record(4), Reason::floating(WindowLayoutDecision::Reason::applicationDefault)},
                  {record(5), Reason::missingDestination()},
                  {record(6), Reason::offscreen()},
              }));
    // Record 7 meets none of the tests and is the one that gets a tile.
    ASSERT_EQ(result.displays.size(), 1u);
    EXPECT_EQ(placedRecords(result.displays[0]), std::vector{record(7)});
}

// Floating keeps a window out of the tiles, as in the test above, but freeform has no tiles: on a
// project switch the window is placed at its remembered frame.
TEST_F(LayoutPlanConstruction, FloatingWindowsAreRestoredUnderFreeformOnAProjectSwitch) {
    LayoutMember floating = member(1, Rect(50, 60, 300, 200));
    floating.layoutOverride = WindowLayoutOverride::floating;

    config.preset = LayoutPreset::freeform;
    const LayoutPlan freeform = plan({floating}, LayoutApplicationIntent::projectSwitch);
    ASSERT_EQ(freeform.displays.size(), 1u);
    const DisplayLayoutPlan& entry = freeform.displays[0];
    EXPECT_EQ(entry.placements, (std::vector<LayoutPlacement>{{record(1), window(1), Rect(50, 60, 300, 200),
                                                               LayoutPlacement::Kind::freeformRestoration}}));
    EXPECT_EQ(entry.effectivePreset, LayoutPreset::freeform);
    // Usable frame, primary, gap and ratio describe a tiling, so a freeform entry leaves them
    // unset.
    EXPECT_FALSE(entry.usableFrame);
    EXPECT_FALSE(entry.primaryRecordID);
    EXPECT_FALSE(entry.innerGap);
    EXPECT_FALSE(entry.preferredRatio);
}

// The intent decides before the remembered frames are looked at. A reapply names what is wrong
// with the frames of records 1 and 2 and does not exclude record 3. A passive plan moves nothing
// and gives all three the same reason, even where the frame could not have been used.
TEST_F(LayoutPlanConstruction, FreeformExcludesWhatItCannotRestore) {
    config.preset = LayoutPreset::freeform;
    LayoutMember missing = member(1);
    missing.freeformFrame.reset();
    LayoutMember invalid = member(2);
    // Present but without height, which is reported differently from the frame that is absent.
    invalid.freeformFrame = Rect(0, 0, 300, 0);

    const LayoutPlan active = plan({missing, invalid, member(3)}, LayoutApplicationIntent::reapply);
    EXPECT_EQ(active.exclusions, (std::vector<LayoutExclusion>{{record(1), Reason::missingFreeformFrame()},
                                                               {record(2), Reason::invalidFreeformFrame()}}));

    const LayoutPlan passive = plan({missing, invalid, member(3)}, LayoutApplicationIntent::passive);
    // The display still has an entry, because members were assigned to it, although nothing is
    // placed.
    ASSERT_EQ(passive.displays.size(), 1u);
    EXPECT_TRUE(passive.displays[0].placements.empty());
    EXPECT_EQ(passive.exclusions.size(), 3u);
    for (const LayoutExclusion& exclusion : passive.exclusions)
        EXPECT_EQ(exclusion.reason, Reason::passiveFreeform());
}

TEST_F(LayoutPlanConstruction, AssignsWindowsToTheDisplayTheyOverlapMost) {
    // Display 2 is listed first, yet display 1 wins the tie and leads the result, so list order
    // decides neither. Window 2 spans x = 950 to 1150, which puts 50 × 200 = 10,000 square points
    // on display 1 and 150 × 200 = 30,000 on display 2.
    displays = {display(2, Rect(1000, 0, 1000, 800)), display(1, Rect(0, 0, 1000, 800)),
                display(3, Rect(0, 800, 1000, 800))};
    // 1 straddles displays 1 and 2 equally: display 1 is planned first. 2 lies mostly on display 2.
    // 3 only touches display 2's right edge and overlaps nothing.
    const LayoutPlan result = plan({member(1, Rect(900, 100, 200, 200)), member(2, Rect(950, 100, 200, 200)),
                                    member(3, Rect(2000, 0, 100, 100))});
    // Display 3 has no window and so no entry.
    ASSERT_EQ(result.displays.size(), 2u);
    EXPECT_EQ(result.displays[0].display.id, 1u);
    EXPECT_EQ(placedRecords(result.displays[0]), std::vector{record(1)});
    EXPECT_EQ(result.displays[1].display.id, 2u);
    EXPECT_EQ(placedRecords(result.displays[1]), std::vector{record(2)});
    EXPECT_EQ(result.exclusions, (std::vector<LayoutExclusion>{{record(3), Reason::offscreen()}}));
}

// Record 2 stands last in memberOrder, but its focus date makes it the primary, and the split puts
// the primary in front. The others follow in their configured order, 3 before 1.
TEST_F(LayoutPlanConstruction, SplitPutsThePrimaryFirstAndTheOthersInMemberOrder) {
    config.memberOrder = {record(3), record(1), record(2)};
    LayoutMember a = member(3);
    LayoutMember b = member(1);
    LayoutMember c = member(2);
    c.lastFocusedAt = 50;
    const LayoutPlan result = plan({c, b, a});
    ASSERT_EQ(result.displays.size(), 1u);
    const DisplayLayoutPlan& entry = result.displays[0];
    EXPECT_EQ(entry.primaryRecordID, record(2));
    EXPECT_EQ(placedRecords(entry), (std::vector{record(2), record(3), record(1)}));
    // The order of the placements is also the order of the columns from left to right.
    EXPECT_LT(entry.placements[0].frame.minX(), entry.placements[1].frame.minX());
    EXPECT_LT(entry.placements[1].frame.minX(), entry.placements[2].frame.minX());
    EXPECT_EQ(entry.usableFrame, Rect(0, 0, 1000, 800));
    EXPECT_EQ(entry.preferredRatio, 0.5);
    EXPECT_EQ(entry.innerGap, 10);
    // The plain tiles fit, so there are no candidates from a negotiation. The record to focus last
    // is likewise empty here; the focus test below shows it set.
    EXPECT_FALSE(entry.candidatePlacements);
    EXPECT_FALSE(entry.focusLastRecordID);
}

// Records named in memberOrder come first, 5 and then 2; the others follow by record text, 1
// before 3. The order in which the members are passed has no effect.
TEST_F(LayoutPlanConstruction, OrdersMembersByMemberOrderThenByRecordText) {
    config.preset = LayoutPreset::grid;
    config.memberOrder = {record(5), record(2)};
    const LayoutPlan result = plan({member(3), member(2), member(1), member(5)});
    ASSERT_EQ(result.displays.size(), 1u);
    EXPECT_EQ(placedRecords(result.displays[0]), (std::vector{record(5), record(2), record(1), record(3)}));
}

// One situation for choosing the primary among members 1 to 3.
struct PrimaryCase {
    const char* name;
    std::function<void(ProjectLayoutConfiguration&, std::vector<LayoutMember>&)> setUp;
    // Number of the record that was primary before. It need not belong to a member: one row uses
    // 7.
    std::optional<int> previous;
    // Can be absent in two ways: std::nullopt is no hint at all, while a hint that is present may
    // still name no window.
    LayoutFocusHint focusHint;
    int expected;
};

class LayoutPlanPrimary : public ::testing::TestWithParam<PrimaryCase> {};

// Calls the choice directly, so no display or geometry plays a part. The configuration starts as
// master and stack, and a row that needs another preset sets it in setUp.
TEST_P(LayoutPlanPrimary, ChoosesTheDisplaysPrimaryWindow) {
    ProjectLayoutConfiguration config = configuration(LayoutPreset::masterAndStack);
    std::vector<LayoutMember> members{member(1), member(2), member(3)};
    GetParam().setUp(config, members);
    const std::optional<WindowRecordID> previous =
        GetParam().previous ? std::optional(record(*GetParam().previous)) : std::nullopt;
    EXPECT_EQ(LayoutPlan::primaryRecordID(members, config, previous, GetParam().focusHint),
              record(GetParam().expected));
}

// Shared by rows with a focus hint, which has no effect under the table's starting preset, as the
// last row shows.
void focusPreset(ProjectLayoutConfiguration& config, std::vector<LayoutMember>&) {
    config.preset = LayoutPreset::focus;
}

// Together the rows rank the rules: manual order goes before the primary application, that before
// the previous primary, that before the latest focus date, and without dates the first member is
// taken. Under the focus preset a hint that names a member also goes before the previous primary,
// and one that matches no member leaves the previous primary in place.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutPlanPrimary,
    ::testing::Values(PrimaryCase{"firstMemberWithoutDates", [](auto&, auto&) {}, std::nullopt, std::nullopt,
                                  1},
                      PrimaryCase{"latestFocused",
                                  [](auto&, auto& m) {
                                      // Member 1 comes first but has no date, and 20 is later than
                                      // 10, so member 2 wins over both.
                                      m[1].lastFocusedAt = 20;
                                      m[2].lastFocusedAt = 10;
                                  },
                                  std::nullopt, std::nullopt, 2},
                      PrimaryCase{"equalDatesKeepTheEarlierMember",
                                  [](auto&, auto& m) {
                                      // On equal dates a later member does not take over; it would
                                      // need a newer one.
                                      m[1].lastFocusedAt = 20;
                                      m[2].lastFocusedAt = 20;
                                  },
                                  std::nullopt, std::nullopt, 2},
                      PrimaryCase{"previousPrimaryStays", [](auto&, auto& m) { m[0].lastFocusedAt = 99; }, 3,
                                  std::nullopt, 3},
                      PrimaryCase{"primaryApplicationPool",
                                  [](auto& c, auto& m) {
                                      // Member 3 is the one window of this application. It wins
                                      // although member 1 is both the previous primary and the
                                      // latest focused.
                                      c.primaryApplicationBundleIdentifier = "com.example.terminal";
                                      m[2].window.bundleIdentifier = "com.example.terminal";
                                      m[0].lastFocusedAt = 99;
                                  },
                                  1, std::nullopt, 3},
                      PrimaryCase{"primaryApplicationMustBePersistent",
                                  [](auto& c, auto& m) {
                                      c.primaryApplicationBundleIdentifier = "com.example.terminal";
                                      m[2].window.bundleIdentifier = "com.example.terminal";
                                      // An identifier that is not persistent does not count as a
                                      // match, so no window qualifies and the choice falls back to
                                      // the first member.
                                      m[2].window.hasPersistentBundleIdentifier = false;
                                  },
                                  std::nullopt, std::nullopt, 1},
                      PrimaryCase{"manualOrderBeatsThePrimaryApplication",
                                  [](auto& c, auto& m) {
                                      // Member 3 is both the application's window and the previous
                                      // primary, and still loses to the first member in the manual
                                      // order.
                                      c.usesManualWindowOrder = true;
                                      c.primaryApplicationBundleIdentifier = "com.example.terminal";
                                      m[2].window.bundleIdentifier = "com.example.terminal";
                                  },
                                  3, std::nullopt, 1},
                      PrimaryCase{"focusHintNamesTheWindow", focusPreset, 3, LayoutFocusHint(window(2)), 2},
                      PrimaryCase{"focusHintWithoutMatchKeepsThePreviousPrimary", focusPreset, 3,
                                  LayoutFocusHint(window(9)), 3},
                      PrimaryCase{"emptyFocusHintFallsThroughToTheRules",
                                  [](auto& c, auto& m) {
                                      // The hint is present but empty, and the previous record 7
                                      // is not among the members, so the focus date of member 2
                                      // decides.
                                      c.preset = LayoutPreset::focus;
                                      m[1].lastFocusedAt = 5;
                                  },
                                  7, LayoutFocusHint(std::optional<WindowIdentifier>{}), 2},
                      PrimaryCase{"focusHintIgnoredByOtherPresets", [](auto&, auto&) {}, std::nullopt,
                                  LayoutFocusHint(window(2)), 1}),
    [](const ::testing::TestParamInfo<PrimaryCase>& info) { return std::string(info.param.name); });

// The maps disagree about display 1: its number gives record 1, its identity record 2, and the
// identity wins. Display 2 has no identity, so its number is used and gives record 4, ahead of
// record 3, which comes earlier in the order.
TEST_F(LayoutPlanConstruction, LooksUpThePreviousPrimaryByIdentityForIdentifiedDisplays) {
    config.preset = LayoutPreset::masterAndStack;
    displays = {display(1, Rect(0, 0, 1000, 800), identity(1)), display(2, Rect(1000, 0, 1000, 800))};
    primariesByID = {{1, record(1)}, {2, record(4)}};
    primariesByIdentity = {{identity(1), record(2)}};
    const LayoutPlan result =
        plan({member(1), member(2), member(3, Rect(1100, 0, 300, 300)), member(4, Rect(1200, 0, 300, 300))});
    ASSERT_EQ(result.displays.size(), 2u);
    EXPECT_EQ(result.displays[0].primaryRecordID, record(2));
    EXPECT_EQ(result.displays[1].primaryRecordID, record(4));
}

// The windows lie exactly on top of one another, filling the visible frame that starts 25 points
// down, so the geometry cannot tell which one is in front. The plan for a project switch therefore
// also names the hinted window in focusLastRecordID.
TEST_F(LayoutPlanConstruction, FocusGivesEveryMemberTheWholeUsableFrame) {
    config.preset = LayoutPreset::focus;
    displays[0].visibleFrame = Rect(0, 25, 1000, 775);
    const std::vector<LayoutMember> members{member(1), member(2), member(3)};
    const LayoutPlan onSwitch =
        plan(members, LayoutApplicationIntent::projectSwitch, LayoutFocusHint(window(3)));
    ASSERT_EQ(onSwitch.displays.size(), 1u);
    const DisplayLayoutPlan& entry = onSwitch.displays[0];
    for (const LayoutPlacement& placement : entry.placements)
        EXPECT_EQ(placement.frame, Rect(0, 25, 1000, 775));
    EXPECT_EQ(entry.primaryRecordID, record(3));
    EXPECT_EQ(entry.focusLastRecordID, record(3));

    // The same hint under a passive intent names no window to focus last.
    const LayoutPlan passive = plan(members, LayoutApplicationIntent::passive, LayoutFocusHint(window(3)));
    EXPECT_FALSE(passive.displays[0].focusLastRecordID);
}

// The two 200-point margins use up the whole 400-point height. The display keeps its entry and its
// primary, record 1 although record 2 was passed first, but has no usable frame and no placements.
// The exclusions follow the members' order, not the input.
TEST_F(LayoutPlanConstruction, EveryMemberIsInsufficientSpaceWhenTheMarginsLeaveNoArea) {
    config.preset = LayoutPreset::focus;
    config.outerMargins = {200, 0, 200, 0};
    displays = {display(1, Rect(0, 0, 1000, 400))};
    const LayoutPlan result = plan({member(2), member(1)});
    ASSERT_EQ(result.displays.size(), 1u);
    const DisplayLayoutPlan& entry = result.displays[0];
    EXPECT_TRUE(entry.hasInsufficientSpace);
    EXPECT_TRUE(entry.placements.empty());
    EXPECT_FALSE(entry.usableFrame);
    EXPECT_EQ(entry.primaryRecordID, record(1));
    EXPECT_EQ(result.exclusions, (std::vector<LayoutExclusion>{{record(1), Reason::insufficientSpace()},
                                                               {record(2), Reason::insufficientSpace()}}));
}

// Nine gaps of 10 points take the whole width of 90. With four columns, three gaps take 30 and
// leave 60, which is 15 points a column.
TEST_F(LayoutPlanConstruction, TilesThatDoNotFitFallBackToTheNegotiation) {
    displays = {display(1, Rect(0, 0, 90, 800))};
    std::vector<LayoutMember> members;
    for (int n = 1; n <= 10; ++n) members.push_back(member(n, Rect(0, 0, 50, 50)));
    const LayoutPlan result = plan(members);
    ASSERT_EQ(result.displays.size(), 1u);
    const DisplayLayoutPlan& entry = result.displays[0];
    // Each candidate carries the whole usable area instead of a tile; the tiles that were settled
    // on are in placements.
    ASSERT_TRUE(entry.candidatePlacements);
    EXPECT_EQ(entry.candidatePlacements->size(), 10u);
    for (const LayoutPlacement& candidate : *entry.candidatePlacements)
        EXPECT_EQ(candidate.frame, Rect(0, 0, 90, 800));
    // Nine 10-point gaps leave no width for ten columns: a grid of four columns fits.
    EXPECT_EQ(entry.effectivePreset, LayoutPreset::grid);
    EXPECT_TRUE(entry.usedSplitOverflowFallback);
    EXPECT_EQ(entry.placements.size(), 10u);
    // Changing to another arrangement is not a lack of space as long as each window finds a place
    // in it.
    EXPECT_FALSE(entry.hasInsufficientSpace);
    EXPECT_TRUE(result.exclusions.empty());
}

// Even a plain grid runs out: four columns leave 100 - 90 = 10 points of width, and a fifth would
// need 120 for the gaps alone. Four by four gives 16 places for 21 windows.
TEST_F(LayoutPlanConstruction, FallbackOverflowIsExcludedInMemberOrder) {
    // 21 windows need at least 21 × 1 + 20 × 30 points in every arrangement: only some fit.
    config.innerGap = 30;
    displays = {display(1, Rect(0, 0, 100, 100))};
    std::vector<LayoutMember> members;
    for (int n = 1; n <= 21; ++n) members.push_back(member(n, Rect(0, 0, 50, 50)));
    const LayoutPlan result = plan(members);
    ASSERT_EQ(result.displays.size(), 1u);
    const DisplayLayoutPlan& entry = result.displays[0];
    EXPECT_TRUE(entry.hasInsufficientSpace);
    EXPECT_FALSE(entry.packingIsExhaustive);
    // The counts have to add up to the number of members, so that no window drops out without
    // being listed.
    EXPECT_EQ(entry.placements.size() + entry.overflowRecordIDs.size(), 21u);
    // Has to hold before the loop reads both lists by the same index.
    ASSERT_EQ(result.exclusions.size(), entry.overflowRecordIDs.size());
    for (std::size_t i = 0; i < result.exclusions.size(); ++i) {
        EXPECT_EQ(result.exclusions[i].recordID, entry.overflowRecordIDs[i]);
        EXPECT_EQ(result.exclusions[i].reason, Reason::insufficientSpace());
    }
    // Whatever overflows, the first member keeps a place and is placed first.
    EXPECT_EQ(entry.placements.front().recordID, record(1));
}

}  // namespace
}  // namespace quorvane

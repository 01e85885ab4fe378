/*
 * Checks how the display recovery planner turns a request into a plan: which saved arrangement it
 * selects, which windows it leaves out and why, which display a window goes to and what frame it
 * gets there. Free functions build small numbered displays, members and checkpoints, and the
 * fixture holds one request that a test edits before it calls plan(). Edits stay in that request,
 * so in a test with several steps a later plan also sees the earlier changes. Tests with a table
 * run one plan or selection per case and print the case name on a mismatch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "displayrecovery/DisplayRecoveryPlanner.h"
#include "layout/LayoutTestSupport.h"

namespace quorvane {
namespace {

using layout_test::eligibleWindow;
using layout_test::identity;
using layout_test::PrintTo;
using layout_test::record;
using Kind = DisplayRecoveryExclusionReason::Kind;
using Reason = DisplayRecoveryDestination::Reason;
using Selection = DisplayArrangementSelection;

// The project named by both configuration() and the fixture's request, so a member built without
// an explicit project belongs to the active one.
const ProjectID kWork{"work"};

// The runtime number and the identity are separate arguments because plans report displays by
// number, while checkpoints and project defaults name them by identity. Passing no identity number
// gives an unresolved identity, which keeps snapshotOf from making a topology key.
TopologyDisplay topologyDisplay(std::uint32_t number, std::optional<int> identityNumber, Rect frame,
                                Rect visible, bool primary = false) {
    TopologyDisplay display;
    display.probe.runtimeID = number;
    display.identity =
        identityNumber
            ? DisplayIdentityResolution::resolved(identity(*identityNumber))
            : DisplayIdentityResolution::unresolved(DisplayIdentityResolution::Reason::missingUUID);
    display.isPrimary = primary;
    display.frame = frame;
    display.visibleFrame = visible;
    return display;
}

// Derives the issue list and the topology key from the displays. The first display without an
// identity ends the work early: its issue is recorded and the key stays unset. Callers that
// dereference the key, such as checkpointOn, therefore need a snapshot whose displays are all
// identified.
DisplayTopologySnapshot snapshotOf(std::vector<TopologyDisplay> displays) {
    DisplayTopologySnapshot snapshot;
    snapshot.signature.primaryScreenTop = 900;
    snapshot.signature.displays = std::move(displays);
    std::vector<DisplayIdentityID> identities;
    for (const auto& display : snapshot.signature.displays) {
        const auto id = display.identity.identityID();
        if (!id) {
            snapshot.signature.issues.push_back(
                DisplayTopologyIssue::unresolvedIdentity(display.probe.runtimeID));
            return snapshot;
        }
        identities.push_back(*id);
    }
    // Sorting makes the key independent of the order in which the displays are listed: 1, 2 and 2,
    // 1 give the same key.
    std::ranges::sort(identities);
    snapshot.topologyKey = DisplayTopologyKey{identities, DisplayTopologyKey::Mode::extended};
    return snapshot;
}

// A (number 1, identity 1, primary) and B (number 2, identity 2) to its right.
DisplayTopologySnapshot twoDisplays() {
    // The two frames share the edge at x 1440, so a window's x alone tells which display it is on.
    // A loses a strip of 25 points to its visible frame (25 + 875 = 900), while all of B is
    // usable.
    return snapshotOf({topologyDisplay(1, 1, Rect(0, 0, 1440, 900), Rect(0, 25, 1440, 875), true),
                       topologyDisplay(2, 2, Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1080))});
}

// Record n and window n go together, so an expectation on record(3) also speaks of the window
// built by member(3, ...). Passing std::nullopt as the project makes an unassigned member.
DisplayRecoveryMember member(int n, Rect frame, std::optional<ProjectID> project = kWork) {
    DisplayRecoveryMember result;
    result.recordID = record(n);
    result.projectID = std::move(project);
    result.window = eligibleWindow(n, frame);
    return result;
}

// The result names kWork, which has to agree with the request's project; the otherProject case
// below shows that a mismatch fails the plan.
ProjectLayoutConfiguration configuration(LayoutPreset preset = LayoutPreset::freeform) {
    ProjectLayoutConfiguration result = ProjectLayoutConfiguration::defaultConfiguration(kWork);
    result.preset = preset;
    return result;
}

CodableFrame codableFrameOf(Rect r) {
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

// Stores a placement in two forms: a desired frame with the usable area it belongs to, and the
// fractions h and v of the free space left and above the window. When the usable area equals the
// display's present visible frame, the tests expect the desired frame back; when it differs, they
// expect the fractions to decide. The snapshot must have a topology key.
DisplayPlacementCheckpoint checkpointOn(const DisplayTopologySnapshot& snapshot, int display, Rect usable,
                                        Rect desired, double h = 0.5, double v = 0.5) {
    return {*snapshot.topologyKey,
            {identity(display), codableFrameOf(usable), codableFrameOf(desired), h, v,
             WindowDisplayPlacement::Provenance::inferred},
            std::nullopt};
}

// Every test starts with a fresh request: two identified displays, a freeform layout and no
// members set, so a test spells out only what matters to it.
class DisplayRecoveryPlannerTest : public ::testing::Test {
protected:
    // Plans the request as it stands at the time of the call. The 42 is the planner's own process
    // identifier; the screening test gives a window the same number to have it excluded.
    DisplayRecoveryPlan plan() const { return DisplayRecoveryPlanner{{42}}.plan(request); }

    // Keeps the order of the plan, so comparing the result checks the sequence as well as the set
    // of records.
    static std::vector<WindowRecordID> destinationRecords(const DisplayRecoveryPlan& plan) {
        std::vector<WindowRecordID> records;
        for (const auto& destination : plan.destinations) records.push_back(destination.recordID);
        return records;
    }

    DisplayRecoveryPlanRequest request{
        .configuration = configuration(), .project = kWork, .topology = twoDisplays()};
};

// Arrangements made for the same key differ only in the first byte of their id, which is what the
// ambiguous cases need.
SavedDisplayArrangement arrangementFor(const DisplayTopologyKey& key, std::uint8_t id) {
    SavedDisplayArrangement arrangement;
    arrangement.id.bytes[0] = id;
    arrangement.topology = key;
    ProjectLayoutConfiguration layout = configuration(LayoutPreset::grid);
    // A stored layout must not carry a member order: the planner answers one that does with
    // invalidConfiguration.
    layout.memberOrder.clear();
    arrangement.projects.push_back({layout, {kWork, std::nullopt, std::nullopt}});
    return arrangement;
}

// An exact selection needs a single saved arrangement with the same key, and a topology that is
// extended, has a key and has no issues. The working state is considered before matches are
// counted: two matches give ambiguousMatch without it and workingState with it.
TEST_F(DisplayRecoveryPlannerTest, SelectsTheArrangementOfTheExactTopology) {
    const DisplayTopologySnapshot sound = twoDisplays();
    const DisplayTopologyKey key = *sound.topologyKey;
    // Without its last identity the key covers one display of the two. Such a subset must not
    // count as a match.
    DisplayTopologyKey other = key;
    other.identities.pop_back();
    DisplayTopologySnapshot mirrored = sound;
    mirrored.topologyKey->mode = DisplayTopologyKey::Mode::mirrored;
    // The key stays in place here, so the case shows that an issue alone makes the topology
    // unresolved.
    DisplayTopologySnapshot withIssue = sound;
    withIssue.signature.issues.push_back(DisplayTopologyIssue::unresolvedIdentity(2));
    DisplayTopologySnapshot keyless = sound;
    keyless.topologyKey.reset();
    const auto one = arrangementFor(key, 1);
    const auto two = arrangementFor(key, 2);
    const auto elsewhere = arrangementFor(other, 3);

    struct Case {
        std::string name;
        std::vector<SavedDisplayArrangement> saved;
        DisplayTopologySnapshot topology;
        bool workingState;
        Selection expected;
    };
    const std::vector<Case> cases{
        {"exact", {elsewhere, one}, sound, false, Selection::exact(one.id)},
        {"none", {elsewhere}, sound, false, Selection::of(Selection::Kind::noExactMatch)},
        {"ambiguous", {one, two}, sound, false, Selection::of(Selection::Kind::ambiguousMatch)},
        {"workingStateWins", {one, two}, sound, true, Selection::of(Selection::Kind::workingState)},
        {"issues", {one}, withIssue, false, Selection::of(Selection::Kind::unresolvedTopology)},
        {"noKey", {one}, keyless, false, Selection::of(Selection::Kind::unresolvedTopology)},
        {"mirrored", {one}, mirrored, false, Selection::of(Selection::Kind::unresolvedTopology)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayRecoveryPlanner::selectArrangement(c.saved, c.topology, c.workingState), c.expected)
            << c.name;
    }
    // The table relies on ==, which would hide errors if it ignored the id or the kind. These two
    // checks show that both take part in the comparison.
    EXPECT_NE(Selection::exact(one.id), Selection::exact(two.id));
    EXPECT_NE(Selection::of(Selection::Kind::workingState), Selection::of(Selection::Kind::noExactMatch));
}

// Each case edits a copy of one plannable request, and an empty failure marks an edit that
// planning must tolerate. An unresolved identity is tolerated as an issue where invalid geometry
// is not, and two matching arrangements fail the plan unless the working state is in force.
TEST_F(DisplayRecoveryPlannerTest, TopologiesThatCannotBePlannedFailBeforeAnyMember) {
    using FailureKind = DisplayRecoveryPlan::Failure::Kind;
    request.members = {member(1, Rect(100, 100, 400, 300))};
    struct Case {
        std::string name;
        std::function<void(DisplayRecoveryPlanRequest&)> change;
        std::optional<FailureKind> failure;
    };
    const std::vector<Case> cases{
        {"noDrawableDisplay",
         [](auto& r) {
             for (auto& display : r.topology.signature.displays) display.frame.reset();
         },
         FailureKind::unsupportedTopology},
        {"otherIssue",
         [](auto& r) { r.topology.signature.issues.push_back(DisplayTopologyIssue::invalidGeometry(1)); },
         FailureKind::unsupportedTopology},
        {"mirroredKey", [](auto& r) { r.topology.topologyKey->mode = DisplayTopologyKey::Mode::mirrored; },
         FailureKind::unsupportedTopology},
        {"noPrimaryTop", [](auto& r) { r.topology.signature.primaryScreenTop.reset(); },
         FailureKind::unsupportedTopology},
        {"infinitePrimaryTop",
         [](auto& r) { r.topology.signature.primaryScreenTop = std::numeric_limits<double>::infinity(); },
         FailureKind::unsupportedTopology},
        {"visibleFrameOutsideFrame",
         [](auto& r) { r.topology.signature.displays[0].visibleFrame = Rect(0, 0, 2000, 900); },
         FailureKind::unsupportedTopology},
        {"onlyUnresolvedIdentityIssues",
         [](auto& r) { r.topology.signature.issues.push_back(DisplayTopologyIssue::unresolvedIdentity(2)); },
         std::nullopt},
        {"ambiguous",
         [](auto& r) {
             r.displayState.arrangements = {arrangementFor(*r.topology.topologyKey, 1),
                                            arrangementFor(*r.topology.topologyKey, 2)};
         },
         FailureKind::ambiguousArrangement},
        {"ambiguousUnderWorkingState",
         [](auto& r) {
             r.displayState.arrangements = {arrangementFor(*r.topology.topologyKey, 1),
                                            arrangementFor(*r.topology.topologyKey, 2)};
             r.workingState = true;
         },
         std::nullopt},
        {"arrangementWithMemberOrder",
         [](auto& r) {
             // The key matches and is unique, so the selection is exact. The failure comes from
             // the member order put into the stored layout.
             auto arrangement = arrangementFor(*r.topology.topologyKey, 1);
             arrangement.projects[0].layout.memberOrder = {record(9)};
             r.displayState.arrangements = {arrangement};
         },
         FailureKind::invalidConfiguration},
        {"repeatedMemberOrder",
         [](auto& r) {
             r.configuration.memberOrder = {record(1), record(1)};
         },
         FailureKind::invalidConfiguration},
        {"otherProject", [](auto& r) { r.project = ProjectID{"home"}; }, FailureKind::invalidConfiguration},
        {"duplicateWindow",
         [](auto& r) {
             // The twin has a record of its own but the window id of record 1. One window claimed
             // by two records could be given two places, so the whole plan fails instead of one
             // member being dropped.
             auto twin = member(2, Rect(100, 100, 400, 300));
             twin.window->id = r.members[0].window->id;
             r.members.push_back(twin);
         },
         FailureKind::duplicateMemberIdentity},
    };
    for (const Case& c : cases) {
        // The copy keeps the edit of one case from reaching the next.
        DisplayRecoveryPlanRequest changed = request;
        c.change(changed);
        const DisplayRecoveryPlan result = DisplayRecoveryPlanner{{42}}.plan(changed);
        EXPECT_EQ(result.failure ? std::optional(result.failure->kind) : std::nullopt, c.failure) << c.name;
        // The selection is filled in even when the plan fails, and it must agree with what
        // selectArrangement returns for the same inputs.
        EXPECT_EQ(result.selection,
                  DisplayRecoveryPlanner::selectArrangement(changed.displayState.arrangements,
                                                            changed.topology, changed.workingState))
            << c.name;
        // A failed plan carries no partial result that a caller could apply by mistake.
        if (c.failure) {
            EXPECT_TRUE(result.placements.empty() && result.destinations.empty() && !result.layout) << c.name;
        }
    }
}

// The first two cases break two rules at once and so fix the order of the checks: a missing
// project is reported ahead of the planner's own process, and another project ahead of a missing
// window.
TEST_F(DisplayRecoveryPlannerTest, ScreeningExcludesByTheFirstRuleThatApplies) {
    using Exclusion = WindowEligibilityExclusion;
    struct Case {
        std::string name;
        std::function<void(DisplayRecoveryMember&)> change;
        DisplayRecoveryExclusionReason reason;
    };
    const std::vector<Case> cases{
        {"unassignedEvenIfOwn",
         [](auto& m) {
             m.projectID.reset();
             m.window->id.processIdentifier = 42;
         },
         DisplayRecoveryExclusionReason::of(Kind::unassigned)},
        {"otherProjectBeforeBinding",
         [](auto& m) {
             m.projectID = ProjectID{"home"};
             m.window.reset();
         },
         DisplayRecoveryExclusionReason::of(Kind::inactiveProject)},
        {"noWindow", [](auto& m) { m.window.reset(); },
         DisplayRecoveryExclusionReason::of(Kind::pendingBinding)},
        {"own", [](auto& m) { m.window->id.processIdentifier = 42; },
         DisplayRecoveryExclusionReason::safety(Exclusion{Exclusion::Kind::ownApplication})},
        {"dialog", [](auto& m) { m.window->subrole = "AXDialog"; },
         DisplayRecoveryExclusionReason::safety(Exclusion{Exclusion::Kind::nonstandardWindow})},
        {"fullScreenUnknown", [](auto& m) { m.window->fullScreen = WindowBooleanState::unknown(); },
         DisplayRecoveryExclusionReason::safety(
             Exclusion::unverifiedFullScreen(WindowBooleanState::unknown()))},
        {"fullScreen", [](auto& m) { m.window->fullScreen = WindowBooleanState::known(true); },
         DisplayRecoveryExclusionReason::safety(Exclusion{Exclusion::Kind::nativeFullScreen})},
        {"noFrame", [](auto& m) { m.window->frame.reset(); },
         DisplayRecoveryExclusionReason::safety(Exclusion{Exclusion::Kind::missingFrame})},
        {"zeroWidth", [](auto& m) { m.window->frame = Rect(0, 0, 0, 300); },
         DisplayRecoveryExclusionReason::safety(Exclusion{Exclusion::Kind::invalidFrame})},
        {"otherSpace", [](auto& m) { m.window->visibility = WindowVisibility::otherSpace; },
         DisplayRecoveryExclusionReason::safety(Exclusion{Exclusion::Kind::unsupportedVisibility})},
        {"minimised",
         [](auto& m) {
             // Both fields describe one state, so they are set together. The expected reason is
             // minimized, not the unsupportedVisibility that a window on another space gets.
             m.window->isMinimized = true;
             m.window->visibility = WindowVisibility::minimized;
         },
         DisplayRecoveryExclusionReason::safety(Exclusion{Exclusion::Kind::minimized})},
        {"immovable", [](auto& m) { m.window->movable = WindowBooleanState::known(false); },
         DisplayRecoveryExclusionReason::safety(Exclusion::cannotMove(WindowBooleanState::known(false)))},
        {"resizeFailed", [](auto& m) { m.window->resizable = WindowBooleanState::failed(-25204); },
         DisplayRecoveryExclusionReason::safety(Exclusion::cannotResize(WindowBooleanState::failed(-25204)))},
        {"restorationFailed", [](auto& m) { m.restorationFailed = true; },
         DisplayRecoveryExclusionReason::of(Kind::restorationFailed)},
    };
    for (const Case& c : cases) {
        // Left unchanged, this member would be planned, so the exclusion can only come from the
        // edit of the case.
        DisplayRecoveryMember changed = member(1, Rect(100, 100, 400, 300));
        c.change(changed);
        request.members = {changed};
        const DisplayRecoveryPlan result = plan();
        // An ASSERT is needed because the next check indexes the first exclusion.
        ASSERT_EQ(result.exclusions.size(), 1u) << c.name;
        EXPECT_EQ(result.exclusions[0].reason, c.reason)
            << c.name << ": " << result.exclusions[0].reason.description();
        EXPECT_TRUE(result.destinations.empty() && result.placements.empty()) << c.name;
    }
    // The text nests reason, exclusion and state, and keeps the error number of the failed state,
    // so a message shows the whole cause.
    EXPECT_EQ(
        DisplayRecoveryExclusionReason::safety(Exclusion::cannotResize(WindowBooleanState::failed(-25204)))
            .description(),
        "safety(cannotResize(failed(-25204)))");
}

// Records 3 and 1 are in the stored order and come first in that order; 2 and 4 are not and follow
// by record text. The request lists them as 4, 2, 1, 3, so an order taken over from the input
// would show.
TEST_F(DisplayRecoveryPlannerTest, MembersFollowTheMemberOrderThenTheirRecordText) {
    request.configuration.memberOrder = {record(3), record(1)};
    request.members = {member(4, Rect(100, 100, 400, 300)), member(2, Rect(100, 100, 400, 300)),
                       member(1, Rect(600, 100, 400, 300)), member(3, Rect(1500, 100, 400, 300))};
    const DisplayRecoveryPlan result = plan();
    EXPECT_EQ(destinationRecords(result), (std::vector{record(3), record(1), record(2), record(4)}));
    ASSERT_EQ(result.placements.size(), 4u);
    EXPECT_EQ(result.placements[0].recordID, record(3));
    // Record 3 starts at x 1500, beyond A's right edge at 1440, so it stays on B.
    EXPECT_EQ(result.placements[0].displayID, 2u);
}

// The working placement points to display 1 and the protected source to display 2, so a wrong
// choice between them shows in the frame as well as in the source.
TEST_F(DisplayRecoveryPlannerTest, ProtectedSourceWinsUnlessWorkingStateOrAppliedTarget) {
    const DisplayTopologySnapshot& topology = request.topology;
    const Rect windowFrame(100, 100, 400, 300);
    const auto working = checkpointOn(topology, 1, Rect(0, 25, 1440, 875), Rect(200, 200, 400, 300));
    // The usable area equals B's visible frame, so the desired frame is taken as it is. The
    // default fractions would give another answer: 1440 + (1920 - 400) * 0.5 = 2200 and (1080 -
    // 300) * 0.5 = 390 instead of 1500 and 100.
    const auto source = checkpointOn(topology, 2, Rect(1440, 0, 1920, 1080), Rect(1500, 100, 400, 300));
    request.members = {member(1, windowFrame)};
    request.displayState.workingPlacements = {{record(1), kWork, working}};
    WindowDisplayRecoveryState recovery{record(1), kWork, source, working, std::nullopt};
    request.displayState.recoveryStates = {recovery};

    EXPECT_EQ(plan().destinations.at(0).source, source);
    EXPECT_EQ(plan().destinations.at(0).reason, Reason::intended);
    EXPECT_EQ(plan().placements.at(0).frame, Rect(1500, 100, 400, 300));

    request.workingState = true;
    EXPECT_EQ(plan().destinations.at(0).source, working);
    EXPECT_EQ(plan().placements.at(0).frame, Rect(200, 200, 400, 300));

    // With the working state off again, targetApplied is the one difference from the first plan.
    // Once it is set, the source is no longer protected and the working placement decides.
    request.workingState = false;
    request.displayState.recoveryStates[0].targetApplied = true;
    EXPECT_EQ(plan().destinations.at(0).source, working);

    // Neither stored: the member's own working placement of another topology is the last resort.
    request.displayState.recoveryStates.clear();
    request.displayState.workingPlacements.clear();
    request.members[0].sourceCheckpoint = source;
    EXPECT_EQ(plan().destinations.at(0).source, source);

    // Two working placements for this topology make the whole plan unusable.
    request.displayState.workingPlacements = {{record(1), kWork, working}, {record(1), kWork, working}};
    // The two entries are equal, yet the planner does not pick one of them: a second entry for the
    // same record is an error in itself.
    EXPECT_EQ(plan().failure,
              DisplayRecoveryPlan::Failure::of(DisplayRecoveryPlan::Failure::Kind::invalidPlacementState));
}

// The chain runs from the configured fallback to the built-in display, then the primary display,
// then the smallest identity. Each row after the first takes away what won the row before, so the
// next link has to answer.
TEST_F(DisplayRecoveryPlannerTest, DestinationsFollowTheFallbackChain) {
    // A: number 1, built in; B: number 2, primary; C: number 3, identity 3; window far off every display.
    TopologyDisplay a = topologyDisplay(1, 5, Rect(0, 0, 1000, 800), Rect(0, 0, 1000, 800));
    // a is built in but not primary and b is primary but not built in, so the two links cannot be
    // mistaken for each other.
    a.probe.evidence.isBuiltIn = true;
    const TopologyDisplay b = topologyDisplay(2, 4, Rect(1000, 0, 1000, 800), Rect(1000, 0, 1000, 800), true);
    const TopologyDisplay c = topologyDisplay(3, 3, Rect(2000, 0, 1000, 800), Rect(2000, 0, 1000, 800));
    request.members = {member(1, Rect(9000, 9000, 400, 300))};

    struct Case {
        std::string name;
        std::vector<TopologyDisplay> displays;
        std::optional<DisplayIdentityID> fallback;
        Reason reason;
        std::uint32_t display;
    };
    // In the last row display number 2 is no longer primary and the identities are 4 and 3. Number
    // 3 wins through its smaller identity, although number 2 has the smaller number and is listed
    // first.
    const std::vector<Case> cases{
        {"configured", {a, b, c}, identity(3), Reason::configuredFallback, 3},
        {"builtIn", {a, b, c}, std::nullopt, Reason::builtInFallback, 1},
        {"primary", {b, c}, std::nullopt, Reason::primaryFallback, 2},
        {"smallestIdentity",
         {topologyDisplay(2, 4, Rect(1000, 0, 1000, 800), Rect(1000, 0, 1000, 800)), c},
         std::nullopt,
         Reason::stableFallback,
         3},
    };
    for (const Case& cs : cases) {
        request.topology = snapshotOf(cs.displays);
        // The middle field, the project's default display, stays empty. That is why the plan has
        // no intended display to report in these cases.
        request.displayState.projectDefaults = {{kWork, std::nullopt, cs.fallback}};
        const DisplayRecoveryPlan result = plan();
        ASSERT_EQ(result.destinations.size(), 1u) << cs.name;
        EXPECT_EQ(result.destinations[0].reason, cs.reason) << cs.name;
        EXPECT_EQ(result.destinations[0].display.id, cs.display) << cs.name;
        EXPECT_EQ(result.destinations[0].intendedDisplayID, std::nullopt) << cs.name;
    }

    // A checkpoint naming a display that is gone falls back even when the window lies on an identified one.
    request.topology = snapshotOf({a, b});
    request.displayState.projectDefaults.clear();
    // The window spans x 1100 to 1500, well inside b, so its current display is known. It still
    // goes to a, because the checkpoint asks for identity 9, which neither display has.
    request.members = {member(1, Rect(1100, 100, 400, 300))};
    request.members[0].sourceCheckpoint =
        DisplayPlacementCheckpoint{{{identity(9)}, DisplayTopologyKey::Mode::extended},
                                   {identity(9),
                                    {0, 0, 1000, 800},
                                    {100, 100, 400, 300},
                                    0.1,
                                    0.1,
                                    WindowDisplayPlacement::Provenance::inferred},
                                   std::nullopt};
    const DisplayRecoveryPlan fallen = plan();
    ASSERT_EQ(fallen.destinations.size(), 1u);
    EXPECT_EQ(fallen.destinations[0].reason, Reason::builtInFallback);
    // The display that is gone is still reported as the intended one, so a caller can tell a
    // fallback from a placement that went where it should.
    EXPECT_EQ(fallen.destinations[0].intendedDisplayID, identity(9));
}

// The display without an identity leaves the snapshot with an issue and no key, yet planning goes
// on and decides member by member.
TEST_F(DisplayRecoveryPlannerTest, WindowsOnAnUnidentifiedDisplayStayOutUnlessTheyHaveSomewhereToGo) {
    request.topology =
        snapshotOf({topologyDisplay(1, 1, Rect(0, 0, 1000, 800), Rect(0, 0, 1000, 800)),
                    topologyDisplay(2, std::nullopt, Rect(1000, 0, 1000, 800), Rect(1000, 0, 1000, 800))});
    // Record 1 spans x 1100 to 1500 and lies wholly inside the unidentified display. Record 2
    // spans 1800 to 2200 and passes that display's right edge at 2000 by 200 points.
    request.members = {member(1, Rect(1100, 100, 400, 300)), member(2, Rect(1800, 100, 400, 300))};
    DisplayRecoveryPlan result = plan();
    ASSERT_EQ(result.exclusions.size(), 1u);
    EXPECT_EQ(result.exclusions[0].recordID, record(1));
    EXPECT_EQ(result.exclusions[0].reason,
              DisplayRecoveryExclusionReason::of(Kind::unresolvedCurrentDisplay));
    // Record 2 sticks out of the unidentified display it overlaps most: it is moved inside it.
    ASSERT_EQ(result.placements.size(), 1u);
    EXPECT_EQ(result.destinations[0].reason, Reason::currentDisplay);
    // The right edge at 2000 less the width of 400 gives x 1600; y and the size stay as they were.
    EXPECT_EQ(result.placements[0].frame, Rect(1600, 100, 400, 300));

    // A project default gives both windows an identified display to go to, so record 1 is no
    // longer excluded and now heads the destinations.
    request.displayState.projectDefaults = {{kWork, identity(1), std::nullopt}};
    result = plan();
    EXPECT_TRUE(result.exclusions.empty());
    EXPECT_EQ(result.destinations[0].reason, Reason::projectDefault);
    EXPECT_EQ(result.destinations[0].intendedDisplayID, identity(1));
}

TEST_F(DisplayRecoveryPlannerTest, FramesOfSavedAndLiveWindowsOnTheirDestination) {
    // The worked values: a saved placement re-placed on (0, 0, 1000, 800), a live window relocated to the
    // project's default display.
    request.topology =
        snapshotOf({topologyDisplay(1, 1, Rect(0, 0, 1200, 900), Rect(0, 0, 1200, 900)),
                    topologyDisplay(2, 2, Rect(1200, 0, 1000, 800), Rect(1200, 0, 1000, 800))});
    request.displayState.projectDefaults = {{kWork, identity(2), std::nullopt}};
    request.members = {member(1, Rect(200, 300, 400, 300)), member(2, Rect(200, 300, 400, 300))};
    // The stored usable area of 500 by 500 is not display 2's present one, so the desired frame at
    // 10, 10 is passed over and the fractions count. A 400 by 300 window leaves 600 by 500 free
    // there: 1200 + 600 * 0.25 = 1350 and 500 * 0.5 = 250.
    request.members[1].sourceCheckpoint =
        checkpointOn(request.topology, 2, Rect(0, 0, 500, 500), Rect(10, 10, 400, 300), 0.25, 0.5);
    DisplayRecoveryPlan result = plan();
    ASSERT_EQ(result.placements.size(), 2u);
    // The live window keeps its share of the free space. On display 1 it has 200 / (1200 - 400) =
    // 0.25 across and 300 / (900 - 300) = 0.5 down, and the same shares on display 2 lead to 1350
    // and 250.
    EXPECT_EQ(result.placements[0].frame, Rect(1350, 250, 400, 300));
    EXPECT_EQ(result.placements[0].kind, DisplayRecoveryPlacement::Kind::freeform);
    EXPECT_EQ(result.placements[1].frame, Rect(1200 + 150, 250, 400, 300));

    // A window that cannot be resized keeps its size; one too big for its destination stays out.
    request.members[0].window->resizable = WindowBooleanState::known(false);
    request.members[1].window->resizable = WindowBooleanState::known(false);
    // A width of 1100 exceeds the 1000 points of display 2 and may not be reduced, so no position
    // can make the window fit.
    request.members[1].window->frame = Rect(200, 300, 1100, 300);
    result = plan();
    ASSERT_EQ(result.placements.size(), 1u);
    EXPECT_EQ(result.placements[0].kind, DisplayRecoveryPlacement::Kind::positionOnly);
    ASSERT_EQ(result.exclusions.size(), 1u);
    EXPECT_EQ(result.exclusions[0].reason, DisplayRecoveryExclusionReason::geometry(
                                               DisplayPlacementGeometry::Failure::fixedSizeDoesNotFit));
}

// The floating window sits between two tiled ones in member order. A plan that listed the tiles
// first would give tile, tile, floating and fail here.
TEST_F(DisplayRecoveryPlannerTest, TilesComeFromTheLayoutPlanAndInterleaveByMemberOrder) {
    request.configuration = configuration(LayoutPreset::split);
    request.tiling = true;
    // This is a reference, so the bundle identifier lands in the request itself. Record 2's window
    // gets the same identifier below, which is what makes it float.
    ProjectLayoutConfiguration& config = request.configuration;
    config.floatingApplicationBundleIdentifiers = {"com.example.float"};
    request.members = {member(1, Rect(1500, 100, 400, 300)), member(2, Rect(1600, 100, 400, 300)),
                       member(3, Rect(1700, 100, 400, 300))};
    request.members[1].window->bundleIdentifier = "com.example.float";
    DisplayRecoveryPlan result = plan();
    ASSERT_FALSE(result.failure);
    ASSERT_EQ(result.placements.size(), 3u);
    using PKind = DisplayRecoveryPlacement::Kind;
    EXPECT_EQ(result.placements[0].kind, PKind::tile);
    EXPECT_EQ(result.placements[1].kind, PKind::floating);
    EXPECT_EQ(result.placements[2].kind, PKind::tile);
    EXPECT_EQ(result.placements[0].displayID, 2u);
    ASSERT_TRUE(result.layout);
    // All three windows start on B, so the layout plan covers that one display although the
    // topology has two.
    EXPECT_EQ(result.layout->displays.size(), 1u);

    // The split preset stays set; turning tiling off is enough to remove the tiles. The layout
    // plan is still present, but without displays.
    request.tiling = false;
    result = plan();
    EXPECT_TRUE(std::ranges::none_of(result.placements, [](const auto& p) { return p.kind == PKind::tile; }));
    ASSERT_TRUE(result.layout);
    EXPECT_TRUE(result.layout->displays.empty());
}

}  // namespace
}  // namespace quorvane

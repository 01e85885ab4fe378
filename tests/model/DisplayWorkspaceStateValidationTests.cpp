/*
 * Checks that a workspace's display state is accepted or rejected with the right error, and that
 * moving a window record to another project keeps that state valid. The first test feeds a table
 * of small edits through validate: a case builds a fresh fixture, applies its change to the state
 * or the window records, and compares the returned error with the expected one. Several cases
 * break two rules at once, so the table also pins the order in which rules are checked. The later
 * tests validate an empty state and run reassignRecord on copies of one starting state, validating
 * two of the results against records whose membership was updated to match.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "WorkspaceFixtures.h"
#include "model/DisplayPlacementState.h"
#include "support/NonFiniteNumbers.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;
using E = WorkspaceValidationError;
using Kind = E::Kind;
using Records = std::vector<PersistedWindowRecord>;

// The projects that exist as far as validate is concerned. Cases that need a missing project use
// the identifier "gone", which is not in this set.
const std::unordered_set<ProjectID> kProjects{kSchool, kDevelopment, kPersonal};

// The maximal workspace's display state: arrangement "Desk" on both displays (placement of the editor),
// working placements of the editor (both displays, from "Desk") and the terminal (left only), a recovery
// state of the editor.
struct Fixture {
    // State and records are copied out of two separate maximalWorkspace() calls. They fit together
    // because both refer to the same fixed record and project identifiers.
    DisplayWorkspaceState state = maximalWorkspace().displayState;
    Records records = maximalWorkspace().windows;
};

// Returns a reference so that a case edits the state under test and not a copy. Growing the
// arrangements vector can invalidate it, so call it again after addArrangements instead of keeping
// the result.
SavedDisplayArrangement& desk(DisplayWorkspaceState& s) {
    return s.arrangements[0];
}

// A valid extra arrangement on the given catalog identities (already in ascending order).
SavedDisplayArrangement extraArrangement(std::uint8_t n, std::vector<DisplayIdentityID> displays) {
    // Copying the desk arrangement brings along one valid entry per project, which an arrangement
    // needs to pass. The fields that would clash with the original are replaced below.
    SavedDisplayArrangement arrangement = maximalWorkspace().displayState.arrangements[0];
    // The last byte is what sets these identities apart, so two calls with the same n give the
    // same arrangement identity.
    arrangement.id.bytes[15] = n;
    arrangement.name = "Arrangement " + std::to_string(n);
    arrangement.topology = {std::move(displays), DisplayTopologyKey::Mode::extended};
    // The copied placement belongs to the desk topology and could lie outside the displays given
    // here.
    arrangement.placements.clear();
    // Gives the first project's entry no displays of its own, so it cannot refer to one outside
    // the new topology.
    arrangement.projects[0].displays = {kSchool, std::nullopt, std::nullopt};
    return arrangement;
}

DisplayIdentityID extraDisplay(std::uint8_t n) {
    // The two decimal digits complete the twelve-digit last group: n = 0 ends in 10 and n = 4 ends
    // in 14. A sum of 100 or more would make the text too long for a UUID.
    return DisplayIdentityID{uuid(("C0000000-0000-0000-0000-0000000000" + std::to_string(10 + n)).c_str())};
}

// Adds displays C0…10 to C0…14 to the catalog and `count` arrangements on distinct subsets of them.
void addArrangements(DisplayWorkspaceState& state, int count) {
    // All five displays enter the catalog even when few arrangements are wanted, since a topology
    // may use only catalogued displays. Call this at most once per state: a second call would list
    // the same identities again, which is a catalog error.
    for (std::uint8_t n = 0; n < 5; ++n) state.knownIdentities.push_back({extraDisplay(n), {}});
    // The bits of mask select the displays, so 1 gives the first display, 3 the first two and 5
    // the first and third. Starting at 1 skips the empty topology, and distinct masks give both
    // distinct topologies and distinct identities. At most 31 arrangements can be made this way.
    // With the desk arrangement already present, a count of 15 gives 16 in total and a count of 16
    // gives 17.
    for (int mask = 1; mask < 32 && count > 0; ++mask, --count) {
        std::vector<DisplayIdentityID> displays;
        for (std::uint8_t n = 0; n < 5; ++n)
            if (mask & (1 << n)) displays.push_back(extraDisplay(n));
        state.arrangements.push_back(extraArrangement(static_cast<std::uint8_t>(mask), displays));
    }
}

// The count is in units, not bytes. For the 80-character name the unit is the letter e plus a
// combining accent, which makes 160 code points that must still count as 80 characters.
std::string repeated(const char* unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += unit;
    return text;
}

// One row of the table. The change gets a fixture of its own, and an empty expected value means
// that the edited state must still be valid.
struct Case {
    const char* name;
    std::function<void(DisplayWorkspaceState&, Records&)> change;
    std::optional<E> expected;
};

// A row that breaks two rules expects the error of the rule checked first. When adding a row for a
// single rule, keep the others intact, or an earlier check may answer in its place.
TEST(DisplayWorkspaceStateValidationTest, ChecksEveryRuleInOrder) {
    const E catalog{Kind::invalidDisplayCatalog}, topology{Kind::invalidDisplayTopology},
        placement{Kind::invalidDisplayPlacement}, reference{Kind::invalidDisplayReference},
        arrangement{Kind::invalidDisplayArrangement};
    // The unchanged fixture comes first because the other rows rest on it: if it were invalid,
    // their errors would say nothing about their own change.
    const Case cases[] = {
        {"as built", [](auto&, auto&) {}, std::nullopt},
        {"catalog identity twice, before anything else",
         [](auto& s, auto&) {
             s.knownIdentities.push_back({kLeftDisplay, {std::nullopt, false, 1, 2, 3}});
             // On its own this would be a reference error. Expecting the catalog error shows that
             // the catalog is checked before the project defaults.
             s.projectDefaults.push_back({ProjectID{"gone"}, std::nullopt, std::nullopt});
         },
         catalog},
        {"defaults of a missing project without displays",
         [](auto& s, auto&) {
             s.projectDefaults.push_back({ProjectID{"gone"}, std::nullopt, std::nullopt});
             // An empty name is an arrangement error, so the expected reference error shows that
             // project defaults are checked before arrangements.
             desk(s).name = "";
         },
         reference},
        {"defaults twice for one project",
         [](auto& s, auto&) {
             s.projectDefaults.push_back({kSchool, std::nullopt, std::nullopt});
         },
         reference},
        {"default display outside the catalog",
         [](auto& s, auto&) { s.projectDefaults[1].fallbackDisplayID = extraDisplay(0); }, reference},
        {"16 arrangements", [](auto& s, auto&) { addArrangements(s, 15); }, std::nullopt},
        {"17 arrangements", [](auto& s, auto&) { addArrangements(s, 16); }, arrangement},
        {"arrangement identity twice",
         [](auto& s, auto&) {
             addArrangements(s, 1);
             // Index 1 is the arrangement just added, because the fixture starts with one. Its
             // topology stays distinct, which leaves the repeated identity as the fault.
             s.arrangements[1].id = kDeskArrangement;
         },
         arrangement},
        {"topology in descending order",
         [](auto& s, auto&) {
             // A topology must list its displays in ascending order, so the same two displays the
             // other way round are refused and not sorted.
             desk(s).topology.identities = {kRightDisplay, kLeftDisplay};
         },
         topology},
        {"empty topology", [](auto& s, auto&) { desk(s).topology.identities.clear(); }, topology},
        {"identity twice in a topology",
         [](auto& s, auto&) {
             // Ascending is meant strictly: equal neighbours fail as well.
             desk(s).topology.identities = {kLeftDisplay, kLeftDisplay};
         },
         topology},
        {"topology identity outside the catalog",
         [](auto& s, auto&) {
             // Takes a display that the desk topology still uses out of the catalog.
             s.knownIdentities.pop_back();
             // Points the first project's default at a display that is still catalogued. Otherwise
             // the earlier check of project defaults could report a reference error before the
             // topology is reached.
             s.projectDefaults[0].defaultDisplayID = kLeftDisplay;
         },
         topology},
        {"mirrored arrangement",
         [](auto& s, auto&) { desk(s).topology.mode = DisplayTopologyKey::Mode::mirrored; }, arrangement},
        {"name of spaces and line breaks", [](auto& s, auto&) { desk(s).name = " \n\t "; }, arrangement},
        {"name of 80 characters", [](auto& s, auto&) { desk(s).name = repeated("e\u0301", 80); },
         std::nullopt},
        {"name of 81 characters", [](auto& s, auto&) { desk(s).name = repeated("a", 81); }, arrangement},
        {"79 characters after a leading space",
         [](auto& s, auto&) { desk(s).name = " " + repeated("a", 79); }, std::nullopt},
        {"two arrangements of one topology",
         [](auto& s, auto&) {
             addArrangements(s, 1);
             // The added arrangement keeps its own identity and name but now covers the same
             // displays as the desk. One topology may have one saved arrangement.
             s.arrangements[1].topology = kBothDisplays;
         },
         arrangement},
        {"arrangement lacks a project", [](auto& s, auto&) { desk(s).projects.pop_back(); }, arrangement},
        {"arrangement names a missing project",
         [](auto& s, auto&) {
             // Both identifiers in the entry change together. If they differed, the row would
             // exercise the rule that they must agree, which gives the same error and would hide
             // the mistake.
             desk(s).projects[2].layout.projectID = ProjectID{"gone"};
             desk(s).projects[2].displays.projectID = ProjectID{"gone"};
         },
         arrangement},
        {"arrangement has two entries for one project",
         [](auto& s, auto&) {
             desk(s).projects[2].layout.projectID = kSchool;
             // push_back may take an element of the same vector, even when the vector has to grow.
             desk(s).projects.push_back(desk(s).projects[1]);
         },
         arrangement},
        {"placement of one record twice",
         [](auto& s, auto&) { desk(s).placements.push_back(desk(s).placements[0]); }, arrangement},
        {"invalid layout passes its own error",
         [](auto& s, auto&) { desk(s).projects[1].layout.innerGap = 201; },
         E{Kind::invalidLayoutConfiguration}},
        {"unstable primary application",
         [](auto& s, auto&) { desk(s).projects[1].layout.primaryApplicationBundleIdentifier = "unknown.7"; },
         E{Kind::invalidRuleBundleIdentifier}},
        {"arrangement display defaults outside the catalog",
         [](auto& s, auto&) { desk(s).projects[1].displays.defaultDisplayID = extraDisplay(1); }, reference},
        {"member order in an arrangement",
         [](auto& s, auto&) { desk(s).projects[0].layout.memberOrder = {kEditorRecord}; }, arrangement},
        {"display defaults of another project",
         [](auto& s, auto&) { desk(s).projects[1].displays.projectID = kPersonal; }, arrangement},
        {"arrangement placement of an excluded record",
         [](auto& s, auto&) {
             // The project exists and the display belongs to the desk topology, so what remains
             // wrong is that an excluded record cannot have a placement.
             desk(s).placements[0] = {kExcludedRecord, kSchool, placementOn(kLeftDisplay)};
         },
         reference},
        {"arrangement placement off its topology",
         [](auto& s, auto&) {
             addArrangements(s, 1);
             // The added arrangement now covers the left display alone, which puts the placement
             // on the right display outside it.
             s.arrangements[1].topology.identities = {kLeftDisplay};
             s.arrangements[1].placements = {{kEditorRecord, kSchool, placementOn(kRightDisplay)}};
             s.workingPlacements[1].checkpoint.topology = kBothDisplays;  // keep other rules intact
         },
         placement},
        {"working placement of an excluded record",
         [](auto&, auto& r) { r[1] = excludedRecord(kTerminalRecord); }, reference},
        {"working placement of an unknown record",
         [](auto& s, auto&) {
             // A well-formed identifier that matches none of the window records.
             s.workingPlacements[1].recordID = WindowRecordID{uuid("0D000000-0000-0000-0000-0000000000FF")};
         },
         reference},
        {"working placement under another project",
         [](auto& s, auto&) { s.workingPlacements[1].projectID = kSchool; }, reference},
        {"working placement under a missing project",
         [](auto& s, auto& r) {
             // The placement and its record are both moved to the missing project, so they still
             // agree with each other. What fails is that the project does not exist.
             s.workingPlacements[1].projectID = ProjectID{"gone"};
             r[1].membership = WindowMembership::project(ProjectID{"gone"});
         },
         reference},
        {"mirrored working placement",
         [](auto& s, auto&) {
             // Mirroring is refused in a saved arrangement but allowed here, in a working
             // placement.
             s.workingPlacements[1].checkpoint.topology.mode = DisplayTopologyKey::Mode::mirrored;
         },
         std::nullopt},
        {"unsorted working topology",
         [](auto& s, auto&) {
             s.workingPlacements[1].checkpoint.topology.identities = {kRightDisplay, kLeftDisplay};
         },
         topology},
        {"working placement from an arrangement of another topology",
         [](auto& s, auto&) { s.workingPlacements[1].checkpoint.arrangementID = kDeskArrangement; },
         reference},
        {"working placement from a missing arrangement",
         [](auto& s, auto&) {
             // The first working placement normally comes from the desk arrangement. This
             // identifier belongs to no arrangement in the state.
             s.workingPlacements[0].checkpoint.arrangementID = uuid("0E000000-0000-0000-0000-000000000000");
         },
         reference},
        {"one record on two topologies",
         [](auto& s, auto&) {
             // Working placements are unique per record and topology together, so the editor may
             // have one for both displays and another for the left display alone.
             s.workingPlacements.push_back(s.workingPlacements[0]);
             // The arrangement is left unset because the desk arrangement covers both displays and
             // may not be named by a checkpoint for the left one.
             s.workingPlacements.back().checkpoint = {kLeftOnly, placementOn(kLeftDisplay), std::nullopt};
         },
         std::nullopt},
        {"one record twice on one topology",
         [](auto& s, auto&) { s.workingPlacements.push_back(s.workingPlacements[1]); }, placement},
        {"one record twice on one topology, the later one broken",
         [](auto& s, auto&) {
             s.workingPlacements.push_back(s.workingPlacements[1]);
             // The repeat and the NaN lead to the same error, so this row fixes the kind that is
             // reported and not which of the two checks finds it.
             s.workingPlacements.back().checkpoint.placement.verticalFraction = kNaN;
         },
         placement},
        {"fraction 3.5",
         [](auto& s, auto&) { s.workingPlacements[1].checkpoint.placement.horizontalFraction = 3.5; },
         std::nullopt},
        {"NaN fraction",
         [](auto& s, auto&) { s.workingPlacements[1].checkpoint.placement.horizontalFraction = kNaN; },
         placement},
        {"infinite fraction",
         [](auto& s, auto&) { s.workingPlacements[1].checkpoint.placement.verticalFraction = -kInfinity; },
         placement},
        {"intended display off the topology",
         [](auto& s, auto&) {
             // The terminal's working topology holds the left display alone.
             s.workingPlacements[1].checkpoint.placement.intendedDisplayID = kRightDisplay;
         },
         placement},
        {"desired frame of width 0",
         [](auto& s, auto&) { s.workingPlacements[1].checkpoint.placement.desiredFrame.width = 0; },
         E{Kind::invalidFrame}},
        {"usable frame whose far edge overflows",
         [](auto& s, auto&) {
             // Each number is finite, but x plus width is not, so checking the four fields one by
             // one would miss this.
             s.workingPlacements[1].checkpoint.placement.sourceUsableFrame = {kLargest, 0, kLargest, 100};
         },
         placement},
        {"usable frame of negative height before a bad desired frame",
         [](auto& s, auto&) {
             auto& p = s.workingPlacements[1].checkpoint.placement;
             // A finite but negative size is an invalid frame, while the infinite coordinate set
             // next is the sort of value that counts as an invalid placement. Expecting the frame
             // error shows that the usable frame is checked before the desired one.
             p.sourceUsableFrame.height = -5;
             p.desiredFrame.x = kInfinity;
         },
         E{Kind::invalidFrame}},
        {"two recovery states of one record",
         [](auto& s, auto&) { s.recoveryStates.push_back(s.recoveryStates[0]); }, placement},
        {"recovery state under another project",
         [](auto& s, auto&) { s.recoveryStates[0].projectID = kPersonal; }, reference},
        {"recovery source from an arrangement of another topology",
         [](auto& s, auto&) { s.recoveryStates[0].protectedSource.topology = kLeftOnly; }, reference},
        {"recovery target topology unsorted",
         [](auto& s, auto&) {
             s.recoveryStates[0].pendingTarget.topology.identities = {kRightDisplay, kLeftDisplay};
         },
         topology},
        {"recovery target frame with a NaN far edge",
         [](auto& s, auto&) { s.recoveryStates[0].pendingTarget.placement.desiredFrame.height = kNaN; },
         placement},
        {"recovery target frame of height 0",
         [](auto& s, auto&) { s.recoveryStates[0].pendingTarget.placement.desiredFrame.height = 0; },
         E{Kind::invalidFrame}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so no change carries over into the next.
        Fixture f;
        c.change(f.state, f.records);
        const std::optional<E> error = f.state.validate(f.records, kProjects);
        // The text after the comparison is evaluated when it fails. The guard is needed because
        // error may be empty at that point.
        EXPECT_EQ(error, c.expected) << (error ? message(*error) : "valid");
    }
}

// A state without entries refers to nothing, so it must pass even with no projects, with records
// that have no placement, or with a project set unrelated to the fixture.
TEST(DisplayWorkspaceStateValidationTest, EmptyStatePassesForAnyWorkspace) {
    const DisplayWorkspaceState empty;
    EXPECT_EQ(empty.validate({}, {}), std::nullopt);
    EXPECT_EQ(empty.validate(maximalWorkspace().windows, kProjects), std::nullopt);
    EXPECT_EQ(empty.validate({excludedRecord(kExcludedRecord)}, {ProjectID{"other"}}), std::nullopt);
}

TEST(DisplayWorkspaceStateReassignmentTest, FollowsTheRecordToItsNewProjectOrDropsIt) {
    const DisplayWorkspaceState before = maximalWorkspace().displayState;
    // The checks below address working placements by index, so stop here if the fixture's order
    // ever changes.
    ASSERT_EQ(before.workingPlacements[0].recordID, kEditorRecord);

    DisplayWorkspaceState moved = before;
    moved.reassignRecord(kEditorRecord, kPersonal);
    // Placements saved in an arrangement and recovery states are removed, not moved to the new
    // project. The working placement is the part that follows the record.
    EXPECT_TRUE(moved.arrangements[0].placements.empty());
    EXPECT_TRUE(moved.recoveryStates.empty());
    ASSERT_EQ(moved.workingPlacements.size(), 2u);
    // The project changes while topology and placement stay as they were. The link to the desk
    // arrangement is cleared, even though that arrangement still exists, because it no longer
    // holds a placement of this record.
    const WorkingWindowDisplayPlacement expectedMoved{
        kEditorRecord,
        kPersonal,
        {kBothDisplays, before.workingPlacements[0].checkpoint.placement, std::nullopt}};
    EXPECT_EQ(moved.workingPlacements[0], expectedMoved);
    EXPECT_EQ(moved.workingPlacements[1], before.workingPlacements[1]);  // another record's
    EXPECT_EQ(moved.knownIdentities, before.knownIdentities);
    EXPECT_EQ(moved.projectDefaults, before.projectDefaults);
    EXPECT_EQ(moved.automaticRecoveryEnabled, before.automaticRecoveryEnabled);

    // Consistent with the record's new membership.
    Records records = maximalWorkspace().windows;
    // reassignRecord changes the display state alone, so the caller must update the record's
    // membership as well. Without this line validate would find a placement whose project differs
    // from the record's and report a reference error.
    records[0].membership = WindowMembership::project(kPersonal);
    EXPECT_EQ(moved.validate(records, kProjects), std::nullopt);

    DisplayWorkspaceState dropped = before;
    dropped.reassignRecord(kEditorRecord, std::nullopt);
    EXPECT_TRUE(dropped.arrangements[0].placements.empty());
    EXPECT_TRUE(dropped.recoveryStates.empty());
    // Without a new project the editor's working placement goes too, and the terminal's is left as
    // the single entry.
    EXPECT_EQ(dropped.workingPlacements, std::vector{before.workingPlacements[1]});
    records[0].membership = WindowMembership::unassigned();
    EXPECT_EQ(dropped.validate(records, kProjects), std::nullopt);

    DisplayWorkspaceState untouched = before;
    // This record has no entry in the display state, so the whole state must compare equal to the
    // original.
    untouched.reassignRecord(kExcludedRecord, kSchool);
    EXPECT_EQ(untouched, before);
}

}  // namespace
}  // namespace quorvane

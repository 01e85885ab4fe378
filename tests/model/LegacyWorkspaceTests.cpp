/*
 * Checks that stored workspaces in the version 1, 2 and 3 forms decode and migrate to the version
 * 4 model, and that bad input stops with the expected error. A document passes two stages: the
 * decoder looks at keys and frames but lets a mismatched schema version through, and `migrate`
 * then rejects that version or projects that do not fit. Two JSON literals serve as base
 * documents; the tests alter parsed copies of them, or the encoded `maximalWorkspace` fixture, to
 * reach the other forms. Migrated workspaces receive the default project list, because the legacy
 * forms take none from the document.
 */
#include "model/LegacyWorkspace.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "WorkspaceFixtures.h"
#include "model/JsonCoding.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;
using E = WorkspaceValidationError;

// The known project IDs handed to `migrate` when that check should pass. An unordered set has no
// order to rely on, so the order of the version 1 layouts has to come from the migration itself.
const std::unordered_set<ProjectID> kDefaultIDs{kSchool, kDevelopment, kPersonal};

// Decodes a document that the test expects to be well formed. ASSERT macros need a function
// returning void, so a failure is recorded with EXPECT and a default `Legacy` comes back. The test
// then runs on with that value, and its later failures may just follow from the first one.
template <class Legacy>
Legacy decodeLegacy(const std::string& text) {
    const auto decoded = decodeJsonText<Legacy>(text);
    // The streamed part is evaluated on failure alone, so `error()` is not read from a successful
    // result.
    EXPECT_TRUE(decoded.hasValue()) << message(decoded.error());
    return decoded ? *decoded : Legacy{};
}

// Three windows of three projects, in an order that differs from the project order; the second has no
// saved frame and no focus time.
const char* const kVersionOne = R"({
  "schemaVersion": 1,
  "activeProjectID": "development",
  "savedAt": 700000000.75,
  "windows": [
    {"id": "aaaaaaaa-0000-0000-0000-000000000001", "projectID": "school",
     "fingerprint": {"bundleIdentifier": "com.example.editor", "normalizedTitle": "notes"},
     "savedFrame": {"x": 10, "y": 20, "width": 800, "height": 600},
     "lastFocusedAt": 699999999.5, "quorvaneOwnedMinimizedState": true, "lastSeenAt": 700000000},
    {"id": "AAAAAAAA-0000-0000-0000-000000000002", "projectID": "personal",
     "fingerprint": {"bundleIdentifier": "com.example.player"},
     "savedFrame": null,
     "quorvaneOwnedMinimizedState": false, "lastSeenAt": 700000000, "retiredKey": 1},
    {"id": "AAAAAAAA-0000-0000-0000-000000000003", "projectID": "school",
     "fingerprint": {"bundleIdentifier": "com.example.terminal"},
     "quorvaneOwnedMinimizedState": false, "lastSeenAt": 700000000}
  ]
})";

// The document writes this ID in lower case and the constant in upper case, so comparing the
// migrated record with it also shows that letter case does not matter in a stored UUID.
const WindowRecordID kFirst{uuid("AAAAAAAA-0000-0000-0000-000000000001")};
const WindowRecordID kSecond{uuid("AAAAAAAA-0000-0000-0000-000000000002")};
const WindowRecordID kThird{uuid("AAAAAAAA-0000-0000-0000-000000000003")};

// Shared check for the project list and version of a migrated workspace. The size test is fatal
// because the indexing below needs three elements, but a fatal failure leaves this helper and not
// the calling test, which carries on.
void expectDefaultProjects(const PersistedWorkspace& workspace) {
    ASSERT_EQ(workspace.projects.size(), 3u);
    EXPECT_EQ(workspace.projects, VirtualProject::defaultProjects());
    // The IDs are pinned one by one as well, since the comparison with `defaultProjects()` would
    // still hold if that function changed its order.
    EXPECT_EQ(workspace.projects[0].id, kSchool);
    EXPECT_EQ(workspace.projects[1].id, kDevelopment);
    EXPECT_EQ(workspace.projects[2].id, kPersonal);
    EXPECT_EQ(workspace.schemaVersion, 4);
}

// Version 1 stores one project per window and has no routing flag, rules, layouts or display
// state, so the migration has to supply them: routing off, no rules, an empty display state and
// one freeform layout per project.
TEST(LegacyWorkspaceTest, VersionOneMigratesToFreeformLayoutsAndManualMembers) {
    const auto legacy = decodeLegacy<LegacyWorkspaceV1>(kVersionOne);
    const auto migrated = legacy.migrate(kDefaultIDs);
    ASSERT_TRUE(migrated.hasValue()) << message(migrated.error());
    const PersistedWorkspace& w = *migrated;
    expectDefaultProjects(w);
    EXPECT_EQ(w.activeProjectID, kDevelopment);
    // The fraction .75 has an exact binary form, so the time can be compared with plain equality.
    EXPECT_EQ(w.savedAt, 700000000.75);
    EXPECT_FALSE(w.automaticRoutingEnabled);
    EXPECT_TRUE(w.applicationRules.empty());
    EXPECT_EQ(w.displayState, DisplayWorkspaceState{});

    ASSERT_EQ(w.windows.size(), 3u);
    // The whole expected record is built and compared at once. Fields left unset here, such as the
    // pending minimize, must therefore come out of the migration with their default values too.
    PersistedWindowRecord first;
    first.id = kFirst;
    first.membership = WindowMembership::project(kSchool);
    first.assignmentOrigin = AssignmentOrigin::manual();
    first.layoutOverride = WindowLayoutOverride::automatic;
    // The single saved frame of version 1 fills two fields: it stays the saved frame and also
    // becomes the freeform frame.
    first.freeformFrame = CodableFrame{10, 20, 800, 600};
    first.fingerprint = {"com.example.editor", std::nullopt, std::nullopt, "notes",
                         std::nullopt,         std::nullopt};
    first.savedFrame = CodableFrame{10, 20, 800, 600};
    first.lastFocusedAt = 699999999.5;
    first.quorvaneOwnedMinimizedState = true;
    first.lastSeenAt = 700000000;
    EXPECT_EQ(w.windows[0], first);
    // The second window has a null `savedFrame` and no `lastFocusedAt` key at all. Both forms end
    // as an empty optional, and without a saved frame there is no freeform frame either.
    EXPECT_EQ(w.windows[1].freeformFrame, std::nullopt);
    EXPECT_EQ(w.windows[1].savedFrame, std::nullopt);
    EXPECT_EQ(w.windows[1].lastFocusedAt, std::nullopt);
    EXPECT_EQ(w.windows[1].membership, WindowMembership::project(kPersonal));

    ASSERT_EQ(w.projectLayouts.size(), 3u);
    // Layouts are expected in ascending order of the ID text: development, personal, school.
    // Members keep the order of the windows in the document, so school gets the first and third
    // window, personal the second, and development an empty list.
    const ProjectID order[] = {kDevelopment, kPersonal, kSchool};
    const std::vector<WindowRecordID> members[] = {{}, {kSecond}, {kFirst, kThird}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(order[i].rawValue);
        // Gaps and margins are not set, so the migrated layouts must carry the defaults of
        // `ProjectLayoutConfiguration` for them.
        ProjectLayoutConfiguration expected;
        expected.projectID = order[i];
        expected.preset = LayoutPreset::freeform;
        expected.ratio = 0.6;
        expected.tileNewWindows = true;
        expected.memberOrder = members[i];
        EXPECT_EQ(w.projectLayouts[i], expected);
    }
}

// One window of school routed by an enabled rule, layouts for the three default projects.
const char* const kVersionTwo = R"({
  "schemaVersion": 2,
  "activeProjectID": "school",
  "savedAt": 710000000.5,
  "automaticRoutingEnabled": true,
  "windows": [
    {"id": "BBBBBBBB-0000-0000-0000-000000000001",
     "membership": {"project": {"_0": "school"}},
     "assignmentOrigin": {"applicationRule": {"ruleID": "CCCCCCCC-0000-0000-0000-000000000001"}},
     "layoutOverride": "automatic",
     "fingerprint": {"bundleIdentifier": "com.example.editor"},
     "quorvaneOwnedMinimizedState": false, "lastSeenAt": 710000000}
  ],
  "applicationRules": [
    {"id": "CCCCCCCC-0000-0000-0000-000000000001", "bundleIdentifier": "com.example.editor",
     "projectID": "school", "isEnabled": true}
  ],
  "projectLayouts": [
    {"projectID": "school", "preset": "split", "ratio": 0.5, "innerGap": 8,
     "outerMargins": {"top": 8, "right": 8, "bottom": 8, "left": 8},
     "floatingApplicationBundleIdentifiers": [], "tileNewWindows": true,
     "memberOrder": ["BBBBBBBB-0000-0000-0000-000000000001"]},
    {"projectID": "development", "preset": "grid", "ratio": 0.6, "innerGap": 10,
     "outerMargins": {"top": 10, "right": 10, "bottom": 10, "left": 10},
     "floatingApplicationBundleIdentifiers": [], "tileNewWindows": false, "memberOrder": []},
    {"projectID": "personal", "preset": "focus", "ratio": 0.6, "innerGap": 10,
     "outerMargins": {"top": 10, "right": 10, "bottom": 10, "left": 10},
     "floatingApplicationBundleIdentifiers": [], "tileNewWindows": true, "memberOrder": []}
  ]
})";

// The same content as version 3, with a display catalog and the window's working placement.
const char* const kVersionThreeDisplayState = R"({
  "automaticRecoveryEnabled": true,
  "knownIdentities": [
    {"id": {"rawValue": "DDDDDDDD-0000-0000-0000-000000000001"},
     "evidence": {"isBuiltIn": true, "vendor": 1552, "model": 41002, "serial": 0}}
  ],
  "arrangements": [],
  "projectDefaults": [{"projectID": "school", "defaultDisplayID": {"rawValue": "DDDDDDDD-0000-0000-0000-000000000001"}}],
  "workingPlacements": [
    {"recordID": "BBBBBBBB-0000-0000-0000-000000000001", "projectID": "school",
     "checkpoint": {
       "topology": {"identities": [{"rawValue": "DDDDDDDD-0000-0000-0000-000000000001"}], "mode": "extended"},
       "placement": {"intendedDisplayID": {"rawValue": "DDDDDDDD-0000-0000-0000-000000000001"},
                     "sourceUsableFrame": {"x": 0, "y": 25, "width": 1512, "height": 957},
                     "desiredFrame": {"x": 100, "y": 125, "width": 800, "height": 600},
                     "horizontalFraction": 0.1405, "verticalFraction": 0.2809,
                     "provenance": "inferred"}}}
  ],
  "recoveryStates": []
})";

TEST(LegacyWorkspaceTest, VersionTwoAndThreeDocumentsMigrate) {
    const auto fromTwo = decodeLegacy<LegacyWorkspaceV2>(kVersionTwo).migrate(kDefaultIDs);
    ASSERT_TRUE(fromTwo.hasValue()) << message(fromTwo.error());
    expectDefaultProjects(*fromTwo);
    EXPECT_EQ(fromTwo->savedAt, 710000000.5);
    EXPECT_TRUE(fromTwo->automaticRoutingEnabled);
    EXPECT_EQ(fromTwo->applicationRules.size(), 1u);
    // School's split layout comes first in the document and stays first. Sorting by ID, as seen
    // for version 1, would have put development's grid here.
    EXPECT_EQ(fromTwo->projectLayouts[0].preset, LayoutPreset::split);
    EXPECT_EQ(fromTwo->displayState, DisplayWorkspaceState{});

    // The version 3 document is the version 2 one with a new version number and a display state
    // added, which is why windows and layouts can later be compared directly with the version 2
    // result.
    Json versionThree = Json::parse(kVersionTwo);
    versionThree["schemaVersion"] = 3;
    // The display state names the window by its record ID in the version 2 document and the
    // display by an ID from its own `knownIdentities`. A change to an ID in one place has to be
    // repeated in the others.
    versionThree["displayState"] = Json::parse(kVersionThreeDisplayState);
    const auto fromThree = decodeLegacy<LegacyWorkspaceV3>(versionThree.dump()).migrate(kDefaultIDs);
    ASSERT_TRUE(fromThree.hasValue()) << message(fromThree.error());
    expectDefaultProjects(*fromThree);
    EXPECT_EQ(fromThree->windows, fromTwo->windows);
    EXPECT_EQ(fromThree->projectLayouts, fromTwo->projectLayouts);
    EXPECT_TRUE(fromThree->displayState.automaticRecoveryEnabled);
    EXPECT_EQ(fromThree->displayState.workingPlacements.size(), 1u);
    EXPECT_EQ(fromThree->displayState, *decodeJsonText<DisplayWorkspaceState>(kVersionThreeDisplayState));
}

// Encodes a current workspace, strips the keys the older form lacks and sets the old version
// number. Migrating that text must give the fixture back, which works because the projects in
// `maximalWorkspace` equal the default ones.
TEST(LegacyWorkspaceTest, VersionTwoAndThreeKeepTheirContentAndGetTheDefaultProjects) {
    PersistedWorkspace current = maximalWorkspace();
    current.projects[0].name = "Renamed";  // a stored project list is not part of these versions
    Json versionTwo = toJson(current);
    // This also drops the changed name, so the migrated list can equal the fixture only if it was
    // filled from the defaults.
    versionTwo.erase("projects");
    versionTwo.erase("displayState");
    versionTwo["schemaVersion"] = 2;
    // An empty set of known projects is accepted here: the version 2 migration does not depend on
    // it, while the version 3 one fails when the set does not match.
    const auto fromTwo = decodeLegacy<LegacyWorkspaceV2>(versionTwo.dump()).migrate({});
    ASSERT_TRUE(fromTwo.hasValue()) << message(fromTwo.error());
    PersistedWorkspace expected = maximalWorkspace();
    // The fixture has a display state but the version 2 text does not, so the expected value is
    // reset to an empty one.
    expected.displayState = DisplayWorkspaceState{};
    EXPECT_TRUE(*fromTwo == expected);

    Json versionThree = toJson(current);
    versionThree.erase("projects");
    versionThree["schemaVersion"] = 3;
    const auto fromThree = decodeLegacy<LegacyWorkspaceV3>(versionThree.dump()).migrate(kDefaultIDs);
    ASSERT_TRUE(fromThree.hasValue()) << message(fromThree.error());
    EXPECT_TRUE(*fromThree == maximalWorkspace());
    expectDefaultProjects(*fromThree);
}

// Each case has a document that decodes, so the error under test comes from `migrate` and not from
// the decoder.
TEST(LegacyWorkspaceTest, MigrationsCheckTheirVersionKnownProjectsAndTheResult) {
    Json versionThree = toJson(maximalWorkspace());
    versionThree.erase("projects");
    versionThree["schemaVersion"] = 3;
    const auto v3 = decodeLegacy<LegacyWorkspaceV3>(versionThree.dump());
    // The display state stays in this copy, so it still decodes in the version 3 form and the
    // version number is the one thing wrong with it.
    Json asTwo = versionThree;
    asTwo["schemaVersion"] = 2;
    Json versionOne = Json::parse(kVersionOne);

    Json oneAsTwo = versionOne;
    oneAsTwo["schemaVersion"] = 2;
    Json strayProject = versionOne;
    strayProject["windows"][1]["projectID"] = "work";
    Json unknownActive = versionOne;
    unknownActive["activeProjectID"] = "work";

    // The callable delays decoding and migration until the loop runs it, so failures inside carry
    // the case name from `SCOPED_TRACE`. The lambdas capture the documents by reference, so those
    // must outlive the loop.
    struct Case {
        const char* name;
        std::function<MigrationResult()> migrate;
        E expected;
    };
    const Case cases[] = {
        {"version 2 to the version 3 migration",
         [&] { return decodeLegacy<LegacyWorkspaceV3>(asTwo.dump()).migrate(kDefaultIDs); },
         E::unsupportedSchemaVersion(2)},
        {"version 3 to the version 2 migration",
         [&] { return decodeLegacy<LegacyWorkspaceV2>(versionThree.dump()).migrate(kDefaultIDs); },
         E::unsupportedSchemaVersion(3)},
        {"version 2 in the version 1 form",
         [&] { return decodeLegacy<LegacyWorkspaceV1>(oneAsTwo.dump()).migrate(kDefaultIDs); },
         E::unsupportedSchemaVersion(2)},
        {"version 3 with too few known projects",
         [&] {
             // Personal is missing from the set, yet the expected error names school, which is
             // present. The next case, with an extra ID, expects the same error, so the ID
             // reported does not tell which project differs.
             return v3.migrate({kSchool, kDevelopment});
         },
         E::unknownProject(kSchool)},
        {"version 3 with an extra known project",
         [&] {
             return v3.migrate({kSchool, kDevelopment, kPersonal, ProjectID{"work"}});
         },
         E::unknownProject(kSchool)},
        {"version 1 record of another project",
         [&] { return decodeLegacy<LegacyWorkspaceV1>(strayProject.dump()).migrate(kDefaultIDs); },
         E::unknownProject(ProjectID{"work"})},
        {"version 1 with another active project",
         [&] { return decodeLegacy<LegacyWorkspaceV1>(unknownActive.dump()).migrate(kDefaultIDs); },
         E::unknownProject(ProjectID{"work"})},
        {"version 1 without the layouts of every project",
         [&] {
             // Two known IDs meet three default projects. The second window belongs to personal,
             // which is not in the set, but the expected error concerns the layouts and not that
             // window's project.
             return decodeLegacy<LegacyWorkspaceV1>(versionOne.dump()).migrate({kSchool, kDevelopment});
         },
         E{E::Kind::invalidProjectLayouts}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MigrationResult result = c.migrate();
        // Has to be fatal, because the next line reads the error of a failed result.
        ASSERT_FALSE(result.hasValue());
        EXPECT_EQ(result.error(), c.expected);
    }
}

TEST(LegacyWorkspaceTest, DecodingRequiresEveryKeyAndChecksStoredFrames) {
    struct Case {
        const char* name;
        Json::json_pointer pointer;
        const char* codingPath;
    };
    const Case cases[] = {
        {"no saved time", Json::json_pointer("/savedAt"), "savedAt"},
        {"record without its project", Json::json_pointer("/windows/2/projectID"), "windows[2].projectID"},
        {"record without its last-seen time", Json::json_pointer("/windows/0/lastSeenAt"),
         "windows[0].lastSeenAt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json json = Json::parse(kVersionOne);
        // Removes one key through its parent object. For `/windows/2/projectID` the parent pointer
        // is `/windows/2` and the last token `projectID`; for `/savedAt` the parent is the
        // document root.
        json[c.pointer.parent_pointer()].erase(c.pointer.back());
        const auto decoded = decodeJson<LegacyWorkspaceV1>(json);
        ASSERT_FALSE(decoded.hasValue());
        EXPECT_EQ(decoded.error().kind, JsonCodingError::Kind::keyNotFound);
        EXPECT_EQ(decoded.error().codingPath, c.codingPath);
    }
    Json zeroWidth = Json::parse(kVersionOne);
    // Zero is a valid number but not a valid size. The error path therefore ends at the frame,
    // which is judged as a whole, and not at `width`.
    zeroWidth["windows"][0]["savedFrame"]["width"] = 0;
    const auto decoded = decodeJson<LegacyWorkspaceV1>(zeroWidth);
    ASSERT_FALSE(decoded.hasValue());
    EXPECT_EQ(decoded.error().codingPath, "windows[0].savedFrame");

    Json anyVersion = Json::parse(kVersionOne);
    // Decoding keeps even a negative version as it stands; rejecting it is left to `migrate`.
    anyVersion["schemaVersion"] = -12;
    EXPECT_EQ(decodeLegacy<LegacyWorkspaceV1>(anyVersion.dump()).schemaVersion, -12);

    // The text still holds version 4 and a project list. The version 3 form fails on the missing
    // display state, while the version 2 form does not need that key and ignores the project list.
    Json noDisplayState = toJson(maximalWorkspace());
    noDisplayState.erase("displayState");
    EXPECT_EQ(decodeJson<LegacyWorkspaceV3>(noDisplayState).error().codingPath, "displayState");
    EXPECT_TRUE(decodeJson<LegacyWorkspaceV2>(noDisplayState).hasValue());
}

}  // namespace
}  // namespace quorvane

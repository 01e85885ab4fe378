/*
 * Checks the whole workspace document: its exact stored text, what the decoder insists on,
 * equality, and the upgrade of old default shortcuts. Encoding and decoding are joined in one
 * helper that compares two encodings of the same value. Decoding looks at keys, types and nested
 * values but leaves the consistency of the content to `validate`, so several tests decode
 * workspaces that would make no sense in use. The shortcut tests work on values in memory, and the
 * upgrade returns a new workspace beside the one it was called on.
 */
#include "model/PersistedWorkspace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WorkspaceFixtures.h"
#include "model/JsonCoding.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;

// Modifiers of the old default shortcuts; the next constant holds those of the new ones. The
// upgrade swaps the first for the second and leaves key and text alone.
constexpr ShortcutModifiers kOption = ShortcutModifiers::option();
constexpr ShortcutModifiers kControlOption = ShortcutModifiers::control() | ShortcutModifiers::option();

// encode → decode → encode gives the same bytes and an equal value; returns the text.
std::string expectByteIdenticalRoundTrip(const PersistedWorkspace& workspace) {
    const auto first = encodeWorkspaceDocument(workspace);
    EXPECT_TRUE(first.hasValue()) << message(first.error());
    // The function returns a value, so ASSERT macros cannot be used. The failure is already
    // recorded, and the early return keeps the code from dereferencing a result without a value.
    if (!first) return {};
    const auto decoded = decodeJsonText<PersistedWorkspace>(*first);
    EXPECT_TRUE(decoded.hasValue()) << message(decoded.error());
    if (!decoded) return *first;
    EXPECT_TRUE(*decoded == workspace);
    const auto second = encodeWorkspaceDocument(*decoded);
    // The text is wrapped in the result type, so a failed second encoding counts as a mismatch
    // too. The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ(second, (Expected<std::string, JsonCodingError>(*first)));
    return *first;
}

TEST(PersistedWorkspaceDocumentTest, MaximalAndMinimalWorkspacesRoundTripByteIdentically) {
    // Decoding does not check consistency, so the fixtures are validated first; otherwise the
    // round trips could pass on a workspace that `validate` rejects.
    ASSERT_EQ(maximalWorkspace().validate(), std::nullopt);
    ASSERT_EQ(minimalWorkspace().validate(), std::nullopt);

    const std::string maximal = expectByteIdenticalRoundTrip(maximalWorkspace());
    // Slashes stay as they are.
    EXPECT_NE(maximal.find(R"("document": "/home/ana/notes.txt")"), std::string::npos) << maximal;

    // Pins the file format: two-space indentation, alphabetical keys, empty lists on one line, and
    // real numbers with a decimal part, while integers such as `sortOrder` have none. A project
    // without a shortcut has no such key.
    EXPECT_EQ(expectByteIdenticalRoundTrip(minimalWorkspace()),
              R"({
  "activeProjectID": "work",
  "applicationRules": [],
  "automaticRoutingEnabled": false,
  "displayState": {
    "arrangements": [],
    "automaticRecoveryEnabled": false,
    "knownIdentities": [],
    "projectDefaults": [],
    "recoveryStates": [],
    "workingPlacements": []
  },
  "projectLayouts": [
    {
      "floatingApplicationBundleIdentifiers": [],
      "innerGap": 10.0,
      "memberOrder": [],
      "outerMargins": {
        "bottom": 10.0,
        "left": 10.0,
        "right": 10.0,
        "top": 10.0
      },
      "preset": "masterAndStack",
      "projectID": "work",
      "ratio": 0.6,
      "tileNewWindows": true
    }
  ],
  "projects": [
    {
      "color": "green",
      "id": "work",
      "name": "Work",
      "sortOrder": 0,
      "symbolName": "briefcase.fill"
    }
  ],
  "savedAt": 0.0,
  "schemaVersion": 4,
  "windows": []
})");
}

// JSON has no way to write infinity, so encoding must fail and name the field, and not produce a
// document that reads back differently.
TEST(PersistedWorkspaceDocumentTest, EncodingRefusesANumberJsonCannotHold) {
    PersistedWorkspace workspace = minimalWorkspace();
    workspace.savedAt = std::numeric_limits<double>::infinity();
    const auto encoded = encodeWorkspaceDocument(workspace);
    ASSERT_FALSE(encoded.hasValue());
    EXPECT_EQ(encoded.error().kind, JsonCodingError::Kind::invalidValue);
    EXPECT_EQ(encoded.error().codingPath, "savedAt");
}

TEST(PersistedWorkspaceDocumentTest, EncodingWritesIllFormedUtf8AsReplacementCharacters) {
    PersistedWorkspace workspace = minimalWorkspace();
    // The byte 0xFF cannot occur in UTF-8. The hex escape ends at the `r` because that is no hex
    // digit; a letter from a to f in its place would become part of the escape.
    workspace.projects[0].name = "Wo\xFFrk";
    const auto encoded = encodeWorkspaceDocument(workspace);
    ASSERT_TRUE(encoded.hasValue());
    // The bad byte becomes one U+FFFD, written as the bytes EF BF BD, and the letters around it
    // survive.
    EXPECT_NE(encoded->find("\"Wo\xEF\xBF\xBDrk\""), std::string::npos);
}

TEST(PersistedWorkspaceDocumentTest, EveryKeyIsRequiredAndUnknownKeysAreIgnored) {
    const Json full = toJson(maximalWorkspace());
    for (const char* key :
         {"schemaVersion", "projects", "activeProjectID", "windows", "savedAt", "automaticRoutingEnabled",
          "applicationRules", "projectLayouts", "displayState"}) {
        SCOPED_TRACE(key);
        Json missing = full;
        missing.erase(key);
        const auto decoded = decodeJson<PersistedWorkspace>(missing);
        ASSERT_FALSE(decoded.hasValue());
        EXPECT_EQ(decoded.error().kind, JsonCodingError::Kind::keyNotFound);
        EXPECT_EQ(decoded.error().codingPath, key);
    }
    Json extra = full;
    // The nested braces build an object with one member. The result must equal the fixture, so the
    // unknown key leaves no trace in the decoded value.
    extra["futureFeature"] = {{"enabled", true}};
    const auto decoded = decodeJson<PersistedWorkspace>(extra);
    ASSERT_TRUE(decoded.hasValue());
    EXPECT_TRUE(*decoded == maximalWorkspace());
}

TEST(PersistedWorkspaceDocumentTest, DecodingChecksTypesAndNestedValuesButNoContent) {
    Json json = toJson(minimalWorkspace());
    json["schemaVersion"] = 3;
    // With no projects, the active project `work` refers to nothing, and the version is not the
    // current one. Decoding still succeeds, since both are matters of content.
    json["projects"] = Json::array();
    const auto oldVersion = decodeJson<PersistedWorkspace>(json);
    ASSERT_TRUE(oldVersion.hasValue());
    EXPECT_EQ(oldVersion->schemaVersion, 3);

    struct Case {
        const char* name;
        Json::json_pointer pointer;
        Json value;
        const char* codingPath;
    };
    const Json full = toJson(maximalWorkspace());
    // Each replacement breaks one place. The version 1e30 is a number but far outside the integer
    // range, and the zero width is reported at the frame that contains it, one level above the
    // changed key.
    const Case cases[] = {
        {"wrong type", Json::json_pointer("/automaticRoutingEnabled"), "yes", "automaticRoutingEnabled"},
        {"version out of range", Json::json_pointer("/schemaVersion"), 1e30, "schemaVersion"},
        {"nested saved frame", Json::json_pointer("/windows/0/savedFrame/width"), 0, "windows[0].savedFrame"},
        {"nested display state", Json::json_pointer("/displayState/knownIdentities"), Json::object(),
         "displayState.knownIdentities"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json broken = full;
        // Assigning through the pointer replaces the existing value, so the rest of the document
        // stays valid.
        broken[c.pointer] = c.value;
        const auto decoded = decodeJson<PersistedWorkspace>(broken);
        ASSERT_FALSE(decoded.hasValue());
        EXPECT_EQ(decoded.error().codingPath, c.codingPath);
    }
}

TEST(PersistedWorkspaceTest, EqualityComparesEveryField) {
    const PersistedWorkspace base = maximalWorkspace();
    // One copy per field, each changed in a single place, in the order of the key list used above.
    // A new field in the workspace needs a tenth copy here, or a comparison that forgets it goes
    // unnoticed. Each new value must also differ from the one in the fixture.
    std::vector<PersistedWorkspace> changed(9, base);
    changed[0].schemaVersion = 3;
    changed[1].projects[2].name = "Home";
    changed[2].activeProjectID = kPersonal;
    changed[3].windows[1].lastSeenAt += 1;
    changed[4].savedAt += 0.5;
    changed[5].automaticRoutingEnabled = false;
    changed[6].applicationRules[1].isEnabled = true;
    changed[7].projectLayouts[2].innerGap = 11;
    changed[8].displayState.automaticRecoveryEnabled = false;
    for (std::size_t i = 0; i < changed.size(); ++i) EXPECT_FALSE(changed[i] == base) << "field " << i;
    EXPECT_TRUE(maximalWorkspace() == base);
}

struct UpgradeCase {
    const char* name;
    // Shortcut per project of school, development, personal and, when given, a fourth project.
    std::vector<std::optional<ShortcutChord>> before;
    std::vector<std::optional<ShortcutChord>> after;
    // Used when a case lists four shortcuts. Naming a default project here creates a repeated
    // identity.
    const char* fourthProject = "work";
};

// Puts the given shortcuts on the fixture's projects by position. The list may hold at most four
// entries, as the fourth project is the last one added; projects beyond a shorter list keep the
// shortcuts they had.
PersistedWorkspace withShortcuts(const std::vector<std::optional<ShortcutChord>>& shortcuts,
                                 const char* fourthProject = "work") {
    PersistedWorkspace workspace = maximalWorkspace();
    if (shortcuts.size() > 3)
        workspace.projects.push_back(
            {ProjectID{fourthProject}, "Fourth", "briefcase.fill", ProjectColor::red, std::nullopt, 3});
    for (std::size_t i = 0; i < shortcuts.size(); ++i) workspace.projects[i].shortcut = shortcuts[i];
    return workspace;
}

// A shortcut is upgraded when the project is a default one, still has its own old chord, and no
// other project holds the new chord. School owns key 18, development key 19 and personal key 20.
TEST(PersistedWorkspaceTest, UpgradesLegacyDefaultShortcutsUnlessChangedOrTaken) {
    const ShortcutChord legacy1{18, kOption, "1"}, legacy2{19, kOption, "2"}, legacy3{20, kOption, "3"};
    const ShortcutChord current1{18, kControlOption, "1"}, current2{19, kControlOption, "2"},
        current3{20, kControlOption, "3"};
    // The added shift makes this differ from the old default, so it counts as the user's choice
    // and has to stay.
    const ShortcutChord userChanged{18, kOption | ShortcutModifiers::shift(), "1"};
    const ShortcutChord f5{96, ShortcutModifiers::option(), "\uF708"};
    // F5 with the function bit held and control + option: collides with control + option + key 18 once
    // the bit is cleared on its function-key character.
    const ShortcutChord functionKeyOn18{18, kControlOption | ShortcutModifiers::function(), "\uF708"};
    // Each row gives the shortcuts before and after. In the row where another default has taken
    // the target, personal already holds control + option + key 18, so school keeps its old chord
    // while development still moves to its new one. Different key text does not free a chord, but
    // a function bit on an ordinary key makes it a different one.
    const UpgradeCase cases[] = {
        {"all three legacy", {legacy1, legacy2, legacy3}, {current1, current2, current3}},
        {"changed by the user", {userChanged, legacy2, std::nullopt}, {userChanged, current2, std::nullopt}},
        {"no shortcut",
         {std::nullopt, std::nullopt, std::nullopt},
         {std::nullopt, std::nullopt, std::nullopt}},
        {"target taken by another default", {legacy1, legacy2, current1}, {legacy1, current2, current1}},
        {"target taken with other key text",
         {legacy1, legacy2, ShortcutChord{18, kControlOption, "!"}},
         {legacy1, current2, ShortcutChord{18, kControlOption, "!"}}},
        {"function bit cleared on a function-key character",
         {legacy1, f5, functionKeyOn18},
         {legacy1, f5, functionKeyOn18}},
        {"function bit counts on an ordinary key",
         {legacy1, std::nullopt, ShortcutChord{18, kControlOption | ShortcutModifiers::function(), "1"}},
         {current1, std::nullopt, ShortcutChord{18, kControlOption | ShortcutModifiers::function(), "1"}}},
        // Upgrades run before validation, so a repeated identity can occur.
        {"an earlier upgrade in the pass takes the chord",
         {legacy1, std::nullopt, std::nullopt, legacy1},
         {current1, std::nullopt, std::nullopt, legacy1},
         "school"},
        {"not a default identity",
         {std::nullopt, std::nullopt, std::nullopt, legacy1},
         {std::nullopt, std::nullopt, std::nullopt, legacy1}},
        {"legacy chord of another default",
         {legacy2, legacy1, std::nullopt},
         {legacy2, legacy1, std::nullopt}},
    };
    for (const UpgradeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PersistedWorkspace before = withShortcuts(c.before, c.fourthProject);
        const PersistedWorkspace upgraded = before.upgradingLegacyDefaultShortcuts();
        // The expected value is the input with the shortcuts replaced, so the comparison also
        // shows that the upgrade touches nothing else in the workspace.
        PersistedWorkspace expected = before;
        for (std::size_t i = 0; i < c.after.size(); ++i) expected.projects[i].shortcut = c.after[i];
        EXPECT_TRUE(upgraded == expected);
        // Repeats the check for each project, so a failure names the project and shows its
        // shortcut.
        for (std::size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(upgraded.projects[i].shortcut, c.after[i]) << upgraded.projects[i].id.rawValue;
    }
}

TEST(PersistedWorkspaceTest, UpgradeLooksProjectsUpByIdentityNotPosition) {
    PersistedWorkspace workspace =
        withShortcuts({ShortcutChord{18, kOption, "1"}, std::nullopt, ShortcutChord{20, kOption, "3"}});
    // Personal is now first and school last, each with its own old chord. A lookup by position
    // would compare key 20 with school's key 18, find no match and upgrade neither.
    std::swap(workspace.projects[0], workspace.projects[2]);
    const PersistedWorkspace upgraded = workspace.upgradingLegacyDefaultShortcuts();
    EXPECT_EQ(upgraded.projects[0].id, kPersonal);
    EXPECT_EQ(upgraded.projects[0].shortcut, (ShortcutChord{20, kControlOption, "3"}));
    EXPECT_EQ(upgraded.projects[2].shortcut, (ShortcutChord{18, kControlOption, "1"}));
    EXPECT_TRUE(workspace.projects[0].shortcut == (ShortcutChord{20, kOption, "3"}));  // the original stays
}

}  // namespace
}  // namespace quorvane

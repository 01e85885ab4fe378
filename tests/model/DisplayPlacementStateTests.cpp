/*
 * Checks the stored JSON form of the display workspace state and two rules of its model types. One
 * helper builds a state with each list filled, and most tests encode it, change a single spot and
 * decode it again to see what is accepted and which error or path is reported. The round trips fix
 * the exact text, so a renamed key or a changed enum spelling shows up here. The last two tests
 * cover when a recovery still has to be applied and how display identities are sorted.
 */
#include "model/DisplayPlacementState.h"

#include <gtest/gtest.h>

#include <string>

#include "support/JsonRoundTrip.h"

namespace quorvane {
namespace {

using testing::decodingError;
using testing::expectExactRoundTrip;

// Dereferences the parse result unchecked, so the text must be a well-formed UUID.
DisplayIdentityID display(const char* text) {
    return DisplayIdentityID{*Uuid::parse(text)};
}

const DisplayIdentityID kLeft = display("1A2B3C4D-0000-0000-0000-000000000001");
const DisplayIdentityID kRight = display("9F000000-0000-0000-0000-000000000002");
const WindowRecordID kRecord{*Uuid::parse("00000000-0000-0000-0000-00000000000A")};
// Uses kLeft and kRight and must stay below them, because constants in one source file are
// initialised from top to bottom.
const DisplayTopologyKey kPair{{kLeft, kRight}, DisplayTopologyKey::Mode::extended};

// The fractions belong to the frames: 100 / (1920 - 800) = 0.0892857... and 50 / (1080 - 600) =
// 0.1041666... Their long decimals also test that numbers survive the round trip without loss.
WindowDisplayPlacement placement() {
    return {kLeft,
            {0, 0, 1920, 1080},
            {100, 50, 800, 600},
            0.0892857142857143,
            0.1041666666666667,
            WindowDisplayPlacement::Provenance::explicit_};
}

// Optional fields appear both set and absent across the entries, and both provenance values occur,
// so one round trip covers either form. Tests below address entries by index, so reordering a list
// here can break them.
DisplayWorkspaceState maximalState() {
    DisplayWorkspaceState state;
    state.automaticRecoveryEnabled = true;
    state.knownIdentities = {
        {kLeft, {*Uuid::parse("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"), true, 1552, 41002, 7}},
        {kRight, {std::nullopt, false, 0, 0, 0}}};
    const DisplayPlacementCheckpoint checkpoint{kPair, placement(),
                                                *Uuid::parse("12345678-1234-1234-1234-123456789ABC")};
    ProjectLayoutConfiguration layout = ProjectLayoutConfiguration::defaultConfiguration(ProjectID{"school"});
    layout.usesManualWindowOrder = true;
    state.arrangements = {{*Uuid::parse("12345678-1234-1234-1234-123456789ABC"),
                           "Desk",
                           kPair,
                           {{layout, {ProjectID{"school"}, kLeft, kRight}}},
                           {{kRecord, ProjectID{"school"}, placement()}}}};
    state.projectDefaults = {{ProjectID{"school"}, kRight, std::nullopt},
                             {ProjectID{"personal"}, std::nullopt, kLeft}};
    state.workingPlacements = {{kRecord, ProjectID{"school"}, checkpoint}};
    WindowDisplayPlacement inferred = placement();
    inferred.provenance = WindowDisplayPlacement::Provenance::inferred;
    state.recoveryStates = {
        {kRecord, ProjectID{"school"}, checkpoint, {kPair, inferred, std::nullopt}, true}};
    return state;
}

TEST(DisplayWorkspaceStateJsonTest, RoundTripsMaximalAndEmptyStatesExactly) {
    const std::string text = expectExactRoundTrip(maximalState());
    // Display identities are one-key objects wherever they stand, also inside a topology's list.
    EXPECT_NE(text.find(R"("identities":[{"rawValue":"1A2B3C4D-0000-0000-0000-000000000001"},)"
                        R"({"rawValue":"9F000000-0000-0000-0000-000000000002"}],"mode":"extended")"),
              std::string::npos);
    // The enumerator is spelled explicit_ because explicit is a C++ keyword. The stored text has
    // no underscore.
    EXPECT_NE(text.find(R"("provenance":"explicit")"), std::string::npos);
    EXPECT_NE(text.find(R"("provenance":"inferred")"), std::string::npos);
    EXPECT_EQ(
        expectExactRoundTrip(DisplayWorkspaceState{}),
        R"({"arrangements":[],"automaticRecoveryEnabled":false,"knownIdentities":[],"projectDefaults":[],)"
        R"("recoveryStates":[],"workingPlacements":[]})");
}

TEST(DisplayWorkspaceStateJsonTest, OptionalFieldsAreLeftOutWhenAbsent) {
    EXPECT_EQ(toJson(ProjectDisplayDefaults{ProjectID{"school"}, std::nullopt, std::nullopt}).dump(),
              R"({"projectID":"school"})");
    // An explicit null is read like a missing key, although the encoder leaves the key out.
    EXPECT_EQ(*decodeJsonText<ProjectDisplayDefaults>(R"({"projectID":"school","defaultDisplayID":null})"),
              (ProjectDisplayDefaults{ProjectID{"school"}, std::nullopt, std::nullopt}));
    WindowDisplayRecoveryState state = maximalState().recoveryStates[0];
    state.targetApplied.reset();
    const std::string text = expectExactRoundTrip(state);
    EXPECT_EQ(text.find("targetApplied"), std::string::npos);
    // Equal first and last positions mean that the key does not occur twice.
    EXPECT_EQ(text.find("arrangementID"), text.rfind("arrangementID"));  // only the protected source has one
}

TEST(DisplayWorkspaceStateJsonTest, EveryListMustBePresent) {
    const Json full = toJson(maximalState());
    // Each pass removes one key from a fresh copy, so the error can only come from that key. An
    // absent list is an error and is not read as an empty one.
    for (const char* key : {"automaticRecoveryEnabled", "knownIdentities", "arrangements", "projectDefaults",
                            "workingPlacements", "recoveryStates"}) {
        SCOPED_TRACE(key);
        Json json = full;
        json.erase(key);
        const auto decoded = decodeJson<DisplayWorkspaceState>(json);
        ASSERT_FALSE(decoded.hasValue());
        EXPECT_EQ(decoded.error().kind, JsonCodingError::Kind::keyNotFound);
    }
}

TEST(DisplayWorkspaceStateJsonTest, RejectsWrongFormsAndKeepsContentUnchecked) {
    Json json = toJson(maximalState());
    // Enum texts must match exactly: a capital letter here and a trailing blank further down are
    // both refused. The path names the failing field, with list positions in brackets.
    json["workingPlacements"][0]["checkpoint"]["placement"]["provenance"] = "Explicit";
    EXPECT_EQ(decodeJson<DisplayWorkspaceState>(json).error().codingPath,
              "workingPlacements[0].checkpoint.placement.provenance");

    json = toJson(maximalState());
    json["arrangements"][0]["topology"]["mode"] = "extended ";
    EXPECT_EQ(decodeJson<DisplayWorkspaceState>(json).error().codingPath, "arrangements[0].topology.mode");

    json = toJson(maximalState());
    // A display identity is stored as an object with a rawValue key, so the bare UUID string has
    // the wrong type even though its text is valid.
    json["projectDefaults"][0]["defaultDisplayID"] = "9F000000-0000-0000-0000-000000000002";
    EXPECT_EQ(decodeJson<DisplayWorkspaceState>(json).error().kind, JsonCodingError::Kind::typeMismatch);

    json = toJson(maximalState());
    // The path ends at desiredFrame and not at width, because the frame is rejected as a whole.
    json["arrangements"][0]["placements"][0]["placement"]["desiredFrame"]["width"] = 0;
    EXPECT_EQ(decodeJson<DisplayWorkspaceState>(json).error().codingPath,
              "arrangements[0].placements[0].placement.desiredFrame");

    // Decoding keeps the stored order of a topology's identities and accepts a blank name.
    json = toJson(maximalState());
    json["arrangements"][0]["name"] = " ";
    // Puts kRight before kLeft, the reverse of the sorted order, so a decoder that sorted the list
    // would fail the comparison below.
    std::swap(json["arrangements"][0]["topology"]["identities"][0],
              json["arrangements"][0]["topology"]["identities"][1]);
    const auto decoded = decodeJson<DisplayWorkspaceState>(json);
    ASSERT_TRUE(decoded.hasValue());
    EXPECT_EQ(decoded->arrangements[0].topology.identities, (std::vector<DisplayIdentityID>{kRight, kLeft}));
}

TEST(WindowDisplayRecoveryStateTest, NeedsTargetApplicationUnlessAppliedOnThatTopology) {
    // Holds the same displays as kPair. Topology keys compare the order of their identities, so
    // this counts as a different topology.
    const DisplayTopologyKey reversed{{kRight, kLeft}, DisplayTopologyKey::Mode::extended};
    const DisplayTopologyKey mirrored{{kLeft, kRight}, DisplayTopologyKey::Mode::mirrored};
    struct Case {
        std::string name;
        std::optional<bool> targetApplied;
        std::optional<DisplayTopologyKey> key;
        bool needs;
    };
    // Only an explicit true together with the key stored in the target, kPair, means that nothing
    // is left to do. An unset flag counts like false, and without a current key the match can't be
    // made.
    const Case cases[] = {
        {"applied on the key", true, kPair, false},
        {"applied, no key", true, std::nullopt, true},
        {"not applied", false, kPair, true},
        {"never set", std::nullopt, kPair, true},
        {"applied on another order", true, reversed, true},
        {"applied on another mode", true, mirrored, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowDisplayRecoveryState state = maximalState().recoveryStates[0];
        state.targetApplied = c.targetApplied;
        EXPECT_EQ(state.needsTargetApplication(c.key), c.needs);
    }
}

TEST(DisplayIdentityOrderTest, SortsByUpperCaseUuidText) {
    // The inputs are out of order and one is in lower case. In the printed text digits sort before
    // letters, so 00000009 comes before 0000000A and 90000000 before A0000000.
    std::vector<DisplayIdentityID> ids{
        display("a0000000-0000-0000-0000-000000000000"), display("90000000-0000-0000-0000-000000000000"),
        display("0000000A-0000-0000-0000-000000000000"), display("00000009-0000-0000-0000-000000000000")};
    sortDisplayIdentityIDs(ids);
    std::string order;
    for (const DisplayIdentityID& id : ids) order += id.rawValue.uuidString().substr(0, 8) + " ";
    EXPECT_EQ(order, "00000009 0000000A 90000000 A0000000 ");
}

}  // namespace
}  // namespace quorvane

/*
 * Checks the stored JSON forms of display identities, evidence and topology keys, how keys and
 * snapshots compare, and the label made for an identity. Encoded text is compared exactly, so a
 * failure there means that the stored format has changed in key names, key order or letter case.
 * Decoding failures must report both the right kind and the path to the offending value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "display/DisplayIdentityLabel.h"
#include "display/DisplayTopology.h"
#include "model/DisplayIdentity.h"
#include "model/DisplayTopologyKey.h"
#include "support/JsonRoundTrip.h"

namespace quorvane {
namespace {

using testing::decodingError;
using testing::expectExactRoundTrip;

// The parse result is dereferenced unchecked, so the text must be a well-formed UUID.
DisplayIdentityID display(const char* text) {
    return DisplayIdentityID{*Uuid::parse(text)};
}

// Written in lower case here but expected in upper case in the JSON below, so parsing accepts
// lower case and encoding writes upper case.
const DisplayIdentityID kOffice = display("1a2b3c4d-5e6f-7081-92a3-b4c5d6e7f809");
const DisplayIdentityID kLaptop = display("00000000-0000-4000-8000-000000000001");

TEST(DisplayIdentityJsonTest, StoredTypesRoundTripInTheirObjectForms) {
    EXPECT_EQ(expectExactRoundTrip(kOffice), R"({"rawValue":"1A2B3C4D-5E6F-7081-92A3-B4C5D6E7F809"})");
    // Keys are written in alphabetical order, not in field order: vendor 1552 is given before
    // model 41002 but comes out last. The serial is the largest unsigned 32-bit value, which a
    // signed 32-bit type could not hold.
    EXPECT_EQ(expectExactRoundTrip(
                  KnownDisplayIdentity{kOffice, {kLaptop.rawValue, true, 1552, 41002, 4294967295u}}),
              R"({"evidence":{"isBuiltIn":true,"model":41002,"serial":4294967295,)"
              R"("uuid":"00000000-0000-4000-8000-000000000001","vendor":1552},)"
              R"("id":{"rawValue":"1A2B3C4D-5E6F-7081-92A3-B4C5D6E7F809"}})");
    // An absent UUID leaves its key out instead of writing null.
    EXPECT_EQ(expectExactRoundTrip(DisplayIdentityEvidence{std::nullopt, false, 1, 2, 3}),
              R"({"isBuiltIn":false,"model":2,"serial":3,"vendor":1})");
    EXPECT_EQ(
        expectExactRoundTrip(DisplayTopologyKey{{kLaptop, kOffice}, DisplayTopologyKey::Mode::mirrored}),
        R"({"identities":[{"rawValue":"00000000-0000-4000-8000-000000000001"},)"
        R"({"rawValue":"1A2B3C4D-5E6F-7081-92A3-B4C5D6E7F809"}],"mode":"mirrored"})");
}

TEST(DisplayIdentityJsonTest, DecodingFailures) {
    // path is empty when the top-level value itself is wrong, and a list element is given by its
    // index, as in identities[0].
    struct Case {
        std::string name;
        std::function<JsonCodingError()> decode;
        JsonCodingError::Kind kind;
        std::string path;
    };
    // A value of the wrong JSON type is a typeMismatch. A value of the right type that cannot be
    // accepted is dataCorrupted: -1 is a number but not a possible vendor, and "Extended" is a
    // string but not a mode. For a missing key, the path names the key itself.
    const Case cases[] = {
        {"bare UUID for an identity",
         [] { return decodingError<DisplayIdentityID>(R"("1A2B3C4D-5E6F-7081-92A3-B4C5D6E7F809")"); },
         JsonCodingError::Kind::typeMismatch, ""},
        {"bare UUID inside a key",
         [] {
             return decodingError<DisplayTopologyKey>(
                 R"({"identities":["1A2B3C4D-5E6F-7081-92A3-B4C5D6E7F809"],"mode":"extended"})");
         },
         JsonCodingError::Kind::typeMismatch, "identities[0]"},
        {"evidence without serial",
         [] { return decodingError<DisplayIdentityEvidence>(R"({"isBuiltIn":false,"vendor":1,"model":2})"); },
         JsonCodingError::Kind::keyNotFound, "serial"},
        {"negative vendor",
         [] {
             return decodingError<DisplayIdentityEvidence>(
                 R"({"isBuiltIn":false,"vendor":-1,"model":2,"serial":3})");
         },
         JsonCodingError::Kind::dataCorrupted, "vendor"},
        {"mode in another letter case",
         [] { return decodingError<DisplayTopologyKey>(R"({"identities":[],"mode":"Extended"})"); },
         JsonCodingError::Kind::dataCorrupted, "mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JsonCodingError error = c.decode();
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.codingPath, c.path);
    }
    // An explicit null is read as no UUID, the same as a missing key.
    const auto nullUuid = decodeJsonText<DisplayIdentityEvidence>(
        R"({"uuid":null,"isBuiltIn":true,"vendor":1,"model":2,"serial":3})");
    ASSERT_TRUE(nullUuid.hasValue());
    EXPECT_FALSE(nullUuid->uuid.has_value());
}

TEST(DisplayTopologyKeyTest, IsAnOrderedListNotASet) {
    const DisplayTopologyKey forward{{kLaptop, kOffice}, DisplayTopologyKey::Mode::extended};
    const DisplayTopologyKey backward{{kOffice, kLaptop}, DisplayTopologyKey::Mode::extended};
    EXPECT_NE(forward, backward);
    // Hashes may collide in general, but for these fixed values the difference shows that order
    // enters the hash. Simply adding up the element hashes would give both lists the same result.
    EXPECT_NE(std::hash<DisplayTopologyKey>{}(forward), std::hash<DisplayTopologyKey>{}(backward));
    DisplayTopologyKey mirrored = forward;
    mirrored.mode = DisplayTopologyKey::Mode::mirrored;
    EXPECT_NE(std::hash<DisplayTopologyKey>{}(forward), std::hash<DisplayTopologyKey>{}(mirrored));
    // Hashes a separate copy, so the result has to depend on the contents and not on where they
    // are stored.
    EXPECT_EQ(std::hash<DisplayTopologyKey>{}(forward),
              std::hash<DisplayTopologyKey>{}(DisplayTopologyKey(forward)));
}

// Every display gets the same rectangles, so tests differ only in what they set themselves. The
// visible frame starts at y 25 and ends at 25 + 1055 = 1080, the same maximum y as the frame.
TopologyDisplay topologyDisplay(std::uint32_t runtimeID, const std::string& name,
                                DisplayIdentityResolution identity) {
    TopologyDisplay result;
    result.probe.runtimeID = runtimeID;
    result.probe.name = name;
    result.identity = identity;
    result.frame = Rect(0, 0, 1920, 1080);
    result.visibleFrame = Rect(0, 25, 1920, 1055);
    return result;
}

TEST(DisplayTopologyTest, SnapshotsCompareGenerationKeyAndStandardisedRectangles) {
    DisplayTopologySnapshot snapshot;
    snapshot.generation = 4;
    snapshot.signature.displays = {
        topologyDisplay(1, "Office Monitor", DisplayIdentityResolution::resolved(kOffice))};
    snapshot.topologyKey = DisplayTopologyKey{{kOffice}, DisplayTopologyKey::Mode::extended};

    // Up to the negative-width check, other is copied afresh from snapshot before each change, so
    // each comparison tests a single field.
    DisplayTopologySnapshot other = snapshot;
    other.generation = 5;
    EXPECT_NE(snapshot, other);
    other = snapshot;
    other.topologyKey.reset();
    EXPECT_NE(snapshot, other);
    other = snapshot;
    other.signature.primaryScreenTop = 1080;
    EXPECT_NE(snapshot, other);
    // The same area given with a negative width is the same frame.
    other = snapshot;
    // Starting at x 1920 with width -1920 covers x 0 to 1920, the same area as Rect(0, 0, 1920,
    // 1080).
    other.signature.displays[0].frame = Rect(1920, 0, -1920, 1080);
    EXPECT_EQ(snapshot, other);
    // other is not reset here. It has just compared equal to snapshot, so only the probe's own
    // frame can make the difference.
    other.signature.displays[0].probe.appKitFrame = Rect(0, 0, 10, 10);
    EXPECT_NE(snapshot, other);
}

TEST(DisplayTopologyTest, OnlyAResolvedDisplayHasAnIdentity) {
    EXPECT_EQ(DisplayIdentityResolution::resolved(kOffice).identityID(), kOffice);
    // A new identity has no ID either, so callers have to handle an empty result for more than the
    // unresolved case.
    EXPECT_FALSE(DisplayIdentityResolution::newIdentity().identityID().has_value());
    EXPECT_FALSE(DisplayIdentityResolution::unresolved(DisplayIdentityResolution::Reason::duplicateUUID)
                     .identityID()
                     .has_value());
    // Issues differ by kind even for the same number, and by number even for the same kind.
    EXPECT_NE(DisplayTopologyIssue::invalidGeometry(5), DisplayTopologyIssue::unresolvedIdentity(5));
    EXPECT_NE(DisplayTopologyIssue::invalidGeometry(5), DisplayTopologyIssue::invalidGeometry(6));
}

TEST(DisplayIdentityLabelTest, NamesTheResolvedDisplayOrTheMissingIdentity) {
    DisplayTopologySnapshot snapshot;
    // Displays 2 and 3 both resolve to kOffice. The label takes the name of the first match in
    // list order, and the brackets hold the first eight digits of the identity.
    snapshot.signature.displays = {
        topologyDisplay(1, "Built-in Panel", DisplayIdentityResolution::resolved(kLaptop)),
        topologyDisplay(2, "Office Monitor", DisplayIdentityResolution::resolved(kOffice)),
        topologyDisplay(3, "Second Office Monitor", DisplayIdentityResolution::resolved(kOffice)),
    };
    EXPECT_EQ(displayIdentityLabel(kOffice, snapshot), "Office Monitor [1A2B3C4D]");
    const std::string missing = "Saved display [1A2B3C4D] (missing or unresolved)";
    EXPECT_EQ(displayIdentityLabel(kOffice, std::nullopt), missing);
    // Removes both displays that resolved to kOffice. The one added next has the expected name but
    // no resolved identity, so a matching name must not be enough.
    snapshot.signature.displays.resize(1);
    snapshot.signature.displays.push_back(
        topologyDisplay(2, "Office Monitor", DisplayIdentityResolution::newIdentity()));
    EXPECT_EQ(displayIdentityLabel(kOffice, snapshot), missing);
}

}  // namespace
}  // namespace quorvane

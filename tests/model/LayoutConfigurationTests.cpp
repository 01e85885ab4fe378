/*
 * Tests the rules for a project's layout settings, for application bundle identifiers and for the
 * JSON form of layout settings and routing rules. Validation cases start from the default
 * configuration, apply one change and compare the resulting error, with some cases breaking two
 * rules to fix the order of the checks. The identifier tests call the text check directly,
 * including on very long input. The JSON tests compare the exact encoded text, then remove or
 * spoil single keys to show which field the decoder blames.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "model/ApplicationRoutingRule.h"
#include "model/ProjectLayoutConfiguration.h"
#include "support/JsonRoundTrip.h"

namespace quorvane {
namespace {

using testing::decodingError;
using testing::expectExactRoundTrip;
using Kind = WorkspaceValidationError::Kind;

// Every ordered comparison with NaN is false, so a range check that looks for values below the
// minimum or above the maximum would let it through. The cases below guard against that.
constexpr double kConfigurationNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kConfigurationInfinity = std::numeric_limits<double>::infinity();

// The change is applied to a default configuration, and an empty failure means that the result
// must be valid.
struct ValidationCase {
    std::string name;
    std::function<void(ProjectLayoutConfiguration&)> change;
    std::optional<Kind> failure;
};

TEST(ProjectLayoutConfigurationTest, ValidatesNumbersThenIdentifiersThenUniqueness) {
    using C = ProjectLayoutConfiguration;
    // The limits themselves are allowed: 0.2 to 0.8 for the ratio and 0 to 200 for the inner gap.
    // Negative zero passes because it compares equal to zero. The margin of 201 shows that outer
    // margins have an upper limit as well.
    const ValidationCase cases[] = {
        {"default", [](C&) {}, std::nullopt},
        {"ratio 0.2", [](C& c) { c.ratio = 0.2; }, std::nullopt},
        {"ratio 0.8", [](C& c) { c.ratio = 0.8; }, std::nullopt},
        {"ratio 0.19999", [](C& c) { c.ratio = 0.19999; }, Kind::invalidLayoutConfiguration},
        {"ratio 0.80001", [](C& c) { c.ratio = 0.80001; }, Kind::invalidLayoutConfiguration},
        {"ratio NaN", [](C& c) { c.ratio = kConfigurationNaN; }, Kind::invalidLayoutConfiguration},
        {"ratio infinite", [](C& c) { c.ratio = kConfigurationInfinity; }, Kind::invalidLayoutConfiguration},
        {"gap 0", [](C& c) { c.innerGap = 0; }, std::nullopt},
        {"gap -0", [](C& c) { c.innerGap = -0.0; }, std::nullopt},
        {"gap 200", [](C& c) { c.innerGap = 200; }, std::nullopt},
        {"gap -0.5", [](C& c) { c.innerGap = -0.5; }, Kind::invalidLayoutConfiguration},
        {"gap 200.5", [](C& c) { c.innerGap = 200.5; }, Kind::invalidLayoutConfiguration},
        {"gap NaN", [](C& c) { c.innerGap = kConfigurationNaN; }, Kind::invalidLayoutConfiguration},
        {"left margin 201", [](C& c) { c.outerMargins.left = 201; }, Kind::invalidLayoutConfiguration},
        {"top margin infinite", [](C& c) { c.outerMargins.top = kConfigurationInfinity; },
         Kind::invalidLayoutConfiguration},
        {"numbers before identifiers",
         [](C& c) {
             c.ratio = 0.9;
             // An empty identifier alone gives the identifier error, so the expected kind shows
             // that the ratio was checked first.
             c.primaryApplicationBundleIdentifier = "";
         },
         Kind::invalidLayoutConfiguration},
        {"empty primary", [](C& c) { c.primaryApplicationBundleIdentifier = ""; },
         Kind::invalidRuleBundleIdentifier},
        {"valid primary", [](C& c) { c.primaryApplicationBundleIdentifier = "org.mozilla.firefox"; },
         std::nullopt},
        {"floating twice",
         [](C& c) {
             // The repeated identifiers are not neighbours, so comparing each entry with the one
             // before it would not find them.
             c.floatingApplicationBundleIdentifiers = {"com.a.app", "com.b.app", "com.a.app"};
         },
         Kind::invalidLayoutConfiguration},
        {"identifiers before uniqueness",
         [](C& c) {
             // The repeat comes before the malformed third entry, yet the identifier error is
             // expected. All identifiers must therefore be checked before any search for repeats.
             c.floatingApplicationBundleIdentifiers = {"com.a.app", "com.a.app", "com.b app"};
         },
         Kind::invalidRuleBundleIdentifier},
        {"letter case differs",
         [](C& c) {
             // Identifiers are compared exactly, so a different letter case makes a different
             // application.
             c.floatingApplicationBundleIdentifiers = {"com.a.app", "com.A.app"};
         },
         std::nullopt},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectLayoutConfiguration configuration =
            ProjectLayoutConfiguration::defaultConfiguration(ProjectID{"p"});
        c.change(configuration);
        const auto error = configuration.validate();
        // Ends the test when one side has an error and the other has none. After it, a present
        // error means that the expected kind is present too and may be read.
        ASSERT_EQ(error.has_value(), c.failure.has_value());
        if (error) {
            EXPECT_EQ(*error, WorkspaceValidationError{*c.failure});
        }
    }
}

TEST(BundleIdentifierTest, AcceptsOnlyDotSeparatedAsciiParts) {
    // At least two non-empty parts are needed, made of ASCII letters, digits and hyphens. A first
    // part of exactly "unknown" is refused even when the form is right, whereas "unknownapp" is an
    // ordinary name. The trailing newline has a row of its own because some pattern matchers let
    // an end anchor match just before it.
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {"unknown.app", false},
        {"unknown.4242", false},
        {"unknownapp.example", true},
        {"com.example app", false},
        {"com.example\n", false},
        {"com.example\u00A0", false},
        {"com", false},
        {"com..example", false},
        {".com.example", false},
        {"com.example.", false},
        {"com.my_app", false},
        {"com.ex\u00E4mple", false},
        {"Com.My-App.V2", true},
        {"a.b", true},
        {"com.my-app.build2", true},
    };
    for (const auto& [text, stable] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(isStableBundleIdentifier(text), stable);
    }
}

TEST(BundleIdentifierTest, HandlesVeryLongInput) {
    std::string parts;
    // Builds 500,000 parts of five characters, 2.5 million characters in all. A matcher that
    // recurses for each character or part could run out of stack on this.
    for (int i = 0; i < 500000; ++i) parts += "ab-1.";
    EXPECT_FALSE(isStableBundleIdentifier(parts));  // trailing dot
    // One more character completes the last part and turns the same long text into a valid
    // identifier.
    parts += "z";
    EXPECT_TRUE(isStableBundleIdentifier(parts));
    // A single long part without a dot, which fails for having too few parts.
    EXPECT_FALSE(isStableBundleIdentifier(std::string(2000000, 'a')));
    // The fault is the very last character, so the whole text has to be read, and a matcher that
    // backtracks would show it here.
    EXPECT_FALSE(isStableBundleIdentifier(parts + " "));
}

TEST(ProjectLayoutConfigurationJsonTest, RoundTripsWithAndWithoutOptionalFields) {
    ProjectLayoutConfiguration configuration =
        ProjectLayoutConfiguration::defaultConfiguration(ProjectID{"school"});
    // The two unset optional fields are left out of the text and not written as null. Whole
    // numbers in floating-point fields keep their ".0", and the keys appear in alphabetical order.
    EXPECT_EQ(expectExactRoundTrip(configuration),
              R"({"floatingApplicationBundleIdentifiers":[],"innerGap":10.0,"memberOrder":[],)"
              R"("outerMargins":{"bottom":10.0,"left":10.0,"right":10.0,"top":10.0},)"
              R"("preset":"masterAndStack","projectID":"school","ratio":0.6,"tileNewWindows":true})");
    configuration.preset = LayoutPreset::focus;
    configuration.primaryApplicationBundleIdentifier = "com.example.mail";
    configuration.floatingApplicationBundleIdentifiers = {"com.example.calc", "com.example.notes"};
    configuration.memberOrder = {WindowRecordID{*Uuid::parse("00000000-0000-0000-0000-0000000000AB")}};
    // Setting false is not the same as leaving the field unset: the key now appears in the text.
    configuration.usesManualWindowOrder = false;
    // The order is top, right, bottom, left, as the expected text shows. Four different values
    // make any swapped pair visible.
    configuration.outerMargins = {1, 2, 3, 4.5};
    EXPECT_EQ(
        expectExactRoundTrip(configuration),
        R"({"floatingApplicationBundleIdentifiers":["com.example.calc","com.example.notes"],"innerGap":10.0,)"
        R"("memberOrder":["00000000-0000-0000-0000-0000000000AB"],)"
        R"("outerMargins":{"bottom":3.0,"left":4.5,"right":2.0,"top":1.0},"preset":"focus",)"
        R"("primaryApplicationBundleIdentifier":"com.example.mail","projectID":"school","ratio":0.6,)"
        R"("tileNewWindows":true,"usesManualWindowOrder":false})");
}

TEST(ProjectLayoutConfigurationJsonTest, RequiredKeysHaveNoDefaults) {
    const Json full = toJson(ProjectLayoutConfiguration::defaultConfiguration(ProjectID{"school"}));
    // The two optional keys, primaryApplicationBundleIdentifier and usesManualWindowOrder, are not
    // in this list because the default configuration encodes without them.
    for (const char* key : {"projectID", "preset", "ratio", "innerGap", "outerMargins",
                            "floatingApplicationBundleIdentifiers", "tileNewWindows", "memberOrder"}) {
        SCOPED_TRACE(key);
        // Starts from the complete object each time, so a single key is missing per pass.
        Json json = full;
        json.erase(key);
        EXPECT_EQ(decodeJson<ProjectLayoutConfiguration>(json).error().codingPath, key);
    }
    Json json = full;
    // A string is the right type for a preset, but this text matches none of the known ones, so
    // the error is dataCorrupted.
    json["preset"] = "Grid";
    EXPECT_EQ(decodeJson<ProjectLayoutConfiguration>(json).error().kind,
              JsonCodingError::Kind::dataCorrupted);
    // Restores the valid preset, so that the path below can come from the member list alone.
    json = full;
    // Assigns a list with one element, which is why the expected path ends in [0].
    json["memberOrder"] = {"not-a-uuid"};
    EXPECT_EQ(decodeJson<ProjectLayoutConfiguration>(json).error().codingPath, "memberOrder[0]");
}

TEST(ApplicationRoutingRuleJsonTest, RoundTripsAndRequiresEveryKey) {
    // The identifier is given in lower case and expected in upper case, the form in which UUIDs
    // are written.
    const ApplicationRoutingRule rule{*Uuid::parse("a0a0a0a0-b1b1-c2c2-d3d3-e4e4e4e4e4e4"),
                                      "org.gnome.Terminal", ProjectID{"development"}, true};
    const std::string text = expectExactRoundTrip(rule);
    EXPECT_EQ(text, R"({"bundleIdentifier":"org.gnome.Terminal","id":"A0A0A0A0-B1B1-C2C2-D3D3-E4E4E4E4E4E4",)"
                    R"("isEnabled":true,"projectID":"development"})");
    for (const char* key : {"id", "bundleIdentifier", "projectID", "isEnabled"}) {
        SCOPED_TRACE(key);
        Json json = Json::parse(text);
        json.erase(key);
        EXPECT_EQ(decodeJson<ApplicationRoutingRule>(json).error().kind, JsonCodingError::Kind::keyNotFound);
    }
    // All keys are present, but isEnabled holds the number 1. It is not taken as true.
    EXPECT_EQ(
        decodingError<ApplicationRoutingRule>(
            R"({"bundleIdentifier":"a.b","id":"A0A0A0A0-B1B1-C2C2-D3D3-E4E4E4E4E4E4","isEnabled":1,"projectID":"p"})")
            .kind,
        JsonCodingError::Kind::typeMismatch);
}

}  // namespace
}  // namespace quorvane

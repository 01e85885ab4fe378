/*
 * Checks how a single window record is written to and read from JSON, and the two value checks
 * beneath it: which frames count as usable and which fingerprint fields count as blank. Two
 * builders supply the data, one record with its optional fields filled and one with them left
 * empty. Most tests encode the full record, change one key and decode it again, so an error can be
 * traced to that key through its coding path.
 */
#include "model/PersistedWindowRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/JsonRoundTrip.h"

namespace quorvane {
namespace {

using testing::decodingError;
using testing::expectExactRoundTrip;

// Finite by itself, but the sum of two such values overflows to infinity, which the frame test
// below uses.
constexpr double kRecordLargest = std::numeric_limits<double>::max();
constexpr double kRecordInfinity = std::numeric_limits<double>::infinity();

// The parse result is dereferenced without a check, so the text must be a valid UUID.
Uuid uuid(const char* text) {
    return *Uuid::parse(text);
}

const WindowRecordID kRecordID{uuid("6F9619FF-8B86-D011-B42D-00CF4FC964FF")};

// Fills the optional fields with values that differ from each other, so that a swapped pair would
// show; the freeform and saved frames differ for that reason. The fractions, such as .125 and .25,
// have exact binary forms and survive the text unchanged. A negative process identifier and the
// largest 32-bit unsigned window number cover the edges of the integers.
PersistedWindowRecord maximalRecord() {
    PersistedWindowRecord record;
    record.id = kRecordID;
    record.membership = WindowMembership::project(ProjectID{"school"});
    record.assignmentOrigin = AssignmentOrigin::applicationRule(uuid("11111111-2222-3333-4444-555555555555"));
    record.layoutOverride = WindowLayoutOverride::floating;
    record.freeformFrame = CodableFrame{-10.5, 20, 800, 600};
    record.fingerprint = {"com.example.editor", "main", "/tmp/a.txt", "a.txt", "AXWindow",
                          "AXStandardWindow"};
    record.savedFrame = CodableFrame{0, 25, 1024.25, 768};
    record.lastFocusedAt = 700000000.125;
    record.quorvaneOwnedMinimizedState = true;
    record.pendingMinimize = PendingMinimize{ProjectID{"development"}, 700000001};
    record.closedInProcess = ClosedWindowProcess{4242, 699999999.5};
    record.windowServerIdentity = WindowServerIdentity{-7, 699999000, 4294967295u};
    record.lastSeenAt = 700000002;
    return record;
}

// Sets the ID, membership, origin and bundle. The rest keeps its defaults, which the round-trip
// test then spells out: automatic layout, a last-seen time of 0 and no owned minimized state.
PersistedWindowRecord minimalRecord() {
    PersistedWindowRecord record;
    record.id = kRecordID;
    record.membership = WindowMembership::unassigned();
    record.assignmentOrigin = AssignmentOrigin::manual();
    record.fingerprint.bundleIdentifier = "x11.XTerm";
    return record;
}

TEST(PersistedWindowRecordJsonTest, RoundTripsMaximalAndMinimalRecordsExactly) {
    // The expected text pins the stored form: keys in alphabetical order, floating-point fields
    // with a decimal part (`20.0`), and integers such as the process identifier without one.
    EXPECT_EQ(
        expectExactRoundTrip(maximalRecord()),
        R"({"assignmentOrigin":{"applicationRule":{"ruleID":"11111111-2222-3333-4444-555555555555"}},)"
        R"("closedInProcess":{"launchedAt":699999999.5,"processIdentifier":4242},)"
        R"("fingerprint":{"accessibilityIdentifier":"main","bundleIdentifier":"com.example.editor","document":"/tmp/a.txt","normalizedTitle":"a.txt","role":"AXWindow","subrole":"AXStandardWindow"},)"
        R"("freeformFrame":{"height":600.0,"width":800.0,"x":-10.5,"y":20.0},)"
        R"("id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","lastFocusedAt":700000000.125,"lastSeenAt":700000002.0,)"
        R"("layoutOverride":"floating","membership":{"project":{"_0":"school"}},)"
        R"("pendingMinimize":{"projectID":"development","requestedAt":700000001.0},)"
        R"("quorvaneOwnedMinimizedState":true,"savedFrame":{"height":768.0,"width":1024.25,"x":0.0,"y":25.0},)"
        R"("windowServerIdentity":{"launchedAt":699999000.0,"processIdentifier":-7,"windowNumber":4294967295}})");
    // Empty optionals are left out of the text and not written as null, inside the fingerprint as
    // well. A choice without data is an object with an empty body, as in `{"manual":{}}`.
    EXPECT_EQ(expectExactRoundTrip(minimalRecord()),
              R"({"assignmentOrigin":{"manual":{}},"fingerprint":{"bundleIdentifier":"x11.XTerm"},)"
              R"("id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","lastSeenAt":0.0,"layoutOverride":"automatic",)"
              R"("membership":{"unassigned":{}},"quorvaneOwnedMinimizedState":false})");
}

// Starts from the full record, so the key being changed is known to be present and is the sole
// difference in each round.
TEST(PersistedWindowRecordJsonTest, EveryRequiredKeyIsRequiredAndEveryOptionalOneMayBeMissingOrNull) {
    const Json full = toJson(maximalRecord());
    for (const char* key : {"id", "membership", "assignmentOrigin", "layoutOverride", "fingerprint",
                            "quorvaneOwnedMinimizedState", "lastSeenAt"}) {
        SCOPED_TRACE(key);
        Json json = full;
        json.erase(key);
        const auto decoded = decodeJson<PersistedWindowRecord>(json);
        ASSERT_FALSE(decoded.hasValue());
        EXPECT_EQ(decoded.error().kind, JsonCodingError::Kind::keyNotFound);
        // These keys sit at the top level of the record, so the coding path is the bare key.
        EXPECT_EQ(decoded.error().codingPath, key);
    }
    for (const char* key : {"freeformFrame", "savedFrame", "lastFocusedAt", "pendingMinimize",
                            "closedInProcess", "windowServerIdentity"}) {
        SCOPED_TRACE(key);
        for (const bool asNull : {false, true}) {
            Json json = full;
            if (asNull) {
                json[key] = nullptr;
            } else {
                json.erase(key);
            }
            const auto decoded = decodeJson<PersistedWindowRecord>(json);
            ASSERT_TRUE(decoded.hasValue()) << message(decoded.error());
            // A null is read like a missing key and does not return on encoding, so both spellings
            // end in the same stored form.
            EXPECT_EQ(toJson(*decoded).contains(key), false);
        }
    }
    // The launch time is optional inside the process object too: without it the object still
    // decodes, with that one field empty.
    Json withoutLaunch = full;
    withoutLaunch["closedInProcess"].erase("launchedAt");
    EXPECT_FALSE(decodeJson<PersistedWindowRecord>(withoutLaunch)->closedInProcess->launchedAt.has_value());
}

// The lower-case text must give the same ID as the upper-case constant, while text that is no UUID
// fails at the path `id`.
TEST(PersistedWindowRecordJsonTest, IdentityMustBeAUuidInAnyCase) {
    Json json = toJson(maximalRecord());
    json["id"] = "6f9619ff-8b86-d011-b42d-00cf4fc964ff";
    EXPECT_EQ(decodeJson<PersistedWindowRecord>(json)->id, kRecordID);
    json["id"] = "window-1";
    EXPECT_EQ(decodeJson<PersistedWindowRecord>(json).error().codingPath, "id");
}

struct FrameCase {
    std::string name;
    CodableFrame frame;
    bool valid;
};

// Runs the same frames through `validatedRect` and through the record decoder and expects the same
// verdict from both, so the two checks cannot drift apart unnoticed. The overflow case has four
// finite numbers, but x + width is infinite, which makes the frame invalid even though each number
// passes alone.
TEST(CodableFrameTest, StoredFrameTestAppliesToValidatedRectAndDecoding) {
    const Rect infinite = Rect::infinite();
    const FrameCase cases[] = {
        {"ordinary", {10, 20, 300, 200}, true},
        {"negative origin", {-1500, -40, 300, 200}, true},
        {"zero width", {10, 20, 0, 200}, false},
        {"negative height", {10, 20, 300, -1}, false},
        {"NaN x", {std::nan(""), 20, 300, 200}, false},
        {"infinite y", {10, kRecordInfinity, 300, 200}, false},
        {"x + width overflows", {kRecordLargest, 0, kRecordLargest, 10}, false},
        {"the infinite rectangle",
         {infinite.origin.x, infinite.origin.y, infinite.size.width, infinite.size.height},
         false},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Rect> rect = c.frame.validatedRect();
        EXPECT_EQ(rect.has_value(), c.valid);
        if (rect) {
            // A valid frame comes back with its numbers unchanged, without rounding or clamping.
            EXPECT_EQ(*rect, Rect(c.frame.x, c.frame.y, c.frame.width, c.frame.height));
        }
        // JSON holds no NaN or infinity; the decoder's own test is seen through finite numbers only.
        if (!std::isfinite(c.frame.x) || !std::isfinite(c.frame.y)) continue;
        Json record = toJson(maximalRecord());
        record["savedFrame"] = toJson(c.frame);
        const auto decoded = decodeJson<PersistedWindowRecord>(record);
        EXPECT_EQ(decoded.hasValue(), c.valid);
        if (!decoded) {
            // The key is present and holds numbers, so the failure is reported as corrupt data and
            // not as a missing key, with the path of the frame itself.
            EXPECT_EQ(decoded.error().kind, JsonCodingError::Kind::dataCorrupted);
            EXPECT_EQ(decoded.error().codingPath, "savedFrame");
            EXPECT_EQ(decoded.error().description,
                      "A saved frame must contain finite coordinates and a positive size.");
        }
    }
}

// An absent optional field is fine, a present but blank one is not. Blank covers more than ASCII
// spaces: the subrole case uses U+2028, the Unicode line separator. With both document and role
// blank, the document is reported, as it comes first in the order of the fields.
TEST(WindowFingerprintTest, ValidateNamesTheFirstBlankField) {
    struct Case {
        std::string name;
        WindowFingerprint fingerprint;
        // The field that the error should name; empty means the fingerprint is valid.
        std::optional<std::string> field;
    };
    const Case cases[] = {
        {"all present", {"com.example", "id", "doc", "title", "AXWindow", "AXStandardWindow"}, std::nullopt},
        {"only the bundle", {"com.example", {}, {}, {}, {}, {}}, std::nullopt},
        {"blank bundle", {"\n", {}, {}, {}, {}, {}}, "bundleIdentifier"},
        {"blank role", {"com.example", {}, {}, {}, " ", {}}, "role"},
        {"blank document and role", {"com.example", {}, "\t", {}, " ", {}}, "document"},
        {"blank subrole", {"com.example", {}, {}, {}, {}, "\u2028"}, "subrole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = c.fingerprint.validate(kRecordID);
        if (!c.field) {
            EXPECT_FALSE(error.has_value());
            // A valid case has no error to compare, so the checks below must be skipped.
            continue;
        }
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, WorkspaceValidationError::invalidFingerprint(kRecordID, *c.field));
    }
    // Pins the readable message, which contains both the record ID and the name of the field.
    EXPECT_EQ(message(*WindowFingerprint{" ", {}, {}, {}, {}, {}}.validate(kRecordID)),
              "Window record 6F9619FF-8B86-D011-B42D-00CF4FC964FF has an invalid bundleIdentifier "
              "fingerprint value.");
}

}  // namespace
}  // namespace quorvane

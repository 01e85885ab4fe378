/*
 * Pins down how JSON text turns into model values and back, and what error results when it cannot.
 * Number decoding is checked by running each text through five target types and comparing a short
 * outcome string. Error tests decode broken project lists and compare the kind of error and the
 * path to the faulty field, which users of the decoder rely on to locate a problem. The remaining
 * tests cover the normal form of UUIDs and the refusal to encode infinity or NaN.
 */
#include "model/JsonCoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "model/PersistedWindowRecord.h"
#include "model/VirtualProject.h"
#include "support/JsonRoundTrip.h"

namespace quorvane {
namespace {

using CodingKind = JsonCodingError::Kind;
using testing::decodingError;

// Decodes `text` as T; returns "ok:<value>" or the error kind, so a table can state either.
template <class T>
std::string outcome(const std::string& text) {
    // A decoded value is shown by encoding it again, which keeps the types apart in the table: 3
    // read as an integer gives "ok:3", read as a double "ok:3.0". Going through Json also makes an
    // 8-bit value appear as a number and not as a character.
    const auto decoded = decodeJsonText<T>(text);
    if (decoded) return "ok:" + Json(*decoded).dump();
    switch (decoded.error().kind) {
        case CodingKind::dataCorrupted:
            return "dataCorrupted";
        case CodingKind::typeMismatch:
            return "typeMismatch";
        // No row expects this text, so an error of another kind fails the comparison.
        default:
            return "other";
    }
}

// One input text with the expected outcome for each of the five target types, in the form that
// outcome returns.
struct NumberCase {
    std::string text;
    std::string uint8;
    std::string uint32;
    std::string int32;
    std::string int64;
    std::string number;
};

TEST(JsonCodingTest, NumbersDecodeOnlyWithinTheirFieldsRange) {
    // The rows sit on both sides of each type's limits, such as 255 and 256 for eight bits. A
    // number that does not fit is dataCorrupted, while a string or boolean is typeMismatch. As
    // doubles, 9223372036854775807 and the next integer give the same result, because the first
    // has no exact double and rounds up to 2 to the power 63.
    const NumberCase cases[] = {
        {"0", "ok:0", "ok:0", "ok:0", "ok:0", "ok:0.0"},
        {"255", "ok:255", "ok:255", "ok:255", "ok:255", "ok:255.0"},
        {"256", "dataCorrupted", "ok:256", "ok:256", "ok:256", "ok:256.0"},
        {"-1", "dataCorrupted", "dataCorrupted", "ok:-1", "ok:-1", "ok:-1.0"},
        {"4294967295", "dataCorrupted", "ok:4294967295", "dataCorrupted", "ok:4294967295", "ok:4294967295.0"},
        {"4294967296", "dataCorrupted", "dataCorrupted", "dataCorrupted", "ok:4294967296", "ok:4294967296.0"},
        {"-2147483648", "dataCorrupted", "dataCorrupted", "ok:-2147483648", "ok:-2147483648",
         "ok:-2147483648.0"},
        {"-2147483649", "dataCorrupted", "dataCorrupted", "dataCorrupted", "ok:-2147483649",
         "ok:-2147483649.0"},
        {"9223372036854775807", "dataCorrupted", "dataCorrupted", "dataCorrupted", "ok:9223372036854775807",
         "ok:9.223372036854776e+18"},
        {"9223372036854775808", "dataCorrupted", "dataCorrupted", "dataCorrupted", "dataCorrupted",
         "ok:9.223372036854776e+18"},
        // Written with a fraction or exponent: accepted when it is a whole number in range.
        {"3.0", "ok:3", "ok:3", "ok:3", "ok:3", "ok:3.0"},
        {"2e2", "ok:200", "ok:200", "ok:200", "ok:200", "ok:200.0"},
        {"3.5", "dataCorrupted", "dataCorrupted", "dataCorrupted", "dataCorrupted", "ok:3.5"},
        {"9.3e18", "dataCorrupted", "dataCorrupted", "dataCorrupted", "dataCorrupted", "ok:9.3e+18"},
        {"\"3\"", "typeMismatch", "typeMismatch", "typeMismatch", "typeMismatch", "typeMismatch"},
        {"true", "typeMismatch", "typeMismatch", "typeMismatch", "typeMismatch", "typeMismatch"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The type is given explicitly since it cannot be deduced from the text. EXPECT lets all
        // five columns report even when one fails.
        EXPECT_EQ(outcome<std::uint8_t>(c.text), c.uint8);
        EXPECT_EQ(outcome<std::uint32_t>(c.text), c.uint32);
        EXPECT_EQ(outcome<std::int32_t>(c.text), c.int32);
        EXPECT_EQ(outcome<std::int64_t>(c.text), c.int64);
        EXPECT_EQ(outcome<double>(c.text), c.number);
    }
}

TEST(JsonCodingTest, ErrorsNameTheirKindAndCodingPath) {
    struct Case {
        std::string text;
        CodingKind kind;
        std::string path;
    };
    // A valid project placed before the broken one, so the expected path starts with [1] and
    // proves that the index is counted and not fixed at zero.
    const std::string good = R"({"id":"a","name":"A","symbolName":"star.fill","color":"red","sortOrder":0})";
    // A missing key and a key holding null are different errors at the same path. An object where
    // the list should be, or text that breaks off, fails before any element is entered, so the
    // path is empty.
    const Case cases[] = {
        {"[" + good + R"(,{"id":"b","symbolName":"star.fill","color":"red","sortOrder":1}])",
         CodingKind::keyNotFound, "[1].name"},
        {"[" + good + R"(,{"id":"b","name":null,"symbolName":"star.fill","color":"red","sortOrder":1}])",
         CodingKind::valueNotFound, "[1].name"},
        {R"([{"id":"a","name":"A","symbolName":"star.fill","color":"red","sortOrder":0,"shortcut":{"keyCode":"1","modifiers":2,"keyEquivalent":"1"}}])",
         CodingKind::typeMismatch, "[0].shortcut.keyCode"},
        {R"([{"id":"a","name":"A","symbolName":"star.fill","color":"teal","sortOrder":0}])",
         CodingKind::dataCorrupted, "[0].color"},
        {R"({"id":"a"})", CodingKind::typeMismatch, ""},
        {"[" + good + ",", CodingKind::dataCorrupted, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const JsonCodingError error = decodingError<std::vector<VirtualProject>>(c.text);
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.codingPath, c.path);
    }
    // The full message puts the path and a colon before the description.
    EXPECT_EQ(message(decodingError<std::vector<VirtualProject>>(cases[0].text)),
              "[1].name: No value associated with key \"name\".");
    EXPECT_EQ(decodingError<VirtualProject>("{").description, "The given data was not valid JSON.");
}

TEST(JsonCodingTest, UuidsAreReadInAnyCaseAndWrittenInUpperCase) {
    const auto decoded = decodeJsonText<Uuid>(R"("6f9619ff-8b86-d011-b42d-00cf4fc964ff")");
    ASSERT_TRUE(decoded.hasValue());
    // The text was read in lower case, so equality with the input is not expected here. Anything
    // comparing encoded UUIDs as text has to use the upper-case form.
    EXPECT_EQ(toJson(*decoded).dump(), R"("6F9619FF-8B86-D011-B42D-00CF4FC964FF")");
    // The last group is missing. The JSON value does have the right type, a string, so the error
    // is dataCorrupted and not typeMismatch.
    const JsonCodingError error = decodingError<Uuid>(R"("6f9619ff-8b86-d011-b42d")");
    EXPECT_EQ(error.kind, CodingKind::dataCorrupted);
    EXPECT_EQ(error.description, "Attempted to decode UUID from invalid UUID string.");
}

TEST(JsonCodingTest, EncodingRefusesNumbersThatJsonCannotHold) {
    PersistedWindowRecord record;
    record.fingerprint.bundleIdentifier = "com.example.app";
    // JSON has no number for infinity. The bad value sits in a nested object to show that encoding
    // errors also carry the full path.
    record.windowServerIdentity = WindowServerIdentity{42, std::numeric_limits<double>::infinity(), 7};
    const auto encoded = encodeJson(record);
    // Stops the test if encoding succeeded, because there would be no error to read below.
    ASSERT_FALSE(encoded.hasValue());
    EXPECT_EQ(encoded.error().kind, CodingKind::invalidValue);
    EXPECT_EQ(encoded.error().codingPath, "windowServerIdentity.launchedAt");

    // Makes the first field valid again. With two bad fields the reported path would depend on the
    // order of encoding.
    record.windowServerIdentity->launchedAt = 1.5;
    record.lastSeenAt = std::nan("");
    EXPECT_EQ(encodeJson(record).error().codingPath, "lastSeenAt");
}

}  // namespace
}  // namespace quorvane

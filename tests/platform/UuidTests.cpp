/*
 * Checks UUIDs from text to bytes and back, together with the two generators that make them.
 * Parsing, printing, ordering and hashing are tested on fixed values, so the expected results can
 * be written out. Name-based UUIDs are compared with known answers, while random ones can be
 * judged just by their version, variant and distinctness. The simulated generator replaces
 * randomness with a counter, which makes its output predictable down to the last digit.
 */
#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "platform/Uuid.h"
#include "platform/linux/SystemUuidGenerator.h"
#include "platform/sim/SimUuidGenerator.h"

namespace quorvane {
namespace {

// Reports malformed text as a test failure but still returns a value, the nil UUID, so the
// constants below can be initialised without reading an empty optional.
Uuid uuid(std::string_view text) {
    const auto parsed = Uuid::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(Uuid{});
}

// The standard namespace identifiers for DNS names, URLs and object identifiers. They differ in
// the fourth byte alone, so a generator that ignored part of the namespace could confuse them.
const Uuid namespaceDns = uuid("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
const Uuid namespaceUrl = uuid("6ba7b811-9dad-11d1-80b4-00c04fd430c8");
const Uuid namespaceOid = uuid("6ba7b812-9dad-11d1-80b4-00c04fd430c8");

// The version sits in the upper half of byte 6: in 886313E1-3B8A-5372-9B90-0C9AEE199E5D that byte
// is 0x53, which gives 5.
int version(const Uuid& value) {
    return value.bytes[6] >> 4;
}
// The standard variant has 10 as the top two bits of byte 8, with the other six free: 0x9B & 0xC0
// is 0x80, so 9B passes.
bool hasStandardVariant(const Uuid& value) {
    return (value.bytes[8] & 0xC0) == 0x80;
}

TEST(UuidV5, MatchesKnownValues) {
    struct Case {
        Uuid nameSpace;
        std::string name;
        std::string expected;
    };
    // An empty name is valid input, and a name is hashed as raw bytes, so text outside ASCII
    // depends on its encoding.
    const Case cases[] = {
        {namespaceDns, "python.org", "886313E1-3B8A-5372-9B90-0C9AEE199E5D"},
        {namespaceDns, "www.example.com", "2ED6657D-E927-568B-95E1-2665A8AEA6A2"},
        {namespaceUrl, "https://example.com/", "DD2C1780-811A-5296-81C5-178A0EF488BC"},
        {namespaceOid, "", "0A68EB57-C88A-5F34-9E9D-27F85E68AF4F"},
        {namespaceDns, "\xE5\x90\x8D\xE5\x89\x8D", "96664380-FFD9-5E91-967C-141EE634109F"},  // UTF-8 bytes
    };
    SystemUuidGenerator generator;
    for (const auto& c : cases) {
        EXPECT_EQ(uuidV5(c.nameSpace, c.name).uuidString(), c.expected) << c.name;
        EXPECT_EQ(generator.makeNameBased(c.nameSpace, c.name).uuidString(), c.expected) << c.name;
    }
}

TEST(UuidText, ParsesAnyCaseAndPrintsUpperCase) {
    const std::string upper = "886313E1-3B8A-5372-9B90-0C9AEE199E5D";
    for (const std::string& text : {upper, std::string("886313e1-3b8a-5372-9b90-0c9aee199e5d"),
                                    std::string("886313e1-3B8a-5372-9b90-0C9aEE199e5D")}) {
        const auto parsed = Uuid::parse(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(parsed->uuidString(), upper);
        // The bytes stand in the order of the text, first pair first, with no swapping of the
        // leading groups.
        EXPECT_EQ(parsed->bytes[0], 0x88);
        EXPECT_EQ(parsed->bytes[15], 0x5D);
    }
}

TEST(UuidText, RejectsMalformedText) {
    // From the wrong separator onwards the rows are exactly 36 characters long, so a length check
    // alone would let them through.
    for (const std::string_view text : {
             "",
             "886313E1-3B8A-5372-9B90-0C9AEE199E5",    // too short
             "886313E1-3B8A-5372-9B90-0C9AEE199E5D0",  // too long
             "886313E1+3B8A-5372-9B90-0C9AEE199E5D",   // wrong separator
             "886313E13-B8A-5372-9B90-0C9AEE199E5D",   // hyphen misplaced
             "886313G1-3B8A-5372-9B90-0C9AEE199E5D",   // not hexadecimal
             "{886313E1-3B8A-5372-9B90-0C9AEE199E}",   // braces
             "886313E1 3B8A 5372 9B90 0C9AEE199E5D",   // blanks
             "886313E13B8A53729B900C9AEE199E5D0000",   // no hyphens
         })
        EXPECT_FALSE(Uuid::parse(text).has_value()) << text;
}

TEST(UuidValue, EqualityOrderAndHashFollowTheBytes) {
    const Uuid low = uuid("00000000-0000-0000-0000-0000000000FF");
    const Uuid high = uuid("01000000-0000-0000-0000-000000000000");
    EXPECT_LT(low, high);  // the first byte decides, not the last
    EXPECT_EQ(low, uuid("00000000-0000-0000-0000-0000000000ff"));
    // Equal values have to hash alike, or the unordered set in the next test could not recognise
    // duplicates.
    EXPECT_EQ(std::hash<Uuid>{}(low), std::hash<Uuid>{}(uuid("00000000-0000-0000-0000-0000000000ff")));
    EXPECT_NE(std::hash<Uuid>{}(low), std::hash<Uuid>{}(high));
    EXPECT_TRUE(Uuid{}.isNil());
    EXPECT_FALSE(low.isNil());
}

TEST(SystemUuidGenerator, RandomValuesAreVersion4AndDistinct) {
    SystemUuidGenerator generator;
    std::unordered_set<Uuid> seen;
    for (int i = 0; i < 64; ++i) {
        const Uuid value = generator.makeRandom();
        EXPECT_EQ(version(value), 4) << value.uuidString();
        EXPECT_TRUE(hasStandardVariant(value)) << value.uuidString();
        seen.insert(value);
    }
    // A set drops repeats, so 64 entries after 64 insertions mean that no value came twice.
    EXPECT_EQ(seen.size(), 64u);
}

TEST(SimUuidGenerator, CountsUpAndNamesAreStable) {
    SimUuidGenerator generator;
    EXPECT_EQ(generator.makeRandom().uuidString(), "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(generator.makeRandom().uuidString(), "00000000-0000-4000-8000-000000000002");
    // The constructor's argument is the first number handed out, not the one before it. It fills
    // the last group, while the version digit 4 and the variant digit 8 stay fixed.
    EXPECT_EQ(SimUuidGenerator(0x0102030405FFull).makeRandom().uuidString(),
              "00000000-0000-4000-8000-0102030405FF");

    const Uuid alpha = generator.makeNameBased(namespaceDns, "alpha");
    // The first generator has already counted to two and this one is new, so equal results show
    // that names do not depend on the counter.
    EXPECT_EQ(alpha, SimUuidGenerator().makeNameBased(namespaceDns, "alpha"));
    EXPECT_NE(alpha, generator.makeNameBased(namespaceDns, "beta"));
    EXPECT_NE(alpha, generator.makeNameBased(namespaceUrl, "alpha"));
    EXPECT_EQ(version(alpha), 5);
    EXPECT_TRUE(hasStandardVariant(alpha));
}

}  // namespace
}  // namespace quorvane

/*
 * Checks the pieces of evidence that tie a saved window record to a window found later: sort keys,
 * title similarity, frame proximity, identifiers, and the tiers and reasons built on them. The
 * small helpers are tested first on plain values, then the rules that combine them on records and
 * windows that differ in one property at a time. Title similarity is also compared with a slow
 * reference implementation written here, on random texts. A missing value means that nothing can
 * be compared, which is kept apart from a score of 0.
 */
#include "windows/WindowMatchingEvidence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "windows/WindowTestSupport.h"

namespace quorvane {
namespace {

using Text = std::optional<std::string>;

TEST(RecoveryOrderTest, WindowKeysArePaddedNumbers) {
    // The process part is padded to 11 characters and the window number to 20. Eleven hold the
    // longest 32-bit value, -2147483648 with its sign, and twenty hold the largest 64-bit number,
    // so keys of one sign class line up column by column.
    EXPECT_EQ(recoveryWindowSortKey({512, 7}), "00000000512-00000000000000000007");
    EXPECT_EQ(recoveryWindowSortKey({-5, 18446744073709551615ULL}), "-0000000005-18446744073709551615");
    // Without padding the text "98" would sort after "512". The process decides first, so the
    // large window number 999999 does not matter here; the next but one line shows the window
    // number breaking a tie.
    EXPECT_TRUE(compareRecoveryWindowIDs({98, 999999}, {512, 1}));
    EXPECT_FALSE(compareRecoveryWindowIDs({512, 1}, {98, 999999}));
    EXPECT_TRUE(compareRecoveryWindowIDs({512, 1}, {512, 2}));
    // Negative process identifiers follow the text order of their keys.
    EXPECT_TRUE(compareRecoveryWindowIDs({-1, 1}, {-5, 1}));
    // The minus sign comes before the digits in ASCII, so a negative process identifier sorts
    // before a positive one even though negative ones run backwards among themselves.
    EXPECT_TRUE(compareRecoveryWindowIDs({-5, 1}, {3, 1}));
    EXPECT_TRUE(compareRecoveryRecordIDs(recordID(0x0A), recordID(0x0B)));
    EXPECT_TRUE(compareRecoveryRecordIDs(recordID(0x09), recordID(0x0A)));
}

TEST(RecoveryTitleTest, SimilarityFollowsJaroWinklerOverCharacters) {
    // For "martha" and "marhta" all 6 characters match and two stand in swapped places, so one
    // transposition counts: (1 + 1 + 5/6) / 3 = 0.9444. The shared prefix "mar" adds 3 * 0.1 of
    // the remaining 0.0556, which gives 0.9611. Case, accents, character width and runs of spaces
    // make no difference. Empty, blank or purely zero-width titles give no value instead of 0.
    const struct {
        Text a;
        Text b;
        std::optional<double> expected;
    } cases[] = {
        {"martha", "marhta", 0.9611},
        {"dixon", "dicksonx", 0.8133},
        {"ab", "ac", 0.7000},
        {"abc", "xyz", 0.0},
        {"Report  Draft", "report draft", 1.0},
        {"Café", "CAFE", 1.0},
        {"ＡＢＣ", "abc", 1.0},
        {"e\u0301x", "\u00e9x", 1.0},  // canonically equivalent
        {std::nullopt, "a", std::nullopt},
        {"", "a", std::nullopt},
        {" \t\n", "a", std::nullopt},
        {"\u200B\u200D\uFEFF", "a", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto similarity = recoveryTitleSimilarity(c.a, c.b);
        // Presence is asserted first because the comparison below dereferences the result.
        ASSERT_EQ(similarity.has_value(), c.expected.has_value()) << c.a.value_or("<none>");
        if (c.expected) {
            EXPECT_NEAR(*similarity, *c.expected, 5e-5) << *c.a << " / " << *c.b;
        }
    }
    // A skin-toned emoji is one user-perceived character, so these are 2 characters with one match:
    // m 1, t 0, jaro (1 + 1/2 + 1/2) / 3, prefix 1.
    const double jaro = (1.0 + 0.5 + 0.5) / 3.0;
    // The expected value is 0.7. Counting code points instead would see three characters with two
    // matches and a prefix of 2, which gives about 0.822, so this fails if the emoji is split.
    EXPECT_NEAR(*recoveryTitleSimilarity("👍🏽x", "👍🏽y"), (1 - jaro) * 0.1 + jaro, 1e-12);
}

// The similarity as the matching rule states it: each character of the first text is matched with the
// first unmatched equal character of the second one within the match window, found by walking the window.
double walkedJaroWinkler(const std::string& a, const std::string& b) {
    // Two texts of at most 8 characters get a window of 3. Lengths below 4 are set to 0 by hand
    // because for lengths 0 and 1 the unsigned subtraction would wrap round to a huge window.
    const std::size_t window = std::max(a.size(), b.size()) < 4 ? 0 : std::max(a.size(), b.size()) / 2 - 1;
    std::vector<bool> matchedA(a.size()), matchedB(b.size());
    double m = 0;
    // The start of the walk is clamped to 0 since i - window would wrap for the first characters.
    // With a window of 3, i = 1 looks at positions 0 to 4 of the second text.
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = i > window ? i - window : 0; j < std::min(b.size(), i + window + 1); ++j)
            if (!matchedB[j] && a[i] == b[j]) {
                // Both sides are marked so that a character of the second text serves one match
                // only, and the walk stops at the first free one even if a nearer one follows.
                matchedA[i] = matchedB[j] = true;
                ++m;
                break;
            }
    // Without a match the formula below would divide by zero.
    if (m == 0) return 0.0;
    double differing = 0;
    for (std::size_t i = 0, j = 0; i < a.size(); ++i) {
        // Pairs the matched characters of both texts in order. Both flag lists hold the same
        // number of matches, so the inner search for the next flag in the second text cannot run
        // past its end.
        if (!matchedA[i]) continue;
        while (!matchedB[j]) ++j;
        // Each pair that differs counts once, and the formula halves the sum: "th" against "ht"
        // gives 2 differing pairs and thus one transposition. The index moves past the used match
        // in the same expression.
        differing += a[i] != b[j++] ? 1 : 0;
    }
    const double jaro =
        ((m - differing / 2) / m + (m / static_cast<double>(b.size()) + m / static_cast<double>(a.size()))) /
        3;
    // The prefix bonus stops at 4 characters, so it closes at most 0.4 of the gap between the Jaro
    // value and 1.
    std::size_t prefix = 0;
    while (prefix < 4 && prefix < std::min(a.size(), b.size()) && a[prefix] == b[prefix]) ++prefix;
    return (1 - jaro) * (static_cast<double>(prefix) * 0.1) + jaro;
}

// Texts of few letters repeat their characters often, so the first free match is often not the nearest one.
TEST(RecoveryTitleTest, SimilarityOfLongTitlesFollowsTheMatchingRule) {
    // The fixed seed makes a failure repeatable with the same standard library; the distributions
    // may draw other texts with another one.
    std::mt19937 random(7);
    for (const std::size_t alphabet : {2u, 3u, 26u}) {
        for (int round = 0; round < 40; ++round) {
            const auto text = [&] {
                // The length starts at 1 because an empty title has no similarity, and the result
                // is dereferenced below without a check.
                std::string result(std::uniform_int_distribution<std::size_t>(1, 300)(random), 'a');
                for (char& c : result)
                    c = static_cast<char>(
                        'a' + std::uniform_int_distribution<std::size_t>(0, alphabet - 1)(random));
                return result;
            };
            const std::string a = text();
            const std::string b = text();
            if (a == b) continue;
            // The texts are lower-case ASCII letters, so normalisation leaves them alone and one
            // byte is one character. That is what allows the reference to walk bytes.
            EXPECT_NEAR(*recoveryTitleSimilarity(a, b), walkedJaroWinkler(a, b), 1e-12) << a << " / " << b;
        }
    }
}

TEST(RecoveryTitleTest, NormalisationKeepsInnerInvisibleCharacters) {
    EXPECT_EQ(normalizedRecoveryTitle("  Ünïcode\n  Title "), "unicode title");
    // A zero-width space stays even in front when other text follows it, while ordinary spaces and
    // line breaks at the ends are trimmed and inner runs become one space.
    EXPECT_EQ(normalizedRecoveryTitle("\u200Bx"), "\u200Bx");
    EXPECT_EQ(normalizedRecoveryTitle(std::nullopt), std::nullopt);
}

TEST(RecoveryFrameProximityTest, ComparesCentresAndSizes) {
    const CodableFrame saved{0, 0, 100, 50};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Equal frames score 1. A shift by one full width, from centre (50, 25) to (150, 25) at the
    // same size, still scores 2/3, and a far away frame scores 0.
    EXPECT_EQ(recoveryFrameProximity(saved, Rect(0, 0, 100, 50)), 1.0);
    EXPECT_NEAR(*recoveryFrameProximity(saved, Rect(100, 0, 100, 50)), 2.0 / 3.0, 1e-12);
    EXPECT_EQ(recoveryFrameProximity(saved, Rect(5000, 5000, 100, 50)), 0.0);
    // A frame without width, with a NaN or missing on either side gives no value, so it cannot be
    // mistaken for a frame that was compared and found far away.
    EXPECT_EQ(recoveryFrameProximity(saved, Rect(0, 0, 0, 50)), std::nullopt);
    EXPECT_EQ(recoveryFrameProximity(saved, Rect(nan, 0, 10, 50)), std::nullopt);
    EXPECT_EQ(recoveryFrameProximity(saved, std::nullopt), std::nullopt);
    EXPECT_EQ(recoveryFrameProximity(std::nullopt, Rect(0, 0, 100, 50)), std::nullopt);
}

TEST(SafariIdentifierTest, ItemsMustBeWellFormed) {
    const std::string uuid = "UUID=6F9619FF-8B86-D011-B42D-00C04FC964FF";
    // Both UUID and IsSecure are required, in any order, and further key=value items are accepted.
    // A repeated key, an item without "=", a malformed UUID or an IsSecure other than true or
    // false rejects the whole identifier.
    const struct {
        std::string identifier;
        bool parses;
    } cases[] = {
        {"SafariWindow?" + uuid + "&IsSecure=false", true},
        {"SafariWindow?IsSecure=true&" + uuid + "&Tab=3", true},
        {"SafariWindow?" + uuid + "&IsSecure=yes", false},
        {"SafariWindow?IsSecure=true", false},
        {"SafariWindow?" + uuid + "&IsSecure=true&IsSecure=false", false},
        {"SafariWindow?" + uuid + "&IsSecure=true&Flag", false},
        {"SafariWindow?UUID=nope&IsSecure=true", false},
        {"SafariWindow?", false},
        {"Window?" + uuid + "&IsSecure=true", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safariWindowIdentifierItems(c.identifier).has_value(), c.parses) << c.identifier;
}

TEST(StrongIdentityTest, PartsOfALaunchAreLeftOut) {
    // Long numbers and hexadecimal parts become "#", so roles from two launches compare equal.
    // Short numbers stay because they may tell windows apart: "12345" is replaced, "2024" and "12"
    // are not. A full UUID collapses to one "#", a lone "4f89" is kept, and "deadbeefcafe" stays
    // since it has no digit.
    const struct {
        const char* identifier;
        const char* withoutLaunch;
    } cases[] = {
        {"Thunar-1797543008-583738340", "Thunar-#-#"},
        {"xfce4-terminal-1797543008-12", "xfce4-terminal-#-12"},
        {"gnome-terminal-window-3f2504e0-4f89-11d3-9a0c-0305e82c3301", "gnome-terminal-window-#"},
        {"window-3f2504e0-4f89", "window-#-4f89"},
        {"window12345", "window#"},
        {"browser", "browser"},
        {"gimp-image-window-1", "gimp-image-window-1"},
        {"report-2024", "report-2024"},
        {"deadbeefcafe", "deadbeefcafe"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launchIndependentIdentifier(c.identifier), c.withoutLaunch) << c.identifier;
}

TEST(StrongIdentityTest, ConflictsAndSafariExceptions) {
    const std::string itemsA = "SafariWindow?UUID=6F9619FF-8B86-D011-B42D-00C04FC964FF&IsSecure=false";
    const std::string itemsB = "SafariWindow?IsSecure=false&UUID=6F9619FF-8B86-D011-B42D-00C04FC964FF";
    // A conflict needs a value on both sides that differs after its form is taken into account.
    // Two Thunar launches both reduce to "Thunar-#-#" and agree, while "Thunar-preferences-#" does
    // not. Safari items are compared regardless of order only for Safari's bundle and only if they
    // parse; the doubled IsSecure in the last case makes them conflict as plain text.
    const struct {
        const char* name;
        std::string bundle;
        Text recordDocument, windowDocument, recordIdentifier, windowIdentifier;
        bool conflict;
    } cases[] = {
        {"different documents", "b", "a.txt", "b.txt", std::nullopt, std::nullopt, true},
        {"empty document never conflicts", "b", "", "b.txt", std::nullopt, std::nullopt, false},
        {"different identifiers", "b", std::nullopt, std::nullopt, "x", "y", true},
        {"same Safari window in another item order", "com.apple.Safari", std::nullopt, std::nullopt, itemsA,
         itemsB, false},
        {"Safari items outside Safari", "org.other", std::nullopt, std::nullopt, itemsA, itemsB, true},
        {"window roles of two launches", "b", std::nullopt, std::nullopt, "Thunar-1797543008-583738340",
         "Thunar-1797548724-3208365301", false},
        {"window roles of two kinds", "b", std::nullopt, std::nullopt, "Thunar-1797543008-583738340",
         "Thunar-preferences-1797548724", true},
        {"malformed Safari items", "com.apple.Safari", std::nullopt, std::nullopt, itemsA + "&IsSecure=true",
         itemsB + "&IsSecure=true", true},
    };
    for (const auto& c : cases) {
        PersistedWindowRecord record = makeRecord(1, c.bundle);
        record.fingerprint.document = c.recordDocument;
        record.fingerprint.accessibilityIdentifier = c.recordIdentifier;
        WindowDescriptor window = makeWindow(10, 1, c.bundle);
        window.document = c.windowDocument;
        window.accessibilityIdentifier = c.windowIdentifier;
        EXPECT_EQ(hasConflictingStrongIdentity(record.fingerprint, window), c.conflict) << c.name;
        // With the only candidate ruled out or unproven, the reason tells the two situations
        // apart.
        EXPECT_EQ(unmatchedRecordReason(record, {&window}),
                  c.conflict ? WindowRecoveryReason::conflictingStrongIdentity
                             : WindowRecoveryReason::insufficientEvidence)
            << c.name;
    }
}

TEST(TierEvidenceTest, EachExactTierNeedsItsOwnEvidence) {
    using Tier = WindowRecoveryMatchTier;
    // The record and the window agree on everything, so each exact tier can be asked about the
    // same pair. The titles differ in case only, which still counts as exact.
    const WindowServerIdentity identity{10, 500.0, 42};
    PersistedWindowRecord record = makeRecord(1, "org.a", "Report");
    record.fingerprint.document = "doc";
    record.fingerprint.accessibilityIdentifier = "id";
    record.windowServerIdentity = identity;
    WindowDescriptor window = makeWindow(10, 1, "org.a", "report");
    window.document = "doc";
    window.accessibilityIdentifier = "id";
    window.windowServerIdentity = identity;

    EXPECT_EQ(tierEvidence(Tier::exactWindowNumber, record, window),
              (WindowRecoveryEvidence{WindowRecoveryReason::exactWindowNumber, 1.0, 1.0}));
    EXPECT_EQ(tierEvidence(Tier::exactDocument, record, window),
              (WindowRecoveryEvidence{WindowRecoveryReason::exactDocument, 1.0, 1.0}));
    EXPECT_EQ(tierEvidence(Tier::exactAccessibilityIdentifier, record, window),
              (WindowRecoveryEvidence{WindowRecoveryReason::exactAccessibilityIdentifier, 1.0, 1.0}));
    EXPECT_EQ(tierEvidence(Tier::exactTitle, record, window),
              (WindowRecoveryEvidence{WindowRecoveryReason::exactTitleAndWindowType, 1.0, 1.0}));
    // These two tiers get no evidence here even from a perfect pair, so a caller cannot obtain
    // them through this function as it does the exact ones.
    EXPECT_EQ(tierEvidence(Tier::changedTitle, record, window), std::nullopt);
    EXPECT_EQ(tierEvidence(Tier::soleCandidate, record, window), std::nullopt);

    // One differing window number within the same process instance outweighs the equal document,
    // identifier and title, and takes the evidence from all four exact tiers.
    WindowDescriptor otherWindow = window;  // same process instance, another window number
    otherWindow.windowServerIdentity->windowNumber = 43;
    for (const auto tier :
         {Tier::exactWindowNumber, Tier::exactDocument, Tier::exactAccessibilityIdentifier, Tier::exactTitle})
        EXPECT_EQ(tierEvidence(tier, record, otherWindow), std::nullopt);
    EXPECT_EQ(unmatchedRecordReason(record, {&otherWindow}), WindowRecoveryReason::conflictingStrongIdentity);
    // The same reason comes back with no candidates at all, so for a record like this it does not
    // prove that a rival window was seen.
    EXPECT_EQ(unmatchedRecordReason(record, {}), WindowRecoveryReason::conflictingStrongIdentity);

    WindowDescriptor dialog = window;
    // An exact title counts only between windows of the same type, and a differing document below
    // vetoes it as well.
    dialog.subrole = "AXDialog";
    EXPECT_EQ(tierEvidence(Tier::exactTitle, record, dialog), std::nullopt);
    WindowDescriptor otherDocument = window;
    otherDocument.document = "other";
    EXPECT_EQ(tierEvidence(Tier::exactTitle, record, otherDocument), std::nullopt);
}

TEST(RecoveryGroupingTest, WindowsWithoutPersistentIdentifierBelongToNoGroup) {
    const PersistedWindowRecord record = makeRecord(1, "org.a");
    const WindowDescriptor a = makeWindow(1, 2, "org.a");
    const WindowDescriptor earlier = makeWindow(1, 1, "org.a");
    WindowDescriptor transient = makeWindow(2, 1, "org.a");
    transient.hasPersistentBundleIdentifier = false;
    const WindowDescriptor other = makeWindow(3, 1, "org.b");

    // The groups hold pointers to the records and windows passed in, so these must outlive the
    // result. Within a group the windows are put in order, whatever their order in the input:
    // "earlier" comes last here and first in its group.
    const auto groups = groupRecoveryCandidatesByApplication({&record}, {&a, &transient, &other, &earlier});

    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups.at("org.a").records.size(), 1u);
    EXPECT_EQ(groups.at("org.a").windows, (std::vector<const WindowDescriptor*>{&earlier, &a}));
    // An application with windows but no saved record still gets a group, with an empty record
    // list.
    EXPECT_TRUE(groups.at("org.b").records.empty());
}

TEST(RecoveryRawValuesTest, TiersAndReasonsConvertBothWays) {
    // Valid numbers end at 5; one past the end and a negative number give no tier instead of an
    // invalid enum value.
    EXPECT_EQ(windowRecoveryMatchTier(5), WindowRecoveryMatchTier::soleCandidate);
    EXPECT_EQ(windowRecoveryMatchTier(6), std::nullopt);
    EXPECT_EQ(windowRecoveryMatchTier(-1), std::nullopt);
    EXPECT_EQ(rawValue(WindowRecoveryMatchTier::exactTitle), 3);
    EXPECT_EQ(rawValue(WindowRecoveryReason::changedTitleWithSupportingFrame),
              "changedTitleWithSupportingFrame");
    EXPECT_EQ(enumFromRawValue<WindowRecoveryReason>("candidateAlreadyMatched"),
              WindowRecoveryReason::candidateAlreadyMatched);
    // Names are matched exactly, so a capital first letter is already unknown.
    EXPECT_EQ(enumFromRawValue<WindowRecoveryReason>("CandidateAlreadyMatched"), std::nullopt);
}

}  // namespace
}  // namespace quorvane

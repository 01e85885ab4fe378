/*
 * Checks how saved window records are matched to the windows open now. The matcher takes both
 * lists and tries one tier of evidence after another, from window number down to a sole candidate
 * by frame, and puts each record into one of four lists: matched, pending, ambiguous or rejected.
 * A table compares whole results case by case, a second table covers the option that pairs
 * look-alike windows, and a generated crowd of records and windows checks properties such as
 * independence from input order. The helpers at the top build the inputs and print results
 * readably when a comparison fails.
 */
#include "windows/SavedWindowMatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "windows/WindowTestSupport.h"

namespace quorvane {

// Readable failures.
void PrintTo(const WindowRecoveryResult& result, std::ostream* out) {
    // GoogleTest finds this overload through the namespace of its argument, so the function has to
    // stay in the namespace of WindowRecoveryResult and outside the unnamed one.
    const auto window = [](const WindowIdentifier& id) { return recoveryWindowSortKey(id); };
    const auto evidence = [](const WindowRecoveryEvidence& e) {
        // The two measures are optional and are left out of the text when absent, which keeps "no
        // value" apart from a value of 0 in a failure message.
        std::string text(rawValue(e.reason));
        if (e.titleSimilarity) text += " sim=" + std::to_string(*e.titleSimilarity);
        if (e.frameProximity) text += " prox=" + std::to_string(*e.frameProximity);
        return text;
    };
    const auto windows = [&](const std::vector<WindowIdentifier>& ids) {
        std::string text = "[";
        for (const auto& id : ids) text += window(id) + " ";
        return text + "]";
    };
    for (const auto& m : result.matches)
        *out << "\n match " << m.recordID.rawValue.uuidString() << " " << window(m.windowID) << " tier "
             << rawValue(m.tier) << " " << evidence(m.evidence);
    for (const auto& p : result.pendingRecords)
        *out << "\n pending " << p.recordID.rawValue.uuidString() << " " << rawValue(p.reason);
    for (const auto& a : result.ambiguities)
        *out << "\n ambiguous " << a.recordID.rawValue.uuidString() << " " << windows(a.candidateWindowIDs)
             << " tier " << rawValue(a.tier) << " " << evidence(a.evidence);
    for (const auto& r : result.rejections)
        *out << "\n rejected " << r.recordID.rawValue.uuidString() << " " << windows(r.candidateWindowIDs)
             << " " << evidence(r.evidence);
    *out << "\n unmatched " << windows(result.unmatchedWindowIDs) << " reserved "
         << windows({result.reservedCandidateWindowIDs.begin(), result.reservedCandidateWindowIDs.end()});
}

namespace {

using Tier = WindowRecoveryMatchTier;
using Reason = WindowRecoveryReason;
using MatcherIds = std::vector<WindowIdentifier>;
using Reserved = std::unordered_set<WindowIdentifier>;

// All three share process 10 and differ in the element hash, so in key order they run w1, w2, w3.
constexpr WindowIdentifier w1{10, 1};
constexpr WindowIdentifier w2{10, 2};
constexpr WindowIdentifier w3{10, 3};

// With no arguments both measures are absent, as expected for untitled windows that compete by
// document or identifier. Ties at the changed-title tier pass the best values seen.
WindowRecoveryEvidence competing(std::optional<double> similarity = std::nullopt,
                                 std::optional<double> proximity = std::nullopt) {
    return {Reason::competingCandidates, similarity, proximity};
}

// Keeps the default bundle of makeWindow, as the records made with makeRecord(n) keep theirs.
WindowDescriptor untitled(const WindowIdentifier& id) {
    return makeWindow(id.processIdentifier, id.accessibilityElementHash);
}

WindowDescriptor titled(const WindowIdentifier& id, std::string title) {
    return makeWindow(id.processIdentifier, id.accessibilityElementHash, "org.example.editor",
                      std::move(title));
}

// Takes the object by value and returns the changed copy, so a case can be written as one
// expression and nested. The overload below does the same for records.
template <class F>
WindowDescriptor with(WindowDescriptor window, F change) {
    change(window);
    return window;
}

template <class F>
PersistedWindowRecord with(PersistedWindowRecord record, F change) {
    change(record);
    return record;
}

// The expected result is compared as a whole. A list that a case does not mention is therefore
// required to be empty, so an unexpected extra match or reservation fails the case.
struct MatcherCase {
    std::string name;
    std::vector<PersistedWindowRecord> records;
    std::vector<WindowDescriptor> windows;
    WindowRecoveryResult expected;
};

// Dereferences the optional, so both titles must be ones for which a similarity exists. Using the
// function itself keeps the table free of copied decimals.
double similarity(const std::string& a, const std::string& b) {
    return *recoveryTitleSimilarity(a, b);
}

TEST(SavedWindowMatcherTest, DecidesEachRecordTierByTier) {
    // The third value is the window number. A case below changes just that to 41, which makes it
    // another window of the same instance.
    const WindowServerIdentity instance{10, 777.5, 40};
    // One helper serves records and windows. A record keeps the document in its fingerprint, a
    // window directly, and only if constexpr lets the branch that does not fit the type go
    // uncompiled. Equal documents match, while "mine" against "yours" is a conflict that rejects
    // the record and leaves the window unreserved.
    const auto withDocument = [](std::string document) {
        return [document](auto& x) {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, PersistedWindowRecord>)
                x.fingerprint.document = document;
            else
                x.document = document;
        };
    };
    // Identifiers work like documents, except that number parts belonging to one launch may
    // differ. "Files-1797543008-583738340" does not conflict with "Files-1797548726-792054163", so
    // the titles decide, but it does conflict with "Files-preferences-1797548724", whose wording
    // is different.
    const auto withIdentifier = [](std::string identifier) {
        return [identifier](auto& x) {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, PersistedWindowRecord>)
                x.fingerprint.accessibilityIdentifier = identifier;
            else
                x.accessibilityIdentifier = identifier;
        };
    };
    // A shift sideways lowers the proximity by a third of the shift divided by the width. For a
    // width of 800, 600 points give 1 - 600/800/3 = 0.75, which still passes, and 601 points give
    // about 0.7496, which does not. The window must have a frame.
    const auto movedRight = [](double dx) { return [dx](WindowDescriptor& w) { w.frame->origin.x += dx; }; };
    const double changed = similarity("Quarterly report 2024", "Quarterly report 2025");
    const double changedOther = similarity("Quarterly report 2024", "Quarterly report 2023");

    // Besides the decision, each case pins down which windows are reserved, that is, withheld for
    // a record still undecided. Ambiguous records and those rejected for insufficient evidence
    // reserve windows, while a conflict of strong identity does not. A reservation can reach
    // beyond the listed candidates: two records compete for w1 by document, yet w2 is reserved as
    // well. Matched windows are neither unmatched nor reserved.
    const std::vector<MatcherCase> cases = {
        {"no windows: pending by identity stability",
         {makeRecord(1, "unknown.4242"), makeRecord(2, "org.app"), makeRecord(3, "unknown.x1")},
         {},
         {.pendingRecords = {{recordID(1), Reason::unstableApplicationIdentity},
                             {recordID(2), Reason::applicationNotRunning},
                             {recordID(3), Reason::applicationNotRunning}}}},
        {"no records: every window unmatched in key order",
         {},
         {untitled(w2), untitled({9, 50}), untitled(w1)},
         {.unmatchedWindowIDs = {{9, 50}, w1, w2}}},
        {"same window number wins over differing document and title",
         {with(makeRecord(1, "org.example.editor", "Old"),
               [&](auto& r) {
                   // The window below gets the same identity but another document and title. The
                   // match still stands, because the window number is tried first and outweighs a
                   // conflict in weaker evidence.
                   r.windowServerIdentity = instance;
                   r.fingerprint.document = "a";
               })},
         {with(titled(w1, "New"),
               [&](auto& w) {
                   // The differing title still shows in the evidence as a similarity, although it
                   // played no part in the decision.
                   w.windowServerIdentity = instance;
                   w.document = "b";
               })},
         {.matches = {{recordID(1),
                       w1,
                       Tier::exactWindowNumber,
                       {Reason::exactWindowNumber, similarity("Old", "New"), 1.0}}}}},
        {"another window number of the same instance is never paired nor reserved",
         {with(makeRecord(1, "org.example.editor", "Same"),
               [&](auto& r) { r.windowServerIdentity = instance; })},
         {with(titled(w1, "Same"),
               [&](auto& w) {
                   // Title and frame agree fully here, with 1.0 for both, and still the record is
                   // rejected: within one instance, number 40 cannot be window 41.
                   w.windowServerIdentity = instance;
                   w.windowServerIdentity->windowNumber = 41;
               })},
         {.rejections = {{recordID(1), {w1}, {Reason::conflictingStrongIdentity, 1.0, 1.0}}},
          .unmatchedWindowIDs = {w1}}},
        {"two records with one document compete for its window",
         {with(makeRecord(2), withDocument("doc")), with(makeRecord(1), withDocument("doc"))},
         {with(untitled(w1), withDocument("doc")), untitled(w2)},
         {.ambiguities = {{recordID(1), {w1}, Tier::exactDocument, competing()},
                          {recordID(2), {w1}, Tier::exactDocument, competing()}},
          .unmatchedWindowIDs = {w1, w2},
          .reservedCandidateWindowIDs = {w1, w2}}},
        {"one identifier on two windows withholds both",
         {with(makeRecord(1), withIdentifier("main"))},
         {with(untitled(w2), withIdentifier("main")), with(untitled(w1), withIdentifier("main"))},
         {.ambiguities = {{recordID(1), {w1, w2}, Tier::exactAccessibilityIdentifier, competing()}},
          .unmatchedWindowIDs = {w1, w2},
          .reservedCandidateWindowIDs = {w1, w2}}},
        {"a window role two records share: the exact titles tell the windows apart",
         {with(makeRecord(1, "org.example.editor", "Page alpha"), withIdentifier("browser")),
          with(makeRecord(2, "org.example.editor", "Page beta"), withIdentifier("browser"))},
         {with(titled(w1, "Page beta"), withIdentifier("browser")),
          with(titled(w2, "Page alpha"), withIdentifier("browser"))},
         {.matches = {{recordID(1), w2, Tier::exactTitle, {Reason::exactTitleAndWindowType, 1.0, 1.0}},
                      {recordID(2), w1, Tier::exactTitle, {Reason::exactTitleAndWindowType, 1.0, 1.0}}}}},
        {"a shared window role while both titles are generic: both records wait, both windows withheld",
         {with(makeRecord(1, "org.example.editor", "Page alpha"), withIdentifier("browser")),
          with(makeRecord(2, "org.example.editor", "Page beta"), withIdentifier("browser"))},
         {with(titled(w1, "Browser"), withIdentifier("browser")),
          with(titled(w2, "Browser"), withIdentifier("browser"))},
         {.ambiguities = {{recordID(1), {w1, w2}, Tier::exactAccessibilityIdentifier, competing()},
                          {recordID(2), {w1, w2}, Tier::exactAccessibilityIdentifier, competing()}},
          .unmatchedWindowIDs = {w1, w2},
          .reservedCandidateWindowIDs = {w1, w2}}},
        {"a shared window role with one title settled: that pair matches, the other window stays withheld",
         {with(makeRecord(1, "org.example.editor", "Page alpha"), withIdentifier("browser")),
          with(makeRecord(2, "org.example.editor", "Page beta"), withIdentifier("browser"))},
         {with(titled(w1, "Page alpha"), withIdentifier("browser")),
          with(titled(w2, "Browser"), withIdentifier("browser"))},
         {.matches = {{recordID(1), w1, Tier::exactTitle, {Reason::exactTitleAndWindowType, 1.0, 1.0}}},
          .ambiguities = {{recordID(2), {w2}, Tier::exactAccessibilityIdentifier, competing()}},
          .unmatchedWindowIDs = {w2},
          .reservedCandidateWindowIDs = {w2}}},
        {"window roles of their launch: another launch's role says nothing against the exact titles",
         {with(makeRecord(1, "org.example.editor", "Music"), withIdentifier("Files-1797543008-583738340")),
          with(makeRecord(2, "org.example.editor", "Documents"),
               withIdentifier("Files-1797543010-4261725119"))},
         {with(titled(w1, "Documents"), withIdentifier("Files-1797548724-3208365301")),
          with(titled(w2, "Music"), withIdentifier("Files-1797548726-792054163"))},
         {.matches = {{recordID(1), w2, Tier::exactTitle, {Reason::exactTitleAndWindowType, 1.0, 1.0}},
                      {recordID(2), w1, Tier::exactTitle, {Reason::exactTitleAndWindowType, 1.0, 1.0}}}}},
        {"a role of another kind still conflicts",
         {with(makeRecord(1, "org.example.editor", "Music"), withIdentifier("Files-1797543008-583738340"))},
         {with(titled(w1, "Music"), withIdentifier("Files-preferences-1797548724"))},
         {.rejections = {{recordID(1), {w1}, {Reason::conflictingStrongIdentity, 1.0, 1.0}}},
          .unmatchedWindowIDs = {w1}}},
        {"exact title with the same type",
         {makeRecord(1, "org.example.editor", "Budget  2024")},
         {titled(w1, "budget 2024"), titled(w2, "Budget")},
         {.matches = {{recordID(1), w1, Tier::exactTitle, {Reason::exactTitleAndWindowType, 1.0, 1.0}}},
          .unmatchedWindowIDs = {w2},
          .reservedCandidateWindowIDs = {}}},
        {"an unchanged title of another type is rejected, not a changed title",
         {makeRecord(1, "org.example.editor", "Budget")},
         {with(titled(w1, "Budget"), [](auto& w) { w.subrole = "AXDialog"; })},
         {.rejections = {{recordID(1), {w1}, {Reason::insufficientEvidence, 1.0, 1.0}}},
          .unmatchedWindowIDs = {w1},
          .reservedCandidateWindowIDs = {w1}}},
        {"changed title near the saved frame",
         {makeRecord(1, "org.example.editor", "Quarterly report 2024")},
         {titled(w1, "Quarterly report 2025")},
         {.matches = {{recordID(1),
                       w1,
                       Tier::changedTitle,
                       {Reason::changedTitleWithSupportingFrame, changed, 1.0}}}}},
        {"changed title needs proximity 0.75, inclusive",
         {makeRecord(1, "org.example.editor", "Quarterly report 2024")},
         {with(titled(w1, "Quarterly report 2025"), movedRight(600))},
         {.matches = {{recordID(1),
                       w1,
                       Tier::changedTitle,
                       {Reason::changedTitleWithSupportingFrame, changed, 0.75}}}}},
        {"changed title too far away is rejected",
         {makeRecord(1, "org.example.editor", "Quarterly report 2024")},
         {with(titled(w1, "Quarterly report 2025"), movedRight(601))},
         {.rejections = {{recordID(1), {w1}, {Reason::insufficientEvidence, changed, 1 - 601.0 / 800 / 3}}},
          .unmatchedWindowIDs = {w1},
          .reservedCandidateWindowIDs = {w1}}},
        {"two changed-title candidates are always ambiguous",
         {makeRecord(1, "org.example.editor", "Quarterly report 2024")},
         {titled(w1, "Quarterly report 2023"), with(titled(w2, "Quarterly report 2025"), movedRight(10))},
         {.ambiguities = {{recordID(1), {w1, w2}, Tier::changedTitle, competing(changedOther, 1.0)}},
          .unmatchedWindowIDs = {w1, w2},
          .reservedCandidateWindowIDs = {w1, w2}}},
        {"two records choosing one window at changed title",
         {makeRecord(1, "org.example.editor", "Quarterly report 2024"),
          with(makeRecord(2, "org.example.editor", "Quarterly report 2023"),
               [](auto& r) { r.savedFrame->x += 8; })},
         {titled(w1, "Quarterly report 2025")},
         {.ambiguities = {{recordID(1), {w1}, Tier::changedTitle, competing(changed, 1.0)},
                          {recordID(2),
                           {w1},
                           Tier::changedTitle,
                           competing(similarity("Quarterly report 2023", "Quarterly report 2025"),
                                     *recoveryFrameProximity(CodableFrame{108, 100, 800, 600},
                                                             Rect(100, 100, 800, 600)))}},
          .unmatchedWindowIDs = {w1},
          .reservedCandidateWindowIDs = {w1}}},
        {"sole candidate by frame",
         {makeRecord(1)},
         {untitled(w1), with(titled(w2, "Titled"), movedRight(3000))},
         {.matches = {{recordID(1),
                       w1,
                       Tier::soleCandidate,
                       {Reason::soleCandidateWithSupportingFrame, std::nullopt, 1.0}}},
          .unmatchedWindowIDs = {w2},
          .reservedCandidateWindowIDs = {}}},
        {"two sole candidates leave the record rejected",
         {makeRecord(1)},
         {untitled(w1), with(untitled(w2), movedRight(5))},
         {.rejections = {{recordID(1), {w1, w2}, {Reason::insufficientEvidence, std::nullopt, 1.0}}},
          .unmatchedWindowIDs = {w1, w2},
          .reservedCandidateWindowIDs = {w1, w2}}},
        {"all windows taken: candidate already matched",
         {with(makeRecord(1), withDocument("doc")), with(makeRecord(2), withDocument("other"))},
         {with(untitled(w1), withDocument("doc"))},
         {.matches = {{recordID(1), w1, Tier::exactDocument, {Reason::exactDocument, std::nullopt, 1.0}}},
          .rejections = {{recordID(2), {}, {Reason::candidateAlreadyMatched, std::nullopt, std::nullopt}}}}},
        {"rejection takes best similarity and proximity from different windows",
         {makeRecord(1, "org.example.editor", "Alpha")},
         {with(titled(w1, "Alpha"), [](auto& w) { w.role = "AXSheet"; }),
          with(titled(w2, "Beta"), movedRight(0))},
         {.rejections = {{recordID(1), {w1, w2}, {Reason::insufficientEvidence, 1.0, 1.0}}},
          .unmatchedWindowIDs = {w1, w2},
          .reservedCandidateWindowIDs = {w1, w2}}},
        {"windows without a persistent identifier are never matched nor reserved",
         {makeRecord(1, "org.example.editor", "Same")},
         {with(titled(w1, "Same"), [](auto& w) { w.hasPersistentBundleIdentifier = false; })},
         {.pendingRecords = {{recordID(1), Reason::applicationNotRunning}}, .unmatchedWindowIDs = {w1}}},
        {"a conflicting document keeps a window free",
         {with(makeRecord(1), withDocument("mine"))},
         {with(untitled(w1), withDocument("yours"))},
         {.rejections = {{recordID(1), {w1}, {Reason::conflictingStrongIdentity, std::nullopt, 1.0}}},
          .unmatchedWindowIDs = {w1}}},
    };
    const WindowRecoveryMatcher matcher;
    // The case name is added to the failure text, since the loop goes on after a mismatch and
    // several cases may fail in one run.
    for (const auto& c : cases) EXPECT_EQ(matcher.match(c.records, c.windows), c.expected) << c.name;
}

// Records that one title and one window role leave ambiguous, once waiting tells them apart no more: the
// saved frame decides where it tells the windows apart (size first, then position), the order only where
// it does not.
TEST(SavedWindowMatcherTest, LookAlikeWindowsGoByTheirSavedFramesBeforeTheOrder) {
    using Decision = WindowRecoveryDecision;
    // Title and identifier are the same for each record, and for each window built below, so the
    // saved frame is the only thing that can tell them apart.
    const auto record = [](std::uint8_t n, CodableFrame frame) {
        return with(makeRecord(n, "org.example.editor", "Notes"), [&](auto& r) {
            r.fingerprint.accessibilityIdentifier = "browser";
            r.savedFrame = frame;
        });
    };
    const auto window = [](const WindowIdentifier& id, Rect frame) {
        return with(titled(id, "Notes"), [&](auto& w) {
            w.accessibilityIdentifier = "browser";
            w.frame = frame;
        });
    };
    // The decision is compared too, because frame and order can lead to the same pair and only
    // this field shows which rule was used.
    struct Pairing {
        std::uint8_t record;
        WindowIdentifier window;
        Decision decision;
    };
    // In the first case record 1 is 700 wide and goes to w2, the only window of that width,
    // although their positions differ. In the second the sizes are equal, so record 1 at x 0 takes
    // w2 at 20 and record 2 at 1000 takes w1 at 990. In the third, widths 800 and 810 count as
    // equal, so record 1 takes w1 by order, even though w2 has exactly its size.
    const struct {
        const char* name;
        std::vector<PersistedWindowRecord> records;
        std::vector<WindowDescriptor> windows;
        std::vector<Pairing> expected;
    } cases[] = {
        {"sizes tell them apart, however the window manager placed them",
         {record(1, {100, 100, 700, 600}), record(2, {160, 100, 900, 600}), record(3, {220, 100, 1100, 600})},
         {window(w1, Rect(40, 40, 1100, 600)), window(w2, Rect(70, 70, 700, 600)),
          window(w3, Rect(100, 100, 900, 600))},
         {{1, w2, Decision::frame}, {2, w3, Decision::frame}, {3, w1, Decision::frame}}},
        {"one size, the positions tell them apart",
         {record(1, {0, 0, 800, 600}), record(2, {1000, 0, 800, 600})},
         {window(w1, Rect(990, 10, 800, 600)), window(w2, Rect(20, 0, 800, 600))},
         {{1, w2, Decision::frame}, {2, w1, Decision::frame}}},
        {"sizes within a few points and one position: the order",
         {record(1, {100, 100, 800, 600}), record(2, {100, 100, 810, 600})},
         {window(w1, Rect(100, 100, 810, 600)), window(w2, Rect(100, 100, 800, 600))},
         {{1, w1, Decision::order}, {2, w2, Decision::order}}},
        {"one window tells, the two others look alike",
         {record(1, {0, 0, 800, 600}), record(2, {0, 0, 800, 600}), record(3, {0, 0, 1200, 600})},
         {window(w1, Rect(0, 0, 1200, 600)), window(w2, Rect(0, 0, 800, 600)),
          window(w3, Rect(0, 0, 800, 600))},
         {{1, w2, Decision::order}, {2, w3, Decision::order}, {3, w1, Decision::frame}}},
        {"a record without a saved frame takes what the others' frames leave",
         {with(record(1, {}), [](auto& r) { r.savedFrame.reset(); }), record(2, {0, 0, 700, 600})},
         {window(w1, Rect(0, 0, 700, 600)), window(w2, Rect(0, 0, 1100, 600))},
         {{1, w2, Decision::order}, {2, w1, Decision::frame}}},
    };
    // The last two cases mix both rules. The 1200-wide window is settled by frame and the two
    // 800-wide ones by order. Likewise the record without a frame gets w2 only because record 2
    // claims w1 by its 700 width.
    for (const auto& c : cases) {
        // The option turns on pairing of records that would otherwise stay ambiguous. The table
        // further up runs without it and expects such records to wait.
        const auto result =
            WindowRecoveryMatcher{}.match(c.records, c.windows, {.pairAmbiguousInOrder = true});
        std::vector<Pairing> paired;
        // The last of the sixteen identifier bytes carries the number given to makeRecord, which
        // makes the expected pairs readable.
        for (const WindowRecoveryMatch& match : result.matches)
            paired.push_back({match.recordID.rawValue.bytes[15], match.windowID, match.decision});
        EXPECT_TRUE(result.ambiguities.empty()) << c.name;
        // Stops the test when the counts differ, because the loop below indexes both lists with
        // one counter.
        ASSERT_EQ(paired.size(), c.expected.size()) << c.name;
        // Pairs are compared by position, so the matches must also come out in ascending order of
        // the record number.
        for (std::size_t i = 0; i < paired.size(); ++i) {
            EXPECT_EQ(paired[i].record, c.expected[i].record) << c.name;
            EXPECT_EQ(paired[i].window, c.expected[i].window)
                << c.name << ", record " << int(paired[i].record);
            EXPECT_EQ(paired[i].decision, c.expected[i].decision)
                << c.name << ", record " << int(paired[i].record);
        }
    }
}

// An identity is unstable when "unknown." is followed by a whole number that fits a signed 32-bit
// integer. A sign and leading zeros are accepted. A blank, a lone sign, no digits at all or a
// value one above 2147483647 make it an ordinary identifier, and so does "unknown" anywhere but at
// the start.
TEST(SavedWindowMatcherTest, UnstableApplicationIdentities) {
    const struct {
        std::string bundle;
        bool unstable;
    } cases[] = {
        {"unknown.4242", true},        {"unknown.-5", true},         {"unknown.+7", true},
        {"unknown.007", true},         {"unknown.2147483647", true}, {"unknown.-2147483648", true},
        {"unknown.", false},           {"unknown.x1", false},        {"unknown. 7", false},
        {"unknown.2147483648", false}, {"unknown.+", false},         {"org.unknown.7", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hasUnstableApplicationIdentity(c.bundle), c.unstable) << c.bundle;

    // An ordinary identifier that merely starts with "unknown." groups like any other.
    const auto result = WindowRecoveryMatcher{}.match({makeRecord(1, "unknown.x1", "Same")},
                                                      {makeWindow(10, 1, "unknown.x1", "Same")});
    // Guards the access to the first match below. A record treated as unstable would have ended up
    // pending and left this list empty.
    ASSERT_EQ(result.matches.size(), 1u);
    EXPECT_EQ(result.matches[0].tier, Tier::exactTitle);
}

// A crowded world: several applications, repeated titles, documents and identities.
void buildWorld(std::vector<PersistedWindowRecord>& records, std::vector<WindowDescriptor>& windows) {
    // Bundles repeat every four entries and titles every six. The last bundle counts as unstable,
    // so a quarter of the records cannot be matched.
    const std::string bundles[] = {"org.a", "org.b", "org.c", "unknown.12"};
    const std::string titles[] = {"Report", "Report 2", "Notes", "", "Inbox (3)", "Inbox (4)"};
    // Record numbers run from 1 to 60 and fit the 8-bit argument of makeRecord, so no two records
    // share an identifier.
    for (int i = 0; i < 60; ++i) {
        PersistedWindowRecord record = makeRecord(static_cast<std::uint8_t>(i + 1), bundles[i % 4]);
        // The empty title stands for a record without one: the field is then left alone instead of
        // being set to an empty string.
        if (!titles[i % 6].empty()) record.fingerprint.normalizedTitle = titles[i % 6];
        // Twelve records share three document names, which makes several of them look for the same
        // document.
        if (i % 5 == 0) record.fingerprint.document = "doc" + std::to_string(i % 3);
        // The window number is i here and for the windows below. Records use multiples of 7 and
        // windows multiples of 6, so only 0 and 42 occur on both sides. Window 0 has no persistent
        // bundle identifier, which leaves 42 as the pair that can match by number.
        if (i % 7 == 0)
            record.windowServerIdentity =
                WindowServerIdentity{100 + i % 3, 5.0, static_cast<std::uint32_t>(i)};
        record.savedFrame = CodableFrame{static_cast<double>(i % 4) * 40, 0, 800, 600};
        records.push_back(record);
    }
    for (int i = 0; i < 70; ++i) {
        // The hash i * 7 + 1 is different for each i, so no two windows share an identifier even
        // though the three process numbers repeat.
        WindowDescriptor window =
            makeWindow(100 + i % 3, static_cast<std::uint64_t>(i * 7 + 1), bundles[i % 4]);
        // The shift by one keeps equal titles out of the same bundle. Records of org.a carry
        // "Report", "Notes" or "Inbox (3)", its windows "Report 2", "Inbox (4)" or none, so titles
        // there are at best similar.
        if (!titles[(i + 1) % 6].empty()) window.title = titles[(i + 1) % 6];
        // Multiples of 4 all fall on org.a, so its 18 windows carry the three names six times
        // each, and a record looking for a document finds several windows.
        if (i % 4 == 0) window.document = "doc" + std::to_string(i % 3);
        if (i % 6 == 0)
            window.windowServerIdentity =
                WindowServerIdentity{100 + i % 3, 5.0, static_cast<std::uint32_t>(i)};
        // Each eleventh window, starting with the first, is one that can be neither matched nor
        // reserved.
        window.hasPersistentBundleIdentifier = i % 11 != 0;
        // Windows and records have one size and lie at most 120 points apart. That lowers the
        // proximity by no more than 120/800/3 = 0.05, so the frame does not rule out a changed
        // title.
        window.frame = Rect(static_cast<double>(i % 5) * 30, 0, 800, 600);
        windows.push_back(window);
    }
}

TEST(SavedWindowMatcherTest, ShuffledInputsGiveTheSameResult) {
    std::vector<PersistedWindowRecord> records;
    std::vector<WindowDescriptor> windows;
    buildWorld(records, windows);
    const WindowRecoveryMatcher matcher;
    // The result for the unshuffled order is the reference for the rounds below.
    const WindowRecoveryResult expected = matcher.match(records, windows);
    // Equal results would mean little if they were empty. These checks make sure that the
    // generated data reaches the three kinds of decision that depend on comparing windows.
    ASSERT_FALSE(expected.matches.empty());
    ASSERT_FALSE(expected.ambiguities.empty());
    ASSERT_FALSE(expected.rejections.empty());
    // A fixed seed repeats the same orders on each run with a given standard library, so a failing
    // round can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 5; ++round) {
        // Each round shuffles the order left by the one before, and both lists change
        // independently.
        std::shuffle(records.begin(), records.end(), random);
        std::shuffle(windows.begin(), windows.end(), random);
        EXPECT_EQ(matcher.match(records, windows), expected) << "round " << round;
    }
}

TEST(SavedWindowMatcherTest, EveryRecordEndsInExactlyOneListAndReservedWindowsAreUnmatched) {
    std::vector<PersistedWindowRecord> records;
    std::vector<WindowDescriptor> windows;
    buildWorld(records, windows);
    const auto result = WindowRecoveryMatcher{}.match(records, windows);

    // Gathers the record identifiers from the four lists without removing duplicates, so that a
    // record reported twice stays visible.
    std::vector<WindowRecordID> seen;
    for (const auto& m : result.matches) seen.push_back(m.recordID);
    for (const auto& p : result.pendingRecords) seen.push_back(p.recordID);
    for (const auto& a : result.ambiguities) seen.push_back(a.recordID);
    for (const auto& r : result.rejections) seen.push_back(r.recordID);
    std::ranges::sort(seen);
    std::vector<WindowRecordID> all;
    for (const auto& record : records) all.push_back(record.id);
    std::ranges::sort(all);
    // Comparing sorted lists finds both faults at once: a lost record makes the list shorter, a
    // record in two lists makes it longer.
    EXPECT_EQ(seen, all);

    // Each match uses up one window and the rest must be listed as unmatched. With 70 windows, a
    // window matched twice or left out would break the sum.
    EXPECT_EQ(result.matches.size() + result.unmatchedWindowIDs.size(), windows.size());
    // A reservation only withholds a window from other uses and does not assign it, so it must
    // still appear among the unmatched ones.
    for (const auto& reserved : result.reservedCandidateWindowIDs)
        EXPECT_NE(std::ranges::find(result.unmatchedWindowIDs, reserved), result.unmatchedWindowIDs.end());
    // The list follows the matcher's own window order, which is what makes results comparable with
    // == whatever the order of the input.
    EXPECT_TRUE(std::ranges::is_sorted(result.unmatchedWindowIDs, compareRecoveryWindowIDs));
    // Every window withheld at a tier is reserved for one of its competing records.
    for (const auto& ambiguity : result.ambiguities)
        for (const auto& window : ambiguity.candidateWindowIDs)
            EXPECT_TRUE(result.reservedCandidateWindowIDs.contains(window));
}

}  // namespace
}  // namespace quorvane

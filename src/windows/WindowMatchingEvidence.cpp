/*
 * Judges how well a saved window record fits a live window, from identity, document, identifier,
 * title, type and frame. Candidates are first grouped by application and sorted, then tierEvidence
 * tests one record and window against one tier and returns evidence or nothing. Its first step is
 * a veto for windows known to be different, and its similarity figures come from the title and
 * frame functions. An absent figure means that there was nothing to compare, which is not the same
 * as 0. The functions keep no state between calls, so their results depend on the arguments alone.
 */
#include "windows/WindowMatchingEvidence.h"

#include <fmt/format.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "model/DiagnosticTexts.h"
#include "model/UnicodeText.h"
#include "windows/WindowTitleText.h"

namespace quorvane {
namespace {

constexpr std::string_view kSafariBundleIdentifier = "com.apple.Safari";
// Contains the question mark, so for an identifier with this prefix urlQuery starts right behind
// it.
constexpr std::string_view kSafariIdentifierPrefix = "SafariWindow?";

// Absent and empty text are treated alike, so neither can confirm a match nor contradict one.
bool isNonEmpty(const std::optional<std::string>& text) {
    return text && !text->empty();
}

// Both present, non-empty and different.
bool differ(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return isNonEmpty(a) && isNonEmpty(b) && *a != *b;
}

// Not the negation of differ: with a missing or empty side both return false.
bool equalNonEmpty(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return isNonEmpty(a) && isNonEmpty(b) && *a == *b;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// Plain ASCII ranges, independent of the locale. The bytes of non-ASCII UTF-8 characters are
// outside them and are therefore copied unchanged by launchIndependentIdentifier.
bool isAsciiAlphanumeric(char c) {
    return isDecimalDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Appends one run of ASCII letters and digits with its per-launch parts replaced.
void appendLaunchIndependentRun(std::string_view run, std::string& out) {
    // A run of at least 8 hexadecimal digits with both digits and letters is replaced as a whole:
    // "7f3a9c10" becomes "#". "deadbeef" has no decimal digit and may be a word, so it stays.
    const bool hexOnly = std::ranges::all_of(run, isHexDigit);
    const bool hasDigit = std::ranges::any_of(run, isDecimalDigit);
    const bool hasLetter = !std::ranges::all_of(run, isDecimalDigit);
    if (hexOnly && hasDigit && hasLetter && run.size() >= 8) {
        out += '#';
        return;
    }
    // Otherwise, stretches of 5 or more decimal digits are replaced and shorter numbers are kept:
    // "tab12345x" becomes "tab#x", while "win42" stays as it is.
    for (std::size_t i = 0; i < run.size();) {
        std::size_t end = i;
        while (end < run.size() && isDecimalDigit(run[end])) ++end;
        if (end - i >= 5) {
            out += '#';
        } else {
            // At a letter the digit scan has not moved, so one character is taken to keep the loop
            // advancing.
            end = std::max(end, i + 1);
            out += run.substr(i, end - i);
        }
        i = end;
    }
}

// Hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by hyphens.
bool isUuidText(std::string_view text) {
    // The length test also rejects the shorter piece that substr returns near the end of an
    // identifier, and it keeps the indexing below in range.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i == 8 || i == 13 || i == 18 || i == 23 ? text[i] != '-' : !isHexDigit(text[i])) return false;
    return true;
}

// Both present, non-empty, different, and different also apart from their per-launch parts.
bool identifiersConflict(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // "win-10234" and "win-88712" both reduce to "win-#" and do not conflict, while "main" and
    // "settings" do.
    return differ(a, b) && launchIndependentIdentifier(*a) != launchIndependentIdentifier(*b);
}

bool sameSafariWindow(const WindowFingerprint& fingerprint, const WindowDescriptor& window) {
    if (fingerprint.bundleIdentifier != kSafariBundleIdentifier ||
        window.bundleIdentifier != kSafariBundleIdentifier)
        return false;
    // The decoded items are compared as maps, so the order of the query items and the way they are
    // escaped make no difference. An identifier that does not parse matches nothing.
    const auto recordItems = safariWindowIdentifierItems(fingerprint.accessibilityIdentifier);
    if (!recordItems) return false;
    const auto windowItems = safariWindowIdentifierItems(window.accessibilityIdentifier);
    return windowItems && *recordItems == *windowItems;
}

// The user-perceived characters of a text, each in its canonically composed form so that canonically
// equivalent characters compare equal.
std::vector<std::string> characters(const std::string& text) {
    // ASCII is composed already.
    if (isAscii(text)) return userPerceivedCharacters(text);
    // If ICU cannot supply its normalizer or the normalization fails, the text is split as it
    // stands. Titles still compare, but canonically equivalent spellings then count as different.
    UErrorCode status = U_ZERO_ERROR;
    if (const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status); U_SUCCESS(status)) {
        const icu::UnicodeString composed = nfc->normalize(icu::UnicodeString::fromUTF8(text), status);
        if (U_SUCCESS(status)) {
            std::string composedText;
            composed.toUTF8String(composedText);
            return userPerceivedCharacters(composedText);
        }
    }
    return userPerceivedCharacters(text);
}

// The first unmatched position of one character in the second text, from a position of its list on:
// matched positions are skipped by following `next` (path halving), so every position is passed over at
// most a few times however often its character is looked for.
class UnmatchedPositions {
public:
    // The extra last entry is a sentinel that always points to itself, so a search with nothing
    // left ends at count and not past the array.
    explicit UnmatchedPositions(std::size_t count) : next_(count + 1) {
        for (std::size_t k = 0; k <= count; ++k) next_[k] = k;
    }
    // With 3 positions, after take(1) and take(2), first(1) follows 1 to 2 to 3 and returns 3,
    // meaning that none is left.
    std::size_t first(std::size_t k) {
        while (next_[k] != k) {
            next_[k] = next_[next_[k]];
            k = next_[k];
        }
        return k;
    }
    // Precondition: k is below count. Taking the sentinel would make the next search run out of
    // the array.
    void take(std::size_t k) { next_[k] = k + 1; }

private:
    std::vector<std::size_t> next_;
};

// Jaro-Winkler over user-perceived characters. Each character of `a` is matched, in order, with the first
// not yet matched equal character of `b` within the match window; the positions of each character of `b`
// are kept in a list of their own, so finding that character costs a search in its list rather than a
// walk over the window, and long texts cost about their length, not its square.
double jaroWinkler(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t la = a.size();
    const std::size_t lb = b.size();
    const std::size_t longer = std::max(la, lb);
    // Texts shorter than 4 characters get window 0, which also keeps the unsigned subtraction from
    // wrapping for lengths 0 and 1. For a longer length of 10 the window is 4.
    const std::size_t window = longer < 4 ? 0 : longer / 2 - 1;

    // The keys are views into the strings of b, which outlive this map.
    std::unordered_map<std::string_view, std::size_t> characterIndex;
    std::vector<std::vector<std::size_t>> positions;  // of each character of `b`, ascending
    for (std::size_t j = 0; j < lb; ++j) {
        // A new character is given the index of the list about to be added, so positions and the
        // map stay in step. The vector unmatched built below uses the same indexes.
        const auto [found, added] = characterIndex.try_emplace(b[j], positions.size());
        if (added) positions.emplace_back();
        positions[found->second].push_back(j);
    }
    std::vector<UnmatchedPositions> unmatched;
    unmatched.reserve(positions.size());
    for (const auto& list : positions) unmatched.emplace_back(list.size());

    std::vector<bool> matchedA(la, false);
    std::vector<bool> matchedB(lb, false);
    std::size_t m = 0;
    for (std::size_t i = 0; i < la; ++i) {
        const auto found = characterIndex.find(a[i]);
        if (found == characterIndex.end()) continue;
        const std::vector<std::size_t>& list = positions[found->second];
        UnmatchedPositions& open = unmatched[found->second];
        // Clamped at 0 because the indexes are unsigned. The upper bound is exclusive.
        const std::size_t from = i > window ? i - window : 0;
        const std::size_t to = std::min(lb, i + window + 1);
        // The binary search finds the first occurrence inside the window, and the search for open
        // positions then skips those already matched. The result is the list size if no occurrence
        // is left.
        const std::size_t k =
            open.first(static_cast<std::size_t>(std::ranges::lower_bound(list, from) - list.begin()));
        if (k == list.size() || list[k] >= to) continue;
        open.take(k);
        matchedA[i] = matchedB[list[k]] = true;
        ++m;
    }
    // Covers empty texts as well, and keeps the divisions below from dividing by zero.
    if (m == 0) return 0.0;
    // Walks the matched characters of both texts in order and counts the places where they
    // disagree. Both sides have m matches, so j finds a partner before the end of b.
    std::size_t differing = 0;
    for (std::size_t i = 0, j = 0; i < la; ++i) {
        if (!matchedA[i]) continue;
        while (!matchedB[j]) ++j;
        if (a[i] != b[j]) ++differing;
        ++j;
    }
    // For "martha" and "marhta" all 6 characters match and 2 are out of place, so t is 1 and jaro
    // is (5/6 + 1 + 1) / 3, about 0.944.
    const double md = static_cast<double>(m);
    const double t = static_cast<double>(differing) / 2.0;
    const double jaro = ((md - t) / md + (md / static_cast<double>(lb) + md / static_cast<double>(la))) / 3.0;
    std::size_t prefix = 0;
    while (prefix < 4 && prefix < la && prefix < lb && a[prefix] == b[prefix]) ++prefix;
    // A common prefix of up to 4 characters closes a tenth of the remaining gap to 1 per
    // character. In the example the prefix is 3, which gives 0.944 + 0.056 * 0.3, about 0.961.
    return (1.0 - jaro) * (static_cast<double>(prefix) * 0.1) + jaro;
}

// The query of a URL reference: the text after the first '?' up to a '#'. Absent when the text holds
// characters no URL may hold unescaped.
std::optional<std::string_view> urlQuery(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) return std::nullopt;
    }
    const std::size_t question = text.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    std::string_view query = text.substr(question + 1);
    if (const std::size_t hash = query.find('#'); hash != std::string_view::npos)
        query = query.substr(0, hash);
    return query;
}

}  // namespace

std::optional<WindowRecoveryMatchTier> windowRecoveryMatchTier(int rawValue) {
    // The range is checked before the cast. The upper bound is soleCandidate, so a tier numbered
    // above it would be refused until this line is changed.
    if (rawValue < 0 || rawValue > static_cast<int>(WindowRecoveryMatchTier::soleCandidate))
        return std::nullopt;
    return static_cast<WindowRecoveryMatchTier>(rawValue);
}

bool compareRecoveryRecordIDs(const WindowRecordID& a, const WindowRecordID& b) {
    // Byte order of the UUID is the order of its upper-case hexadecimal text.
    return a < b;
}

// Zero padding makes text order follow number order: process 42 with hash 7 becomes
// "00000000042-00000000000000000007". The sign of a negative process identifier counts towards the
// width.
std::string recoveryWindowSortKey(const WindowIdentifier& window) {
    return fmt::format("{:011d}-{:020d}", window.processIdentifier, window.accessibilityElementHash);
}

bool compareRecoveryWindowIDs(const WindowIdentifier& a, const WindowIdentifier& b) {
    // For non-negative process identifiers the fixed-width keys order exactly like the numbers.
    if (a.processIdentifier >= 0 && b.processIdentifier >= 0)
        return std::pair(a.processIdentifier, a.accessibilityElementHash) <
               std::pair(b.processIdentifier, b.accessibilityElementHash);
    // With a negative process identifier the text decides. The minus sign sorts before the digits,
    // so negatives come first, and -1 comes before -2 because their digits are compared as text.
    return recoveryWindowSortKey(a) < recoveryWindowSortKey(b);
}

bool compareRecoveryWindows(const WindowDescriptor& a, const WindowDescriptor& b) {
    return compareRecoveryWindowIDs(a.id, b.id);
}

// The groups hold the caller's pointers, so the records and windows must outlive the result. A
// group may have records without windows or windows without records.
std::map<std::string, RecoveryApplicationCandidates> groupRecoveryCandidatesByApplication(
    const std::vector<const PersistedWindowRecord*>& records,
    const std::vector<const WindowDescriptor*>& windows) {
    std::map<std::string, RecoveryApplicationCandidates> groups;
    for (const PersistedWindowRecord* record : records)
        groups[record->fingerprint.bundleIdentifier].records.push_back(record);
    // A window without a persistent bundle identifier is left out, since its identifier cannot be
    // relied on to name the same application as a saved record.
    for (const WindowDescriptor* window : windows)
        if (window->hasPersistentBundleIdentifier) groups[window->bundleIdentifier].windows.push_back(window);
    // Sorting makes the order within a group independent of the order in which records and windows
    // were passed in.
    for (auto& [bundle, group] : groups) {
        std::ranges::sort(group.records, [](const PersistedWindowRecord* a, const PersistedWindowRecord* b) {
            return compareRecoveryRecordIDs(a->id, b->id);
        });
        std::ranges::sort(group.windows, [](const WindowDescriptor* a, const WindowDescriptor* b) {
            return compareRecoveryWindows(*a, *b);
        });
    }
    return groups;
}

std::optional<std::string> normalizedRecoveryTitle(const std::optional<std::string>& title) {
    if (!title) return std::nullopt;
    return normalizedWindowTitle(*title);
}

// Normalizing and splitting a title is the costly part of a comparison. Keeping the result lets a
// caller compare one title with many others without repeating it.
RecoveryTitle prepareRecoveryTitle(const std::optional<std::string>& title) {
    RecoveryTitle prepared{normalizedRecoveryTitle(title), {}};
    if (prepared.normalized) prepared.characters = characters(*prepared.normalized);
    return prepared;
}

std::optional<double> recoveryTitleSimilarity(const RecoveryTitle& recordTitle,
                                              const RecoveryTitle& windowTitle) {
    // A missing title gives no figure, whereas two titles with nothing in common give 0.
    if (!recordTitle.normalized || !windowTitle.normalized) return std::nullopt;
    if (*recordTitle.normalized == *windowTitle.normalized) return 1.0;
    return jaroWinkler(recordTitle.characters, windowTitle.characters);
}

std::optional<double> recoveryTitleSimilarity(const std::optional<std::string>& recordTitle,
                                              const std::optional<std::string>& windowTitle) {
    const RecoveryTitle a = prepareRecoveryTitle(recordTitle);
    // Without a record title there is nothing to compare, so the window's title is not prepared at
    // all.
    if (!a.normalized) return std::nullopt;
    return recoveryTitleSimilarity(a, prepareRecoveryTitle(windowTitle));
}

// Absent if there are no windows or if no pair has two usable titles. An actual similarity of 0 is
// still reported as 0.
std::optional<double> bestRecoveryTitleSimilarity(const PersistedWindowRecord& record,
                                                  const std::vector<const WindowDescriptor*>& windows) {
    std::optional<double> best;
    for (const WindowDescriptor* window : windows) {
        const auto similarity = recoveryTitleSimilarity(record.fingerprint.normalizedTitle, window->title);
        if (similarity && (!best || *similarity > *best)) best = similarity;
    }
    return best;
}

std::optional<double> recoveryFrameProximity(const std::optional<CodableFrame>& savedFrame,
                                             const std::optional<Rect>& windowFrame) {
    if (!savedFrame || !windowFrame) return std::nullopt;
    const Rect& live = *windowFrame;
    // The live frame goes through the same validation as a saved one, so a frame that could not
    // have been saved gives no figure.
    if (!CodableFrame{live.origin.x, live.origin.y, live.size.width, live.size.height}.validatedRect())
        return std::nullopt;
    const CodableFrame& saved = *savedFrame;
    // Differences are measured against the larger of the two sizes, and at least 1 point, so the
    // divisors are not zero for an empty frame.
    const double w = std::max({1.0, saved.width, live.size.width});
    const double h = std::max({1.0, saved.height, live.size.height});
    const double savedMidX = saved.x + saved.width / 2;
    const double savedMidY = saved.y + saved.height / 2;
    const double centre = std::hypot((savedMidX - live.midX()) / w, (savedMidY - live.midY()) / h);
    // The mean of the height difference, the centre distance and the width difference. Two 800 by
    // 600 frames that lie 400 points apart horizontally have a centre distance of 0.5, so d is
    // about 0.167 and the proximity about 0.833.
    const double d = (std::fabs(saved.height - live.size.height) / h +
                      (centre + std::fabs(saved.width - live.size.width) / w)) /
                     3.0;
    // Catches saved values that are infinite or not a number, since the saved frame is not
    // validated here.
    if (!std::isfinite(d)) return std::nullopt;
    return d > 1.0 ? 0.0 : 1.0 - d;
}

bool namesSameProcessInstance(const std::optional<WindowServerIdentity>& a,
                              const std::optional<WindowServerIdentity>& b) {
    // The launch time is compared too because the system reuses process identifiers: the same
    // number with another launch time is another process.
    return a && b && a->processIdentifier == b->processIdentifier && a->launchedAt == b->launchedAt;
}

// Window numbers can rule a window out just within one process instance. After a relaunch, or
// without an identity on either side, this returns false, which means unknown and not the same
// window.
bool isCertainlyOtherWindow(const PersistedWindowRecord& record, const WindowDescriptor& window) {
    return namesSameProcessInstance(record.windowServerIdentity, window.windowServerIdentity) &&
           record.windowServerIdentity->windowNumber != window.windowServerIdentity->windowNumber;
}

bool matchesWindowType(const WindowFingerprint& fingerprint, const WindowDescriptor& window) {
    return fingerprint.role == window.role && fingerprint.subrole == window.subrole;
}

std::optional<std::map<std::string, std::string>> safariWindowIdentifierItems(
    const std::optional<std::string>& accessibilityIdentifier) {
    if (!accessibilityIdentifier || !accessibilityIdentifier->starts_with(kSafariIdentifierPrefix))
        return std::nullopt;
    // Parsing is strict: one malformed item rejects the whole identifier, so a partly understood
    // one is not taken as proof of identity.
    const auto query = urlQuery(*accessibilityIdentifier);
    if (!query || query->empty()) return std::nullopt;
    std::map<std::string, std::string> items;
    std::string_view rest = *query;
    while (true) {
        const std::size_t ampersand = rest.find('&');
        // Items are split before they are decoded, so an escaped "&" or "=" inside a value does
        // not break it apart. Without a further ampersand the item is the whole rest.
        const std::string_view item = rest.substr(0, ampersand);
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) return std::nullopt;  // an item without a value
        const auto name = percentDecoded(item.substr(0, equals));
        const auto value = percentDecoded(item.substr(equals + 1));
        if (!name || !value) return std::nullopt;
        if (!items.emplace(*name, *value).second) return std::nullopt;  // a repeated name
        if (ampersand == std::string_view::npos) break;
        rest = rest.substr(ampersand + 1);
    }
    // Both items are required and checked for form. Further items are allowed and stay in the map,
    // so they take part in the comparison of two identifiers.
    const auto uuid = items.find("UUID");
    if (uuid == items.end() || !Uuid::parse(uuid->second)) return std::nullopt;
    const auto secure = items.find("IsSecure");
    if (secure == items.end() || (secure->second != "true" && secure->second != "false")) return std::nullopt;
    return items;
}

bool safariWindowIdentifiersMatch(const WindowFingerprint& fingerprint, const WindowDescriptor& window) {
    return sameSafariWindow(fingerprint, window);
}

std::string launchIndependentIdentifier(std::string_view identifier) {
    std::string out;
    out.reserve(identifier.size());
    for (std::size_t i = 0; i < identifier.size();) {
        // Tested before the run rule, because a run ends at a hyphen: the groups of a UUID would
        // be handled one by one and the short ones would survive.
        if (isUuidText(identifier.substr(i, 36))) {
            out += '#';
            i += 36;
            continue;
        }
        if (!isAsciiAlphanumeric(identifier[i])) {
            out += identifier[i++];
            continue;
        }
        std::size_t end = i;
        while (end < identifier.size() && isAsciiAlphanumeric(identifier[end])) ++end;
        // The whole run is passed at once, since the hexadecimal rule depends on its full length.
        // "win-48213-tab2" becomes "win-#-tab2".
        appendLaunchIndependentRun(identifier.substr(i, end - i), out);
        i = end;
    }
    return out;
}

bool hasConflictingStrongIdentity(const WindowFingerprint& fingerprint, const WindowDescriptor& window) {
    // Two different documents settle the matter, whatever the identifiers say.
    if (differ(fingerprint.document, window.document)) return true;
    return identifiersConflict(fingerprint.accessibilityIdentifier, window.accessibilityIdentifier) &&
           !safariWindowIdentifiersMatch(fingerprint, window);
}

std::optional<WindowRecoveryEvidence> tierEvidence(WindowRecoveryMatchTier tier,
                                                   const PersistedWindowRecord& record,
                                                   const WindowDescriptor& window) {
    // Checked here as well as in the overload below, so that no titles are prepared for a window
    // that is ruled out anyway.
    if (isCertainlyOtherWindow(record, window)) return std::nullopt;
    return tierEvidence(tier, record, prepareRecoveryTitle(record.fingerprint.normalizedTitle), window,
                        prepareRecoveryTitle(window.title));
}

std::optional<WindowRecoveryEvidence> tierEvidence(WindowRecoveryMatchTier tier,
                                                   const PersistedWindowRecord& record,
                                                   const RecoveryTitle& recordTitle,
                                                   const WindowDescriptor& window,
                                                   const RecoveryTitle& windowTitle) {
    // The veto comes before all tiers: even an equal document or title cannot tie a record to
    // another window of the same process instance.
    if (isCertainlyOtherWindow(record, window)) return std::nullopt;
    const WindowFingerprint& fingerprint = record.fingerprint;
    // Title and frame figures are computed once a tier has accepted the pair. They accompany the
    // reason and do not influence the decision.
    const auto evidence = [&](WindowRecoveryReason reason) {
        return WindowRecoveryEvidence{reason, recoveryTitleSimilarity(recordTitle, windowTitle),
                                      recoveryFrameProximity(record.savedFrame, window.frame)};
    };
    switch (tier) {
        case WindowRecoveryMatchTier::exactWindowNumber:
            if (record.windowServerIdentity && window.windowServerIdentity &&
                *record.windowServerIdentity == *window.windowServerIdentity)
                return evidence(WindowRecoveryReason::exactWindowNumber);
            return std::nullopt;
        case WindowRecoveryMatchTier::exactDocument:
            if (equalNonEmpty(fingerprint.document, window.document))
                return evidence(WindowRecoveryReason::exactDocument);
            return std::nullopt;
        case WindowRecoveryMatchTier::exactAccessibilityIdentifier:
            if (equalNonEmpty(fingerprint.accessibilityIdentifier, window.accessibilityIdentifier))
                return evidence(WindowRecoveryReason::exactAccessibilityIdentifier);
            return std::nullopt;
        case WindowRecoveryMatchTier::exactTitle: {
            // The first test is needed because two absent titles would compare equal.
            if (!recordTitle.normalized || recordTitle.normalized != windowTitle.normalized)
                return std::nullopt;
            // Different windows can share a title, so this tier also demands the same role and
            // subrole and no contradicting document or identifier.
            if (!matchesWindowType(fingerprint, window) || hasConflictingStrongIdentity(fingerprint, window))
                return std::nullopt;
            return WindowRecoveryEvidence{WindowRecoveryReason::exactTitleAndWindowType, 1.0,
                                          recoveryFrameProximity(record.savedFrame, window.frame)};
        }
        // These tiers are not decided from a single pair here, so asking for them returns no
        // evidence.
        case WindowRecoveryMatchTier::changedTitle:
        case WindowRecoveryMatchTier::soleCandidate:
            break;
    }
    return std::nullopt;
}

WindowRecoveryReason unmatchedRecordReason(const PersistedWindowRecord& record,
                                           const std::vector<const WindowDescriptor*>& windows) {
    const WindowFingerprint& fingerprint = record.fingerprint;
    for (const WindowDescriptor* window : windows) {
        // A window that is certainly another one says nothing about whether the record's identity
        // conflicts with a possible candidate.
        if (isCertainlyOtherWindow(record, *window)) continue;
        const bool documentsAgree = !differ(fingerprint.document, window->document);
        const bool identifiersAgree =
            !identifiersConflict(fingerprint.accessibilityIdentifier, window->accessibilityIdentifier) ||
            sameSafariWindow(fingerprint, *window);
        // One candidate without a contradiction is enough: the record then lacked evidence and was
        // not refuted.
        if (documentsAgree && identifiersAgree) return WindowRecoveryReason::insufficientEvidence;
    }
    // Also reached with an empty window list, or when all windows were ruled out above.
    return WindowRecoveryReason::conflictingStrongIdentity;
}

// Edges are copied and keep their input order within a group. The order of the groups is
// unspecified, and a record without edges has no entry.
std::unordered_map<WindowRecordID, std::vector<CandidateEdge>> groupCandidateEdgesByRecord(
    const std::vector<CandidateEdge>& edges) {
    std::unordered_map<WindowRecordID, std::vector<CandidateEdge>> groups;
    for (const CandidateEdge& edge : edges) groups[edge.recordID].push_back(edge);
    return groups;
}

std::unordered_map<WindowIdentifier, std::vector<CandidateEdge>> groupCandidateEdgesByWindow(
    const std::vector<CandidateEdge>& edges) {
    std::unordered_map<WindowIdentifier, std::vector<CandidateEdge>> groups;
    for (const CandidateEdge& edge : edges) groups[edge.windowID].push_back(edge);
    return groups;
}

}  // namespace quorvane

/*
 * Pairs saved window records with live windows, one application at a time, and sorts the records
 * into matches, ambiguities, rejections and pending ones. The matcher puts both sides in a fixed
 * order and leads a MatchingState through tiers that go from exact evidence to similar titles and
 * then to frames alone. The tiers share the sets of resolved records and claimed windows, so a
 * later tier works with what the earlier ones left open, and their order decides the outcome. At
 * the end, windows without a match are tested against the unmatched records that might still claim
 * them.
 */
#include "windows/SavedWindowMatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>

namespace quorvane {
namespace {

// The lowest title similarity that still counts as the same window under a changed title; a value
// of exactly 0.85 passes.
constexpr double kChangedTitleSimilarity = 0.85;
// The lowest frame proximity that supports a pair, both for changed titles and for windows without
// any text.
constexpr double kSupportingFrameProximity = 0.75;
// How far the best title must be ahead of the second. With 0.95 against 0.90 the lead is 0.05,
// which leaves the record ambiguous.
constexpr double kClearTitleLead = 0.15;
// Frames of look-alike windows closer than this (in points, summed over the two dimensions) tell nothing:
// window managers and toolkits round sizes and nudge places by a few points.
constexpr double kFrameDistanceTolerance = 16;

using Records = std::vector<const PersistedWindowRecord*>;
using Windows = std::vector<const WindowDescriptor*>;

bool isEmptyText(const std::optional<std::string>& text) {
    return !text || text->empty();
}

// Two missing or empty texts do not count as equal: absence on both sides is no evidence that the
// windows are the same.
bool equalNonEmpty(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return !isEmptyText(a) && !isEmptyText(b) && *a == *b;
}

// How far a live frame is from a saved one: in size (width and height differences, summed) and in
// position (the top-left corners', summed over both axes, so another display is far).
struct SavedFrameDistance {
    double size = 0;
    double position = 0;
};

std::optional<SavedFrameDistance> savedFrameDistance(const std::optional<CodableFrame>& saved,
                                                     const std::optional<Rect>& live) {
    if (!saved || !live) return std::nullopt;
    // A saved 800 x 600 frame at (0, 0) and a live 810 x 590 frame at (5, 0) give a size distance
    // of 10 + 10 = 20 and a position distance of 5.
    return SavedFrameDistance{
        std::fabs(saved->width - live->size.width) + std::fabs(saved->height - live->size.height),
        std::fabs(saved->x - live->origin.x) + std::fabs(saved->y - live->origin.y)};
}

// `a` is clearly closer than `b`: by size, or, the sizes as close, by position. A missing distance is
// never closer.
bool isClearlyCloser(const std::optional<SavedFrameDistance>& a, const std::optional<SavedFrameDistance>& b) {
    if (!a) return false;
    if (!b) return true;
    // Sizes 20 and 50 differ by more than 16, so the size decides whatever the positions are.
    // Sizes 20 and 30 are as close, so the position decides: 10 beats 27, but not 26. Neither of
    // two distances may be clearly closer.
    if (std::fabs(a->size - b->size) > kFrameDistanceTolerance) return a->size < b->size;
    return a->position + kFrameDistanceTolerance < b->position;
}

// The order matters beyond display: pairAmbiguitiesInOrder later takes the first free window of
// this list.
std::vector<WindowIdentifier> sortedWindowIDs(std::vector<WindowIdentifier> windows) {
    std::ranges::sort(windows, compareRecoveryWindowIDs);
    return windows;
}

// One call of the matcher: the growing result, what is decided, and each title prepared once, when it is
// first compared (titles of applications without records or without windows never are).
class MatchingState {
public:
    explicit MatchingState(const WindowRecoveryMatchingOptions& options) : options_(options) {}

    WindowRecoveryResult result;
    // Records that already have their place in one of the result lists; no later tier looks at
    // them again.
    std::unordered_set<WindowRecordID> resolvedRecordIDs;
    // Windows that later tiers must leave alone. Besides the matched ones these are the candidates
    // withheld for an ambiguity, so membership here does not mean that a window was matched.
    std::unordered_set<WindowIdentifier> claimedWindowIDs;

    bool isOpen(const PersistedWindowRecord* record) const { return !resolvedRecordIDs.contains(record->id); }
    bool isOpen(const WindowDescriptor* window) const { return !claimedWindowIDs.contains(window->id); }

    const RecoveryTitle& title(const PersistedWindowRecord* record) {
        return prepared(recordTitles_, record, record->fingerprint.normalizedTitle);
    }
    const RecoveryTitle& title(const WindowDescriptor* window) {
        return prepared(windowTitles_, window, window->title);
    }

    // Does not check that both ends are still open; the callers see to that, otherwise a window
    // could be given out twice.
    void addMatch(const CandidateEdge& edge, WindowRecoveryMatchTier tier) {
        result.matches.push_back({edge.recordID, edge.windowID, tier, edge.evidence});
        resolvedRecordIDs.insert(edge.recordID);
        claimedWindowIDs.insert(edge.windowID);
    }

    // Closes the record but not its windows. Callers claim the candidates themselves, because the
    // moment differs: claiming them too early would hide them from other records that compete in
    // the same tier.
    void addAmbiguity(const WindowRecordID& record, std::vector<WindowIdentifier> candidates,
                      WindowRecoveryMatchTier tier, std::optional<double> similarity,
                      std::optional<double> proximity) {
        result.ambiguities.push_back({record,
                                      sortedWindowIDs(std::move(candidates)),
                                      tier,
                                      {WindowRecoveryReason::competingCandidates, similarity, proximity}});
        resolvedRecordIDs.insert(record);
    }

    // Visits the edges by record and window and matches those that are unique in both directions.
    void matchUniqueEdges(std::vector<CandidateEdge> edges, WindowRecoveryMatchTier tier,
                          const std::unordered_map<WindowRecordID, std::vector<CandidateEdge>>& byRecord,
                          const std::unordered_map<WindowIdentifier, std::vector<CandidateEdge>>& byWindow) {
        // Uniqueness is judged on the groupings made beforehand, not on what is left as matches
        // are added. If A fits W1 and W2 and B fits W2, nothing is matched: A has two edges and W2
        // has two. The groupings must cover the edges passed in, since at() throws for a missing
        // key.
        std::ranges::sort(edges, compareRecoveryPairs<CandidateEdge>);
        for (const CandidateEdge& edge : edges) {
            if (byRecord.at(edge.recordID).size() != 1 || byWindow.at(edge.windowID).size() != 1) continue;
            if (resolvedRecordIDs.contains(edge.recordID) || claimedWindowIDs.contains(edge.windowID))
                continue;
            addMatch(edge, tier);
        }
    }

    void matchExactTier(WindowRecoveryMatchTier tier, const Records& records, const Windows& windows) {
        // The edges of the whole tier are collected before one is decided, because whether a pair
        // is unique shows only when the set is complete.
        std::vector<CandidateEdge> edges;
        for (const PersistedWindowRecord* record : records) {
            if (!isOpen(record)) continue;
            for (const WindowDescriptor* window : windows) {
                if (!isOpen(window)) continue;
                // A title that may still change proves nothing yet, so the window gets no edge in
                // this tier and is neither matched nor withheld by it.
                if (tier == WindowRecoveryMatchTier::exactTitle && hasUnsettledTitle(window)) continue;
                if (auto evidence = tierEvidence(tier, *record, title(record), *window, title(window)))
                    edges.push_back({record->id, window->id, *evidence});
            }
        }
        resolveExactTierEdges(std::move(edges), tier, records, windows);
    }

    // No tie-break at an exact tier: a record with several edges, or sharing its window with another
    // record, is ambiguous and its windows are withheld from the later tiers. The one exception is an
    // identifier that several windows or records share: it names a kind of window rather than one window
    // (every main window of a browser carries the window role "browser"), so among the windows and records
    // it ties, the exact title tells them apart.
    void resolveExactTierEdges(std::vector<CandidateEdge> edges, WindowRecoveryMatchTier tier,
                               const Records& records, const Windows& windows) {
        // Grouped before any match, so that a record whose rival has just been matched does not
        // pass for unique afterwards.
        const auto byRecord = groupCandidateEdgesByRecord(edges);
        const auto byWindow = groupCandidateEdgesByWindow(edges);
        // Clear pairs go first, then identifier ties that a title can settle; what remains open
        // after both is treated as ambiguous below.
        matchUniqueEdges(edges, tier, byRecord, byWindow);
        if (tier == WindowRecoveryMatchTier::exactAccessibilityIdentifier)
            matchTiedEdgesByTitle(edges, records, windows);
        // Windows taken by a match are no candidates; those withheld for one ambiguity stay candidates of
        // the others.
        const std::unordered_set<WindowIdentifier> taken = claimedWindowIDs;
        // The map has no fixed order, so the identifiers are sorted to report the ambiguities in
        // the same order on each run.
        std::vector<WindowRecordID> recordIDs;
        for (const auto& [recordID, recordEdges] : byRecord) recordIDs.push_back(recordID);
        std::ranges::sort(recordIDs, compareRecoveryRecordIDs);
        for (const WindowRecordID& recordID : recordIDs) {
            if (resolvedRecordIDs.contains(recordID)) continue;
            std::vector<WindowIdentifier> candidates;
            // Tested against the copy, not against the growing set. If A and B both fit W1 and W2,
            // A's turn claims both windows, yet B still lists them as its candidates.
            for (const CandidateEdge& edge : byRecord.at(recordID))
                if (!taken.contains(edge.windowID)) candidates.push_back(edge.windowID);
            // When matches took all of its windows, the record is not ambiguous; it stays open and
            // the later tiers may still find it another window.
            if (candidates.empty()) continue;
            for (const WindowIdentifier& window : candidates) claimedWindowIDs.insert(window);
            addAmbiguity(recordID, std::move(candidates), tier, std::nullopt, std::nullopt);
        }
    }

    // The tied edges whose record and window also have one exact title and window type, matched where that
    // is unique in both directions.
    void matchTiedEdgesByTitle(const std::vector<CandidateEdge>& edges, const Records& records,
                               const Windows& windows) {
        std::unordered_map<WindowRecordID, const PersistedWindowRecord*> recordsByID;
        for (const PersistedWindowRecord* record : records) recordsByID.emplace(record->id, record);
        std::unordered_map<WindowIdentifier, const WindowDescriptor*> windowsByID;
        for (const WindowDescriptor* window : windows) windowsByID.emplace(window->id, window);
        // A record tied with a window whose title may still change is told apart by no title yet: that
        // window may take the record's title too.
        std::unordered_set<WindowRecordID> awaitingTitles;
        // Example: a record is tied with W1, which bears its title, and with W2, whose title is
        // unsettled. It is not given W1 here and stays tied, so the caller reports it as
        // ambiguous.
        for (const CandidateEdge& edge : edges)
            if (!resolvedRecordIDs.contains(edge.recordID) && !claimedWindowIDs.contains(edge.windowID) &&
                hasUnsettledTitle(windowsByID.at(edge.windowID)))
                awaitingTitles.insert(edge.recordID);
        // Two records "Inbox" and "Drafts" that share one identifier with two windows of the same
        // titles make four tied edges. Two of them survive the title test, each unique in both
        // directions, and both are matched.
        std::vector<CandidateEdge> titled;
        for (const CandidateEdge& edge : edges) {
            if (resolvedRecordIDs.contains(edge.recordID) || claimedWindowIDs.contains(edge.windowID) ||
                awaitingTitles.contains(edge.recordID))
                continue;
            const PersistedWindowRecord* record = recordsByID.at(edge.recordID);
            const WindowDescriptor* window = windowsByID.at(edge.windowID);
            if (hasUnsettledTitle(window)) continue;
            if (auto evidence = tierEvidence(WindowRecoveryMatchTier::exactTitle, *record, title(record),
                                             *window, title(window)))
                titled.push_back({edge.recordID, edge.windowID, *evidence});
        }
        // Recorded under the title tier although the identifier tier is running, because the title
        // is what settled the pair.
        matchUniqueEdges(titled, WindowRecoveryMatchTier::exactTitle, groupCandidateEdgesByRecord(titled),
                         groupCandidateEdgesByWindow(titled));
    }

    // Works in three rounds. Each record first picks its best window or becomes ambiguous; then
    // records whose pick is contested become ambiguous too; last, a window picked by one record is
    // matched, and one picked by several is withheld from them all.
    void matchChangedTitles(const Records& records, const Windows& windows) {
        std::vector<CandidateEdge> selected;
        std::unordered_set<WindowIdentifier> contested;
        for (const PersistedWindowRecord* record : records) {
            if (!isOpen(record)) continue;
            const RecoveryTitle& recordTitle = title(record);
            // Without a normalized title there is nothing to compare, so the record is left to the
            // later steps.
            if (!recordTitle.normalized) continue;
            std::vector<CandidateEdge> candidates;
            for (const WindowDescriptor* window : windows) {
                if (!isOpen(window) || isCertainlyOtherWindow(*record, *window) ||
                    !matchesWindowType(record->fingerprint, *window) ||
                    hasConflictingStrongIdentity(record->fingerprint, *window))
                    continue;
                const RecoveryTitle& windowTitle = title(window);
                // An equal title is not a changed one; such pairs belong to the exact title tier,
                // which has had its turn.
                if (!windowTitle.normalized || *windowTitle.normalized == *recordTitle.normalized) continue;
                const auto proximity = recoveryFrameProximity(record->savedFrame, window->frame);
                // The frame is a condition, not a bonus: however similar the title, a pair with an
                // unknown or too distant frame is dropped.
                if (!proximity || *proximity < kSupportingFrameProximity) continue;
                const auto similarity = recoveryTitleSimilarity(recordTitle, windowTitle);
                if (!similarity || *similarity < kChangedTitleSimilarity) continue;
                candidates.push_back(
                    {record->id,
                     window->id,
                     {WindowRecoveryReason::changedTitleWithSupportingFrame, similarity, proximity}});
            }
            if (candidates.empty()) continue;
            // Strongest first, so comparing the first two is enough to tell whether the best one
            // leads clearly.
            std::ranges::sort(candidates, compareCandidateEdgeStrength);
            const CandidateEdge& best = candidates[0];
            // A single candidate needs no lead. Without a clear one, all the candidates are
            // contested, including those far behind the best.
            if (candidates.size() > 1 && best.evidence.titleSimilarity.value_or(0) -
                                                 candidates[1].evidence.titleSimilarity.value_or(0) <
                                             kClearTitleLead) {
                std::vector<WindowIdentifier> windowIDs;
                for (const CandidateEdge& candidate : candidates) {
                    windowIDs.push_back(candidate.windowID);
                    // Gathered aside rather than claimed at once, so that the records still to
                    // come in this loop weigh the same windows as this one did.
                    contested.insert(candidate.windowID);
                }
                addAmbiguity(record->id, std::move(windowIDs), WindowRecoveryMatchTier::changedTitle,
                             best.evidence.titleSimilarity, best.evidence.frameProximity);
                continue;
            }
            selected.push_back(best);
        }
        // Claimed once each record has chosen; from here on no later tier can take a window that
        // an undecided record may need.
        claimedWindowIDs.insert(contested.begin(), contested.end());

        std::vector<CandidateEdge> remaining;
        for (const CandidateEdge& edge : selected) {
            // Example: R1 wavers between W1 and W2 while R2 clearly prefers W2. W2 may be R1's
            // window, so R2 is not matched but becomes ambiguous with W2 as its one candidate.
            if (!contested.contains(edge.windowID)) {
                remaining.push_back(edge);
                continue;
            }
            addAmbiguity(edge.recordID, {edge.windowID}, WindowRecoveryMatchTier::changedTitle,
                         edge.evidence.titleSimilarity, edge.evidence.frameProximity);
        }

        // Each record has at most one edge left, so the remaining conflict is between several
        // records that chose the same window.
        auto byWindow = groupCandidateEdgesByWindow(remaining);
        std::vector<WindowIdentifier> windowIDs;
        for (const auto& [windowID, windowEdges] : byWindow) windowIDs.push_back(windowID);
        std::ranges::sort(windowIDs, compareRecoveryWindowIDs);
        for (const WindowIdentifier& windowID : windowIDs) {
            std::vector<CandidateEdge>& edges = byWindow.at(windowID);
            // The one record that chose the window gets it. With two or more, the stronger title
            // does not win: each of them becomes ambiguous.
            if (edges.size() == 1) {
                addMatch(edges[0], WindowRecoveryMatchTier::changedTitle);
                continue;
            }
            std::ranges::sort(edges, compareRecoveryPairs<CandidateEdge>);
            for (const CandidateEdge& edge : edges)
                addAmbiguity(edge.recordID, {windowID}, WindowRecoveryMatchTier::changedTitle,
                             edge.evidence.titleSimilarity, edge.evidence.frameProximity);
            claimedWindowIDs.insert(windowID);
        }
    }

    // Windows and records without any document, identifier or title, paired by frame alone when unique in
    // both directions; no ambiguity and nothing withheld.
    void matchSoleCandidates(const Records& records, const Windows& windows) {
        // A record that fits two such windows gets no edge preferred; it stays open and ends up
        // among the rejections.
        std::vector<CandidateEdge> edges;
        for (const PersistedWindowRecord* record : records) {
            const WindowFingerprint& fingerprint = record->fingerprint;
            // A text on either side rules the pair out: a record with a title that found no window
            // must not be given an untitled one for its frame alone.
            if (!isOpen(record) || !isEmptyText(fingerprint.document) ||
                !isEmptyText(fingerprint.accessibilityIdentifier) || title(record).normalized)
                continue;
            for (const WindowDescriptor* window : windows) {
                if (!isOpen(window) || isCertainlyOtherWindow(*record, *window) ||
                    !matchesWindowType(fingerprint, *window) || !isEmptyText(window->document) ||
                    !isEmptyText(window->accessibilityIdentifier) || title(window).normalized)
                    continue;
                // With no text to compare, the frame is the whole evidence besides the window
                // type, so a missing proximity drops the pair.
                const auto proximity = recoveryFrameProximity(record->savedFrame, window->frame);
                if (!proximity || *proximity < kSupportingFrameProximity) continue;
                edges.push_back(
                    {record->id,
                     window->id,
                     {WindowRecoveryReason::soleCandidateWithSupportingFrame, std::nullopt, proximity}});
            }
        }
        matchUniqueEdges(edges, WindowRecoveryMatchTier::soleCandidate, groupCandidateEdgesByRecord(edges),
                         groupCandidateEdgesByWindow(edges));
    }

    // The application's ambiguous records take windows of their candidates that no match holds: first where
    // the saved frame tells the windows apart, then each of the others, in record order, the first such
    // candidate in window-key order.
    void pairAmbiguitiesInOrder(const Records& records, const Windows& windows) {
        std::unordered_map<WindowRecordID, const PersistedWindowRecord*> applicationRecords;
        for (const PersistedWindowRecord* record : records) applicationRecords.emplace(record->id, record);
        // Built from the matches, not from claimedWindowIDs: the candidates of an ambiguity are
        // claimed already, and that set would leave none of them free.
        std::unordered_set<WindowIdentifier> matched;
        for (const WindowRecoveryMatch& match : result.matches) matched.insert(match.windowID);
        std::vector<WindowRecoveryAmbiguity> kept;
        std::vector<WindowRecoveryAmbiguity> ordered;
        // The result gathers the ambiguities of all applications handled so far; those of the
        // others are set aside untouched.
        for (WindowRecoveryAmbiguity& ambiguity : result.ambiguities)
            (applicationRecords.contains(ambiguity.recordID) ? ordered : kept)
                .push_back(std::move(ambiguity));
        std::ranges::sort(ordered, [](const auto& a, const auto& b) {
            return compareRecoveryRecordIDs(a.recordID, b.recordID);
        });
        std::unordered_map<WindowIdentifier, const WindowDescriptor*> windowsByID;
        for (const WindowDescriptor* window : windows) windowsByID.emplace(window->id, window);
        // Runs before the pairing by order, which would otherwise hand out windows that a saved
        // frame could have assigned better.
        pairAmbiguitiesByFrame(ordered, applicationRecords, windowsByID, matched);
        for (WindowRecoveryAmbiguity& ambiguity : ordered) {
            // If A, B and C all list W1 and W2, A takes W1, B takes W2, and C finds nothing free
            // and stays ambiguous.
            const auto free = std::ranges::find_if(
                ambiguity.candidateWindowIDs, [&](const auto& window) { return !matched.contains(window); });
            if (free == ambiguity.candidateWindowIDs.end()) {
                kept.push_back(std::move(ambiguity));
                continue;
            }
            matched.insert(*free);
            // The shared sets need no update: the record was resolved and its candidates were
            // claimed when the ambiguity was recorded. The evidence stays that of the ambiguity,
            // and the decision marks the match as made by order.
            result.matches.push_back({ambiguity.recordID, *free, ambiguity.tier, ambiguity.evidence,
                                      WindowRecoveryDecision::order});
        }
        result.ambiguities = std::move(kept);
    }

    // Pairs, again and again, an ambiguous record and a free candidate window that are each other's
    // clearly closest by the saved frame. The paired ambiguities leave `ambiguities`.
    void pairAmbiguitiesByFrame(
        std::vector<WindowRecoveryAmbiguity>& ambiguities,
        const std::unordered_map<WindowRecordID, const PersistedWindowRecord*>& records,
        const std::unordered_map<WindowIdentifier, const WindowDescriptor*>& windows,
        std::unordered_set<WindowIdentifier>& matched) {
        // The lookups find their keys because the ambiguities belong to this application and their
        // candidates were drawn from its windows.
        const auto distance = [&](const WindowRecordID& record, const WindowIdentifier& window) {
            return savedFrameDistance(records.at(record)->savedFrame, windows.at(window)->frame);
        };
        // The free candidate clearly closer to the record's saved frame than every other free one.
        const auto closestWindow = [&](const WindowRecoveryAmbiguity& ambiguity) {
            // At most one window can pass, since two distances cannot each be clearly closer than
            // the other; the loop therefore needs no early exit. A lone free candidate with a
            // known distance passes without a comparison.
            std::optional<WindowIdentifier> closest;
            for (const WindowIdentifier& window : ambiguity.candidateWindowIDs) {
                if (matched.contains(window) || !distance(ambiguity.recordID, window)) continue;
                if (std::ranges::all_of(ambiguity.candidateWindowIDs, [&](const WindowIdentifier& other) {
                        return other == window || matched.contains(other) ||
                               isClearlyCloser(distance(ambiguity.recordID, window),
                                               distance(ambiguity.recordID, other));
                    }))
                    closest = window;
            }
            return closest;
        };
        // No other ambiguous record that may take the window has a saved frame as close to it.
        const auto isClosestRecord = [&](const WindowRecoveryAmbiguity& ambiguity,
                                         const WindowIdentifier& window) {
            return std::ranges::all_of(ambiguities, [&](const WindowRecoveryAmbiguity& other) {
                // The record is recognised by its address, so the argument must be the element of
                // `ambiguities` itself and not a copy. A rival without a saved frame does not
                // block the pair, because a known distance beats a missing one.
                return &other == &ambiguity ||
                       std::ranges::find(other.candidateWindowIDs, window) ==
                           other.candidateWindowIDs.end() ||
                       isClearlyCloser(distance(ambiguity.recordID, window),
                                       distance(other.recordID, window));
            });
        };
        // Starts over after each pair, because a window that is gone can make another choice
        // clear. Say R1 lies on W1, and R2 is equally far from W1 and W2: once R1 has W1, W2 is
        // the last free window for R2. Each further pass follows the removal of one ambiguity, so
        // the loop ends.
        for (bool paired = true; paired;) {
            paired = false;
            for (auto ambiguity = ambiguities.begin(); ambiguity != ambiguities.end(); ++ambiguity) {
                const auto window = closestWindow(*ambiguity);
                if (!window || !isClosestRecord(*ambiguity, *window)) continue;
                matched.insert(*window);
                WindowRecoveryEvidence evidence = ambiguity->evidence;
                // The ambiguity's own proximity is missing or belongs to its best candidate, so it
                // is replaced by that of the pair actually made.
                evidence.frameProximity = recoveryFrameProximity(records.at(ambiguity->recordID)->savedFrame,
                                                                 windows.at(*window)->frame);
                result.matches.push_back(
                    {ambiguity->recordID, *window, ambiguity->tier, evidence, WindowRecoveryDecision::frame});
                // Comes after the last use of the entry and leaves the inner loop at once, since
                // erasing invalidates the iterator.
                ambiguities.erase(ambiguity);
                paired = true;
                break;
            }
        }
    }

    void rejectRemaining(const Records& records, const Windows& windows) {
        for (const PersistedWindowRecord* record : records) {
            if (!isOpen(record)) continue;
            // This reason stands when the application has no open window left; otherwise it is
            // replaced below.
            WindowRecoveryRejection rejection{
                record->id, {}, {WindowRecoveryReason::candidateAlreadyMatched, std::nullopt, std::nullopt}};
            Windows candidates;
            for (const WindowDescriptor* window : windows) {
                if (!isOpen(window)) continue;
                candidates.push_back(window);
                rejection.candidateWindowIDs.push_back(window->id);
                auto& evidence = rejection.evidence;
                // The two maxima are taken independently and may come from different windows: with
                // 0.6 and 0.2 for one window and 0.1 and 0.9 for another, the rejection shows
                // similarity 0.6 and proximity 0.9.
                const auto similarity = recoveryTitleSimilarity(title(record), title(window));
                if (similarity && (!evidence.titleSimilarity || *similarity > *evidence.titleSimilarity))
                    evidence.titleSimilarity = similarity;
                const auto proximity = recoveryFrameProximity(record->savedFrame, window->frame);
                if (proximity && (!evidence.frameProximity || *proximity > *evidence.frameProximity))
                    evidence.frameProximity = proximity;
            }
            if (!candidates.empty()) rejection.evidence.reason = unmatchedRecordReason(*record, candidates);
            result.rejections.push_back(std::move(rejection));
            // The windows stay unclaimed, so the same open window can be listed as a candidate in
            // the rejections of several records.
            resolvedRecordIDs.insert(record->id);
        }
    }

private:
    bool hasUnsettledTitle(const WindowDescriptor* window) const {
        return options_.unsettledTitleWindowIDs.contains(window->id);
    }

    // Keyed by address, so records and windows must stay in place while the state is in use. The
    // returned reference survives later insertions, because unordered_map does not move its
    // elements when it grows.
    template <class T>
    static const RecoveryTitle& prepared(std::unordered_map<const T*, RecoveryTitle>& titles, const T* owner,
                                         const std::optional<std::string>& text) {
        auto found = titles.find(owner);
        if (found == titles.end()) found = titles.emplace(owner, prepareRecoveryTitle(text)).first;
        return found->second;
    }

    std::unordered_map<const PersistedWindowRecord*, RecoveryTitle> recordTitles_;
    std::unordered_map<const WindowDescriptor*, RecoveryTitle> windowTitles_;
    // Held by reference: the options must outlive the state, as they do within one call of the
    // matcher.
    const WindowRecoveryMatchingOptions& options_;
};

}  // namespace

// True for the prefix followed by a whole number that fits in 32 signed bits: "unknown.1234" and
// "unknown.-5" pass, "unknown.", "unknown.app" and "unknown.12a" do not. Records with such an
// identity are left pending and cannot reserve a window.
bool hasUnstableApplicationIdentity(std::string_view bundleIdentifier) {
    constexpr std::string_view prefix = "unknown.";
    if (!bundleIdentifier.starts_with(prefix)) return false;
    std::string_view number = bundleIdentifier.substr(prefix.size());
    bool negative = false;
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    if (number.empty()) return false;
    // Widened before the sign is turned, because 2147483648, the magnitude of the smallest 32-bit
    // value, does not fit in 32 signed bits. The limit is one less for a number without a minus.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                        : std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (const char c : number) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > limit) return false;
    }
    return true;
}

// Decides whether an unmatched window should be reserved for a record. It is deliberately wider
// than a match: neither title nor frame is looked at.
bool mayClaimWindow(const PersistedWindowRecord& record, const WindowDescriptor& window) {
    const WindowFingerprint& fingerprint = record.fingerprint;
    if (!window.hasPersistentBundleIdentifier || window.bundleIdentifier != fingerprint.bundleIdentifier)
        return false;
    if (hasUnstableApplicationIdentity(fingerprint.bundleIdentifier)) return false;
    // Within the same process instance the window number settles the question alone, in both
    // directions; a different number rules the window out even if the document is equal.
    if (namesSameProcessInstance(record.windowServerIdentity, window.windowServerIdentity))
        return record.windowServerIdentity->windowNumber == window.windowServerIdentity->windowNumber;
    // One equal document or identifier is enough, even if the rest conflicts. Without either, the
    // window can be claimed as long as no strong identity speaks against it.
    return equalNonEmpty(fingerprint.document, window.document) ||
           equalNonEmpty(fingerprint.accessibilityIdentifier, window.accessibilityIdentifier) ||
           !hasConflictingStrongIdentity(fingerprint, window);
}

bool repeatsRecord(const PersistedWindowRecord& record, const PersistedWindowRecord& kept) {
    const WindowFingerprint& a = record.fingerprint;
    const WindowFingerprint& b = kept.fingerprint;
    const auto sameIdentifier = [](const std::optional<std::string>& x, const std::optional<std::string>& y) {
        // Two missing identifiers count as the same, a missing and a present one do not. Two
        // present ones are compared in their launch-independent form.
        return x && y ? launchIndependentIdentifier(*x) == launchIndependentIdentifier(*y) : x == y;
    };
    // A title is required: records without one could describe different windows that merely look
    // alike, so they do not count as repeats.
    if (record.membership != kept.membership || a.bundleIdentifier != b.bundleIdentifier ||
        isEmptyText(a.normalizedTitle) || a.normalizedTitle != b.normalizedTitle || a.role != b.role ||
        a.subrole != b.subrole || a.document != b.document ||
        !sameIdentifier(a.accessibilityIdentifier, b.accessibilityIdentifier))
        return false;
    // Two records without a frame still repeat each other; if just one has a frame, they do not.
    if (!record.savedFrame || !kept.savedFrame) return !record.savedFrame && !kept.savedFrame;
    const auto distance = savedFrameDistance(record.savedFrame, kept.savedFrame->validatedRect());
    // Both sums may reach 16 points. At the same position, 800 x 600 and 806 x 608 differ by 14
    // and repeat, while 810 x 608 differs by 18 and does not.
    return distance && distance->size <= kFrameDistanceTolerance &&
           distance->position <= kFrameDistanceTolerance;
}

// Title similarity goes before frame proximity, and a missing value counts as 0. The window order
// breaks full ties, so the same candidate comes first on each run.
bool compareCandidateEdgeStrength(const CandidateEdge& a, const CandidateEdge& b) {
    const double similarityA = a.evidence.titleSimilarity.value_or(0);
    const double similarityB = b.evidence.titleSimilarity.value_or(0);
    if (similarityA != similarityB) return similarityA > similarityB;
    const double proximityA = a.evidence.frameProximity.value_or(0);
    const double proximityB = b.evidence.frameProximity.value_or(0);
    if (proximityA != proximityB) return proximityA > proximityB;
    return compareRecoveryWindowIDs(a.windowID, b.windowID);
}

WindowRecoveryResult WindowRecoveryMatcher::match(const std::vector<PersistedWindowRecord>& records,
                                                  const std::vector<WindowDescriptor>& windows,
                                                  const WindowRecoveryMatchingOptions& options) const {
    Records sortedRecords;
    // Pointers into the caller's vectors, which therefore must not change during the call; the
    // title caches are keyed by them too.
    for (const PersistedWindowRecord& record : records) sortedRecords.push_back(&record);
    std::ranges::sort(sortedRecords, [](const PersistedWindowRecord* a, const PersistedWindowRecord* b) {
        return compareRecoveryRecordIDs(a->id, b->id);
    });
    Windows sortedWindows;
    for (const WindowDescriptor& window : windows) sortedWindows.push_back(&window);
    std::ranges::sort(sortedWindows, [](const WindowDescriptor* a, const WindowDescriptor* b) {
        return compareRecoveryWindows(*a, *b);
    });

    MatchingState state(options);
    Records openRecords;
    for (const PersistedWindowRecord* record : sortedRecords) {
        // Set aside before the grouping, so these records take no part in any tier and cannot make
        // another record ambiguous.
        if (hasUnstableApplicationIdentity(record->fingerprint.bundleIdentifier)) {
            state.result.pendingRecords.push_back(
                {record->id, WindowRecoveryReason::unstableApplicationIdentity});
            state.resolvedRecordIDs.insert(record->id);
        } else {
            openRecords.push_back(record);
        }
    }

    for (const auto& [bundleIdentifier, group] :
         groupRecoveryCandidatesByApplication(openRecords, sortedWindows)) {
        if (group.records.empty()) continue;
        // No window of the application was passed in, so its records wait as pending instead of
        // being rejected.
        if (group.windows.empty()) {
            for (const PersistedWindowRecord* record : group.records) {
                state.result.pendingRecords.push_back(
                    {record->id, WindowRecoveryReason::applicationNotRunning});
                state.resolvedRecordIDs.insert(record->id);
            }
            continue;
        }
        // The order is a ranking of evidence: a pair settled by window number is no longer open
        // when documents, identifiers and titles are compared. Changing it changes which windows
        // the later tiers see.
        for (const auto tier :
             {WindowRecoveryMatchTier::exactWindowNumber, WindowRecoveryMatchTier::exactDocument,
              WindowRecoveryMatchTier::exactAccessibilityIdentifier, WindowRecoveryMatchTier::exactTitle})
            state.matchExactTier(tier, group.records, group.windows);
        state.matchChangedTitles(group.records, group.windows);
        state.matchSoleCandidates(group.records, group.windows);
        // Without this option the ambiguities stay in the result undecided. Either way their
        // records are resolved, so the rejection step passes over them.
        if (options.pairAmbiguousInOrder) state.pairAmbiguitiesInOrder(group.records, group.windows);
        state.rejectRemaining(group.records, group.windows);
    }

    WindowRecoveryResult& result = state.result;
    // Taken from the final matches, since the sets of the state also hold ambiguous records and
    // withheld windows, which count as unmatched here.
    std::unordered_set<WindowRecordID> matchedRecords;
    std::unordered_set<WindowIdentifier> matchedWindows;
    for (const WindowRecoveryMatch& match : result.matches) {
        matchedRecords.insert(match.recordID);
        matchedWindows.insert(match.windowID);
    }
    // Only records of the window's own application can claim it, so the test runs per application.
    std::unordered_map<std::string_view, Records> unmatchedRecordsByApplication;
    // Goes over all the records, so pending, ambiguous and rejected ones can reserve a window as
    // well. The keys view the bundle identifiers inside the caller's records.
    for (const PersistedWindowRecord* record : sortedRecords)
        if (!matchedRecords.contains(record->id))
            unmatchedRecordsByApplication[record->fingerprint.bundleIdentifier].push_back(record);
    for (const WindowDescriptor* window : sortedWindows) {
        if (matchedWindows.contains(window->id)) continue;
        result.unmatchedWindowIDs.push_back(window->id);
        const auto claimants = unmatchedRecordsByApplication.find(window->bundleIdentifier);
        if (claimants == unmatchedRecordsByApplication.end()) continue;
        // One possible claimant is enough to reserve the window; the window is listed as unmatched
        // all the same.
        if (std::ranges::any_of(claimants->second, [&](const PersistedWindowRecord* record) {
                return mayClaimWindow(*record, *window);
            }))
            result.reservedCandidateWindowIDs.insert(window->id);
    }

    // The lists were filled application by application and tier by tier, with late pairings at the
    // end, so they are put in one order here. The unmatched windows already follow the sorted
    // window order.
    std::ranges::sort(result.matches, compareRecoveryPairs<WindowRecoveryMatch>);
    const auto byRecord = [](const auto& a, const auto& b) {
        return compareRecoveryRecordIDs(a.recordID, b.recordID);
    };
    std::ranges::sort(result.pendingRecords, byRecord);
    std::ranges::sort(result.ambiguities, byRecord);
    std::ranges::sort(result.rejections, byRecord);
    return result;
}

}  // namespace quorvane

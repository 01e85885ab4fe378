#pragma once

#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/PersistedWindowRecord.h"
#include "model/WindowDescriptor.h"
#include "windows/WindowMatchingEvidence.h"

namespace quorvane {

// What decided a pairing: its evidence alone, a title that told the windows apart only once it settled
// after a launch, the saved frame among windows that looked alike otherwise, or the order of windows that
// nothing told apart.
enum class WindowRecoveryDecision { evidence, lateTitle, frame, order };

struct WindowRecoveryMatch {
    WindowRecordID recordID;
    WindowIdentifier windowID;
    WindowRecoveryMatchTier tier = WindowRecoveryMatchTier::exactWindowNumber;
    WindowRecoveryEvidence evidence;
    WindowRecoveryDecision decision = WindowRecoveryDecision::evidence;

    friend bool operator==(const WindowRecoveryMatch&, const WindowRecoveryMatch&) = default;
};

// A record that was not tried: unstableApplicationIdentity or applicationNotRunning.
struct WindowRecoveryPendingRecord {
    WindowRecordID recordID;
    WindowRecoveryReason reason = WindowRecoveryReason::applicationNotRunning;

    friend bool operator==(const WindowRecoveryPendingRecord&, const WindowRecoveryPendingRecord&) = default;
};

// A record with competing candidates (in window-key order) at `tier`.
struct WindowRecoveryAmbiguity {
    WindowRecordID recordID;
    std::vector<WindowIdentifier> candidateWindowIDs;
    WindowRecoveryMatchTier tier = WindowRecoveryMatchTier::exactWindowNumber;
    WindowRecoveryEvidence evidence;

    friend bool operator==(const WindowRecoveryAmbiguity&, const WindowRecoveryAmbiguity&) = default;
};

// A record whose application shows windows of which none was paired with it; the candidates are the
// application's windows still unclaimed at the end, in window-key order.
struct WindowRecoveryRejection {
    WindowRecordID recordID;
    std::vector<WindowIdentifier> candidateWindowIDs;
    WindowRecoveryEvidence evidence;

    friend bool operator==(const WindowRecoveryRejection&, const WindowRecoveryRejection&) = default;
};

// Every record ends in exactly one of the four record lists; every window is the window of one match or
// in unmatchedWindowIDs.
struct WindowRecoveryResult {
    std::vector<WindowRecoveryMatch> matches{};                 // by record, then window key
    std::vector<WindowRecoveryPendingRecord> pendingRecords{};  // by record
    std::vector<WindowRecoveryAmbiguity> ambiguities{};         // by record
    std::vector<WindowRecoveryRejection> rejections{};          // by record
    std::vector<WindowIdentifier> unmatchedWindowIDs{};         // window-key order
    // The unmatched windows an unmatched record may still claim.
    std::unordered_set<WindowIdentifier> reservedCandidateWindowIDs{};

    friend bool operator==(const WindowRecoveryResult&, const WindowRecoveryResult&) = default;
};

// "unknown." followed by a signed 32-bit decimal number: the stand-in identifier of an application without
// one, which changes with every launch.
bool hasUnstableApplicationIdentity(std::string_view bundleIdentifier);

// Whether an unmatched record may still claim an unmatched window: same persistent, stable bundle
// identifier, and the window is not certainly another one nor in conflict with the record's strong
// identities.
bool mayClaimWindow(const PersistedWindowRecord& record, const WindowDescriptor& window);

// Whether `record` tells nothing that `kept` does not: the same membership, application, title (present),
// window type and document, the same identifier but for the parts each launch makes anew, and saved frames
// within a few points of each other (or neither saved). An earlier relaunch left such a record beside the
// window's own; it is kept for no window of its own.
bool repeatsRecord(const PersistedWindowRecord& record, const PersistedWindowRecord& kept);

// Record identifier, then window key.
template <class Pair>
bool compareRecoveryPairs(const Pair& a, const Pair& b) {
    if (a.recordID != b.recordID) return compareRecoveryRecordIDs(a.recordID, b.recordID);
    return compareRecoveryWindowIDs(a.windowID, b.windowID);
}

// Higher title similarity, then higher frame proximity (absent counts as 0), then window key.
bool compareCandidateEdgeStrength(const CandidateEdge& a, const CandidateEdge& b);

struct WindowRecoveryMatchingOptions {
    // Windows whose title is still the one their application's new windows open with: it tells them
    // apart from nothing, so it pairs no record by exact title.
    std::unordered_set<WindowIdentifier> unsettledTitleWindowIDs{};
    // Gives each ambiguous record a window of its candidates once waiting can tell them apart no more:
    // where their saved frames tell the windows apart (size, then position) by the frame, the others in
    // record order and window-key order.
    bool pairAmbiguousInOrder = false;

    friend bool operator==(const WindowRecoveryMatchingOptions&,
                           const WindowRecoveryMatchingOptions&) = default;
};

// Pairs remembered window records with live windows, application by application and tier by tier from
// the strongest evidence down, only where the evidence is unique in both directions. Pure: the result does
// not depend on the order of the inputs. Identifiers are distinct within each list.
struct WindowRecoveryMatcher {
    WindowRecoveryResult match(const std::vector<PersistedWindowRecord>& records,
                               const std::vector<WindowDescriptor>& windows,
                               const WindowRecoveryMatchingOptions& options = {}) const;
};

}  // namespace quorvane

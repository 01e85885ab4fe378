#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "model/PersistedWindowRecord.h"
#include "model/RawValueEnum.h"
#include "model/WindowDescriptor.h"

// The evidence on which saved window records are paired with live windows: the fixed orders of records
// and windows, grouping by application, title similarity, frame proximity and strong identities. Pure
// functions; every decision built on them is the matcher's.
namespace quorvane {

// The tiers of evidence, strongest first. Raw values 0 to 5 in this order.
enum class WindowRecoveryMatchTier {
    exactWindowNumber,
    exactDocument,
    exactAccessibilityIdentifier,
    exactTitle,
    changedTitle,
    soleCandidate,
};

constexpr int rawValue(WindowRecoveryMatchTier tier) {
    return static_cast<int>(tier);
}
std::optional<WindowRecoveryMatchTier> windowRecoveryMatchTier(int rawValue);

enum class WindowRecoveryReason {
    exactWindowNumber,
    exactDocument,
    exactAccessibilityIdentifier,
    exactTitleAndWindowType,
    changedTitleWithSupportingFrame,
    soleCandidateWithSupportingFrame,
    unstableApplicationIdentity,  // pending: the application has no lasting bundle identifier
    applicationNotRunning,        // pending: no window of the application was given
    insufficientEvidence,         // rejected: some remaining window does not conflict, yet none was paired
    conflictingStrongIdentity,    // rejected: every remaining window conflicts with the record
    competingCandidates,          // every ambiguity
    candidateAlreadyMatched,      // rejected: every window of the application was taken or withheld
};

constexpr RawValueTable<WindowRecoveryReason, 12> rawValueTable(std::type_identity<WindowRecoveryReason>) {
    return {"WindowRecoveryReason",
            {{{WindowRecoveryReason::exactWindowNumber, "exactWindowNumber"},
              {WindowRecoveryReason::exactDocument, "exactDocument"},
              {WindowRecoveryReason::exactAccessibilityIdentifier, "exactAccessibilityIdentifier"},
              {WindowRecoveryReason::exactTitleAndWindowType, "exactTitleAndWindowType"},
              {WindowRecoveryReason::changedTitleWithSupportingFrame, "changedTitleWithSupportingFrame"},
              {WindowRecoveryReason::soleCandidateWithSupportingFrame, "soleCandidateWithSupportingFrame"},
              {WindowRecoveryReason::unstableApplicationIdentity, "unstableApplicationIdentity"},
              {WindowRecoveryReason::applicationNotRunning, "applicationNotRunning"},
              {WindowRecoveryReason::insufficientEvidence, "insufficientEvidence"},
              {WindowRecoveryReason::conflictingStrongIdentity, "conflictingStrongIdentity"},
              {WindowRecoveryReason::competingCandidates, "competingCandidates"},
              {WindowRecoveryReason::candidateAlreadyMatched, "candidateAlreadyMatched"}}}};
}

// Why a record and a window were paired or considered.
struct WindowRecoveryEvidence {
    WindowRecoveryReason reason = WindowRecoveryReason::insufficientEvidence;
    std::optional<double> titleSimilarity;  // 0 to 1
    std::optional<double> frameProximity;   // 0 to 1

    friend bool operator==(const WindowRecoveryEvidence&, const WindowRecoveryEvidence&) = default;
};

// One possible pairing found at a tier.
struct CandidateEdge {
    WindowRecordID recordID;
    WindowIdentifier windowID;
    WindowRecoveryEvidence evidence;

    friend bool operator==(const CandidateEdge&, const CandidateEdge&) = default;
};

// By the records' canonical upper-case UUID texts.
bool compareRecoveryRecordIDs(const WindowRecordID& a, const WindowRecordID& b);
// "%011d-%020llu" of process identifier and element hash; windows are ordered by this text.
std::string recoveryWindowSortKey(const WindowIdentifier& window);
bool compareRecoveryWindowIDs(const WindowIdentifier& a, const WindowIdentifier& b);
bool compareRecoveryWindows(const WindowDescriptor& a, const WindowDescriptor& b);

// One application's records and windows (persistent bundle identifiers only), both in their orders. The
// pointers refer into the lists given to the grouping.
struct RecoveryApplicationCandidates {
    std::vector<const PersistedWindowRecord*> records;
    std::vector<const WindowDescriptor*> windows;
};

// Keyed by bundle identifier, in ascending text order.
std::map<std::string, RecoveryApplicationCandidates> groupRecoveryCandidatesByApplication(
    const std::vector<const PersistedWindowRecord*>& records,
    const std::vector<const WindowDescriptor*>& windows);

// White space collapsed, accents and width folded, lower-cased; absent when nothing visible is left.
std::optional<std::string> normalizedRecoveryTitle(const std::optional<std::string>& title);

// A title normalised and split into user-perceived characters once, for many comparisons.
struct RecoveryTitle {
    std::optional<std::string> normalized;
    std::vector<std::string> characters;  // canonically composed
};
RecoveryTitle prepareRecoveryTitle(const std::optional<std::string>& title);
std::optional<double> recoveryTitleSimilarity(const RecoveryTitle& recordTitle,
                                              const RecoveryTitle& windowTitle);

// Jaro-Winkler similarity of the normalised titles over user-perceived characters; absent when either
// title normalises to nothing.
std::optional<double> recoveryTitleSimilarity(const std::optional<std::string>& recordTitle,
                                              const std::optional<std::string>& windowTitle);
std::optional<double> bestRecoveryTitleSimilarity(const PersistedWindowRecord& record,
                                                  const std::vector<const WindowDescriptor*>& windows);

// 1 for identical frames, falling with the distance of the centres and the size differences; absent when
// either frame is missing or the window frame is not a valid stored frame.
std::optional<double> recoveryFrameProximity(const std::optional<CodableFrame>& savedFrame,
                                             const std::optional<Rect>& windowFrame);

// Both present with equal process identifier and start time.
bool namesSameProcessInstance(const std::optional<WindowServerIdentity>& a,
                              const std::optional<WindowServerIdentity>& b);
// The same process instance with different window numbers: certainly different windows.
bool isCertainlyOtherWindow(const PersistedWindowRecord& record, const WindowDescriptor& window);

bool matchesWindowType(const WindowFingerprint& fingerprint, const WindowDescriptor& window);

// The query items of a "SafariWindow?..." identifier, when every item has a value, no name repeats, "UUID"
// holds a UUID and "IsSecure" is "true" or "false".
std::optional<std::map<std::string, std::string>> safariWindowIdentifierItems(
    const std::optional<std::string>& accessibilityIdentifier);
bool safariWindowIdentifiersMatch(const WindowFingerprint& fingerprint, const WindowDescriptor& window);

// The identifier with every part that an application makes anew at each launch replaced by "#": a UUID, a
// run of five or more decimal digits (a launch time, a random number, a process identifier) or a run of
// eight or more hexadecimal digits that holds a digit and a letter. A file manager's window role
// "Thunar-1797543008-583738340" gives "Thunar-#-#"; "browser" and "gimp-image-window-1" stay as they are.
std::string launchIndependentIdentifier(std::string_view identifier);

// Different non-empty documents, or different non-empty identifiers that are not the same Safari window
// and differ in more than the parts their application makes anew at each launch.
bool hasConflictingStrongIdentity(const WindowFingerprint& fingerprint, const WindowDescriptor& window);

// The evidence of an exact tier; none for the changed-title and sole-candidate tiers, and at every tier for
// a window that is certainly another one.
std::optional<WindowRecoveryEvidence> tierEvidence(WindowRecoveryMatchTier tier,
                                                   const PersistedWindowRecord& record,
                                                   const WindowDescriptor& window);
// The same with both titles prepared.
std::optional<WindowRecoveryEvidence> tierEvidence(WindowRecoveryMatchTier tier,
                                                   const PersistedWindowRecord& record,
                                                   const RecoveryTitle& recordTitle,
                                                   const WindowDescriptor& window,
                                                   const RecoveryTitle& windowTitle);

// insufficientEvidence when some window agrees with the record on document and identifier, else
// conflictingStrongIdentity.
WindowRecoveryReason unmatchedRecordReason(const PersistedWindowRecord& record,
                                           const std::vector<const WindowDescriptor*>& windows);

// Each list keeps the order of the edges given.
std::unordered_map<WindowRecordID, std::vector<CandidateEdge>> groupCandidateEdgesByRecord(
    const std::vector<CandidateEdge>& edges);
std::unordered_map<WindowIdentifier, std::vector<CandidateEdge>> groupCandidateEdgesByWindow(
    const std::vector<CandidateEdge>& edges);

}  // namespace quorvane

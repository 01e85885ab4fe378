/*
 * Keeps what is known about saved records beyond their stored data and turns it into rows for
 * display. Results of window operations pass through setFailure into one table, while
 * recordMatchingResult fills two others, all keyed by record ID. recordDiagnostics then combines
 * these tables with the store's current bindings, building rows through row. Failures and
 * uncertain pairings also carry a window ID, so an entry left over from a former window is ignored
 * when read. A window must already be bound in the store when its failure is recorded, because the
 * record is looked up through that binding.
 */
#include "persistence/RecoveryDiagnostics.h"

#include <algorithm>

#include "platform/AXError.h"
#include "store/ProjectStore.h"

namespace quorvane {
namespace {

// " Status: <words> (<code>)." for the first step that reported a non-zero accessibility error, else nothing.
template <class Step>
std::string accessibilityErrorSuffix(const std::vector<Step>& steps) {
    // A step without a code counts as 0 here, so the step found surely holds a code and can be
    // dereferenced below.
    const auto failed =
        std::ranges::find_if(steps, [](const Step& step) { return step.axErrorCode.value_or(0) != 0; });
    if (failed == steps.end()) return {};
    return " Status: " + statusText(*failed->axErrorCode) + ".";
}

// Shared by records with no matching reason at all and by reasons that have no wording of their
// own.
constexpr const char* kWaitingText =
    "Waiting for a uniquely identifiable window. Open the original window and retry.";

std::string matchingReasonText(const std::optional<WindowRecoveryReason>& reason) {
    if (!reason) return kWaitingText;
    switch (*reason) {
        case WindowRecoveryReason::applicationNotRunning:
            return "The application is not running or has not exposed any windows. Retry to launch it or "
                   "find its restored windows.";
        case WindowRecoveryReason::insufficientEvidence:
            return "No window has enough matching evidence. Open the original window and retry, or clear "
                   "this assignment and assign a window manually.";
        case WindowRecoveryReason::conflictingStrongIdentity:
            return "The available window\u2019s saved identity does not agree. Open the original window "
                   "and retry, or assign a window manually.";
        case WindowRecoveryReason::competingCandidates:
            return "Multiple windows or assignments are equally plausible. Give the windows distinct "
                   "titles, then retry, or clear this assignment and assign a window manually.";
        case WindowRecoveryReason::candidateAlreadyMatched:
            return "The candidate window belongs to another saved assignment. Open the original window and "
                   "retry.";
        // unstableApplicationIdentity ends here, as would an enumerator added later without a
        // case, since the default keeps the switch complete for the compiler.
        default:
            return kWaitingText;
    }
}

std::string decisionText(WindowRecoveryDecision decision) {
    switch (decision) {
        case WindowRecoveryDecision::lateTitle:
            return "Paired once its window\u2019s title settled after the application started.";
        case WindowRecoveryDecision::frame:
            return "Paired by its saved size and position: its windows looked alike otherwise.";
        case WindowRecoveryDecision::order:
            return "Paired by window order: its windows looked alike. Check that this window is in the "
                   "right project.";
        // Pairing by evidence needs no explanation. The empty text lets row join failure texts
        // without a leading space.
        case WindowRecoveryDecision::evidence:
            break;
    }
    return {};
}

constexpr const char* kUnstableIdentityText =
    "This application has no stable application ID. Its assignment cannot recover after relaunch. "
    "Assign a live window manually.";
// Starts with a space because row appends it to a reason that already holds the frame failure's
// text.
constexpr const char* kInactiveFrameText =
    " Activate this window\u2019s project to retry its saved frame. Retry keeps inactive windows "
    "minimized.";

}  // namespace

std::size_t pendingCount(const std::vector<RecoveryRecordDiagnostic>& rows) {
    return static_cast<std::size_t>(
        std::ranges::count_if(rows, [](const RecoveryRecordDiagnostic& row) { return !row.isBound; }));
}

std::size_t ambiguousCount(const std::vector<RecoveryRecordDiagnostic>& rows) {
    // The member pointer itself is the predicate. row sets this flag on unbound rows only, so
    // ambiguous rows are also counted as pending.
    return static_cast<std::size_t>(std::ranges::count_if(rows, &RecoveryRecordDiagnostic::isAmbiguous));
}

std::size_t launchFailedCount(const std::vector<RecoveryRecordDiagnostic>& rows) {
    return static_cast<std::size_t>(std::ranges::count_if(rows, &RecoveryRecordDiagnostic::launchFailed));
}

std::size_t failureKindCount(const std::vector<RecoveryRecordDiagnostic>& rows, RecoveryFailureKind kind) {
    // A row counts once for each kind it holds: one with both a frame and a focus failure adds 1
    // to either count, so the counts of the kinds can add up to more than the number of rows.
    return static_cast<std::size_t>(std::ranges::count_if(
        rows, [kind](const RecoveryRecordDiagnostic& row) { return row.failures.contains(kind); }));
}

std::size_t decisionCount(const std::vector<RecoveryRecordDiagnostic>& rows,
                          WindowRecoveryDecision decision) {
    // Unbound rows keep the default decision, evidence. Without the isBound test, asking for
    // evidence would count pending rows too.
    return static_cast<std::size_t>(std::ranges::count_if(
        rows,
        [decision](const RecoveryRecordDiagnostic& row) { return row.isBound && row.decision == decision; }));
}

void RecoveryDiagnostics::recordControlResult(const WindowControlResult& result, const ProjectStore& store) {
    // Every operation other than focus is filed as a frame failure.
    const bool isFocus = result.operation == WindowControlOperation::focus;
    std::optional<std::string> message;
    if (!result.succeeded) {
        message =
            (isFocus ? std::string("Could not focus this window.")
                     : std::string("The saved frame could not be applied or verified. Check the display "
                                   "setup and window size.")) +
            accessibilityErrorSuffix(result.steps);
    }
    // After a success the message is empty, which clears this kind alone: a successful focus
    // leaves a recorded frame failure in place.
    setFailure(result.windowID, isFocus ? RecoveryFailureKind::focus : RecoveryFailureKind::frame, message,
               store);
}

void RecoveryDiagnostics::recordVisibilityResults(const WindowVisibilityBatchResult& batch,
                                                  const ProjectStore& store) {
    // Results are applied one after the other, so if a window occurs twice, its last result
    // decides.
    for (const WindowVisibilityResult& result : batch.results) {
        std::optional<std::string> message;
        // Any outcome other than failed leaves the message empty and thereby clears an earlier
        // visibility failure of that window.
        if (result.outcome == WindowVisibilityOutcome::failed) {
            message =
                std::string("Could not ") +
                (result.operation == WindowVisibilityOperation::minimize ? "minimize this inactive window"
                                                                         : "restore this window") +
                "." + accessibilityErrorSuffix(result.steps);
        }
        setFailure(result.windowID, RecoveryFailureKind::visibility, message, store);
    }
}

void RecoveryDiagnostics::setFailure(const WindowIdentifier& windowID, RecoveryFailureKind kind,
                                     const std::optional<std::string>& message, const ProjectStore& store) {
    const std::optional<WindowRecordID> recordID = store.recordID(windowID);
    if (!recordID) return;
    failures_.modify([&](Failures& failures) {
        std::map<RecoveryFailureKind, std::string> reasons;
        // Earlier reasons are carried over only if they concern the same window. If a record holds
        // a focus failure for window A and is now bound to B, a frame failure on B leaves just the
        // frame reason, and a success on B removes the entry altogether.
        if (const auto current = failures.find(*recordID);
            current != failures.end() && current->second.windowID == windowID) {
            reasons = current->second.reasons;
        }
        if (message) {
            reasons[kind] = *message;
        } else {
            reasons.erase(kind);
        }
        // An entry never stays with an empty map. row takes an entry for the current window as
        // proof of a failure and would otherwise show a row without any text.
        if (reasons.empty()) {
            failures.erase(*recordID);
        } else {
            failures[*recordID] = Failure{windowID, std::move(reasons)};
        }
    });
}

// Merges a result into the tables instead of replacing them: a record the result doesn't mention
// keeps its former reason and pairing. Matches are handled first and erase reasons; the three
// lists after them write reasons, so a later list wins for a record named in several.
void RecoveryDiagnostics::recordMatchingResult(const WindowRecoveryResult& result) {
    const auto set = [this](const WindowRecordID& record, WindowRecoveryReason reason) {
        matchingReasons_.modify([&](MatchingReasons& reasons) { reasons[record] = reason; });
    };
    for (const WindowRecoveryMatch& match : result.matches) {
        matchingReasons_.modify([&](MatchingReasons& reasons) { reasons.erase(match.recordID); });
        // A pairing made on anything but evidence is remembered with its window. A match by
        // evidence removes such an entry, so an old warning doesn't outlive a better pairing.
        if (match.decision != WindowRecoveryDecision::evidence)
            uncertainPairings_.modify([&](UncertainPairings& pairings) {
                pairings[match.recordID] = {match.windowID, match.decision};
            });
        else if (uncertainPairings_.get().contains(match.recordID))
            uncertainPairings_.modify([&](UncertainPairings& pairings) { pairings.erase(match.recordID); });
    }
    for (const WindowRecoveryPendingRecord& pending : result.pendingRecords)
        set(pending.recordID, pending.reason);
    for (const WindowRecoveryRejection& rejection : result.rejections)
        set(rejection.recordID, rejection.evidence.reason);
    // Written last, so a record that is both pending and ambiguous ends up with
    // competingCandidates, the reason row tests for isAmbiguous.
    for (const WindowRecoveryAmbiguity& ambiguity : result.ambiguities)
        set(ambiguity.recordID, WindowRecoveryReason::competingCandidates);
}

void RecoveryDiagnostics::forgetRecord(const WindowRecordID& recordID) {
    // Modifying a table notifies its observers even if nothing changes, so each table is touched
    // only if it holds the record.
    if (failures_.get().contains(recordID))
        failures_.modify([&](Failures& failures) { failures.erase(recordID); });
    if (matchingReasons_.get().contains(recordID))
        matchingReasons_.modify([&](MatchingReasons& reasons) { reasons.erase(recordID); });
    if (uncertainPairings_.get().contains(recordID))
        uncertainPairings_.modify([&](UncertainPairings& pairings) { pairings.erase(recordID); });
}

std::size_t RecoveryDiagnostics::unmatchedRecordCount(const ProjectStore& store) const {
    std::size_t count = 0;
    for (const auto& [id, reason] : matchingReasons_.get()) {
        // A reason can outlast its cause when a record is bound without a matching result, so the
        // store is asked for the current binding.
        if (reason == WindowRecoveryReason::applicationNotRunning ||
            reason == WindowRecoveryReason::unstableApplicationIdentity || store.windowID(id))
            continue;
        // The table may still name a record that the store no longer has or that lies outside any
        // project; neither is counted.
        const auto record = store.record(id);
        if (record && record->membership.kind == WindowMembership::Kind::project) ++count;
    }
    return count;
}

RecoveryDiagnosticsReport RecoveryDiagnostics::recordDiagnostics(
    const ProjectStore& store,
    const std::unordered_map<std::string, ApplicationRecoveryStatus>& applicationStatuses) const {
    std::vector<PersistedWindowRecord> records;
    for (const auto& [id, record] : store.recordsByID().get()) {
        if (record.membership.kind == WindowMembership::Kind::project) records.push_back(record);
    }
    // Sorting keeps the row order independent of the map's iteration order.
    sortRecordsByID(records);

    RecoveryDiagnosticsReport report;
    for (const PersistedWindowRecord& record : records) {
        // Counted apart from the rows, as a bound record may have none. With 5 project records, 3
        // of them bound and 1 of those with a failure, matchedCount is 3 and there are 3 rows: 2
        // unbound and 1 failed.
        if (store.windowID(record.id)) ++report.matchedCount;
        if (auto made = row(record, store, applicationStatuses)) report.rows.push_back(std::move(*made));
    }
    return report;
}

// Bound and unbound records take separate paths. A bound one yields a row only for an uncertain
// pairing or a failure, and its matching reason is ignored; an unbound one always yields a row,
// and its stored failures and pairing are ignored.
std::optional<RecoveryRecordDiagnostic> RecoveryDiagnostics::row(
    const PersistedWindowRecord& record, const ProjectStore& store,
    const std::unordered_map<std::string, ApplicationRecoveryStatus>& applicationStatuses) const {
    RecoveryRecordDiagnostic made;
    made.record = record;
    const std::optional<WindowIdentifier> window = store.windowID(record.id);
    made.isBound = window.has_value();

    if (made.isBound) {
        // The pairing counts only while the record still has the window it was given then; after a
        // rebinding the decision stays evidence.
        if (const auto pairing = uncertainPairings_.get().find(record.id);
            pairing != uncertainPairings_.get().end() && pairing->second.windowID == *window) {
            made.decision = pairing->second.decision;
            made.reason = decisionText(made.decision);
        }
        const auto failure = failures_.get().find(record.id);
        const bool hasFailure = failure != failures_.get().end() && failure->second.windowID == *window;
        // Without a failure, the pairing decision alone determines whether there is a row.
        if (!hasFailure)
            return made.decision == WindowRecoveryDecision::evidence ? std::nullopt
                                                                     : std::optional(std::move(made));
        made.failures = failure->second.reasons;
        // The map is ordered by enumerator, so the texts follow as visibility, frame, focus, after
        // the pairing text if there is one.
        for (const auto& [kind, text] : made.failures) {
            if (!made.reason.empty()) made.reason += ' ';
            made.reason += text;
        }
        // The hint is added only for a frame failure in a project other than the active one, where
        // activating the project is the way to retry.
        if (made.failures.contains(RecoveryFailureKind::frame) &&
            record.membership.projectID != store.activeProjectID().get())
            made.reason += kInactiveFrameText;
        return made;
    }

    // Stays empty if no matching has reported on this record. It then compares unequal to
    // competingCandidates and gives the waiting text.
    std::optional<WindowRecoveryReason> reason;
    if (const auto entry = matchingReasons_.get().find(record.id); entry != matchingReasons_.get().end())
        reason = entry->second;
    made.isAmbiguous = reason == WindowRecoveryReason::competingCandidates;
    const std::string& bundle = record.fingerprint.bundleIdentifier;
    const auto status = applicationStatuses.find(bundle);
    const bool hasStatus = status != applicationStatuses.end();
    made.launchFailed = hasStatus && status->second.kind == ApplicationRecoveryStatus::Kind::launchFailed;
    // For these identifiers the fixed text replaces both the application status and the matching
    // reason, though the ambiguous and launch-failed flags set above remain and are still counted.
    if (bundle.starts_with("unknown.")) {
        made.reason = kUnstableIdentityText;
    } else {
        // The application's status comes first, then the matching reason; without a status, the
        // reason stands alone with no leading space.
        made.reason =
            (hasStatus ? message(status->second) + " " : std::string()) + matchingReasonText(reason);
    }
    return made;
}

}  // namespace quorvane

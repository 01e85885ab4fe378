#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "async/Observable.h"
#include "model/ApplicationRecoveryStatus.h"
#include "model/PersistedWindowRecord.h"
#include "model/RawValueEnum.h"
#include "model/WindowIdentifier.h"
#include "model/WindowRecordID.h"
#include "windows/SavedWindowMatcher.h"
#include "windows/WindowControlResult.h"
#include "windows/WindowVisibilityResult.h"

namespace quorvane {

class ProjectStore;

// Which operation on a record's live window failed.
enum class RecoveryFailureKind { visibility, frame, focus };

constexpr RawValueTable<RecoveryFailureKind, 3> rawValueTable(std::type_identity<RecoveryFailureKind>) {
    return {"RecoveryFailureKind",
            {{{RecoveryFailureKind::visibility, "visibility"},
              {RecoveryFailureKind::frame, "frame"},
              {RecoveryFailureKind::focus, "focus"}}}};
}

// One row of the recovery status view.
struct RecoveryRecordDiagnostic {
    PersistedWindowRecord record;
    bool isBound = false;
    // Not bound, and the last matching found several equally plausible windows.
    bool isAmbiguous = false;
    // Not bound, and the application's launch failed.
    bool launchFailed = false;
    // Bound by a late title, its saved frame or window order rather than by its evidence alone.
    WindowRecoveryDecision decision = WindowRecoveryDecision::evidence;
    // The failures of the bound window; empty when the record is not bound.
    std::map<RecoveryFailureKind, std::string> failures;
    // What the row tells the user.
    std::string reason;

    friend bool operator==(const RecoveryRecordDiagnostic&, const RecoveryRecordDiagnostic&) = default;
};

// The rows of the recovery status view and the number of matched records (bound ones without a row
// included).
struct RecoveryDiagnosticsReport {
    std::size_t matchedCount = 0;
    std::vector<RecoveryRecordDiagnostic> rows;

    friend bool operator==(const RecoveryDiagnosticsReport&, const RecoveryDiagnosticsReport&) = default;
};

// Counts shown beside `matchedCount`: rows not bound, ambiguous rows, rows whose launch failed, and rows
// holding a failure of `kind`.
std::size_t pendingCount(const std::vector<RecoveryRecordDiagnostic>& rows);
std::size_t ambiguousCount(const std::vector<RecoveryRecordDiagnostic>& rows);
std::size_t launchFailedCount(const std::vector<RecoveryRecordDiagnostic>& rows);
std::size_t failureKindCount(const std::vector<RecoveryRecordDiagnostic>& rows, RecoveryFailureKind kind);
// Bound rows whose pairing was decided that way.
std::size_t decisionCount(const std::vector<RecoveryRecordDiagnostic>& rows, WindowRecoveryDecision decision);

// What the workspace file does not hold about saved records: why the latest matching left a record
// without a window, and which operations on its live window failed. In memory only; main thread only.
// Every entry an operation touches is announced to the observers of its table, also when unchanged.
class RecoveryDiagnostics {
public:
    // The failures recorded for a record, all of them for one live window.
    struct Failure {
        WindowIdentifier windowID;
        std::map<RecoveryFailureKind, std::string> reasons;

        friend bool operator==(const Failure&, const Failure&) = default;
    };
    using MatchingReasons = std::unordered_map<WindowRecordID, WindowRecoveryReason>;
    using Failures = std::unordered_map<WindowRecordID, Failure>;
    // The records bound by a late title, their saved frame or window order, with the window they were given.
    struct UncertainPairing {
        WindowIdentifier windowID;
        WindowRecoveryDecision decision = WindowRecoveryDecision::order;

        friend bool operator==(const UncertainPairing&, const UncertainPairing&) = default;
    };
    using UncertainPairings = std::unordered_map<WindowRecordID, UncertainPairing>;

    const Observable<MatchingReasons>& matchingReasons() const { return matchingReasons_; }
    const Observable<Failures>& failures() const { return failures_; }
    const Observable<UncertainPairings>& uncertainPairings() const { return uncertainPairings_; }
    [[nodiscard]] Connection subscribeToMatchingReasons(
        UniqueFunction<void(const MatchingReasons&)> callback) {
        return matchingReasons_.subscribe(std::move(callback));
    }
    [[nodiscard]] Connection subscribeToFailures(UniqueFunction<void(const Failures&)> callback) {
        return failures_.subscribe(std::move(callback));
    }

    // Records or clears the frame failure (focus failure for a focus operation) of the result's window.
    void recordControlResult(const WindowControlResult& result, const ProjectStore& store);
    // Records or clears the visibility failure of every window of the batch, in order.
    void recordVisibilityResults(const WindowVisibilityBatchResult& batch, const ProjectStore& store);
    // Sets (a message) or clears (none) one failure of the record bound to the window; a window without a
    // record changes nothing. Failures recorded for another window of the record are dropped.
    void setFailure(const WindowIdentifier& windowID, RecoveryFailureKind kind,
                    const std::optional<std::string>& message, const ProjectStore& store);
    void recordMatchingResult(const WindowRecoveryResult& result);
    void forgetRecord(const WindowRecordID& recordID);

    // The project records without a window whose application showed windows of which the latest matching
    // paired none with them (rejected or ambiguous).
    std::size_t unmatchedRecordCount(const ProjectStore& store) const;

    // One row per project record that is unbound or whose bound window has failures, in record order.
    RecoveryDiagnosticsReport recordDiagnostics(
        const ProjectStore& store,
        const std::unordered_map<std::string, ApplicationRecoveryStatus>& applicationStatuses) const;

private:
    std::optional<RecoveryRecordDiagnostic> row(
        const PersistedWindowRecord& record, const ProjectStore& store,
        const std::unordered_map<std::string, ApplicationRecoveryStatus>& applicationStatuses) const;

    Observable<MatchingReasons> matchingReasons_;
    Observable<Failures> failures_;
    Observable<UncertainPairings> uncertainPairings_;
};

}  // namespace quorvane

/*
 * Turns the recovery state, the diagnostics report and operation errors into the counts, button
 * states and sentences of the status card. The functions keep no state, so each result depends on
 * the arguments alone. stateText answers the failed state itself and passes the others to
 * summaryText, which gives a sentence only for the ready state.
 */
#include "recovery/RecoveryStatusModel.h"

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <variant>

#include "model/DiagnosticTexts.h"

namespace quorvane {
namespace {

constexpr const char* changeFailed = "Could not finish or save this change. ";

// Gives the number of an error's case, whether the error is an enum or a struct with a kind. The
// branch must be chosen at compile time, since an enum has no kind member to compile.
template <class E>
std::int64_t caseNumber(const E& error) {
    if constexpr (std::is_enum_v<E>)
        return static_cast<std::int64_t>(error);
    else
        return static_cast<std::int64_t>(error.kind);
}

}  // namespace

RecoveryStatusCounts RecoveryStatusModel::counts(const RecoveryDiagnosticsReport& report) {
    // The values must follow the order of the struct's members: all are of the same type, so a
    // swap would compile unnoticed.
    return {report.matchedCount,
            pendingCount(report.rows),
            ambiguousCount(report.rows),
            launchFailedCount(report.rows),
            failureKindCount(report.rows, RecoveryFailureKind::frame),
            failureKindCount(report.rows, RecoveryFailureKind::visibility)};
}

bool RecoveryStatusModel::actionsDisabled(const RecoveryStatusInputs& inputs) {
    return !inputs.runtimeIsReady || inputs.isPerformingAction || inputs.isSwitching ||
           inputs.isUpdatingAssignment;
}

bool RecoveryStatusModel::retryDisabled(const RecoveryStatusInputs& inputs,
                                        const RecoveryRecordDiagnostic& row) {
    // An identifier such as "unknown.42" blocks the retry of its own row only; other rows stay
    // available.
    return actionsDisabled(inputs) || row.record.fingerprint.bundleIdentifier.starts_with("unknown.");
}

std::optional<std::string> RecoveryStatusModel::stateText(const RecoveryStatusInputs& inputs) {
    if (inputs.state.kind == WorkspaceRecoveryState::Kind::failed)
        return "Workspace actions are paused. Resolve the reported error, then relaunch Quorvane to retry "
               "startup recovery.";
    return summaryText(inputs);
}

std::optional<std::string> RecoveryStatusModel::summaryText(const RecoveryStatusInputs& inputs) {
    if (inputs.state.kind != WorkspaceRecoveryState::Kind::ready) return std::nullopt;
    // The missing window manager is reported before any statement about records, whatever the
    // report holds.
    if (!inputs.runtimeIsReady) return "Workspace actions are paused until a window manager is running.";
    if (inputs.hasRecords) {
        const auto& rows = inputs.report.rows;
        if (rows.empty()) return "All saved assignments are connected.";
        // Rows can remain although nothing failed: a bound record without failures is listed when
        // its decision was not based on evidence. A single unbound or failed row is enough to
        // choose the stronger sentence.
        const bool onlyUncertainPairings = std::ranges::all_of(rows, [](const RecoveryRecordDiagnostic& row) {
            return row.isBound && row.failures.empty() && row.decision != WindowRecoveryDecision::evidence;
        });
        return onlyUncertainPairings
                   ? "All saved assignments are connected. Check the pairings noted below."
                   : "Workspace is usable with unresolved records. Review the windows below.";
    }
    return inputs.hasLoadIssue ? "A new empty workspace is ready. Previous assignments were not loaded."
                               : "No saved assignments to recover.";
}

// Two kinds of error get a text of their own; the rest are shown by domain and case number.
std::string RecoveryStatusModel::actionError(const WorkspaceOperationError& error) {
    if (const auto* controller = std::get_if<WorkspaceControllerError>(&error);
        controller && controller->kind == WorkspaceControllerError::Kind::assignmentRestoreFailed)
        return "Assignment kept because Quorvane could not restore its hidden window. Restore the window "
               "manually, then try Clear Assignment again.";
    if (const auto* persistence = std::get_if<WorkspacePersistenceError>(&error))
        return changeFailed + message(*persistence);
    // Domains in the order of the variant's alternatives.
    static constexpr const char* domains[] = {
        "Quorvane.WorkspaceControllerError",    "Quorvane.ProjectEditingError",
        "Quorvane.ProjectStoreError",           "Quorvane.WorkspaceValidationError",
        "Quorvane.WorkspacePersistenceError",   "Quorvane.DisplayControlsError",
        "Quorvane.ProjectMutationPlanningError"};
    // This checks the length of the table but not its order, so a new alternative needs its domain
    // at the same position. The error at index 2, for example, is shown as
    // "Quorvane.ProjectStoreError".
    static_assert(std::size(domains) == std::variant_size_v<WorkspaceOperationError>);
    const std::int64_t code = std::visit([](const auto& e) { return caseNumber(e); }, error);
    return changeFailed + diagnosticErrorText(DiagnosticErrorIdentity{domains[error.index()], code});
}

}  // namespace quorvane

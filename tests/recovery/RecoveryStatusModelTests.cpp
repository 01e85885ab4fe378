/*
 * Checks how the recovery status view turns a diagnostics report and a set of flags into counts,
 * texts and disabled actions. The functions under test take plain values and keep no state, so
 * each test builds its input by hand and compares the result, with no simulation or event loop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recovery/RecoveryStatusModel.h"

namespace quorvane {
namespace {

// Builds one diagnostic with just the parts that the counts and summaries depend on; the record
// itself keeps its defaults. Failures are keyed by kind, so a row holds at most one text per kind.
RecoveryRecordDiagnostic row(bool bound, bool ambiguous, bool launchFailed,
                             std::map<RecoveryFailureKind, std::string> failures = {}) {
    RecoveryRecordDiagnostic diagnostic;
    diagnostic.isBound = bound;
    diagnostic.isAmbiguous = ambiguous;
    diagnostic.launchFailed = launchFailed;
    diagnostic.failures = std::move(failures);
    return diagnostic;
}

// Traced: the second row is unbound, ambiguous and failed to launch, which adds to three counts;
// the third adds one frame and one visibility failure. The first row's focus failure adds nothing.
// The matched count of 3 comes straight from the report, as just two rows are bound.
TEST(RecoveryStatusModel, CountsLeaveFocusFailuresOutAndCountAPendingRowSeveralTimes) {
    RecoveryDiagnosticsReport report;
    report.matchedCount = 3;
    report.rows = {
        row(true, false, false, {{RecoveryFailureKind::focus, "no focus"}}), row(false, true, true),
        row(true, false, false, {{RecoveryFailureKind::frame, "f"}, {RecoveryFailureKind::visibility, "v"}})};
    EXPECT_EQ(RecoveryStatusModel::counts(report), (RecoveryStatusCounts{3, 1, 1, 1, 1, 1}));
    EXPECT_EQ(RecoveryStatusModel::counts({}), RecoveryStatusCounts{});
}

TEST(RecoveryStatusModel, SummaryAndDisabledActions) {
    // One record that is neither bound, ambiguous nor failed, which is enough to make the summary
    // speak of unresolved records.
    const RecoveryDiagnosticsReport unresolved{1, {row(false, false, false)}};
    struct Case {
        RecoveryStatusInputs inputs;
        std::optional<std::string> summary;
        bool disabled;
    };
    const auto ready = WorkspaceRecoveryState::ready();
    // The flags are positional, so their order must follow RecoveryStatusInputs. A false first
    // flag disables the actions and outranks the unresolved record in the third case. The last
    // three cases turn on the next three flags one at a time: each disables the actions and leaves
    // the summary as it was.
    const std::vector<Case> cases = {
        {{ready, true, false, false, false, false, false, {}}, "No saved assignments to recover.", false},
        {{ready, true, false, false, false, false, true, {}},
         "A new empty workspace is ready. Previous assignments were not loaded.",
         false},
        {{ready, false, false, false, false, true, false, unresolved},
         "Workspace actions are paused until a window manager is running.",
         true},
        {{ready, true, false, false, false, true, false, {}}, "All saved assignments are connected.", false},
        {{ready, true, false, false, false, true, false, unresolved},
         "Workspace is usable with unresolved records. Review the windows below.",
         false},
        {{WorkspaceRecoveryState::matching(), true, false, false, false, true, false, {}},
         std::nullopt,
         false},
        {{WorkspaceRecoveryState::failed("x"), false, false, false, false, true, false, {}},
         std::nullopt,
         true},
        {{ready, true, true, false, false, true, false, {}}, "All saved assignments are connected.", true},
        {{ready, true, false, true, false, true, false, {}}, "All saved assignments are connected.", true},
        {{ready, true, false, false, true, true, false, {}}, "All saved assignments are connected.", true},
    };
    RecoveryRecordDiagnostic stable = row(true, false, false);
    stable.record.fingerprint.bundleIdentifier = "org.example.notes";
    // A copy that differs in its identifier alone, so a different answer can come from nothing
    // else.
    RecoveryRecordDiagnostic unstable = stable;
    unstable.record.fingerprint.bundleIdentifier = "unknown.4242";
    const std::string paused =
        "Workspace actions are paused. Resolve the reported error, then relaunch Quorvane to retry startup "
        "recovery.";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const RecoveryStatusInputs& inputs = cases[i].inputs;
        EXPECT_EQ(RecoveryStatusModel::summaryText(inputs), cases[i].summary);
        EXPECT_EQ(RecoveryStatusModel::actionsDisabled(inputs), cases[i].disabled);
        // The state text is the summary except after a failure, where the summary is nullopt and
        // the paused text takes its place.
        EXPECT_EQ(RecoveryStatusModel::stateText(inputs),
                  inputs.state.kind == WorkspaceRecoveryState::Kind::failed ? paused : cases[i].summary);
        EXPECT_EQ(RecoveryStatusModel::retryDisabled(inputs, stable), cases[i].disabled);
        // Expected in all the cases, also where the actions are enabled: an "unknown." identifier
        // can't be used to find the application again.
        EXPECT_TRUE(RecoveryStatusModel::retryDisabled(inputs, unstable));
    }
}

// Three forms of text: a window that could not be restored gets advice of its own, a persistence
// error adds its own message, and the other errors show their domain and code.
TEST(RecoveryStatusModel, ActionErrors) {
    EXPECT_EQ(RecoveryStatusModel::actionError(
                  WorkspaceControllerError::assignmentRestoreFailed(WindowIdentifier{})),
              "Assignment kept because Quorvane could not restore its hidden window. Restore the window "
              "manually, then try Clear Assignment again.");
    const WorkspacePersistenceError persistence{WorkspacePersistenceError::Kind::inputOutput};
    EXPECT_EQ(RecoveryStatusModel::actionError(persistence),
              "Could not finish or save this change. " + message(persistence));
    const WorkspaceControllerError minimizeFailed =
        WorkspaceControllerError::assignmentMinimizeFailed(WindowIdentifier{});
    // The code is derived from the enum and not written out, so reordering the kinds doesn't break
    // the test.
    EXPECT_EQ(RecoveryStatusModel::actionError(minimizeFailed),
              "Could not finish or save this change. Quorvane.WorkspaceControllerError, code " +
                  std::to_string(static_cast<int>(minimizeFailed.kind)));
    EXPECT_EQ(RecoveryStatusModel::actionError(ProjectStoreError{ProjectStoreError::Kind::unknownWindow}),
              "Could not finish or save this change. Quorvane.ProjectStoreError, code " +
                  std::to_string(static_cast<int>(ProjectStoreError::Kind::unknownWindow)));
}

}  // namespace
}  // namespace quorvane

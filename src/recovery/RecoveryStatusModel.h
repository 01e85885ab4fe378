#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "persistence/RecoveryDiagnostics.h"
#include "recovery/WorkspaceRecoveryState.h"
#include "workspace/WorkspaceModels.h"

namespace quorvane {

// What the recovery status card computes from the shared models; the card only shows it.
struct RecoveryStatusCounts {
    std::size_t matched = 0;
    std::size_t pending = 0;
    std::size_t ambiguous = 0;
    std::size_t launchFailed = 0;
    std::size_t frameFailed = 0;
    std::size_t visibilityFailed = 0;

    friend bool operator==(const RecoveryStatusCounts&, const RecoveryStatusCounts&) = default;
};

// The inputs of the card's computed values, read from the models each time the card is drawn.
struct RecoveryStatusInputs {
    WorkspaceRecoveryState state;
    bool runtimeIsReady = false;
    bool isPerformingAction = false;
    bool isSwitching = false;
    bool isUpdatingAssignment = false;
    // The store holds at least one window record, of any membership.
    bool hasRecords = false;
    bool hasLoadIssue = false;
    RecoveryDiagnosticsReport report;
};

struct RecoveryStatusModel {
    static RecoveryStatusCounts counts(const RecoveryDiagnosticsReport& report);
    // Every button of the card is disabled.
    static bool actionsDisabled(const RecoveryStatusInputs& inputs);
    // A row's "Retry": also disabled for a record whose application has no stable identifier.
    static bool retryDisabled(const RecoveryStatusInputs& inputs, const RecoveryRecordDiagnostic& row);
    // The sentence under the load message while the state is ready; none in the other states.
    static std::optional<std::string> summaryText(const RecoveryStatusInputs& inputs);
    // The state text of the card: the paused sentence when recovery failed, the summary when it is ready,
    // none while it runs.
    static std::optional<std::string> stateText(const RecoveryStatusInputs& inputs);
    // The message of a failed "Retry save" or clear action.
    static std::string actionError(const WorkspaceOperationError& error);
};

}  // namespace quorvane

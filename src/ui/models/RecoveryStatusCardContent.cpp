#include "ui/models/RecoveryStatusCardContent.h"

#include "model/DiagnosticTexts.h"
#include "persistence/WorkspaceMutationController.h"
#include "recovery/ApplicationRecoveryController.h"
#include "recovery/WorkspaceRecoveryCoordinator.h"
#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {
namespace {

std::string saveStateText(WorkspaceSaveStatus::State state) {
    switch (state) {
        case WorkspaceSaveStatus::State::idle:
            return "Waiting to save locally.";
        case WorkspaceSaveStatus::State::pending:
            return "Window frame changes waiting to save.";
        case WorkspaceSaveStatus::State::saving:
            return "Saving workspace locally.";
        case WorkspaceSaveStatus::State::saved:
            return "Workspace saved locally.";
        case WorkspaceSaveStatus::State::failed:
            return "Workspace save failed.";
    }
    return {};
}

bool isRunning(WorkspaceRecoveryState::Kind kind) {
    using Kind = WorkspaceRecoveryState::Kind;
    return kind == Kind::loading || kind == Kind::waitingForPermission || kind == Kind::matching ||
           kind == Kind::restoring;
}

RecoveryStatusRowContent rowContent(const RecoveryRecordDiagnostic& row, const RecoveryStatusInputs& inputs,
                                    RecoveryDateFormatter formatDate) {
    const WindowFingerprint& fingerprint = row.record.fingerprint;
    RecoveryStatusRowContent content{
        .recordID = row.record.id,
        .title = privacySafeWindowTitle(fingerprint.normalizedTitle, fingerprint.document,
                                        fingerprint.accessibilityIdentifier),
        .bundleIdentifier = fingerprint.bundleIdentifier,
        .lastSeen = "Last seen: " + formatDate(row.record.lastSeenAt),
        .reason = row.reason,
        .retryEnabled = !RecoveryStatusModel::retryDisabled(inputs, row),
        .clearEnabled = !RecoveryStatusModel::actionsDisabled(inputs),
        .clearTitle = row.isBound ? "Clear Assignment" : "Forget Pending Assignment",
        .clearHelp = row.isBound
                         ? "Restore any Quorvane-hidden window, then retain a manual Unassigned exclusion "
                           "across relaunch."
                         : "Forget this pending assignment. No live window is identified, so no exclusion "
                           "can be saved.",
    };
    return content;
}

}  // namespace

RecoveryStatusCardContent recoveryStatusCardContent(const RecoveryStatusSources& sources, bool runtimeIsReady,
                                                    const RecoveryStatusViewState& view,
                                                    RecoveryDateFormatter formatDate) {
    const WorkspaceMutationController& mutations = sources.recovery.mutationController();
    const auto& workspaceState = sources.workspace.state();
    RecoveryStatusInputs inputs{
        .state = sources.recovery.state().get(),
        .runtimeIsReady = runtimeIsReady,
        .isPerformingAction = view.isPerformingAction,
        .isSwitching = workspaceState.isSwitching.get(),
        .isUpdatingAssignment = workspaceState.isUpdatingAssignment.get(),
        .hasRecords = !sources.store.recordsByID().get().empty(),
        .hasLoadIssue = sources.recovery.loadIssue().get().has_value(),
        .report = mutations.recoveryDiagnostics().recordDiagnostics(sources.store,
                                                                    sources.applications.statuses().get()),
    };

    RecoveryStatusCardContent card;
    card.stateLabel = inputs.state.label();
    card.showsProgress = isRunning(inputs.state.kind);
    card.loadMessage = sources.recovery.loadMessage();
    card.loadMessageWarns = inputs.hasLoadIssue;
    const std::optional<std::string>& saveError = mutations.lastSaveErrorMessage().get();
    card.saveSymbol = saveError ? "exclamationmark.triangle" : "internaldrive";
    card.saveStateText = saveStateText(mutations.saveState().get());
    const std::optional<Timestamp>& lastSave = mutations.lastSuccessfulSaveDate().get();
    card.lastSaveText =
        lastSave ? "Last successful save: " + formatDate(*lastSave) : "No successful save yet.";
    if (saveError) card.saveFailureCaption = "Changes may not survive relaunch. " + *saveError;
    card.stateText = RecoveryStatusModel::stateText(inputs);
    card.stateTextWarns = inputs.state.kind == WorkspaceRecoveryState::Kind::failed;
    card.counts = RecoveryStatusModel::counts(inputs.report);
    card.retryReport = sources.applications.retryReport().get();
    card.actionsDisabled = RecoveryStatusModel::actionsDisabled(inputs);
    for (const VirtualProject& project : sources.store.projects().get()) {
        RecoveryStatusSectionContent section{project.id, project.name, project.symbolName, {}};
        for (const RecoveryRecordDiagnostic& row : inputs.report.rows)
            if (row.record.membership == WindowMembership::project(project.id))
                section.rows.push_back(rowContent(row, inputs, formatDate));
        if (!section.rows.empty()) card.sections.push_back(std::move(section));
    }
    card.actionError = view.actionError;
    return card;
}

}  // namespace quorvane

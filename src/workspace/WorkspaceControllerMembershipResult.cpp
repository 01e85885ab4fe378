#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

// What a finished layout of the active project teaches the membership layout: whether it left anything
// unresolved, and on a clean planned result the membership it laid out.
namespace quorvane {

void WorkspaceController::adoptMembershipLayoutResult(const std::optional<ProjectLayoutResult>& result) {
    if (!result || result->plan.projectID != projectStore_.activeProjectID().get()) return;
    const bool clean = result->issueCount() == 0;
    state_.membershipLayoutUnresolved.set(!clean);
    if (!clean || !result->plannedMembership) return;
    if (state_.membershipRetryTask) state_.membershipRetryTask->cancel();
    state_.membershipRetryTask.reset();
    state_.lastMembershipLayoutAttempt.set(std::nullopt);
    std::unordered_map<WindowIdentifier, WindowAutomationMetadata> snapshot;
    std::unordered_map<WindowIdentifier, WindowRecordID> bindings;
    for (const auto& [record, metadata] : *result->plannedMembership) {
        snapshot.emplace(metadata.id, metadata);
        bindings.emplace(metadata.id, record);
    }
    state_.membershipSnapshot.set(std::move(snapshot));
    state_.membershipBindings.set(std::move(bindings));
}

}  // namespace quorvane

#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

// Display-recovery application: the layout pass that moves the active project's windows to the displays
// display recovery plans for them.
namespace quorvane {

bool WorkspaceController::isDisplayRecoveryCurrent(std::uint64_t topologyGeneration, int runtimeGeneration,
                                                   const DisplayTopologySnapshot& snapshot,
                                                   bool requireAutomaticRecovery) const {
    if (!geometryWritesAdmitted()) return false;
    if (projectStore_.topologyGeneration().get() != topologyGeneration) return false;
    if (state_.runtimeGeneration.get() != runtimeGeneration) return false;
    if (state_.settledDisplaySnapshot.get() != snapshot) return false;
    if (state_.pendingProjectID.get()) return false;
    return !requireAutomaticRecovery || projectStore_.displayState().get().automaticRecoveryEnabled;
}

bool WorkspaceController::isDisplayPlanConfigurationCurrent(const ProjectLayoutResult& result) const {
    const auto* configuration = layoutConfiguration(result.plan.projectID);
    if (!result.displayPlan) return configuration == nullptr;
    return configuration != nullptr && *configuration == result.displayPlan->configuration;
}

Task<std::optional<ProjectLayoutResult>> WorkspaceController::applyDisplayRecovery(
    DisplayTopologySnapshot, bool, LayoutApplicationIntent, std::unordered_set<WindowIdentifier>,
    std::unordered_set<WindowRecordID>, std::optional<WindowRecordID>, std::optional<WindowIdentifier>) {
    co_return std::nullopt;
}

}  // namespace quorvane

#include "persistence/WorkspaceMutationController.h"
#include "workspace/WorkspaceController.h"

// The gated settings operations whose bodies are the controller core's own. Each runs under the operation
// gate after start-up recovery accepts requests.
namespace quorvane {

Task<WorkspaceController::OperationResult> WorkspaceController::setAutomaticAssignmentEnabled(bool enabled) {
    co_return co_await performWorkspaceOperation([this, enabled]() -> Task<OperationResult> {
        if (const auto error = co_await mutationController_.setAutomaticRoutingEnabled(enabled))
            co_return *error;
        // Turning the rules on routes the open windows as newly discovered ones; turning them off leaves
        // every assignment as it is.
        if (enabled) co_await applyApplicationRules(WindowRoutingTrigger::discovery, std::nullopt);
        co_return std::nullopt;
    });
}

Task<WorkspaceController::OperationResult> WorkspaceController::applyRulesToOpenWindows() {
    co_return co_await performWorkspaceOperation([this]() -> Task<OperationResult> {
        co_await applyApplicationRules(WindowRoutingTrigger::applyRulesToExistingWindows, std::nullopt);
        co_return std::nullopt;
    });
}

}  // namespace quorvane

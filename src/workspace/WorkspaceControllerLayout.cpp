#include <algorithm>

#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

// Layout application and display admission. Without a layout controller nothing is laid out: a project
// switch restores saved frames itself.
namespace quorvane {

Task<std::optional<ProjectLayoutResult>> WorkspaceController::applyLayout(
    LayoutApplicationIntent, std::unordered_set<WindowIdentifier>, std::unordered_set<WindowRecordID>,
    std::optional<WindowIdentifier>) {
    // Only a layout controller lays a project out; none is wired, so there is no result.
    co_return std::nullopt;
}

Task<std::optional<ProjectLayoutResult>> WorkspaceController::applyDisplayRecovery(
    DisplayTopologySnapshot, bool, LayoutApplicationIntent, std::unordered_set<WindowIdentifier>,
    std::unordered_set<WindowRecordID>, std::optional<WindowRecordID>, std::optional<WindowIdentifier>) {
    // Only a display recovery controller applies display recovery; none is wired, so nothing is applied.
    co_return std::nullopt;
}

namespace {

bool isClean(const DisplayTopologySnapshot& snapshot) {
    return snapshot.signature.issues.empty() && snapshot.topologyKey &&
           snapshot.topologyKey->mode == DisplayTopologyKey::Mode::extended;
}

}  // namespace

Task<void> WorkspaceController::completeDisplayAdmission(DisplayTopologySnapshot snapshot) {
    auto body = [this, snapshot]() mutable -> Task<void> {
        if (!geometryWritesAdmitted()) co_return;
        if (state_.settledDisplaySnapshot.get() != snapshot) co_return;
        state_.displayAdmissionPending.set(false);
        state_.lastDisplayRequest.set(snapshot);
        state_.displayRequestCount.set(state_.displayRequestCount.get() + 1);
        const std::uint64_t topologyGeneration = projectStore_.topologyGeneration().get();

        if (!state_.automationIsPaused.get()) {
            const bool automaticRecovery = isClean(snapshot) &&
                                           projectStore_.displayState().get().automaticRecoveryEnabled &&
                                           state_.displayRecoveryController.get() != nullptr;
            if (automaticRecovery) {
                const auto deferred = state_.deferredLayout.get();
                state_.deferredLayout.set(std::nullopt);
                const auto& restored = state_.restoredDisplayTopology.get();
                const bool topologyChanged = !restored ||
                                             restored->identities != snapshot.topologyKey->identities ||
                                             restored->mode != DisplayTopologyKey::Mode::extended;
                if (topologyChanged || deferred) {
                    co_await applyDisplayRecovery(
                        snapshot, topologyChanged, LayoutApplicationIntent::passive,
                        deferred ? deferred->failedRestoreIDs : decltype(deferred->failedRestoreIDs){},
                        deferred ? deferred->restoreFloatingIDs : decltype(deferred->restoreFloatingIDs){},
                        std::nullopt, std::nullopt);
                }
            } else if (const auto deferred = state_.deferredLayout.get()) {
                state_.deferredLayout.set(std::nullopt);
                if (deferred->projectID == projectStore_.activeProjectID().get())
                    co_await applyLayout(deferred->intent, deferred->failedRestoreIDs,
                                         deferred->restoreFloatingIDs, std::nullopt);
            } else {
                const auto* configuration = layoutConfiguration(projectStore_.activeProjectID().get());
                if (configuration == nullptr || configuration->preset != LayoutPreset::freeform)
                    co_await applyLayout(LayoutApplicationIntent::passive, {}, {}, std::nullopt);
            }
        }
        if (projectStore_.topologyGeneration().get() == topologyGeneration)
            projectStore_.setDisplayCaptureTopology(snapshot);
    };
    co_await performAdmittedOperation(std::move(body));
}

}  // namespace quorvane

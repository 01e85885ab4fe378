/*
 * Takes a fresh reading of the windows and derives tiled record groups from a plan.
 * captureObservedWindows is a coroutine that remembers the runtime and topology generations, then
 * tests them again after its awaits; commitLayoutConfiguration waits for it before it stores new
 * settings. displayLayoutPlans is synchronous and only reads state.
 */
#include "layout/ProjectLayoutController.h"
#include "persistence/WorkspaceMutationController.h"
#include "store/ProjectStore.h"
#include "windows/WindowListRefresh.h"
#include "workspace/WorkspaceController.h"

// The observed-window capture that precedes a change of layout settings, and the tiled groups of a
// project's current plan.
namespace quorvane {

Task<Expected<std::vector<WindowDescriptor>, WorkspaceOperationError>>
WorkspaceController::captureObservedWindows() {
    using Result = Expected<std::vector<WindowDescriptor>, WorkspaceOperationError>;
    // Both generations are read before the first await, because either can change while the
    // coroutine is suspended.
    const int generation = state_.runtimeGeneration.get();
    const std::uint64_t topology = projectStore_.topologyGeneration().get();
    // This is a success with an empty list, not an error, so a settings save still goes ahead when
    // geometry writes are not admitted.
    if (!geometryWritesAdmitted()) co_return std::vector<WindowDescriptor>{};
    auto admitted = [&] {
        return state_.accessibilityIsGranted.get() && !state_.recoveryHasStopped.get() &&
               state_.runtimeGeneration.get() == generation;
    };
    const Result unavailable =
        Unexpected<WorkspaceOperationError>{WorkspaceControllerError::recoveryUnavailable()};
    if (hooks_.flushPendingFrameCapture) co_await hooks_.flushPendingFrameCapture();
    if (!admitted()) co_return unavailable;
    std::vector<WindowDescriptor> windows = co_await windowReconciler_.refreshWindows();
    if (!admitted()) co_return unavailable;
    // Frames read across a display change would be recorded against the wrong displays.
    if (geometryWritesAdmitted() && projectStore_.topologyGeneration().get() == topology)
        co_await mutationController_.updateObservedWindows(windows);
    // A changed topology only skips the recording above and the windows are still returned; lost
    // accessibility, stopped recovery or a new runtime generation makes the whole capture fail.
    if (!admitted()) co_return unavailable;
    co_return windows;
}

std::vector<std::vector<WindowRecordID>> WorkspaceController::displayLayoutPlans(
    const ProjectID& project) const {
    std::vector<std::vector<WindowRecordID>> groups;
    const ProjectLayoutConfiguration* configuration = layoutConfiguration(project);
    const auto& layout = state_.layoutController.get();
    if (configuration == nullptr || configuration->preset == LayoutPreset::freeform || !layout) return groups;
    const std::vector<WindowDescriptor> windows =
        hooks_.currentWindows ? hooks_.currentWindows() : std::vector<WindowDescriptor>{};
    const LayoutPlan plan = layout->plan(*configuration, windows, true);
    if (plan.failure) return groups;
    for (const DisplayLayoutPlan& display : plan.displays) {
        if (display.effectivePreset == LayoutPreset::freeform) continue;
        // The group is added only once it has a member, so callers can take its first element.
        std::vector<WindowRecordID> group;
        for (const LayoutPlacement& placement : display.placements) group.push_back(placement.recordID);
        if (!group.empty()) groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace quorvane

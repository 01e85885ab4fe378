/*
 * Chooses which planner supplies a layout plan and reads plans in two shapes. makeLayoutPlan tries
 * the display recovery controller first and falls back to the layout controller;
 * displayLayoutPlans reduces its plan to ordered record groups, one for each tiled display.
 * layoutDropPreview takes a different path: it uses the plan carried by the insertion candidate
 * chosen under the pointer. An empty result stands for no plan, no target or a freeform project,
 * so callers need no separate error path.
 */
#include "displayrecovery/DisplayRecoveryController.h"
#include "layout/ProjectLayoutApplying.h"
#include "layout/WindowLayoutDrag.h"
#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

// The plan a project would get on the current displays, its tiled groups, and where the windows would land
// for a drop of a dragged tile. Nothing here moves a window or changes the store.
namespace quorvane {

std::optional<LayoutPlan> WorkspaceController::makeLayoutPlan(
    const ProjectLayoutConfiguration& configuration, const std::vector<WindowDescriptor>& windows) const {
    // Recovery plans only for a settled, issue-free snapshot whose topology key is in extended
    // mode, and only when there is recovery state to honour. One of the four conditions below is
    // enough, so saved placements count even with automatic recovery turned off.
    const auto& settled = state_.settledDisplaySnapshot.get();
    const auto& displayState = projectStore_.displayState().get();
    const bool recoveryHasWork =
        displayState.automaticRecoveryEnabled || !displayState.workingPlacements.empty() ||
        !displayState.recoveryStates.empty() || !displayState.projectDefaults.empty();
    const auto recovery = state_.displayRecoveryController.get();
    if (settled && settled->signature.issues.empty() && settled->topologyKey &&
        settled->topologyKey->mode == DisplayTopologyKey::Mode::extended && recoveryHasWork && recovery) {
        // An empty answer from recovery is not final: control falls through to the ordinary
        // planner. A returned plan may still have its failure set, which callers must test.
        if (auto plan = recovery->plan(configuration, windows, *settled)) return plan;
    }
    const auto layoutController = state_.layoutController.get();
    if (!layoutController) return std::nullopt;
    return layoutController->plan(configuration, windows, true);
}

std::vector<std::vector<WindowRecordID>> WorkspaceController::displayLayoutPlans(
    const ProjectID& project) const {
    std::vector<std::vector<WindowRecordID>> groups;
    const ProjectLayoutConfiguration* configuration = layoutConfiguration(project);
    if (configuration == nullptr || configuration->preset == LayoutPreset::freeform) return groups;
    const std::vector<WindowDescriptor> windows =
        hooks_.currentWindows ? hooks_.currentWindows() : std::vector<WindowDescriptor>{};
    const auto plan = makeLayoutPlan(*configuration, windows);
    if (!plan || plan->failure) return groups;
    for (const DisplayLayoutPlan& displayPlan : plan->displays) {
        // One display can fall back to freeform inside a tiled project. Skipping it and empty
        // displays keeps each group non-empty, which moveLayoutMemberInGate needs when it takes
        // the front of a group.
        if (displayPlan.effectivePreset == LayoutPreset::freeform || displayPlan.placements.empty()) continue;
        std::vector<WindowRecordID>& group = groups.emplace_back();
        for (const LayoutPlacement& placement : displayPlan.placements) group.push_back(placement.recordID);
    }
    return groups;
}

std::optional<WorkspaceController::LayoutDropPreview> WorkspaceController::layoutDropPreview(
    const WindowLayoutDrag& drag, Point pointer) const {
    const auto initial = drag.initialFrames.find(drag.source.windowID);
    if (initial == drag.initialFrames.end()) return std::nullopt;
    // The frame follows the pointer's travel, not its position: a window at x 100 grabbed at x 150
    // and now pointed at x 400 moves to x 350.
    Rect moved = initial->second;
    moved.origin.x += pointer.x - drag.startPoint.x;
    moved.origin.y += pointer.y - drag.startPoint.y;
    const auto target = dropTargetDisplayID(drag, pointer, moved);
    if (!target) return std::nullopt;
    // A drop on the source display leaves one id in the set, otherwise two.
    const std::unordered_set<std::uint32_t> changed{drag.display.display.id, *target};
    const std::vector<WindowDescriptor> windows =
        hooks_.currentWindows ? hooks_.currentWindows() : std::vector<WindowDescriptor>{};
    const auto candidates = tiledMoveInsertionCandidates(drag, *target, changed, windows);
    const auto chosen = insertionCandidate(candidates, pointer);
    if (!chosen) return std::nullopt;
    LayoutDropPreview preview{chosen->sourceFrame, {}};
    for (const DisplayLayoutPlan& displayPlan : chosen->plan.displays)
        for (const LayoutPlacement& placement : displayPlan.placements)
            preview.frames.emplace(placement.windowID, placement.frame);
    return preview;
}

}  // namespace quorvane

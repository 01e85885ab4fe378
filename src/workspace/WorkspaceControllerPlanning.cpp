/*
 * Answers where windows should stand by one of two routes: a preset other than freeform takes the
 * frames from the layout plan, while a freeform project takes them window by window from what the
 * store remembers. An empty map can mean that there is no configuration, that the plan failed, or
 * that no window has a remembered frame. The matching helpers at the end compare the placements
 * and windows passed to them and read no store state.
 */
#include <algorithm>

#include "store/ProjectStore.h"
#include "windows/WindowFrameTolerance.h"
#include "workspace/WorkspaceController.h"

// Read-only planning queries: where a project's windows would go, without moving anything.
namespace quorvane {

namespace {

// Planned and observed frames agree when the window is at most a few points larger and less than this much
// smaller than planned.
constexpr double kPlacementSizeSlack = 24.0;

}  // namespace

std::unordered_map<WindowIdentifier, Rect> WorkspaceController::plannedWindowFrames(
    const ProjectID& project, const std::vector<WindowDescriptor>& windows) const {
    std::unordered_map<WindowIdentifier, Rect> frames;
    const ProjectLayoutConfiguration* configuration = layoutConfiguration(project);
    if (configuration == nullptr) return frames;
    if (configuration->preset != LayoutPreset::freeform) {
        const auto plan = makeLayoutPlan(*configuration, windows);
        if (!plan || plan->failure) return frames;
        for (const DisplayLayoutPlan& displayPlan : plan->displays) {
            // One display can fall back to freeform while the project's own preset is another; its
            // windows then get no entry in the map.
            if (displayPlan.effectivePreset == LayoutPreset::freeform) continue;
            // emplace keeps the first frame if a window ID occurs twice.
            for (const LayoutPlacement& placement : displayPlan.placements)
                frames.emplace(placement.windowID, placement.frame);
        }
        return frames;
    }
    // The active freeform project is where its windows are now.
    if (project == projectStore_.activeProjectID().get()) return frames;
    for (const WindowDescriptor& window : windows)
        if (const auto frame = rememberedWindowFrame(project, window)) frames.emplace(window.id, *frame);
    return frames;
}

// Looks for a pending recovery target first and for the record's own freeform frame second. A
// window with no bound record has neither.
std::optional<Rect> WorkspaceController::rememberedWindowFrame(const ProjectID& project,
                                                               const WindowDescriptor& window) const {
    const auto& bindings = projectStore_.recordIDByWindowID().get();
    const auto bound = bindings.find(window.id);
    if (bound == bindings.end()) return std::nullopt;
    const WindowRecordID& recordID = bound->second;
    const auto& settled = state_.settledDisplaySnapshot.get();
    if (settled && settled->topologyKey) {
        const auto& states = projectStore_.displayState().get().recoveryStates;
        const auto found =
            std::find_if(states.begin(), states.end(), [&](const WindowDisplayRecoveryState& state) {
                return state.recordID == recordID && state.projectID == project;
            });
        // The pending target counts only for the display arrangement that has settled. With a
        // target saved for another topology, the search goes on to the record's freeform frame;
        // with a matching one, the result here is final.
        if (found != states.end() && found->pendingTarget.topology == *settled->topologyKey)
            return found->pendingTarget.placement.desiredFrame.validatedRect();
    }
    const auto record = projectStore_.record(recordID);
    if (!record || !record->freeformFrame) return std::nullopt;
    return record->freeformFrame->validatedRect();
}

// A window that is missing from the list or has no observed frame counts as a mismatch, so unknown
// positions do not pass for a finished layout.
bool WorkspaceController::placementMatchesObservedFrame(const LayoutPlacement& placement,
                                                        const std::vector<WindowDescriptor>& windows) {
    const auto window = std::find_if(windows.begin(), windows.end(), [&](const WindowDescriptor& each) {
        return each.id == placement.windowID;
    });
    if (window == windows.end() || !window->frame) return false;
    return frameMatchesAllowingSizeSlack(*window->frame, placement.frame, kPlacementSizeSlack);
}

// One mismatch makes the result false; an empty list of placements gives true.
bool WorkspaceController::placementsMatchObservedFrames(const std::vector<LayoutPlacement>& placements,
                                                        const std::vector<WindowDescriptor>& windows) {
    return std::all_of(placements.begin(), placements.end(), [&](const LayoutPlacement& placement) {
        return placementMatchesObservedFrame(placement, windows);
    });
}

}  // namespace quorvane

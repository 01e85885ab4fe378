/*
 * Answers the small per-window questions a tiled move asks while it builds its write set, checks
 * the refreshed windows and restores frames. Eligibility joins a planned placement to the caller's
 * window list and to the store's current record, while the other tests look only at their
 * arguments. Forms that return an optional hand back the placement's record ID, so a caller can
 * test and insert in one step. The last method closes the placement sequence that the apply step
 * opens.
 */
#include <algorithm>

#include "layout/ProjectLayoutApplying.h"
#include "layout/WindowLayoutDrag.h"
#include "model/WindowEligibilityPolicy.h"
#include "store/ProjectStore.h"
#include "windows/WindowFrameRestoring.h"
#include "workspace/WorkspaceController.h"

// The rules by which the tiled move's resolution, verification and rollback judge each window of a drag.
// Pure reads, except closing the placement sequence.
namespace quorvane {

bool WorkspaceController::isDragSourceRecord(const WindowRecordID& record, const WindowLayoutDrag& drag) {
    return record == drag.source.recordID;
}

bool WorkspaceController::isWriteSetPlacement(const LayoutPlacement& placement,
                                              const std::unordered_set<WindowRecordID>& writeSet) {
    return writeSet.contains(placement.recordID);
}

bool WorkspaceController::isEligibleDragPlacement(const LayoutPlacement& placement,
                                                  const std::vector<WindowDescriptor>& windows,
                                                  const ProjectLayoutConfiguration& configuration) const {
    const auto window = std::find_if(windows.begin(), windows.end(), [&](const WindowDescriptor& each) {
        return each.id == placement.windowID;
    });
    if (window == windows.end()) return false;
    const auto record = projectStore_.record(placement.recordID);
    if (!record) return false;
    // The record may have been bound to another window since the plan was made. The plan's window
    // ID would then no longer stand for this record, so the placement is refused.
    if (projectStore_.windowID(placement.recordID) != placement.windowID) return false;
    if (record->membership != WindowMembership::project(configuration.projectID)) return false;
    if (window->isMinimized) return false;
    // An unknown full-screen state counts as ineligible: only a window known to be out of full
    // screen passes.
    if (window->fullScreen.kind != WindowBooleanState::Kind::known || window->fullScreen.value) return false;
    const WindowEligibilityPolicy policy{environment_.ownProcessIdentifier};
    return policy
               .layoutDecision(window->automationMetadata(), record->layoutOverride,
                               configuration.floatingApplicationBundleIdentifiers)
               .kind == WindowLayoutDecision::Kind::tiled;
}

std::optional<WindowRecordID> WorkspaceController::admittedRecordID(
    const LayoutPlacement& placement, const std::vector<WindowDescriptor>& windows,
    const ProjectLayoutConfiguration& configuration) const {
    if (!isEligibleDragPlacement(placement, windows, configuration)) return std::nullopt;
    return placement.recordID;
}

std::optional<WindowRecordID> WorkspaceController::changedPlacementRecordID(const LayoutPlacement& placement,
                                                                            const WindowLayoutDrag& drag) {
    const auto initial = drag.initialFrames.find(placement.windowID);
    // A window with no initial frame yields nothing, just like one whose planned frame equals its
    // starting frame, so a missing entry never adds a record to the write set.
    if (initial == drag.initialFrames.end() || initial->second == placement.frame) return std::nullopt;
    return placement.recordID;
}

bool WorkspaceController::isAppliedWindowResult(const ProjectLayoutWindowResult& result,
                                                const WindowRecordID& record) {
    return result.recordID == record &&
           result.outcome.kind == ProjectLayoutWindowResult::Outcome::Kind::applied;
}

bool WorkspaceController::isUnminimisedPlacementWindow(const WindowDescriptor& window,
                                                       const LayoutPlacement& placement) {
    return window.id == placement.windowID && !window.isMinimized;
}

void WorkspaceController::endLayoutPlacementSequence() {
    // Without a layout controller there is no sequence to close, and the drag can still end.
    if (const auto layoutController = state_.layoutController.get())
        layoutController->frames().endLayoutResolution();
}

}  // namespace quorvane

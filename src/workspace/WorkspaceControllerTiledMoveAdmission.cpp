/*
 * Compares what a WindowLayoutDrag captured with the live project store, displays and layout
 * result, and refuses to move windows once the two disagree. A rejected drop can reapply the
 * captured plan as a whole, with the lighter admission check passed along as the request's
 * currency test. The stale restore uses a stricter check that rebuilds the set of tileable windows
 * and compares write generations. After a write, observeStaleRestoreWrite produces the validity
 * flag and the generation snapshot that isStaleRestoreAdmitted takes as input, so the next check
 * expects the dragged window's own write and no other.
 */
#include <algorithm>

#include "async/CancellationToken.h"
#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutApplying.h"
#include "layout/WindowLayoutDrag.h"
#include "model/WindowEligibilityPolicy.h"
#include "store/ProjectStore.h"
#include "windows/WindowFrameTolerance.h"
#include "workspace/WorkspaceController.h"

// The checks every write of a tiled move passes, and the restores that put the windows of a rejected drop
// back where the drag found them.
namespace quorvane {

namespace {

// A window with no entry reads as generation 0, so one that has never been written still matches a
// captured value of 0.
std::uint64_t generationOf(const std::unordered_map<WindowIdentifier, std::uint64_t>& generations,
                           const WindowIdentifier& window) {
    const auto found = generations.find(window);
    return found == generations.end() ? 0 : found->second;
}

// An unknown state counts as false, so a window whose movability or resizability could not be read
// is not admitted.
bool isKnownTrue(const WindowBooleanState& state) {
    return state.kind == WindowBooleanState::Kind::known && state.value;
}

}  // namespace

// A null admission sets no condition, while a present one must still be valid. Topology
// generation, active project and the display list must all equal the captured ones, because the
// captured frames only make sense on that arrangement.
bool WorkspaceController::isTiledMoveAdmitted(const LeasePointer& commandAdmission,
                                              const WindowLayoutDrag& drag) const {
    if (commandAdmission && !commandAdmission->isValid()) return false;
    if (!geometryWritesAdmitted()) return false;
    if (projectStore_.topologyGeneration().get() != drag.topologyGeneration) return false;
    if (projectStore_.activeProjectID().get() != drag.configuration.projectID) return false;
    const auto layoutController = state_.layoutController.get();
    return layoutController && layoutController->displays() == drag.displays;
}

Task<bool> WorkspaceController::restoreAfterRejectedMove(std::shared_ptr<WindowLayoutDrag> drag,
                                                         std::vector<WindowDescriptor> capturedWindows,
                                                         LeasePointer commandAdmission) {
    // Collected up front because the same set both limits which records the request may touch and
    // decides at the end whether the restore was complete.
    std::unordered_set<WindowRecordID> expected;
    for (const DisplayLayoutPlan& displayPlan : drag->displayPlans)
        for (const LayoutPlacement& placement : displayPlan.placements) expected.insert(placement.recordID);

    std::optional<ProjectLayoutResult> result;
    if (const auto layoutController = state_.layoutController.get()) {
        ProjectLayoutApplyRequest request;
        request.intent = LayoutApplicationIntent::reapply;
        request.plan = drag->plan(std::nullopt, false);
        request.onlyRecordIDs = expected;
        request.windows = std::move(capturedWindows);
        // The lambda copies the shared pointer, so the drag stays alive for as long as the request
        // holds it, even across the suspension below.
        request.isCurrent = [this, drag, commandAdmission] {
            return isTiledMoveAdmitted(commandAdmission, *drag);
        };
        result = co_await layoutController->apply(std::move(request));
    }
    // Without a layout controller the result is still empty here and is adopted in that form.
    adoptMembershipLayoutResult(result);
    std::unordered_set<WindowRecordID> applied;
    if (result)
        for (const ProjectLayoutWindowResult& window : result->windows)
            if (window.outcome.kind == ProjectLayoutWindowResult::Outcome::Kind::applied)
                applied.insert(window.recordID);
    // Each placed record needs an applied outcome: with A and B expected and only A applied, the
    // answer is false. A record missing from the result counts as not applied, and a drag without
    // placements yields true.
    co_return std::all_of(expected.begin(), expected.end(),
                          [&](const WindowRecordID& record) { return applied.contains(record); });
}

// An applied outcome alone is not enough. The frame observed afterwards must also exist and match
// the initial frame within tolerance, since a window may settle somewhere other than requested.
bool WorkspaceController::dragSourceWasRestored(
    const Rect& initialFrame, const std::unordered_map<WindowRecordID, ProjectLayoutWindowResult>& results,
    const WindowRecordID& record) {
    const auto found = results.find(record);
    if (found == results.end() ||
        found->second.outcome.kind != ProjectLayoutWindowResult::Outcome::Kind::applied)
        return false;
    return found->second.observedFrame &&
           framesMatchWithinTolerance(*found->second.observedFrame, initialFrame);
}

bool WorkspaceController::isStaleRestoreAdmitted(const ObservedGenerations& observedGenerations,
                                                 const WindowLayoutDrag& drag,
                                                 const LeasePointer& commandAdmission,
                                                 bool restoreValid) const {
    const ProjectID& project = drag.configuration.projectID;
    const WindowEligibilityPolicy policy{environment_.ownProcessIdentifier};
    // Windows that would be tiled in this project right now. The set is later required to equal
    // the windows of the drag, so a window that joined or left the tiling blocks the restore.
    std::unordered_set<WindowIdentifier> admitted;
    if (hooks_.currentWindows) {
        for (const WindowDescriptor& window : hooks_.currentWindows()) {
            const auto recordID = projectStore_.recordID(window.id);
            const auto record = recordID ? projectStore_.record(*recordID) : std::nullopt;
            if (!record || record->membership != WindowMembership::project(project)) continue;
            if (projectStore_.isAwaitingFrameRecovery(window.id)) continue;
            if (policy.controlExclusion(window.automationMetadata())) continue;
            if (window.isMinimized) continue;
            if (!isKnownTrue(window.movable) || !isKnownTrue(window.resizable)) continue;
            const bool floatingApplication =
                window.hasPersistentBundleIdentifier &&
                std::find(drag.configuration.floatingApplicationBundleIdentifiers.begin(),
                          drag.configuration.floatingApplicationBundleIdentifiers.end(),
                          window.bundleIdentifier) !=
                    drag.configuration.floatingApplicationBundleIdentifiers.end();
            // An explicit tiled override wins over the floating application list. An automatic
            // window is admitted only when its application is not on that list, and any other
            // override keeps it out.
            const bool admits =
                record->layoutOverride == WindowLayoutOverride::tiled ||
                (record->layoutOverride == WindowLayoutOverride::automatic && !floatingApplication);
            if (admits) admitted.insert(window.id);
        }
    }
    if (CancellationToken::current().isCancelled()) return false;
    if ((commandAdmission && !commandAdmission->isValid()) || state_.isSwitching.get() ||
        state_.automationIsPaused.get() || state_.displayAdmissionPending.get() || !geometryWritesAdmitted())
        return false;
    if (projectStore_.topologyGeneration().get() != drag.topologyGeneration) return false;
    const auto layoutController = state_.layoutController.get();
    // Stays empty when there is no controller or no last result. Empty equals empty in the
    // comparison below, so a drag that also captured no result passes it.
    std::optional<Uuid> resultID;
    if (layoutController && layoutController->lastResult().get())
        resultID = layoutController->lastResult().get()->id;
    if (resultID != drag.resultID) return false;
    if (projectStore_.activeProjectID().get() != project) return false;
    const ProjectLayoutConfiguration* configuration = layoutConfiguration(project);
    if (configuration == nullptr || *configuration != drag.configuration) return false;
    // The revision is compared only if the drag recorded one; otherwise changed size constraints
    // do not block the restore.
    if (drag.constraintRevision && layoutController &&
        layoutController->sizeConstraints().revision() != *drag.constraintRevision)
        return false;
    if (!layoutController || layoutController->displays() != drag.displays) return false;
    if (!restoreValid) return false;
    // The snapshot from observeStaleRestoreWrite, when there is one, replaces the captured
    // generations. Without it the restore's own first write would look like a foreign change.
    const auto& generations = projectStore_.frameWriteGenerations().get();
    for (const auto& [window, generation] :
         observedGenerations ? *observedGenerations : drag.writeGenerations)
        if (generationOf(generations, window) != generation) return false;
    // Equal sizes plus the containment loop make the two window sets identical; either test alone
    // would let an extra or a missing window through.
    if (admitted.size() != drag.initialFrames.size()) return false;
    for (const auto& [window, frame] : drag.initialFrames)
        if (!admitted.contains(window)) return false;
    // Checks the binding in both directions, record to window and window to project, so a record
    // rebound to another window is not given the old frame.
    for (const DisplayLayoutPlan& displayPlan : drag.displayPlans) {
        for (const LayoutPlacement& placement : displayPlan.placements) {
            if (projectStore_.windowID(placement.recordID) != placement.windowID) return false;
            if (projectStore_.projectID(placement.windowID) != project) return false;
        }
    }
    return true;
}

// Only the dragged window may have advanced, and by exactly one. With captured generations A 4 and
// B 7 and A dragged, the store must now show A 5 and B 7; A 6 or B 8 means another write came in
// between.
void WorkspaceController::observeStaleRestoreWrite(const std::unordered_set<WindowIdentifier>& written,
                                                   const WindowIdentifier& draggedWindow,
                                                   const WindowLayoutDrag& drag, bool& restoreValid,
                                                   ObservedGenerations& observedGenerations) const {
    const auto& generations = projectStore_.frameWriteGenerations().get();
    std::unordered_map<WindowIdentifier, std::uint64_t> observed;
    bool unexpected = false;
    for (const auto& [window, generation] : drag.writeGenerations) {
        const std::uint64_t expected = window == draggedWindow ? generation + 1 : generation;
        const std::uint64_t current = generationOf(generations, window);
        observed[window] = current;
        if (current != expected) {
            unexpected = true;
            break;
        }
    }
    // The written set must hold the dragged window and nothing else, so an empty set is refused as
    // well.
    const bool accepted = !unexpected && written == std::unordered_set<WindowIdentifier>{draggedWindow};
    restoreValid = accepted;
    // On refusal the earlier snapshot stays as it was, and the cleared flag alone makes
    // isStaleRestoreAdmitted fail.
    if (accepted) observedGenerations = std::move(observed);
}

}  // namespace quorvane

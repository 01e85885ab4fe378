/*
 * Record commands that change which project a window belongs to, each carrying the runtime
 * generation it started with and checking it after long awaits. Assigning orders the target's
 * members, changes the store, saves, and only then touches the screen: the window is minimised or
 * restored to suit its project, and the active project is laid out again if it gained or lost the
 * window. Unassigning works the other way round, restoring a hidden window first, so that a failed
 * restore leaves the assignment in place. Minimising and restoring go through one-window batches,
 * whose results decide success.
 */
#include <algorithm>

#include "model/WindowEligibilityPolicy.h"
#include "persistence/WorkspaceMutationController.h"
#include "store/ProjectStore.h"
#include "tracking/ProjectWindowVisibilityController.h"
#include "tracking/WindowListRefresh.h"
#include "workspace/WorkspaceController.h"

// Manual assignment of a window to a project, clearing a record's assignment, and the visibility that follows
// a window's project.
namespace quorvane {

namespace {

// The batch holds a result for the window that did not fail and left it in the wanted minimised state.
bool batchLeaves(const WindowVisibilityBatchResult& batch, const WindowIdentifier& window, bool minimized) {
    // Both parts are needed: a result that did not fail can still report the other final state,
    // and a window missing from the batch counts as not done.
    return std::any_of(batch.results.begin(), batch.results.end(), [&](const WindowVisibilityResult& result) {
        return result.windowID == window && result.outcome != WindowVisibilityOutcome::failed &&
               result.finalMinimizedState == minimized;
    });
}

}  // namespace

// With a project the window is assigned to it; without one it is unassigned. When
// requiresUnassignedEligibleWindow is set, a window that already has a project, or that policy
// excludes, is refused instead of moved.
Task<WorkspaceController::OperationResult> WorkspaceController::assignWindow(
    WindowDescriptor window, std::optional<ProjectID> project, bool requiresUnassignedEligibleWindow,
    std::optional<WindowIdentifier> anchorWindowID) {
    auto body = [this, window = std::move(window), project = std::move(project),
                 requiresUnassignedEligibleWindow,
                 anchorWindowID = std::move(anchorWindowID)](int generation) -> Task<OperationResult> {
        const auto current = currentWindow(window);
        if (!current) co_return current.error();
        WindowDescriptor working = current.value();

        if (requiresUnassignedEligibleWindow) {
            // This path works from a fresh reading rather than the known descriptor, since
            // eligibility is judged on what the window is now.
            const std::vector<WindowDescriptor> fresh = co_await windowReconciler_.refreshWindows();
            if (!isRuntimeGenerationCurrent(generation))
                co_return WorkspaceControllerError::recoveryUnavailable();
            // The identifier alone is not enough: a window with the same identifier but another
            // bundle identifier is treated as gone.
            const auto found = std::find_if(fresh.begin(), fresh.end(), [&](const WindowDescriptor& each) {
                return each.id == window.id && each.bundleIdentifier == window.bundleIdentifier;
            });
            if (found == fresh.end()) co_return WorkspaceControllerError::recoveryUnavailable();
            working = *found;
        }

        // Read before any change to the store, because both branches below need the old project to
        // tell whether the active layout lost a window.
        const std::optional<ProjectID> previous = projectStore_.projectID(working.id);
        if (requiresUnassignedEligibleWindow) {
            const WindowEligibilityPolicy policy{environment_.ownProcessIdentifier};
            if (previous || !working.hasPersistentBundleIdentifier ||
                policy.controlExclusion(working.automationMetadata()))
                co_return WorkspaceControllerError::recoveryUnavailable();
        }
        // The store learns the current descriptor before the window is assigned or unassigned.
        projectStore_.recordObservedWindow(working);

        if (!project) {
            // Not recorded in the diagnostics: the window leaves every project.
            if (projectStore_.ownsMinimizedState(working.id) && !co_await restoreHiddenWindow(working, false))
                co_return WorkspaceControllerError::assignmentRestoreFailed(working.id);
            // Reached only when the window was not hidden by the store or has been restored, so a
            // window is not left minimised with no project to bring it back.
            const auto unassigned = co_await mutationController_.unassignWindow(working.id);
            if (!unassigned) co_return asOperationError(unassigned.error());
            if (previous && *previous == projectStore_.activeProjectID().get())
                co_await applyLayout(LayoutApplicationIntent::reapply, {}, {}, std::nullopt);
            co_return std::nullopt;
        }

        // The target's members top to bottom, then left to right, by where its layout puts them.
        std::vector<WindowDescriptor> members;
        // Without the hook there are no members, and the store receives an empty order.
        if (hooks_.currentWindows)
            for (const WindowDescriptor& each : hooks_.currentWindows())
                if (projectStore_.projectID(each.id) == project) members.push_back(each);
        const auto planned = plannedWindowFrames(*project, members);
        // The planned frame wins over the present one, so members that are minimised or not yet in
        // position still sort by their place in the layout. A member with neither falls back to a
        // default rectangle.
        auto frameOf = [&](const WindowDescriptor& member) {
            if (const auto found = planned.find(member.id); found != planned.end()) return found->second;
            return member.frame.value_or(Rect{});
        };
        // Members at (800, 0), (0, 400) and (0, 0), given as x and y, come out as (0, 0), (800,
        // 0), (0, 400). Equal positions keep the order in which the windows were listed.
        std::stable_sort(members.begin(), members.end(), [&](const auto& a, const auto& b) {
            const Rect first = frameOf(a);
            const Rect second = frameOf(b);
            if (first.minY() != second.minY()) return first.minY() < second.minY();
            return first.minX() < second.minX();
        });
        // The store orders by record, not by window, so members without a bound record drop out
        // here.
        std::vector<WindowRecordID> memberOrder;
        const auto& bindings = projectStore_.recordIDByWindowID().get();
        for (const WindowDescriptor& member : members)
            if (const auto bound = bindings.find(member.id); bound != bindings.end())
                memberOrder.push_back(bound->second);

        // The anchor and the member order go along with the assignment, and its origin is marked
        // as manual.
        if (auto error = projectStore_.assignWindow(working, *project, AssignmentOrigin::manual(),
                                                    anchorWindowID, memberOrder))
            co_return *error;
        if (auto error = co_await mutationController_.persist()) co_return *error;
        // Stored and saved; a permission change since the start leaves the screen alone.
        if (!isRuntimeGenerationCurrent(generation)) co_return std::nullopt;
        // An error from here on does not undo the assignment, which is already saved.
        if (auto error = co_await applyAssignmentVisibility(working)) co_return error;
        const ProjectID active = projectStore_.activeProjectID().get();
        // Moving a window from the active project to another one needs a new layout as much as
        // moving one in, while a move between two inactive projects changes nothing on screen.
        if (*project == active || previous == active)
            co_await applyLayout(LayoutApplicationIntent::reapply, {}, {}, std::nullopt);
        co_return std::nullopt;
    };
    co_return co_await performRecordCommand(std::move(body));
}

// Brings one window's minimised state in line with its stored project: minimised for an inactive
// project, restored for the active one. It reads the project from the store, so the assignment
// must be stored before the call. An unassigned window is left alone and counts as success.
Task<WorkspaceController::OperationResult> WorkspaceController::applyAssignmentVisibility(
    WindowDescriptor window) {
    if (!isRuntimeGenerationCurrent(state_.runtimeGeneration.get()))
        co_return WorkspaceControllerError::recoveryUnavailable();
    const auto current = currentWindow(window);
    if (!current) co_return current.error();
    const WindowDescriptor live = current.value();
    const auto project = projectStore_.projectID(live.id);
    if (!project) co_return std::nullopt;

    if (*project != projectStore_.activeProjectID().get()) {
        // A window manager that cannot minimise leaves the window where it is, as the board says.
        if (live.isMinimized || minimisingShortfall()) co_return std::nullopt;
        // The batch gets its own copy, since the identifier is still needed to read the result.
        std::vector<WindowDescriptor> minimizing(1, live);
        const auto batch = co_await visibilityController_.minimizeWindows(std::move(minimizing));
        mutationController_.recoveryDiagnostics().recordVisibilityResults(batch, projectStore_);
        if (!batchLeaves(batch, live.id, true))
            co_return WorkspaceControllerError::assignmentMinimizeFailed(live.id);
        co_return std::nullopt;
    }

    // A window whose minimised state the store does not own, for instance one the user minimised,
    // is not reopened.
    if (!projectStore_.ownsMinimizedState(live.id)) co_return std::nullopt;
    const ProjectLayoutConfiguration* configuration = layoutConfiguration(*project);
    // In the focus preset not every member is restored. If the window is not among the restorable
    // ones, staying minimised is the right outcome and no error is returned.
    if (live.isMinimized && configuration != nullptr && configuration->preset == LayoutPreset::focus) {
        const std::vector<WindowDescriptor> windows =
            hooks_.currentWindows ? hooks_.currentWindows() : std::vector<WindowDescriptor>(1, live);
        const auto restorable = restorableWindows(windows, *configuration);
        if (std::none_of(restorable.begin(), restorable.end(),
                         [&](const WindowDescriptor& each) { return each.id == live.id; }))
            co_return std::nullopt;
    }
    if (!co_await restoreHiddenWindow(live, true))
        co_return WorkspaceControllerError::assignmentRestoreFailed(live.id);
    co_return std::nullopt;
}

// Works from a record rather than a window. A record with no window bound to it is removed
// outright, while a bound one has its window restored if hidden and then unassigned.
Task<WorkspaceController::OperationResult> WorkspaceController::clearRecordAssignment(
    WindowRecordID recordID) {
    auto body = [this, recordID](int generation) -> Task<OperationResult> {
        // A record that no longer exists counts as already cleared.
        if (!projectStore_.record(recordID)) co_return std::nullopt;
        const std::vector<WindowDescriptor> windows = co_await windowReconciler_.refreshWindows();
        if (!isRuntimeGenerationCurrent(generation))
            co_return WorkspaceControllerError::recoveryUnavailable();
        // Looked up after the refresh, which can change which window a record is bound to.
        const auto windowID = projectStore_.windowID(recordID);
        if (!windowID) {
            // A pending record has nothing on screen: it goes.
            if (auto error = projectStore_.removeRecord(recordID)) co_return *error;
            mutationController_.recoveryDiagnostics().forgetRecord(recordID);
            if (auto error = co_await mutationController_.persist()) co_return *error;
            co_return std::nullopt;
        }
        if (projectStore_.ownsMinimizedState(*windowID)) {
            const auto found =
                std::find_if(windows.begin(), windows.end(),
                             [&](const WindowDescriptor& each) { return each.id == *windowID; });
            // A hidden window that the refresh did not find cannot be restored, so the command
            // fails before the assignment is touched.
            if (found == windows.end() || !co_await restoreHiddenWindow(*found, true))
                co_return WorkspaceControllerError::assignmentRestoreFailed(*windowID);
        }
        // Must be read before the unassign, after which the window no longer has a project to
        // compare.
        const bool wasActive = projectStore_.projectID(*windowID) == projectStore_.activeProjectID().get();
        const auto unassigned = co_await mutationController_.unassignWindow(*windowID);
        if (!unassigned) co_return asOperationError(unassigned.error());
        if (wasActive) co_await applyLayout(LayoutApplicationIntent::reapply, {}, {}, std::nullopt);
        co_return std::nullopt;
    };
    co_return co_await performRecordCommand(std::move(body));
}

// Restores one window and tells whether it ended up not minimised. The flag only decides whether
// the batch goes into the recovery diagnostics; the result is the same either way.
Task<bool> WorkspaceController::restoreHiddenWindow(WindowDescriptor window, bool recordDiagnostics) {
    std::vector<WindowDescriptor> restoring(1, window);
    const auto batch = co_await visibilityController_.restoreWindowsKeepingFocus(std::move(restoring), true);
    if (recordDiagnostics)
        mutationController_.recoveryDiagnostics().recordVisibilityResults(batch, projectStore_);
    co_return batchLeaves(batch, window.id, false);
}

}  // namespace quorvane

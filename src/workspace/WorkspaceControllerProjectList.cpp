/*
 * Treats an edit as a function that turns the current projects into a plan, and applies that plan
 * to a snapshot twice: once as a check before windows are touched, and once more after the awaits.
 * deleteProject first switches away if the active project is to go and a successor is named, then
 * hands its edit to updateProjects. restoreHiddenWindows is the step that makes a deleted
 * project's minimised windows visible. Errors travel back as the result value, and an empty result
 * means success.
 */
#include <algorithm>

#include "persistence/WorkspaceMutationController.h"
#include "store/ProjectStore.h"
#include "tracking/ProjectWindowVisibilityController.h"
#include "tracking/WindowListRefresh.h"
#include "workspace/WorkspaceController.h"

// Edits of the project list: one gated edit that prepares a deleted project's windows, commits the shortcuts
// and only then replaces the store's content and saves, rolling the shortcuts back when the save fails.
namespace quorvane {

Task<WorkspaceController::OperationResult> WorkspaceController::updateProjects(ProjectListEdit edit) {
    // The edit is called inside the gated body, so it plans against the project list as it stands
    // when the body runs, not when the caller asked.
    auto body = [this, edit = std::move(edit)]() mutable -> Task<OperationResult> {
        const auto planned = edit(projectStore_.projects().get());
        if (!planned) co_return planned.error();
        const ProjectListPlan& plan = planned.value();
        const auto now = [this] { return environment_.clock.wallNow().secondsSinceReferenceDate; };
        // The snapshot made here is thrown away. It shows that the plan can be applied, so a bad
        // plan ends before a window has moved.
        if (auto checked = projectStore_.workspaceSnapshot().applyingProjectPlan(plan, now()); !checked)
            co_return checked.error();

        if (plan.deletedProjectID && plan.deletionDestination) {
            const ProjectDeletionDestination& destination = *plan.deletionDestination;
            const ProjectID active = projectStore_.activeProjectID().get();
            // Deleting B into A while C is active takes this branch, as A is hidden. Deleting B
            // into A while A is active takes the other one and brings B's hidden windows back, and
            // so does a destination that is not a project.
            if (destination.kind == ProjectDeletionDestination::Kind::project &&
                destination.projectID != active) {
                // The windows move into a project that stays hidden.
                const std::vector<WindowDescriptor> windows = co_await windowReconciler_.refreshWindows();
                for (const WindowDescriptor& window : windows)
                    if (projectStore_.projectID(window.id) == plan.deletedProjectID)
                        if (auto error = co_await applyAssignmentVisibility(window)) co_return error;
            } else if (auto error = co_await restoreHiddenWindows(*plan.deletedProjectID)) {
                co_return error;
            }
        }

        // The store may have changed while the windows were prepared.
        auto edited = projectStore_.workspaceSnapshot().applyingProjectPlan(plan, now());
        if (!edited) co_return edited.error();
        // Taken before applyWorkspace replaces the store's projects; the rollback below needs the
        // old list to register the old shortcuts again.
        const std::vector<VirtualProject> previous = projectStore_.projects().get();
        // The hook is optional. A failure it returns ends the edit while the store still holds the
        // old projects.
        if (hooks_.commitProjectShortcuts)
            if (const auto failure = hooks_.commitProjectShortcuts(edited.value().projects))
                co_return ProjectEditingError::shortcutsUnavailable(*failure);
        if (auto error = co_await mutationController_.applyWorkspace(std::move(edited).value())) {
            if (hooks_.commitProjectShortcuts) hooks_.commitProjectShortcuts(previous);
            co_return asOperationError(*error);
        }
        // Running layouts and the membership snapshot were built from the project list before the
        // edit, so they are dropped once the new one is saved.
        cancelLayoutsInFlight();
        state_.membershipSnapshot.set({});
        state_.membershipBindings.set({});
        // A new layout is needed here just when the active project is the one that received the
        // windows; a hidden destination has nothing on screen to arrange.
        if (plan.deletionDestination &&
            plan.deletionDestination->kind == ProjectDeletionDestination::Kind::project &&
            plan.deletionDestination->projectID == projectStore_.activeProjectID().get())
            co_await applyLayout(LayoutApplicationIntent::reapply, {}, {}, std::nullopt);
        co_return std::nullopt;
    };
    co_return co_await performWorkspaceOperation(std::move(body));
}

Task<WorkspaceController::OperationResult> WorkspaceController::deleteProject(
    ProjectID project, ProjectDeletionDestination destination, std::optional<ProjectID> newActiveProjectID) {
    // The successor matters only when the active project is the one being deleted. For another
    // project it is ignored and no switch takes place.
    if (newActiveProjectID && project == projectStore_.activeProjectID().get()) {
        const auto& projects = projectStore_.projects().get();
        if (!findProject(projects, *newActiveProjectID))
            co_return ProjectMutationPlanningError::unknownProject(*newActiveProjectID);
        // Refuse before any window moves, as if the new project were already active.
        if (auto checked = planProjectDeletion(project, projects, *newActiveProjectID, destination); !checked)
            co_return checked.error();
        co_await switchProject(*newActiveProjectID, std::nullopt, std::make_shared<GeometryWriteLease>());
    }
    // The active project is read when the edit runs, so the planning sees the outcome of the
    // switch above rather than the requested successor.
    auto edit = [project, destination, this](const std::vector<VirtualProject>& projects) {
        return planProjectDeletion(project, projects, projectStore_.activeProjectID().get(), destination);
    };
    co_return co_await updateProjects(std::move(edit));
}

// Succeeds without doing anything when no record is marked as minimised by the program, or when
// none of the marked records has an open window.
Task<WorkspaceController::OperationResult> WorkspaceController::restoreHiddenWindows(ProjectID project) {
    std::vector<WindowRecordID> hidden;
    // The ownership flag is required as well as the membership: a minimised window without it is
    // left as it is.
    for (const auto& [id, record] : projectStore_.recordsByID().get())
        if (record.membership == WindowMembership::project(project) && record.quorvaneOwnedMinimizedState)
            hidden.push_back(id);
    if (hidden.empty()) co_return std::nullopt;
    // Sorting makes the restore order independent of the order in which the record map is walked.
    std::sort(hidden.begin(), hidden.end());  // record ID text order

    const std::vector<WindowDescriptor> windows = co_await windowReconciler_.refreshWindows();
    const auto& bindings = projectStore_.recordIDByWindowID().get();
    std::vector<WindowRecordID> live;
    std::vector<WindowDescriptor> restoring;
    // The outer loop keeps the sorted record order, and the break takes one window for a record.
    // Records with no open window drop out here and do not count as failures later.
    for (const WindowRecordID& record : hidden)
        for (const WindowDescriptor& window : windows)
            if (const auto bound = bindings.find(window.id);
                bound != bindings.end() && bound->second == record) {
                live.push_back(record);
                restoring.push_back(window);
                break;
            }
    if (restoring.empty()) co_return std::nullopt;

    const auto batch = co_await visibilityController_.restoreWindowsKeepingFocus(std::move(restoring), true);
    // A missing final state is not equal to false, so a window whose state is unknown counts as
    // not restored.
    const bool everyResultRestored =
        std::all_of(batch.results.begin(), batch.results.end(), [](const auto& result) {
            return result.outcome != WindowVisibilityOutcome::failed && result.finalMinimizedState == false;
        });
    // The store has to agree with the batch: a record that lost its window meanwhile, or still
    // owns the minimised state, fails the whole restore.
    const bool noneStillOwned = std::all_of(live.begin(), live.end(), [&](const WindowRecordID& record) {
        const auto window = projectStore_.windowID(record);
        return window && !projectStore_.ownsMinimizedState(*window);
    });
    if (!everyResultRestored || !noneStillOwned)
        co_return ProjectEditingError::hiddenWindowsCouldNotBeRestored();
    co_return std::nullopt;
}

}  // namespace quorvane

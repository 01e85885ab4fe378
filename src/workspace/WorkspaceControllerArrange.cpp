/*
 * Each task here reads state, awaits, and then checks that state again, because permissions,
 * displays and the active project can change while it is suspended. Capture refreshes the window
 * list and writes it to the records, and a participation change runs that capture first so it
 * works from current windows. Store changes are made in memory, then persisted, and only then is
 * the active project laid out again. Arranging now lays out first and afterwards focuses the
 * window that the layout result names.
 */
#include <algorithm>

#include "layout/ProjectLayoutApplying.h"
#include "persistence/WorkspaceMutationController.h"
#include "store/ProjectStore.h"
#include "tracking/WindowListRefresh.h"
#include "windows/ProjectWindowFocusControlling.h"
#include "workspace/WorkspaceController.h"

// Capturing the observed windows into their records, a window's layout participation and arranging the
// active project now.
namespace quorvane {

// Returns the refreshed windows, or recoveryUnavailable once access is lost, recovery stops or the
// runtime generation moves on. An empty list is a success: it is what callers get when geometry
// writes are not admitted at the start.
Task<Expected<std::vector<WindowDescriptor>, WorkspaceOperationError>>
WorkspaceController::captureObservedWindows() {
    using Result = Expected<std::vector<WindowDescriptor>, WorkspaceOperationError>;
    // Both numbers are taken before the first suspension, so later checks compare against the
    // moment the capture began.
    const int generation = state_.runtimeGeneration.get();
    const std::uint64_t topology = projectStore_.topologyGeneration().get();
    if (!geometryWritesAdmitted()) co_return std::vector<WindowDescriptor>{};
    // Asked after each await below. It leaves out the display topology on purpose of the result: a
    // topology change skips the recording but the windows are still returned.
    auto admitted = [&] {
        return state_.accessibilityIsGranted.get() && !state_.recoveryHasStopped.get() &&
               state_.runtimeGeneration.get() == generation;
    };
    const Result unavailable =
        Unexpected<WorkspaceOperationError>{WorkspaceControllerError::recoveryUnavailable()};
    // Pending frame captures are flushed before the refresh, and the hook may be unset.
    if (hooks_.flushPendingFrameCapture) co_await hooks_.flushPendingFrameCapture();
    if (!admitted()) co_return unavailable;
    std::vector<WindowDescriptor> windows = co_await windowReconciler_.refreshWindows();
    if (!admitted()) co_return unavailable;
    // Frames read across a display change would be recorded against the wrong displays.
    if (geometryWritesAdmitted() && projectStore_.topologyGeneration().get() == topology)
        co_await mutationController_.updateObservedWindows(windows);
    if (!admitted()) co_return unavailable;
    co_return windows;
}

// Stores the override, saves it, and lays out again only if the window belongs to the active
// project. An error at any step before the layout ends the task with that error.
Task<WorkspaceController::OperationResult> WorkspaceController::setLayoutParticipation(
    WindowDescriptor window, WindowLayoutOverride layoutOverride) {
    const auto captured = co_await captureObservedWindows();
    if (!captured) co_return captured.error();
    const auto current = currentWindow(window);
    if (!current) co_return current.error();
    const WindowDescriptor& live = current.value();

    std::unordered_set<WindowRecordID> bound;
    std::unordered_set<WindowRecordID> floating;
    // A window without a record leaves both sets empty; the store call further down then decides
    // whether the override is accepted.
    if (const auto recordID = projectStore_.recordID(live.id)) {
        bound.insert(*recordID);
        const auto record = projectStore_.record(*recordID);
        const auto* configuration = record && record->membership.kind == WindowMembership::Kind::project
                                        ? layoutConfiguration(record->membership.projectID)
                                        : nullptr;
        if (configuration != nullptr) {
            const auto& apps = configuration->floatingApplicationBundleIdentifiers;
            const bool floatingApplication =
                std::find(apps.begin(), apps.end(), live.bundleIdentifier) != apps.end();
            // An explicit floating override always counts, while automatic follows the project's
            // list of floating applications. With automatic and the window's bundle identifier in
            // that list, the record goes into the floating set; with any other override it stays
            // out, listed or not.
            if (layoutOverride == WindowLayoutOverride::floating ||
                (layoutOverride == WindowLayoutOverride::automatic && floatingApplication))
                floating = bound;
        }
    }
    if (const auto error = projectStore_.setLayoutOverride(live.id, layoutOverride)) co_return *error;
    projectStore_.markFreeformRestorationPending(floating);
    if (const auto error = co_await mutationController_.persist()) co_return *error;
    // An unassigned window has no project, so it does not equal the active one and no layout runs.
    if (projectStore_.projectID(live.id) == projectStore_.activeProjectID().get())
        co_await applyLayout(LayoutApplicationIntent::reapply, {}, std::move(bound), std::nullopt);
    co_return std::nullopt;
}

// The inner task returns nothing, so a layout or focus that falls short is not reported as an
// error of this operation.
Task<WorkspaceController::OperationResult> WorkspaceController::arrangeWindowsNow() {
    auto body = [this]() -> Task<OperationResult> {
        co_await arrangeActiveProjectNow();
        co_return std::nullopt;
    };
    co_return co_await performWorkspaceOperation(std::move(body));
}

Task<void> WorkspaceController::arrangeActiveProjectNow() {
    state_.lastLayoutDragMessage.set(std::nullopt);
    const std::uint64_t topologyGeneration = projectStore_.topologyGeneration().get();
    const ProjectID active = projectStore_.activeProjectID().get();
    // Runs ahead of applyLayout, so the layout below starts after the oversized minimums have been
    // forgotten.
    if (const auto& layouts = state_.layoutController.get())
        if (const auto* configuration = layoutConfiguration(active))
            layouts->forgetOversizedMinimums(*configuration, hooks_.currentWindows
                                                                 ? hooks_.currentWindows()
                                                                 : std::vector<WindowDescriptor>{});

    const std::optional<ProjectLayoutResult> result =
        co_await applyLayout(LayoutApplicationIntent::reapply, {}, {}, std::nullopt);
    // Without a window to focus the work ends here, with the layout already applied.
    if (!result || !result->focusWindowID || !state_.accessibilityIsGranted.get() ||
        state_.recoveryHasStopped.get())
        co_return;
    // The list is read again because the layout may have changed windows, and the one to focus may
    // have closed or been minimised meanwhile.
    const std::vector<WindowDescriptor> windows = co_await windowReconciler_.refreshWindows();
    const auto focus = std::find_if(windows.begin(), windows.end(),
                                    [&](const auto& window) { return window.id == *result->focusWindowID; });
    if (focus == windows.end() || focus->isMinimized) co_return;
    // Focus is dropped if the displays changed since the start, a project switch is pending, or
    // the window no longer belongs to the active project; focusing it then would pull the user to
    // the wrong place.
    if (!geometryWritesAdmitted() || projectStore_.topologyGeneration().get() != topologyGeneration ||
        state_.pendingProjectID.get() ||
        projectStore_.projectID(focus->id) != projectStore_.activeProjectID().get())
        co_return;

    const WindowDescriptor target = *focus;
    const WindowControlResult control = co_await focusController_.focusWindow(target);
    mutationController_.recoveryDiagnostics().recordControlResult(control, projectStore_);
    // Only a focus that succeeded and was recorded is saved. This task has no result, so a failed
    // save is reported through the mutation controller.
    if (!control.succeeded || !projectStore_.recordFocus(target.id)) co_return;
    if (const auto error = co_await mutationController_.persist())
        mutationController_.reportWriteFailure(*error);
}

}  // namespace quorvane

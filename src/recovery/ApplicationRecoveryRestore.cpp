#include <algorithm>
#include <limits>

#include "layout/ProjectLayoutController.h"
#include "persistence/WorkspaceMutationController.h"
#include "recovery/ApplicationRecoveryController.h"
#include "store/ProjectStore.h"
#include "tracking/ProjectWindowVisibilityController.h"
#include "windows/ProjectWindowFocusControlling.h"
#include "windows/WindowFrameRestoring.h"
#include "workspace/WorkspaceController.h"

// Restoring recovered windows: visibility by their project, saved frames and the focus, in one transaction.
namespace quorvane {

namespace {

bool leftVisible(const WindowVisibilityBatchResult& batch) {
    return std::any_of(batch.results.begin(), batch.results.end(), [](const WindowVisibilityResult& result) {
        return result.outcome != WindowVisibilityOutcome::failed && result.finalMinimizedState == false;
    });
}

}  // namespace

Task<void> ApplicationRecoveryController::restoreAwaitingWindows(std::vector<WindowDescriptor> windows,
                                                                 bool focusRestoredWindow,
                                                                 std::uint64_t startingGeneration,
                                                                 LeasePointer runtimeLease,
                                                                 LeasePointer commandLease) {
    c_.mutations.beginRecoveryTransaction();
    std::vector<WindowDescriptor> restored;
    for (const WindowDescriptor& window : windows) {
        if (!isAdmitted(runtimeLease, commandLease)) break;
        const auto recordID = c_.store.recordID(window.id);
        if (!recordID) continue;
        const bool mayFocus = co_await restoreRecoveredWindow(window, *recordID, runtimeLease, commandLease);
        if (!isAdmitted(runtimeLease, commandLease)) continue;
        awaitingApplication_.erase(*recordID);
        if (mayFocus && c_.store.recordID(window.id) == recordID) restored.push_back(window);
    }

    if (focusRestoredWindow && !c_.workspace.state().layoutController.get() &&
        isAdmitted(runtimeLease, commandLease) && c_.workspace.geometryWritesAdmitted() &&
        c_.store.topologyGeneration().get() == startingGeneration) {
        const auto focusDate = [this](const WindowDescriptor& window) {
            const auto recordID = c_.store.recordID(window.id);
            const auto record = recordID ? c_.store.record(*recordID) : std::nullopt;
            return record && record->lastFocusedAt ? *record->lastFocusedAt
                                                   : std::numeric_limits<Timestamp>::lowest();
        };
        std::stable_sort(restored.begin(), restored.end(),
                         [&](const auto& a, const auto& b) { return focusDate(a) > focusDate(b); });
        if (!restored.empty()) {
            const WindowDescriptor target = restored.front();
            const WindowControlResult result = co_await c_.focus.focusWindow(target);
            c_.mutations.recoveryDiagnostics().recordControlResult(result, c_.store);
            if (result.succeeded) co_await c_.mutations.recordFocus(target.id);
        }
    }

    if (co_await c_.mutations.endRecoveryTransaction()) {
        for (const WindowDescriptor& window : windows)
            if (const auto recordID = c_.store.recordID(window.id))
                setOperationFailure(*recordID, "Could not save recovered state.");
    }
}

Task<bool> ApplicationRecoveryController::restoreRecoveredWindow(WindowDescriptor window,
                                                                 WindowRecordID recordID,
                                                                 LeasePointer runtimeLease,
                                                                 LeasePointer commandLease) {
    if (!isAdmitted(runtimeLease, commandLease)) co_return false;
    setOperationFailure(recordID, std::nullopt);
    const auto record = c_.store.record(recordID);
    if (!record || record->membership.kind != WindowMembership::Kind::project) co_return false;
    auto& diagnostics = c_.mutations.recoveryDiagnostics();
    const ProjectID active = c_.store.activeProjectID().get();

    if (record->membership.projectID != active) {
        // A window manager that cannot minimise leaves the window shown: nothing to put away, no failure.
        if (window.isMinimized || c_.workspace.minimisingShortfall()) {
            diagnostics.setFailure(window.id, RecoveryFailureKind::visibility, std::nullopt, c_.store);
            co_return false;
        }
        std::vector<WindowDescriptor> batch{window};
        const WindowVisibilityBatchResult result = co_await c_.visibility.minimizeWindows(std::move(batch));
        diagnostics.recordVisibilityResults(result, c_.store);
        if (result.failureCount() > 0)
            setOperationFailure(recordID, "Could not minimize inactive-project window.");
        co_return false;
    }

    if (window.isMinimized) {
        if (!record->quorvaneOwnedMinimizedState) co_return false;
        const auto& layouts = c_.store.projectLayouts().get();
        const auto configuration = std::find_if(
            layouts.begin(), layouts.end(), [&](const auto& layout) { return layout.projectID == active; });
        if (configuration != layouts.end() && configuration->preset == LayoutPreset::focus &&
            c_.workspace.state().layoutController.get()) {
            const auto restorable = c_.workspace.restorableWindows(c_.currentWindows(), *configuration);
            if (std::none_of(restorable.begin(), restorable.end(),
                             [&](const WindowDescriptor& each) { return each.id == window.id; }))
                co_return false;
        }
        std::vector<WindowDescriptor> batch{window};
        const WindowVisibilityBatchResult result =
            co_await c_.visibility.restoreWindows(std::move(batch), true);
        diagnostics.recordVisibilityResults(result, c_.store);
        if (!leftVisible(result)) {
            setOperationFailure(recordID, "Could not restore active-project window.");
            co_return false;
        }
    } else {
        if (record->quorvaneOwnedMinimizedState) {
            const bool owned = c_.store.ownsMinimizedState(window.id);
            if (!c_.store.setOwnedMinimizedState(false, window.id) && owned) co_await c_.mutations.persist();
        }
        diagnostics.setFailure(window.id, RecoveryFailureKind::visibility, std::nullopt, c_.store);
    }
    co_return co_await restoreSavedFrame(window, recordID, runtimeLease, commandLease);
}

Task<bool> ApplicationRecoveryController::restoreSavedFrame(const WindowDescriptor& window,
                                                            const WindowRecordID& recordID,
                                                            const LeasePointer& runtimeLease,
                                                            const LeasePointer& commandLease) {
    if (!isAdmitted(runtimeLease, commandLease)) co_return false;
    if (c_.store.recordID(window.id) != recordID) co_return false;
    if (c_.workspace.state().layoutController.get()) co_return true;
    const auto record = c_.store.record(recordID);
    if (!record || !record->savedFrame) co_return true;
    if (!c_.workspace.geometryWritesAdmitted()) co_return false;
    WindowFrameRequest request;
    request.frame = *record->savedFrame;
    request.window = window;
    const WindowControlResult result = co_await c_.frames.restoreFrame(std::move(request));
    c_.mutations.recoveryDiagnostics().recordControlResult(result, c_.store);
    if (result.succeeded)
        c_.store.clearFrameRecovery(window.id, recordID);
    else
        setOperationFailure(recordID, "Could not apply saved frame.");
    co_return true;
}

}  // namespace quorvane

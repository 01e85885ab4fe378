/*
 * Lays out the active project, either through display recovery or through the plain layout
 * controller, and holds the request back while geometry writes are not admitted. A held-back
 * request waits in the deferred layout state until completeDisplayAdmission takes it out and
 * replays it on the settled displays. Both routes compare the topology generation after their
 * suspensions, then either adopt the result as the new membership baseline or defer the request
 * again. Admission must clear its pending flag before it replays, because applyLayout defers while
 * that flag is set and recovery requests are accepted.
 */
#include <algorithm>

#include "displayrecovery/DisplayRecoveryController.h"
#include "layout/ProjectLayoutApplying.h"
#include "persistence/WorkspaceMutationController.h"
#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

// Layout application and display admission: the single entry that lays the active project out, its
// hold-back while geometry writes are not admitted, its replay on a settled display topology, and the
// hand-over of every finished result to the membership bookkeeping.
namespace quorvane {

namespace {

// A true result guarantees that topologyKey holds a value, and callers dereference it on that
// strength.
bool isClean(const DisplayTopologySnapshot& snapshot) {
    return snapshot.signature.issues.empty() && snapshot.topologyKey &&
           snapshot.topologyKey->mode == DisplayTopologyKey::Mode::extended;
}

// With automatic recovery off, stored placements, recovery states or project defaults still send a
// layout through the recovery controller. Only when all of these are empty too is the plain route
// taken.
bool hasDisplayRecoveryWork(const DisplayWorkspaceState& state) {
    return state.automaticRecoveryEnabled || !state.workingPlacements.empty() ||
           !state.recoveryStates.empty() || !state.projectDefaults.empty();
}

// In front of the user: not minimised, possibly full screen (a failed or missing read counts), on the
// current desktop, and focused or owned by the frontmost application.
bool mayBeFullScreenInFront(const WindowDescriptor& window, const std::optional<std::int32_t>& frontmost) {
    // When the frontmost process is unknown, only the focused flag can put a window in front.
    const bool inFront = window.isFocused || (frontmost && window.processIdentifier == *frontmost);
    return inFront && !window.isMinimized && window.fullScreen != WindowBooleanState::known(false) &&
           window.visibility != WindowVisibility::otherSpace;
}

}  // namespace

// Handed to the layout controller as its isCurrent check. It is stricter than the test applyLayout
// makes at its end, which does not look at the runtime generation.
bool WorkspaceController::isLayoutApplicationCurrent(std::uint64_t topologyGeneration,
                                                     int runtimeGeneration) const {
    return geometryWritesAdmitted() && projectStore_.topologyGeneration().get() == topologyGeneration &&
           state_.runtimeGeneration.get() == runtimeGeneration;
}

// Returns an empty result both when nothing may be done and when the request was deferred, so a
// caller cannot tell the two apart from the return value.
Task<std::optional<ProjectLayoutResult>> WorkspaceController::applyLayout(
    LayoutApplicationIntent intent, std::unordered_set<WindowIdentifier> failedRestoreIDs,
    std::unordered_set<WindowRecordID> restoreFloatingIDs, std::optional<WindowIdentifier> focusedWindow) {
    const std::shared_ptr<ProjectLayoutApplying> layouts = state_.layoutController.get();
    // These two exits drop the request without deferring it: no later admission replays it.
    if (!layouts) co_return std::nullopt;
    if (!state_.accessibilityIsGranted.get() || state_.recoveryHasStopped.get()) co_return std::nullopt;

    // A passive pass never pulls a focus layout out from under a window that may be full screen in front.
    if (intent == LayoutApplicationIntent::passive) {
        // Only the focus preset is guarded, and only for passive passes; a reapply goes ahead even
        // with a full-screen window in front.
        const auto* configuration = layoutConfiguration(projectStore_.activeProjectID().get());
        if (configuration != nullptr && configuration->preset == LayoutPreset::focus) {
            const auto frontmost = frontmostProcess();
            const std::vector<WindowDescriptor> windows =
                hooks_.currentWindows ? hooks_.currentWindows() : std::vector<WindowDescriptor>{};
            if (std::any_of(windows.begin(), windows.end(),
                            [&](const auto& window) { return mayBeFullScreenInFront(window, frontmost); }))
                co_return std::nullopt;
        }
    }

    // While start-up recovery does not yet accept requests, a pending admission does not hold it back.
    if (!geometryWritesAdmitted() ||
        (state_.displayAdmissionPending.get() && state_.acceptsRecoveryRequests.get())) {
        // The deferral keeps the caller's intent and both ID sets, so the replay can run with the
        // same arguments. The focused window is not kept.
        deferLayout(intent, std::move(failedRestoreIDs), std::move(restoreFloatingIDs));
        co_return std::nullopt;
    }

    // Recovery needs a controller, a settled snapshot without issues in extended mode, and
    // something to recover. If one of them is absent, the plain layout below runs instead.
    const std::optional<DisplayTopologySnapshot> settled = state_.settledDisplaySnapshot.get();
    const DisplayWorkspaceState& displayState = projectStore_.displayState().get();
    if (state_.displayRecoveryController.get() && settled && isClean(*settled) &&
        hasDisplayRecoveryWork(displayState)) {
        const auto& restored = state_.restoredDisplayTopology.get();
        // The topology counts as changed until a clean recovery has remembered it. With nothing
        // remembered, the first pass passes true; once that pass ends cleanly on key K, the next
        // pass on K passes false. With automatic recovery off it is false throughout.
        const bool topologyChanged =
            displayState.automaticRecoveryEnabled && (!restored || *restored != *settled->topologyKey);
        DisplayTopologySnapshot snapshot = *settled;
        co_return co_await applyDisplayRecovery(std::move(snapshot), topologyChanged, intent,
                                                std::move(failedRestoreIDs), std::move(restoreFloatingIDs),
                                                std::nullopt, focusedWindow);
    }

    // Read before the first suspension, so that the comparisons after the co_await calls can
    // notice a change made in between.
    const std::uint64_t topologyGeneration = projectStore_.topologyGeneration().get();
    const int runtimeGeneration = state_.runtimeGeneration.get();
    const LeasePointer lease = state_.windowCommandLease.get();

    // The false says that no change of displays is involved, since this route does not handle one.
    std::vector<WindowVisibilityResult> restoreResults =
        co_await restoreWindowsBeforeLayout(intent, failedRestoreIDs, false, focusedWindow);
    // A copy is extended, so that a deferral at the end stores the caller's own set and not the
    // failures of this attempt.
    std::unordered_set<WindowIdentifier> extendedFailures = failedRestoreIDs;
    for (const auto& restore : restoreResults)
        if (restore.outcome == WindowVisibilityOutcome::failed) extendedFailures.insert(restore.windowID);

    // Read again after the suspension above, because the displays may have settled differently
    // while windows were being restored.
    const auto& settledNow = state_.settledDisplaySnapshot.get();
    ProjectLayoutApplyRequest request;
    request.intent = intent;
    request.failedRestoreIDs = std::move(extendedFailures);
    request.restoreFloatingIDs = restoreFloatingIDs;
    // With no settled snapshot saved positions count as available; with one that has issues or is
    // not in extended mode they do not.
    request.savedPositionsAvailable = !settledNow || isClean(*settledNow);
    request.focusedWindowID = focusedWindow;
    request.isCurrent = [this, topologyGeneration, runtimeGeneration] {
        return isLayoutApplicationCurrent(topologyGeneration, runtimeGeneration);
    };
    std::optional<ProjectLayoutResult> applied = co_await layouts->apply(std::move(request));
    std::optional<ProjectLayoutResult> result = co_await putAwayUnpresentedFocusWindows(
        std::move(applied), std::move(restoreResults), topologyGeneration, lease);
    // The controller receives the result as it stands after unpresented focus windows were put
    // away, which may differ from what its own apply returned. beginLayoutDrag later reads the
    // controller's last result.
    if (result) layouts->replaceResult(*result);

    // An empty result on an unchanged topology is not deferred: adoptMembershipLayoutResult
    // ignores it and the request ends there.
    if (projectStore_.topologyGeneration().get() == topologyGeneration && geometryWritesAdmitted())
        adoptMembershipLayoutResult(result);
    else
        deferLayout(intent, std::move(failedRestoreIDs), std::move(restoreFloatingIDs));
    co_return result;
}

// Takes a finished result as the new membership baseline, provided it belongs to the project that
// is active now. The baseline moves only when the result has no issues and carries a planned
// membership.
void WorkspaceController::adoptMembershipLayoutResult(const std::optional<ProjectLayoutResult>& result) {
    if (!result || result->plan.projectID != projectStore_.activeProjectID().get()) return;
    const std::size_t issues = result->issueCount();
    // Set before the early return, so that a result with two issues, for instance, marks the
    // layout unresolved and leaves snapshot, bindings and retry task as they were.
    state_.membershipLayoutUnresolved.set(issues != 0);
    if (issues != 0 || !result->plannedMembership) return;
    // A layout without issues makes the scheduled retry pointless. It is cancelled before the
    // handle is dropped.
    if (state_.membershipRetryTask) {
        state_.membershipRetryTask->cancel();
        state_.membershipRetryTask.reset();
    }
    state_.lastMembershipLayoutAttempt.set(std::nullopt);
    // Snapshot and bindings come from the same membership and must be replaced together, or one
    // would name windows the other does not know.
    state_.membershipSnapshot.set(membershipEntries(*result->plannedMembership));
    state_.membershipBindings.set(plannedBindings(*result->plannedMembership));
}

// Turns the map from record keys to window keys. If two records name the same window, the one
// visited last stays.
std::unordered_map<WindowIdentifier, WindowAutomationMetadata> WorkspaceController::membershipEntries(
    const std::unordered_map<WindowRecordID, WindowAutomationMetadata>& membership) {
    std::unordered_map<WindowIdentifier, WindowAutomationMetadata> entries;
    for (const auto& entry : membership) entries.insert_or_assign(entry.second.id, entry.second);
    return entries;
}

// The reverse lookup, from window to record. It walks the map as membershipEntries does and also
// lets the last record win, so for a window named twice both maps settle on the same record.
std::unordered_map<WindowIdentifier, WindowRecordID> WorkspaceController::plannedBindings(
    const std::unordered_map<WindowRecordID, WindowAutomationMetadata>& membership) {
    std::unordered_map<WindowIdentifier, WindowRecordID> bindings;
    for (const auto& [record, metadata] : membership) bindings.insert_or_assign(metadata.id, record);
    return bindings;
}

// Opens layout for a settled snapshot, replays what was held back and then saves where the windows
// are. The work is packed into a closure for performAdmittedOperation. A coroutine lambda keeps
// its captures in the closure object, not in the coroutine frame, so the closure must stay alive
// until its task has ended.
Task<void> WorkspaceController::completeDisplayAdmission(DisplayTopologySnapshot snapshot) {
    auto body = [this, snapshot]() mutable -> Task<void> {
        // Tested inside the body, so that the answer holds when the body runs and not merely when
        // it was queued. A snapshot replaced in the meantime ends the admission with the pending
        // flag untouched.
        if (!geometryWritesAdmitted()) co_return;
        if (state_.settledDisplaySnapshot.get() != snapshot) co_return;
        // Must precede the replay below: with the flag still set, applyLayout could defer the very
        // request being replayed.
        state_.displayAdmissionPending.set(false);
        state_.lastDisplayRequest.set(snapshot);
        state_.displayRequestCount.set(state_.displayRequestCount.get() + 1);
        const std::uint64_t topologyGeneration = projectStore_.topologyGeneration().get();

        // While automation is paused the deferred layout stays stored, but the capture topology
        // and the window placements below are still updated.
        if (!state_.automationIsPaused.get()) {
            const bool automaticRecovery = isClean(snapshot) &&
                                           projectStore_.displayState().get().automaticRecoveryEnabled &&
                                           state_.displayRecoveryController.get() != nullptr;
            if (automaticRecovery) {
                // Copied and cleared before the pass starts. Clearing it afterwards would erase a
                // deferral that the pass itself makes when the displays change under it.
                const auto deferred = state_.deferredLayout.get();
                state_.deferredLayout.set(std::nullopt);
                const auto& restored = state_.restoredDisplayTopology.get();
                // isClean has already established that the snapshot has a key in extended mode, so
                // the key can be dereferenced, and a remembered key in another mode counts as a
                // change.
                const bool topologyChanged = !restored ||
                                             restored->identities != snapshot.topologyKey->identities ||
                                             restored->mode != DisplayTopologyKey::Mode::extended;
                // Returning to the remembered displays with nothing held back needs no pass. A
                // held-back request runs even then, with topologyChanged false.
                if (topologyChanged || deferred) {
                    std::unordered_set<WindowIdentifier> failed;
                    std::unordered_set<WindowRecordID> floating;
                    if (deferred) {
                        failed = deferred->failedRestoreIDs;
                        floating = deferred->restoreFloatingIDs;
                    }
                    // The pass is passive whatever intent was deferred; only the two ID sets carry
                    // over.
                    co_await applyDisplayRecovery(snapshot, topologyChanged, LayoutApplicationIntent::passive,
                                                  std::move(failed), std::move(floating), std::nullopt,
                                                  std::nullopt);
                }
            } else if (const auto deferred = state_.deferredLayout.get()) {
                state_.deferredLayout.set(std::nullopt);
                // A request held back for a project that is no longer active is dropped, since its
                // ID sets belong to that project.
                if (deferred->projectID == projectStore_.activeProjectID().get())
                    co_await applyLayout(deferred->intent, deferred->failedRestoreIDs,
                                         deferred->restoreFloatingIDs, std::nullopt);
            } else {
                // With nothing held back, a freeform project is left as it is, while other
                // presets, and projects without a configuration, get a passive pass.
                const auto* configuration = layoutConfiguration(projectStore_.activeProjectID().get());
                if (configuration == nullptr || configuration->preset != LayoutPreset::freeform)
                    co_await applyLayout(LayoutApplicationIntent::passive, {}, {}, std::nullopt);
            }
        }
        // If the displays changed during the layout, this snapshot no longer describes them, and
        // saving the windows' places under it would tie them to the wrong displays.
        if (projectStore_.topologyGeneration().get() == topologyGeneration) {
            projectStore_.setDisplayCaptureTopology(snapshot);
            // The windows' places on these displays are saved at once: a change of displays may come
            // before anything else is saved.
            if (hooks_.currentWindows && projectStore_.keepWorkingPlacements(hooks_.currentWindows()))
                co_await mutationController_.persistDisplayIntent();
        }
    };
    co_await performAdmittedOperation(std::move(body));
}

}  // namespace quorvane

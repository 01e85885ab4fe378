/*
 * Restores minimized windows before a layout pass and minimizes unshown focus windows after it,
 * each step guarded against state that changed during an await. Both coroutines hold on to a
 * lease, a topology generation and a copy of the configuration, and compare them with live state
 * through isRestoreCurrent or isPutAwayCurrent before they act on a window. When the comparison
 * fails they stop early and return the results gathered so far. The restore results are handed to
 * putAwayUnpresentedFocusWindows, which merges them into the layout result.
 */
#include <algorithm>
#include <cmath>

#include "async/CancellationToken.h"
#include "model/DisplayPlacementGeometry.h"
#include "persistence/WorkspaceMutationController.h"
#include "store/ProjectStore.h"
#include "tracking/ProjectWindowVisibilityController.h"
#include "tracking/WindowListRefresh.h"
#include "workspace/WorkspaceController.h"

// The visibility around a layout pass: the project's windows the system hid come back before it, and a
// focus layout puts away the windows it does not show after it. One window per batch, so that the
// workspace's currency is tested between windows.
namespace quorvane {

namespace {

using Outcome = ProjectLayoutWindowResult::Outcome;

// Sent and ended there: both frames valid, the origin within 3 points, and at most 3 points larger.
bool endedWhereSent(const ProjectLayoutWindowResult& window) {
    // A missing frame counts as not having arrived.
    if (!window.requestedFrame || !window.observedFrame) return false;
    const Rect& requested = *window.requestedFrame;
    const Rect& observed = *window.observedFrame;
    if (!DisplayPlacementGeometry::isValidFrame(requested) ||
        !DisplayPlacementGeometry::isValidFrame(observed))
        return false;
    // The origin is tested in both directions but the size only upwards: for a requested width of
    // 800, an observed 803 or 500 passes and 804 does not.
    return std::abs(observed.minX() - requested.minX()) <= 3 &&
           std::abs(observed.minY() - requested.minY()) <= 3 &&
           observed.size.width - requested.size.width <= 3 &&
           observed.size.height - requested.size.height <= 3;
}

// A failed window does not disqualify the result, since endedWhereSent may still accept it later;
// a single stale one does.
bool isCleanFocusResult(const ProjectLayoutResult& result) {
    if (result.plan.requestedPreset != LayoutPreset::focus || result.plan.failure) return false;
    if (result.displayPlan && result.displayPlan->failure) return false;
    if (result.displayFailure) return false;
    return std::none_of(result.windows.begin(), result.windows.end(),
                        [](const auto& window) { return window.outcome.kind == Outcome::Kind::stale; });
}

}  // namespace

// The configuration is compared by value, so an edit to any compared setting during an await ends
// the restore, even if the project stays active.
bool WorkspaceController::isRestoreCurrent(const LeasePointer& lease, std::uint64_t topologyGeneration,
                                           const ProjectLayoutConfiguration& configuration) const {
    if (!lease || !lease->isValid() || CancellationToken::current().isCancelled()) return false;
    if (!geometryWritesAdmitted() || projectStore_.topologyGeneration().get() != topologyGeneration)
        return false;
    if (projectStore_.activeProjectID().get() != configuration.projectID) return false;
    const auto* now = layoutConfiguration(configuration.projectID);
    return now != nullptr && *now == configuration;
}

Task<std::vector<WindowVisibilityResult>> WorkspaceController::restoreWindowsBeforeLayout(
    LayoutApplicationIntent intent, std::unordered_set<WindowIdentifier> failedRestoreIDs,
    bool topologyChanged, std::optional<WindowIdentifier> focusedWindowID) {
    std::vector<WindowVisibilityResult> results;
    const auto* found = layoutConfiguration(projectStore_.activeProjectID().get());
    if (found == nullptr) co_return results;
    // A copy is needed: the later checks compare it with the live configuration, and the pointer
    // should not be relied on across an await.
    const ProjectLayoutConfiguration configuration = *found;
    const ProjectID& project = configuration.projectID;

    // A passive pass of a focus layout restores nothing unless one window is clearly in front.
    if (!topologyChanged && intent == LayoutApplicationIntent::passive &&
        configuration.preset == LayoutPreset::focus && !configuration.tileNewWindows && !focusedWindowID) {
        const std::vector<WindowDescriptor> current =
            hooks_.currentWindows ? hooks_.currentWindows() : std::vector<WindowDescriptor>{};
        if (!focusedWindowIdentifier(current)) co_return results;
    }
    const auto& records = projectStore_.recordsByID().get();
    // With no record marked as owned there is nothing to restore or settle, so the window refresh
    // is skipped.
    if (std::none_of(records.begin(), records.end(), [&](const auto& entry) {
            return entry.second.membership == WindowMembership::project(project) &&
                   entry.second.quorvaneOwnedMinimizedState;
        }))
        co_return results;

    // Lease and topology are taken before the refresh, so that a change during it is noticed by
    // the check that follows.
    const LeasePointer lease = state_.windowCommandLease.get();
    const std::uint64_t topologyGeneration = projectStore_.topologyGeneration().get();
    const std::vector<WindowDescriptor> windows = co_await windowReconciler_.refreshWindows();
    if (!isRestoreCurrent(lease, topologyGeneration, configuration)) co_return results;

    std::vector<WindowDescriptor> candidates;
    // After a topology change each owned minimized window of the project is a candidate, whatever
    // the preset; otherwise restorableWindows makes the choice.
    if (topologyChanged) {
        for (const auto& window : windows)
            if (projectStore_.projectID(window.id) == project && window.isMinimized &&
                projectStore_.ownsMinimizedState(window.id))
                candidates.push_back(window);
    } else {
        candidates = restorableWindows(windows, configuration, intent != LayoutApplicationIntent::reapply,
                                       focusedWindowID);
    }
    // Visible windows still marked as hidden by the system: the batch settles their mark.
    for (const auto& window : windows)
        if (projectStore_.projectID(window.id) == project && !window.isMinimized &&
            projectStore_.ownsMinimizedState(window.id))
            candidates.push_back(window);

    // An earlier failed restore skips just that window, while lost currency or a window that left
    // the project ends the loop. Results of windows already restored are kept.
    for (const auto& candidate : candidates) {
        if (failedRestoreIDs.contains(candidate.id)) continue;
        if (!isRestoreCurrent(lease, topologyGeneration, configuration) ||
            projectStore_.projectID(candidate.id) != project)
            break;
        std::vector<WindowDescriptor> one(1, candidate);
        const WindowVisibilityBatchResult batch =
            co_await visibilityController_.restoreWindowsKeepingFocus(std::move(one), true);
        mutationController_.recoveryDiagnostics().recordVisibilityResults(batch, projectStore_);
        results.insert(results.end(), batch.results.begin(), batch.results.end());
    }
    co_return results;
}

// The whole window-to-project map must be unchanged, so a window added, removed or reassigned
// anywhere stops the putting away, not only one in this layout.
bool WorkspaceController::isPutAwayCurrent(
    const LeasePointer& lease, std::uint64_t topologyGeneration,
    const std::optional<ProjectLayoutConfiguration>& configuration, const ProjectLayoutResult& result,
    const std::unordered_map<WindowIdentifier, ProjectID>& projects) const {
    if (!lease || !lease->isValid() || CancellationToken::current().isCancelled()) return false;
    if (!geometryWritesAdmitted() || projectStore_.topologyGeneration().get() != topologyGeneration)
        return false;
    if (!configuration || configuration->preset != result.plan.requestedPreset) return false;
    const ProjectID active = projectStore_.activeProjectID().get();
    if (active != result.plan.projectID) return false;
    if (projectStore_.projectIDsByWindowID() != projects) return false;
    const auto* now = layoutConfiguration(active);
    return now != nullptr && *now == *configuration;
}

Task<std::optional<ProjectLayoutResult>> WorkspaceController::putAwayUnpresentedFocusWindows(
    std::optional<ProjectLayoutResult> result, std::vector<WindowVisibilityResult> restoreResults,
    std::uint64_t topologyGeneration, LeasePointer lease) {
    if (!result) co_return std::nullopt;
    // The restore results are merged before the first exit, so they are reported even when nothing
    // is put away.
    ProjectLayoutResult copy = std::move(*result);
    copy.visibilityResults.insert(copy.visibilityResults.end(), restoreResults.begin(), restoreResults.end());
    // A window manager that cannot minimise is asked to put nothing away.
    if (!isCleanFocusResult(copy) || minimisingShortfall()) co_return copy;

    std::optional<ProjectLayoutConfiguration> configuration;
    if (const auto* found = layoutConfiguration(copy.plan.projectID)) configuration = *found;
    const std::unordered_map<WindowIdentifier, ProjectID> projects = projectStore_.projectIDsByWindowID();
    auto current = [&] { return isPutAwayCurrent(lease, topologyGeneration, configuration, copy, projects); };

    // A window counts as presented when its frame was applied, or when the attempt failed but it
    // still ended where it was sent.
    std::unordered_set<WindowRecordID> presented;
    for (const auto& window : copy.windows)
        if (window.outcome.kind == Outcome::Kind::applied ||
            (window.outcome.kind == Outcome::Kind::failed && endedWhereSent(window)))
            presented.insert(window.recordID);

    const std::vector<DisplayLayoutPlan> displays = copy.plan.displays;
    for (const auto& display : displays) {
        // The other windows are hidden only if the display's primary window is in place; otherwise
        // the display could be left with nothing to show.
        if (display.effectivePreset != LayoutPreset::focus || !display.primaryRecordID ||
            !presented.contains(*display.primaryRecordID))
            continue;
        for (const auto& placement : display.placements) {
            if (placement.recordID == *display.primaryRecordID) continue;
            if (!current()) co_return copy;
            const std::vector<WindowDescriptor> live = co_await windowReconciler_.refreshWindows();
            const auto frontmost = frontmostProcess();
            for (const auto& window : live) {
                // Focus is read afresh for each placement. If the window about to be minimized has
                // gained focus, the whole pass ends, not just this placement.
                if (window.isFocused && window.id == placement.windowID) co_return copy;
                const bool inFront =
                    window.isFocused || (frontmost && window.processIdentifier == *frontmost);
                // An unknown full-screen state is treated like full screen here, because only a
                // known false lets the pass continue.
                if (inFront && !window.isMinimized && window.fullScreen != WindowBooleanState::known(false) &&
                    window.visibility != WindowVisibility::otherSpace)
                    co_return copy;
            }
            const auto placed = std::find_if(live.begin(), live.end(), [&](const auto& window) {
                return window.id == placement.windowID;
            });
            // The frontmost process owns this window but none of its windows reports focus, so the
            // one in use cannot be told and the pass ends.
            if (placed != live.end() && frontmost && placed->processIdentifier == *frontmost &&
                std::none_of(live.begin(), live.end(), [&](const auto& window) {
                    return window.processIdentifier == *frontmost && window.isFocused;
                }))
                co_return copy;
            // The refresh was an await, so currency is tested again before the write.
            if (!current()) continue;
            // The record must still be bound to the planned window, or a different window's record
            // would be acted on.
            if (placed == live.end() || placed->isMinimized ||
                projectStore_.windowID(placement.recordID) != placement.windowID)
                continue;

            std::vector<WindowDescriptor> one(1, *placed);
            const WindowVisibilityBatchResult batch =
                co_await visibilityController_.minimizeWindows(std::move(one));
            mutationController_.recoveryDiagnostics().recordVisibilityResults(batch, projectStore_);
            copy.visibilityResults.insert(copy.visibilityResults.end(), batch.results.begin(),
                                          batch.results.end());
            // Both conditions matter: a result without an attempted write does not count as
            // minimized, even if it did not fail.
            const bool minimized =
                std::any_of(batch.results.begin(), batch.results.end(), [&](const auto& entry) {
                    return entry.windowID == placement.windowID &&
                           entry.outcome != WindowVisibilityOutcome::failed && entry.writeAttempted;
                });
            // The planned membership is brought in line with the minimized window, but only for an
            // entry that already exists and while the layout is still current.
            if (current() && minimized && copy.plannedMembership) {
                const auto entry = copy.plannedMembership->find(placement.recordID);
                if (entry != copy.plannedMembership->end()) {
                    entry->second.isMinimized = true;
                    entry->second.visibility = WindowVisibility::minimized;
                }
            }
        }
    }
    co_return copy;
}

}  // namespace quorvane

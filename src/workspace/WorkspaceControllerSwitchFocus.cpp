/*
 * Decides which window gets focus after a project switch and records how the switch went. The
 * focused window of the outgoing project is handed to the store, which the fallback later asks for
 * a project's latest focused window. The target's window comes from ranked sources: the activated
 * window, the one the layout names, then a usable window of the project. A window the user picks
 * during a switch waits in shared state until it is taken or the switch loop ends. Results go into
 * a bounded list, to the activation hook and to the log.
 */
#include <algorithm>
#include <utility>

#include "model/CountText.h"
#include "model/WindowEligibilityPolicy.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/LogCategories.h"
#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

// The focus decisions of a switch and the result it leaves behind.
namespace quorvane {

namespace {

constexpr std::size_t keptSwitchResults = 100;

std::optional<WindowDescriptor> firstUnminimized(const std::vector<WindowDescriptor>& windows,
                                                 const WindowIdentifier& id) {
    for (const auto& window : windows)
        if (window.id == id && !window.isMinimized) return window;
    return std::nullopt;
}

}  // namespace

int ProjectSwitchResult::windowFailureCount() const {
    // A switch without a layout result adds 0 here, so only minimize and restore failures count.
    return minimizeResult.failureCount() + restoreResult.failureCount() +
           (layoutResult ? static_cast<int>(layoutResult->issueCount()) : 0);
}

// Takes its arguments by value because the coroutine can suspend in persist() and outlive the
// caller's objects. A focused window of another project gives nullopt. A failed write is reported,
// yet the id is still returned.
Task<std::optional<WindowIdentifier>> WorkspaceController::recordOutgoingFocus(
    ProjectID source, std::vector<WindowDescriptor> windows) {
    const auto focused = std::find_if(windows.begin(), windows.end(), [&](const WindowDescriptor& window) {
        return window.isFocused && projectStore_.projectID(window.id) == source;
    });
    if (focused == windows.end()) co_return std::nullopt;
    const WindowIdentifier id = focused->id;
    if (projectStore_.recordFocus(id)) {
        if (const auto error = co_await mutationController_.persist())
            mutationController_.reportWriteFailure(*error);
    }
    co_return id;
}

bool WorkspaceController::isActivatedSwitchTarget(const WindowDescriptor& window,
                                                  const std::optional<WindowIdentifier>& activatedWindowID,
                                                  const ProjectID& target) const {
    return activatedWindowID && window.id == *activatedWindowID &&
           projectStore_.projectID(window.id) == target && isActiveLayoutMember(window);
}

std::optional<WindowDescriptor> WorkspaceController::chooseFocusWindow(
    const ProjectID& target, const std::optional<WindowDescriptor>& activatedTarget,
    const std::optional<ProjectLayoutResult>& layoutResult, const WindowVisibilityBatchResult& restoreResult,
    const std::vector<WindowDescriptor>& windows) const {
    // Each source is looked up again in the window list, so a preferred window that is gone or
    // minimized there falls through to the next source.
    if (activatedTarget)
        if (auto window = firstUnminimized(windows, activatedTarget->id)) return window;
    if (layoutResult && layoutResult->focusWindowID)
        if (auto window = firstUnminimized(windows, *layoutResult->focusWindowID)) return window;
    return fallbackFocusWindow(target, windows, restoreResult);
}

std::optional<WindowDescriptor> WorkspaceController::fallbackFocusWindow(
    const ProjectID& target, const std::vector<WindowDescriptor>& windows,
    const WindowVisibilityBatchResult& restoreResult) const {
    std::unordered_set<WindowIdentifier> leftMinimized;
    std::unordered_set<WindowIdentifier> confirmedRestored;
    for (const auto& result : restoreResult.results) {
        // A result that did not fail but has no final state enters neither set; the window's own
        // isMinimized then decides. A failed result rules the window out even if its final state
        // is false.
        if (result.outcome == WindowVisibilityOutcome::failed || result.finalMinimizedState == true)
            leftMinimized.insert(result.windowID);
        if (result.outcome != WindowVisibilityOutcome::failed && result.finalMinimizedState == false)
            confirmedRestored.insert(result.windowID);
    }
    const WindowEligibilityPolicy policy{environment_.ownProcessIdentifier};
    const bool checksControl = state_.layoutController.get() != nullptr;
    std::vector<WindowDescriptor> candidates;
    for (const auto& window : windows) {
        if (projectStore_.projectID(window.id) != target) continue;
        if (checksControl && policy.controlExclusion(window.automationMetadata())) continue;
        if (leftMinimized.contains(window.id)) continue;
        // The list may still show a window as minimized after its restore; a confirmed final state
        // of false overrides that.
        if (window.isMinimized && !confirmedRestored.contains(window.id)) continue;
        candidates.push_back(window);
    }
    // The latest focused window wins only if it passed the filters above; otherwise the first
    // candidate in list order is taken.
    if (const auto latest = projectStore_.latestFocusedWindowID(target)) {
        for (const auto& candidate : candidates)
            if (candidate.id == *latest) return candidate;
    }
    if (candidates.empty()) return std::nullopt;
    return candidates.front();
}

void WorkspaceController::noteUserChoice(const WindowIdentifier& window) {
    // Outside a switch the choice is dropped. During one, a later choice replaces the earlier.
    if (state_.switchTask) state_.userChoiceDuringSwitch = window;
}

Task<std::optional<WindowDescriptor>> WorkspaceController::takeUserChoice() {
    if (hooks_.awaitPendingUserInput) co_await hooks_.awaitPendingUserInput();
    // Read after the wait, so input still pending at the call is included. It is cleared before
    // the refresh suspends, so a choice made meanwhile stays for the next call.
    const std::optional<WindowIdentifier> chosen = std::exchange(state_.userChoiceDuringSwitch, std::nullopt);
    if (!chosen) co_return std::nullopt;
    const std::vector<WindowDescriptor> windows = co_await windowReconciler_.refreshWindows();
    co_return firstUnminimized(windows, *chosen);
}

void WorkspaceController::recordSwitchResult(ProjectSwitchResult result) {
    // These copies are needed for the hook and the log, since the result is moved into the list
    // below.
    const std::string source = result.sourceProjectID.rawValue;
    const ProjectID targetID = result.targetProjectID;
    const std::string target = targetID.rawValue;
    const double elapsed = result.elapsedMilliseconds;
    const int failures = result.windowFailureCount();
    const std::optional<std::string> notActed = result.notActedReason;
    const std::optional<std::string> windowsKept = result.windowsKeptReason;
    state_.results.modify([&](auto& results) { results.push_back(std::move(result)); });
    if (state_.results.get().size() > keptSwitchResults) {
        state_.results.modify([](auto& results) {
            // Drops the oldest entries: with 101 results, the first goes and 100 stay.
            results.erase(results.begin(), results.end() - static_cast<std::ptrdiff_t>(keptSwitchResults));
        });
    }
    if (hooks_.onProjectActivated) hooks_.onProjectActivated(targetID);
    if (notActed) {
        logging::performance().error(
            "Project switch %{public}s to %{public}s could not act on any window: %{public}s", source, target,
            *notActed);
        return;
    }
    if (windowsKept) {
        logging::performance().notice(
            "Project switch %{public}s to %{public}s completed in %{public}f ms with %{public}s. %{public}s",
            source, target, elapsed, countText(failures, "window failure", "window failures"), *windowsKept);
        return;
    }
    logging::performance().notice(
        "Project switch %{public}s to %{public}s completed in %{public}f ms with %{public}s", source, target,
        elapsed, countText(failures, "window failure", "window failures"));
}

}  // namespace quorvane

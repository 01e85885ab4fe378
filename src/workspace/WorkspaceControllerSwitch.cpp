#include <algorithm>

#include "model/DiagnosticTexts.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/KeyboardHolding.h"
#include "platform/LogCategories.h"
#include "store/ProjectStore.h"
#include "tracking/ProjectWindowVisibilityController.h"
#include "tracking/WindowListRefresh.h"
#include "windows/ProjectWindowFocusControlling.h"
#include "windows/SavedWindowMatcher.h"
#include "windows/WindowFrameRestoring.h"
#include "workspace/WorkspaceController.h"

// One project switch: put the other projects away, bring the target back, make it active, lay it out,
// focus the right window and keep the result.
namespace quorvane {

namespace {

std::string errorText(const WorkspaceMutationError& error) {
    return std::visit(
        [](const auto& value) -> std::string {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, ProjectStoreError>)
                return diagnosticErrorText(
                    DiagnosticErrorIdentity{"ProjectStoreError", static_cast<int>(value.kind)});
            else
                return message(value);
        },
        error);
}

bool containsWindow(const std::vector<WindowDescriptor>& windows, const WindowIdentifier& id) {
    return std::any_of(windows.begin(), windows.end(), [&](const auto& window) { return window.id == id; });
}

// The keyboard held from the start of a switch until its window has the focus for good, or its end:
// what the user types meanwhile goes to the window the switch leaves focused, not to one that has the
// focus for a moment while windows come back.
class SwitchKeyboardHold {
public:
    explicit SwitchKeyboardHold(KeyboardHolding* holding)
        : holding_(holding), number_(holding != nullptr ? holding->hold() : 0) {}
    ~SwitchKeyboardHold() { release(); }
    SwitchKeyboardHold(const SwitchKeyboardHold&) = delete;
    SwitchKeyboardHold& operator=(const SwitchKeyboardHold&) = delete;

    void release() {
        if (holding_ != nullptr && number_ != 0) holding_->release(number_);
        number_ = 0;
    }
    // The keys are meant for `window`, should the hold run out before the switch ends it.
    void aim(const WindowDescriptor& window) {
        if (holding_ != nullptr && number_ != 0 && window.windowServerIdentity)
            holding_->aim(number_, window.windowServerIdentity->windowNumber);
    }

private:
    KeyboardHolding* holding_;
    std::uint64_t number_;
};

}  // namespace

bool WorkspaceController::isSwitchCurrent(const SwitchStart& start, const LeasePointer& lease) const {
    return lease->isValid() && isRuntimeGenerationCurrent(start.runtimeGeneration);
}

bool WorkspaceController::isLayoutAdmitted(const SwitchStart& start) const {
    return geometryWritesAdmitted() && projectStore_.topologyGeneration().get() == start.topologyGeneration;
}

Task<void> WorkspaceController::performProjectSwitch(ProjectID target,
                                                     std::optional<WindowIdentifier> activatedWindowID,
                                                     LeasePointer lease) {
    const SwitchStart start{state_.runtimeGeneration.get(), state_.applicationActivationGeneration.get(),
                            environment_.clock.wallNow(), projectStore_.activeProjectID().get(),
                            projectStore_.topologyGeneration().get()};
    auto current = [&] { return isSwitchCurrent(start, lease); };
    RecoveryDiagnostics& diagnostics = mutationController_.recoveryDiagnostics();
    SwitchKeyboardHold keyboardHold(environment_.keyboardHold);

    if (hooks_.flushPendingFrameCapture) co_await hooks_.flushPendingFrameCapture();
    if (!current()) co_return;
    std::vector<WindowDescriptor> windows = co_await windowReconciler_.refreshWindows();
    if (!current()) co_return;
    const int windowCountBefore = static_cast<int>(windows.size());

    if (state_.automationIsPaused.get()) {
        const auto records = projectStore_.matchableRecords(windows);
        std::vector<WindowDescriptor> unbound;
        for (const auto& window : windows)
            if (!projectStore_.recordIDByWindowID().get().contains(window.id)) unbound.push_back(window);
        const WindowRecoveryResult matches = WindowRecoveryMatcher{}.match(
            records, unbound, {.unsettledTitleWindowIDs = projectStore_.unsettledTitleWindowIDs(unbound)});
        diagnostics.recordMatchingResult(matches);
        recordObservedWindows(windows);
        if (projectStore_.applyRecoveryMatches(matches.matches))
            logging::windowing().error("Could not match saved windows for the explicit project switch.");
    }
    if (isLayoutAdmitted(start)) co_await mutationController_.updateObservedWindows(windows);
    if (!current()) co_return;
    const auto outgoingFocus = co_await recordOutgoingFocus(start.sourceProjectID, windows);
    if (!current()) co_return;

    // A minimise the system asked for earlier and the application completed late is the system's own.
    for (const auto& window : windows) {
        if (window.isMinimized) {
            if (const auto pending = projectStore_.consumePendingMinimize(window.id)) {
                const auto record = projectStore_.record(pending->first);
                const bool wasOwned = record && record->quorvaneOwnedMinimizedState;
                if (projectStore_.recordOwnedMinimizedState(true, window.id, pending->first,
                                                            pending->second) &&
                    !wasOwned)
                    co_await mutationController_.persist(true);
            }
        }
        if (projectStore_.projectID(window.id) == target) projectStore_.clearPendingMinimize(window.id);
    }
    if (!current()) co_return;

    // A window held back for a saved record that may still claim it is a window of the project it opened
    // in once the user leaves that project: it is routed there now and put away with it.
    if (!state_.automationIsPaused.get() && projectStore_.automaticRoutingEnabled().get()) {
        std::vector<WindowDescriptor> unbound;
        for (const auto& window : windows)
            if (!projectStore_.recordID(window.id)) unbound.push_back(window);
        if (!unbound.empty())
            co_await routeWindows(std::move(unbound), WindowRoutingTrigger::discovery, std::nullopt, false,
                                  true);
        if (!current()) co_return;
    }

    std::vector<WindowDescriptor> minimizeList;
    for (const auto& window : windows) {
        const auto project = projectStore_.projectID(window.id);
        if (window.visibility != WindowVisibility::otherSpace && project && *project != target)
            minimizeList.push_back(window);
    }
    const std::optional<std::string> windowsKept =
        minimizeList.empty() ? std::nullopt : minimisingShortfall();
    if (windowsKept) minimizeList.clear();
    std::vector<WindowDescriptor> restoreList;
    const auto* configuration = layoutConfiguration(target);
    if (configuration != nullptr && configuration->preset == LayoutPreset::focus) {
        restoreList = restorableWindows(windows, *configuration, true, std::nullopt);
    } else {
        for (const auto& window : windows)
            if (projectStore_.projectID(window.id) == target && projectStore_.ownsMinimizedState(window.id))
                restoreList.push_back(window);
    }
    std::optional<WindowDescriptor> activatedTarget;
    for (const auto& window : windows) {
        if (isActivatedSwitchTarget(window, activatedWindowID, target)) {
            activatedTarget = window;
            break;
        }
    }
    if (activatedTarget && !containsWindow(restoreList, activatedTarget->id))
        restoreList.push_back(*activatedTarget);
    // The window the switch is expected to focus comes back first and takes the focus at once, before the
    // other projects' windows go, so that what the user types while the switch runs lands there: the focus
    // goes straight from the window left to it, and the windows restored after it take none (under a window
    // manager that shows them unfocused). The focus step at the end confirms it.
    std::optional<WindowIdentifier> firstFocusID =
        activatedTarget ? std::optional(activatedTarget->id) : projectStore_.latestFocusedWindowID(target);
    if (firstFocusID && !containsWindow(restoreList, *firstFocusID)) firstFocusID.reset();
    if (firstFocusID)
        std::stable_partition(restoreList.begin(), restoreList.end(),
                              [&](const WindowDescriptor& window) { return window.id == *firstFocusID; });

    auto focusAllowed = [&] {
        return !state_.pendingProjectID.get() &&
               state_.applicationActivationGeneration.get() == start.activationGeneration &&
               isLayoutAdmitted(start);
    };
    WindowVisibilityBatchResult restoreResult;
    if (firstFocusID && current()) {
        const std::vector<WindowDescriptor> first(restoreList.begin(), restoreList.begin() + 1);
        restoreResult = co_await visibilityController_.restoreWindows(first, !activatedTarget.has_value());
        restoreList.erase(restoreList.begin());
        const bool shown = !restoreResult.results.empty() &&
                           restoreResult.results.front().outcome != WindowVisibilityOutcome::failed &&
                           restoreResult.results.front().finalMinimizedState == false;
        if (shown && current() && focusAllowed() && co_await focusController_.canFocus(first.front()) &&
            current()) {
            WindowDescriptor shownWindow = first.front();
            shownWindow.isMinimized = false;
            const WindowControlResult focused = co_await focusController_.focusWindow(shownWindow);
            // Under a window manager that shows the others again unfocused, the window keeps the focus
            // from here on: what was typed goes to it now. Elsewhere the keys wait, and go to it should
            // the hold run out while a window shown on the way has the focus.
            if (focused.succeeded && hooks_.restoresWithoutFocus && hooks_.restoresWithoutFocus())
                keyboardHold.release();
            else if (focused.succeeded)
                keyboardHold.aim(shownWindow);
        }
    }
    const WindowVisibilityBatchResult minimizeResult =
        co_await visibilityController_.minimizeWindows(minimizeList, lease);
    diagnostics.recordVisibilityResults(minimizeResult, projectStore_);

    // When only the switch's lease lapsed (a newer request, the caller gave up), the windows this switch put
    // away come back, so the source project stays usable.
    auto rollBack = [&]() -> Task<void> {
        std::vector<WindowDescriptor> minimized;
        for (const auto& window : minimizeList) {
            const bool changed = std::any_of(
                minimizeResult.results.begin(), minimizeResult.results.end(), [&](const auto& result) {
                    return result.windowID == window.id && result.outcome == WindowVisibilityOutcome::changed;
                });
            if (changed) minimized.push_back(window);
        }
        const auto rollback = co_await visibilityController_.restoreWindows(std::move(minimized), true);
        diagnostics.recordVisibilityResults(rollback, projectStore_);
    };
    if (!current()) {
        if (isRuntimeGenerationCurrent(start.runtimeGeneration)) co_await rollBack();
        co_return;
    }

    {
        WindowVisibilityBatchResult rest =
            co_await visibilityController_.restoreWindows(restoreList, !activatedTarget.has_value());
        rest.results.insert(rest.results.begin(), restoreResult.results.begin(), restoreResult.results.end());
        rest.elapsedMilliseconds += restoreResult.elapsedMilliseconds;
        restoreResult = std::move(rest);
    }
    diagnostics.recordVisibilityResults(restoreResult, projectStore_);
    if (!current()) {
        // The lease can lapse while the restore batch runs as well; ending here would leave the source
        // active with its windows put away.
        if (isRuntimeGenerationCurrent(start.runtimeGeneration)) co_await rollBack();
        co_return;
    }

    if (const auto error = co_await mutationController_.setActiveProject(target)) {
        logging::windowing().error("Could not set active project to %{public}s: %{public}s", target.rawValue,
                                   errorText(*error));
        if (projectStore_.activeProjectID().get() != target) co_return;
    }
    if (!current()) co_return;

    for (const auto& window : windows)
        if (projectStore_.projectID(window.id) == target && !window.isMinimized)
            diagnostics.setFailure(window.id, RecoveryFailureKind::visibility, std::nullopt, projectStore_);

    std::optional<ProjectLayoutResult> layoutResult;
    if (state_.layoutController.get()) {
        std::unordered_set<WindowIdentifier> failedRestores;
        for (const auto& result : restoreResult.results)
            if (result.outcome == WindowVisibilityOutcome::failed || result.finalMinimizedState != false)
                failedRestores.insert(result.windowID);
        layoutResult =
            co_await applyLayout(LayoutApplicationIntent::projectSwitch, std::move(failedRestores), {},
                                 activatedTarget ? std::optional(activatedTarget->id) : std::nullopt);
        windows = co_await windowReconciler_.refreshWindows();
    } else if (frameRestorer_ != nullptr && isLayoutAdmitted(start)) {
        co_await restoreSavedFrames(start, lease, target, windows, restoreResult);
    }
    if (!current()) co_return;

    // A window the user chose while the switch ran keeps the focus: the switch gives it back where a later
    // restore took it, and takes none from it.
    std::optional<WindowDescriptor> focusWindow;
    if (!state_.pendingProjectID.get() && isLayoutAdmitted(start)) {
        focusWindow = co_await takeUserChoice();
        if (!current()) co_return;
        if (focusWindow && !co_await focusController_.canFocus(*focusWindow)) focusWindow.reset();
        if (!current()) co_return;
    }
    if (!focusWindow && focusAllowed()) {
        // A window that cannot take the focus at all (X: one that takes no input) is passed over: focusing
        // it would only wait for a change that never comes.
        std::vector<WindowDescriptor> candidates = windows;
        while ((focusWindow =
                    chooseFocusWindow(target, activatedTarget, layoutResult, restoreResult, candidates))) {
            if (co_await focusController_.canFocus(*focusWindow)) break;
            if (!current()) co_return;
            std::erase_if(candidates,
                          [&](const WindowDescriptor& window) { return window.id == focusWindow->id; });
        }
    }
    std::optional<WindowControlResult> focusResult;
    if (focusWindow) {
        focusResult = co_await focusController_.focusWindow(*focusWindow);
        diagnostics.recordControlResult(*focusResult, projectStore_);
    }
    keyboardHold.release();
    if (!current()) co_return;
    if (focusResult && focusResult->succeeded) {
        co_await mutationController_.recordFocus(focusWindow->id);
        if (!current()) co_return;
    }

    if (const auto project = findProject(projectStore_.projects().get(), target);
        project && isLayoutAdmitted(start) && !state_.pendingProjectID.get())
        overlayPresenter_.present(*project, focusWindow);

    const std::vector<WindowDescriptor> finalWindows = co_await windowReconciler_.refreshWindows();
    if (!current()) co_return;

    ProjectSwitchResult result;
    result.id = environment_.uuids.makeRandom();
    result.sourceProjectID = start.sourceProjectID;
    result.targetProjectID = target;
    result.outgoingFocusedWindowID = outgoingFocus;
    if (focusResult && focusResult->succeeded) result.focusedWindowID = focusWindow->id;
    result.minimizeResult = minimizeResult;
    result.restoreResult = restoreResult;
    result.focusResult = std::move(focusResult);
    result.managedWindowCountBefore = windowCountBefore;
    result.managedWindowCountAfter = static_cast<int>(finalWindows.size());
    const WallTime now = environment_.clock.wallNow();
    result.elapsedMilliseconds =
        (now.secondsSinceReferenceDate - start.startedAt.secondsSinceReferenceDate) * 1000;
    result.completedAt = environment_.clock.wallNow();
    result.layoutResult = std::move(layoutResult);
    if (hooks_.windowListingShortfall) result.notActedReason = hooks_.windowListingShortfall();
    result.windowsKeptReason = windowsKept;
    recordSwitchResult(std::move(result));
}

Task<void> WorkspaceController::restoreSavedFrames(const SwitchStart& start, const LeasePointer& lease,
                                                   const ProjectID& target,
                                                   const std::vector<WindowDescriptor>& windows,
                                                   const WindowVisibilityBatchResult& restoreResult) {
    std::unordered_set<WindowIdentifier> confirmed;
    for (const auto& result : restoreResult.results)
        if (result.outcome != WindowVisibilityOutcome::failed && result.finalMinimizedState == false)
            confirmed.insert(result.windowID);
    for (const auto& window : windows) {
        if (projectStore_.projectID(window.id) != target || !projectStore_.isAwaitingFrameRecovery(window.id))
            continue;
        if (window.isMinimized && !confirmed.contains(window.id)) continue;
        if (!isSwitchCurrent(start, lease) || !isLayoutAdmitted(start)) break;
        const auto recordID = projectStore_.recordID(window.id);
        if (!recordID) continue;
        const auto record = projectStore_.record(*recordID);
        if (!record) continue;
        if (!record->savedFrame) {
            projectStore_.clearFrameRecovery(window.id, *recordID);
            continue;
        }
        const WindowControlResult result =
            co_await frameRestorer_->restoreWindowFrame(window, *record->savedFrame);
        mutationController_.recoveryDiagnostics().recordControlResult(result, projectStore_);
        if (result.succeeded) projectStore_.clearFrameRecovery(window.id, *recordID);
    }
}

}  // namespace quorvane

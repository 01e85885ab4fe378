/*
 * Picks the windows that take part in the active project's layout, and answers the activation of
 * an application by bringing at most one of its windows into that layout. adoptActivatedWindow
 * refreshes the window list, filters it through isActiveLayoutMember, ranks the rest with
 * adoptionCandidateOrder, then restores the winner, asks for a layout pass or leaves things as
 * they are. The const methods only read the store and state. The adoption suspends several times
 * and therefore compares project, topology and configuration with the values it saw at the start.
 */
#include <algorithm>
#include <limits>

#include "layout/ProjectLayoutApplying.h"
#include "model/WindowEligibilityPolicy.h"
#include "persistence/WorkspaceMutationController.h"
#include "store/ProjectStore.h"
#include "tracking/ProjectWindowVisibilityController.h"
#include "tracking/WindowListRefresh.h"
#include "workspace/WorkspaceController.h"

// Layout membership, candidate orders, adoption of activated windows and which hidden windows may return.
namespace quorvane {

namespace {

// An unknown state satisfies neither this test nor isFullScreenOn, so the choice of helper decides
// which way doubt falls: adoptActivatedWindow gives up unless full screen is known to be off,
// while isActiveLayoutMember excludes a minimized window only when it is known to be on.
bool isFullScreenOff(const WindowBooleanState& state) {
    return state.kind == WindowBooleanState::Kind::known && !state.value;
}

bool isFullScreenOn(const WindowBooleanState& state) {
    return state.kind == WindowBooleanState::Kind::known && state.value;
}

bool isFloatingApplication(const ProjectLayoutConfiguration& configuration,
                           const std::string& bundleIdentifier) {
    const auto& floating = configuration.floatingApplicationBundleIdentifiers;
    return std::find(floating.begin(), floating.end(), bundleIdentifier) != floating.end();
}

}  // namespace

// Empty when the window is bound to no record or the record is gone. The candidate orders turn
// that into minus infinity, which ranks such a window behind one with a finite focus time.
std::optional<Timestamp> WorkspaceController::lastFocusedAt(const WindowIdentifier& window) const {
    const auto recordID = projectStore_.recordID(window);
    if (!recordID) return std::nullopt;
    const auto record = projectStore_.record(*recordID);
    if (!record) return std::nullopt;
    return record->lastFocusedAt;
}

// A false result covers missing data (no project, configuration or record) as well as a deliberate
// exclusion, so callers cannot tell the two apart.
bool WorkspaceController::isActiveLayoutMember(const WindowDescriptor& window) const {
    const auto project = projectStore_.projectID(window.id);
    if (!project) return false;
    const ProjectLayoutConfiguration* configuration = layoutConfiguration(*project);
    if (configuration == nullptr || configuration->preset == LayoutPreset::freeform) return false;
    const auto recordID = projectStore_.recordID(window.id);
    if (!recordID) return false;
    const auto record = projectStore_.record(*recordID);
    if (!record) return false;
    if (!window.isMinimized) {
        const WindowEligibilityPolicy policy{environment_.ownProcessIdentifier};
        return policy
                   .layoutDecision(window.automationMetadata(), record->layoutOverride,
                                   configuration->floatingApplicationBundleIdentifiers)
                   .kind == WindowLayoutDecision::Kind::tiled;
    }
    // A minimized window does not go through layoutDecision. It has to stand in memberOrder
    // already, so one whose record is absent there is no member, whatever its override says.
    const auto& order = configuration->memberOrder;
    if (std::find(order.begin(), order.end(), *recordID) == order.end()) return false;
    if (isFullScreenOn(window.fullScreen)) return false;
    if (record->layoutOverride == WindowLayoutOverride::floating) return false;
    if (!isStandardApplicationWindow(window.role, window.subrole, window.accessibilityIdentifier))
        return false;
    // The override outranks the floating list: for a bundle identifier on that list, an override
    // of tiled still yields true, while a record with neither override yields false. The floating
    // override was ruled out above.
    return record->layoutOverride == WindowLayoutOverride::tiled ||
           !isFloatingApplication(*configuration, window.bundleIdentifier);
}

// The first difference decides: focused, then not minimized, then the later focus time, then the
// smaller hash. Two windows without a focus time both get minus infinity, tie there and fall
// through to the hash, which keeps the result independent of their order in the list.
bool WorkspaceController::adoptionCandidateOrder(const WindowDescriptor& a, const WindowDescriptor& b) const {
    if (a.isFocused != b.isFocused) return a.isFocused;
    if (a.isMinimized != b.isMinimized) return !a.isMinimized;
    const Timestamp aTime = lastFocusedAt(a.id).value_or(-std::numeric_limits<Timestamp>::infinity());
    const Timestamp bTime = lastFocusedAt(b.id).value_or(-std::numeric_limits<Timestamp>::infinity());
    if (aTime != bTime) return aTime > bTime;
    return a.id.accessibilityElementHash < b.id.accessibilityElementHash;
}

// Adds one step to adoptionCandidateOrder: membership of notedProject, which counts only after
// recency. A window focused at 50 outside that project still precedes one focused at 40 inside it.
// In the signed hash comparison a 64-bit value with its top bit set turns negative and sorts
// first.
bool WorkspaceController::activationCandidateOrder(const WindowDescriptor& a, const WindowDescriptor& b,
                                                   const ProjectID& notedProject) const {
    if (a.isFocused != b.isFocused) return a.isFocused;
    if (a.isMinimized != b.isMinimized) return !a.isMinimized;
    const Timestamp aTime = lastFocusedAt(a.id).value_or(-std::numeric_limits<Timestamp>::infinity());
    const Timestamp bTime = lastFocusedAt(b.id).value_or(-std::numeric_limits<Timestamp>::infinity());
    if (aTime != bTime) return aTime > bTime;
    const bool aInProject = projectStore_.projectID(a.id) == notedProject;
    const bool bInProject = projectStore_.projectID(b.id) == notedProject;
    if (aInProject != bInProject) return aInProject;
    // Signed comparison of the identity hash.
    return static_cast<std::int64_t>(a.id.accessibilityElementHash) <
           static_cast<std::int64_t>(b.id.accessibilityElementHash);
}

// A window qualifies if it is minimized, belongs to the configuration's project and has its
// minimized state owned by the store, so windows minimized by other means stay down. The focus
// preset then narrows the list to the records its plan would present.
std::vector<WindowDescriptor> WorkspaceController::restorableWindows(
    const std::vector<WindowDescriptor>& windows, const ProjectLayoutConfiguration& configuration,
    bool useFocusedWindowAsTarget, std::optional<WindowIdentifier> focusTarget) const {
    std::vector<WindowDescriptor> candidates;
    for (const auto& window : windows)
        if (projectStore_.projectID(window.id) == configuration.projectID && window.isMinimized &&
            projectStore_.ownsMinimizedState(window.id))
            candidates.push_back(window);
    // Only a layout controller knows which windows a focus layout presents; without one every candidate
    // returns.
    const auto& layout = state_.layoutController.get();
    if (configuration.preset != LayoutPreset::focus || !layout) return candidates;

    // An explicit focusTarget takes precedence over useFocusedWindowAsTarget. With the latter a
    // hint is set even if no window has focus, which is a different input from leaving focusHint
    // unset.
    LayoutPlanningInputs inputs;
    inputs.displays = layout->displays();
    inputs.primariesByDisplayID = layout->primaries(configuration.projectID);
    // An absent hint leaves the target to the layout's own choice.
    if (focusTarget)
        inputs.focusHint = LayoutFocusHint(focusTarget);
    else if (useFocusedWindowAsTarget)
        inputs.focusHint = LayoutFocusHint(focusedWindowIdentifier(windows));
    inputs.ownProcessIdentifier = environment_.ownProcessIdentifier;
    const ProjectStore::RecordSet presented =
        projectStore_.presentedRecordIDs(windows, configuration, inputs);
    // A window without a record cannot appear in a set of record identifiers, so it is dropped
    // along with those the plan does not present.
    std::erase_if(candidates, [&](const WindowDescriptor& window) {
        const auto record = projectStore_.recordID(window.id);
        return !record || !presented.contains(*record);
    });
    return candidates;
}

// The shared flag handled is set once the activation has been dealt with, before any layout pass
// starts. On an early return, a failed restore or a refused admission it keeps the value the
// caller gave it.
Task<void> WorkspaceController::adoptActivatedWindow(std::function<bool()> isCurrent,
                                                     std::int32_t processIdentifier,
                                                     std::shared_ptr<bool> handled) {
    auto body = [this, isCurrent = std::move(isCurrent), processIdentifier, handled]() mutable -> Task<void> {
        const ProjectID active = projectStore_.activeProjectID().get();
        const std::uint64_t topology = projectStore_.topologyGeneration().get();
        auto stillCurrent = [&] {
            return isCurrent() && geometryWritesAdmitted() && !state_.automationIsPaused.get();
        };
        if (!stillCurrent()) co_return;
        const ProjectLayoutConfiguration* found = layoutConfiguration(active);
        if (found == nullptr || found->preset == LayoutPreset::freeform) co_return;
        // Copied, so that the values survive the suspensions below and layoutTail can compare the
        // live configuration with what the decision was based on.
        const ProjectLayoutConfiguration configuration = *found;
        const std::vector<WindowDescriptor> windows = co_await windowReconciler_.refreshWindows();
        // The refresh suspends, so the project or topology read before it may have changed. Going
        // on would apply a choice made for one project to another.
        if (!isCurrent() || !geometryWritesAdmitted() ||
            projectStore_.topologyGeneration().get() != topology ||
            projectStore_.activeProjectID().get() != active)
            co_return;

        std::vector<WindowDescriptor> applicationWindows;
        for (const auto& window : windows)
            if (window.processIdentifier == processIdentifier &&
                window.visibility != WindowVisibility::otherSpace)
                applicationWindows.push_back(window);
        // One visible window that is in full screen, or whose full screen state is unknown, stops
        // the adoption for the whole application, even if that window belongs to another project.
        // Minimized windows are not asked.
        for (const auto& window : applicationWindows)
            if (!window.isMinimized && !isFullScreenOff(window.fullScreen)) co_return;
        std::vector<WindowDescriptor> candidates;
        for (const auto& window : applicationWindows)
            if (projectStore_.projectID(window.id) == active && isActiveLayoutMember(window))
                candidates.push_back(window);
        if (candidates.empty()) co_return;
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](const auto& a, const auto& b) { return adoptionCandidateOrder(a, b); });
        const WindowDescriptor chosen = candidates.front();
        if (!isCurrent()) co_return;

        // Succeeds only when the batch reports this very window as not failed and no longer
        // minimized. Like layoutTail it captures locals by reference, so it must be awaited within
        // this body.
        auto restore = [&]() -> Task<bool> {
            std::vector<WindowDescriptor> restoring(1, chosen);
            const auto batch = co_await visibilityController_.restoreWindows(std::move(restoring), false);
            mutationController_.recoveryDiagnostics().recordVisibilityResults(batch, projectStore_);
            co_return std::any_of(batch.results.begin(), batch.results.end(), [&](const auto& result) {
                return result.windowID == chosen.id && result.outcome != WindowVisibilityOutcome::failed &&
                       result.finalMinimizedState == false;
            });
        };
        // Checks everything again because a restore may have suspended in between: the chosen
        // window must still belong to the active project and the configuration must be unchanged,
        // otherwise no layout runs.
        auto layoutTail = [&]() -> Task<void> {
            const ProjectLayoutConfiguration* now = layoutConfiguration(active);
            if (!isCurrent() || !geometryWritesAdmitted() ||
                projectStore_.topologyGeneration().get() != topology ||
                projectStore_.projectID(chosen.id) != active || now == nullptr || !(*now == configuration))
                co_return;
            co_await applyLayout(LayoutApplicationIntent::passive, {}, {}, chosen.id);
        };

        if (chosen.isMinimized) {
            // Counts all the application's windows on this space, not just layout members. With a
            // visible floating window and a minimized tiled one, the tiled one stays minimized and
            // the activation counts as handled.
            const bool othersVisible = std::any_of(applicationWindows.begin(), applicationWindows.end(),
                                                   [](const auto& window) { return !window.isMinimized; });
            if (othersVisible) {
                *handled = true;
                co_return;
            }
            if (!co_await restore()) co_return;
            *handled = true;
            co_await layoutTail();
            co_return;
        }
        if (configuration.preset != LayoutPreset::focus) {
            // Tiled presets go through the membership layout, which moves nothing when nothing changed.
            *handled = true;
            co_await requestMembershipLayout(true);
            co_return;
        }
        const auto chosenRecord = projectStore_.recordID(chosen.id);
        // If the chosen window is already a primary, the focus layout has nothing to change.
        // Without a layout controller this shortcut is skipped.
        if (const auto& layouts = state_.layoutController.get(); chosenRecord && layouts) {
            const auto primaries = layouts->primaries(active);
            if (std::any_of(primaries.begin(), primaries.end(),
                            [&](const auto& entry) { return entry.second == *chosenRecord; })) {
                *handled = true;
                co_return;
            }
        }
        // The chosen window is not minimized here, yet the store may still hold its minimized
        // state as owned. That has to be settled by a confirmed restore before the layout runs.
        if (projectStore_.ownsMinimizedState(chosen.id)) {
            if (!co_await restore()) co_return;
            *handled = true;
            co_await layoutTail();
            co_return;
        }
        *handled = true;
        co_await layoutTail();
    };
    co_await performAdmittedOperation(std::move(body));
}

}  // namespace quorvane

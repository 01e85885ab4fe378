/*
 * Edits to saved arrangements, project display defaults and the recovery flag, run as workspace
 * operations and refused as stale unless the display snapshot passed in equals the settled one.
 * Most go through a shared helper that asks whether the controls are usable, enters the operation,
 * checks the snapshot and then runs the edit. An edit changes the store and then persists;
 * restoring an arrangement and turning recovery on also start display recovery. Identity binding
 * stands apart: it takes a topology generation instead of a snapshot and hands the work to the
 * display inventory.
 */
#include <algorithm>
#include <unordered_set>
#include <variant>

#include "display/DisplayCoordinator.h"
#include "display/DisplayInventoryController.h"
#include "model/UnicodeText.h"
#include "persistence/WorkspaceMutationController.h"
#include "store/ProjectStore.h"
#include "tracking/WindowListRefresh.h"
#include "workspace/WorkspaceController.h"

// The display arrangement operations: saving, renaming, deleting and restoring arrangements, project display
// defaults, automatic display recovery and identity bindings, always against the settled display setup that
// the settings page showed.
namespace quorvane {
namespace {

// Makes an owned string for the store, so " Desk " is saved as "Desk". A name of nothing but
// spaces reaches the store empty, and the store's answer is passed on.
std::string trimmed(const std::string& name) {
    return std::string(trimmingWhitespaceAndNewlines(name));
}

// The identities of the setup's drawable displays that resolved to one.
std::unordered_set<DisplayIdentityID> offeredIdentities(const DisplayTopologySnapshot& snapshot) {
    // Displays whose identity did not resolve are left out, so they cannot be picked as a new
    // default.
    std::unordered_set<DisplayIdentityID> offered;
    for (const TopologyDisplay& display : snapshot.signature.drawableDisplays())
        if (const auto* resolved = std::get_if<DisplayIdentityResolution::Resolved>(&display.identity.value))
            offered.insert(resolved->id);
    return offered;
}

// A new display choice is kept as it was, cleared, or one of the offered displays.
bool isOfferedChoice(const std::optional<DisplayIdentityID>& chosen,
                     const std::optional<DisplayIdentityID>& current,
                     const std::unordered_set<DisplayIdentityID>& offered) {
    // The comparison with the current choice comes before the lookup, which is what lets a
    // disconnected display stay selected.
    return !chosen || chosen == current || offered.contains(*chosen);
}

using OperationResult = WorkspaceController::OperationResult;

// What every arrangement edit starts with: the controls must be usable now, and once the gate is taken the
// displays must still be the settled setup the page showed.
Task<OperationResult> editArrangements(WorkspaceController& controller,
                                       const DisplayTopologySnapshot& expected,
                                       UniqueFunction<Task<OperationResult>()> body) {
    // Asked before the operation is entered, so an unusable page is refused without waiting for
    // its turn.
    if (!controller.isDisplayArrangementEditable()) co_return DisplayControlsError::unavailable;
    // Capturing by reference works because this coroutine awaits the operation: body lives in its
    // own frame, and expected in the frame of the calling method, which is awaiting in turn.
    co_return co_await controller.performWorkspaceOperation(
        [&controller, &expected, &body]() -> Task<OperationResult> {
            if (const auto stale = controller.requireSettledDisplaySetup(expected)) co_return *stale;
            co_return co_await body();
        });
}

}  // namespace

// Returns staleTopology unless everything holds, and nothing when the setup can be used. Besides
// matching the settled snapshot in full, the setup must have no issues and a topology key in
// extended mode, so callers may read the key after a pass. The answer holds only until the next
// suspension, which is why some callers ask again after an await.
std::optional<DisplayControlsError> WorkspaceController::requireSettledDisplaySetup(
    const DisplayTopologySnapshot& expected) const {
    const auto& settled = state_.settledDisplaySnapshot.get();
    const bool settledAsShown = state_.acceptsRecoveryRequests.get() && geometryWritesAdmitted() &&
                                !state_.displayAdmissionPending.get() && settled && *settled == expected &&
                                expected.signature.issues.empty() && expected.topologyKey &&
                                expected.topologyKey->mode == DisplayTopologyKey::Mode::extended;
    if (!settledAsShown) return DisplayControlsError::staleTopology;
    return std::nullopt;
}

// Does not use the shared helper, so the flag can be changed without asking whether the
// arrangement controls are editable; the snapshot check still applies.
Task<WorkspaceController::OperationResult> WorkspaceController::setAutomaticDisplayRecoveryEnabled(
    bool enabled, DisplayTopologySnapshot expected) {
    co_return co_await performWorkspaceOperation([this, enabled, &expected]() -> Task<OperationResult> {
        if (const auto stale = requireSettledDisplaySetup(expected)) co_return *stale;
        if (const auto error = co_await mutationController_.setAutomaticDisplayRecoveryEnabled(enabled))
            co_return asOperationError(*error);
        // The flag is saved: displays that changed during the save only skip the immediate recovery, which
        // the next settled setup runs anyway.
        if (!enabled || requireSettledDisplaySetup(expected)) co_return std::nullopt;
        // The recovery's result is not looked at: the flag was saved, and that is what this
        // operation reports.
        co_await applyDisplayRecovery(expected, true, LayoutApplicationIntent::passive, {}, {}, std::nullopt,
                                      std::nullopt);
        co_return std::nullopt;
    });
}

// Returns the identifier of the arrangement that was written. Passing an identifier in replacing
// hands the store the arrangement to overwrite; otherwise it is left empty.
Task<Expected<Uuid, WorkspaceOperationError>> WorkspaceController::saveDisplayArrangement(
    std::string name, std::optional<Uuid> replacing, DisplayTopologySnapshot expected) {
    // The operation can only return an error or nothing, so the new identifier leaves the body
    // through this variable.
    std::optional<Uuid> saved;
    const OperationResult failure =
        co_await editArrangements(*this, expected, [&]() -> Task<OperationResult> {
            const std::vector<WindowDescriptor> windows = co_await windowReconciler_.refreshWindows();
            // Displays can change while the windows are read.
            if (const auto stale = requireSettledDisplaySetup(expected)) co_return *stale;
            // Placements are built from the windows just read together with the checked snapshot,
            // so both describe the same setup.
            const auto placements = projectStore_.observedArrangementPlacements(expected, windows);
            if (!placements) co_return placements.error();
            const auto id =
                projectStore_.saveDisplayArrangement(replacing, trimmed(name), expected, *placements);
            if (!id) co_return id.error();
            if (const auto error = co_await mutationController_.persist()) co_return *error;
            // Set only after the save succeeded; an arrangement that could not be persisted yields
            // the error and no identifier.
            saved = *id;
            co_return std::nullopt;
        });
    if (failure) co_return Unexpected{*failure};
    co_return *saved;
}

Task<WorkspaceController::OperationResult> WorkspaceController::renameDisplayArrangement(
    Uuid arrangement, std::string name, DisplayTopologySnapshot expected) {
    co_return co_await editArrangements(*this, expected, [&]() -> Task<OperationResult> {
        // A refusal by the store ends the edit before anything is persisted.
        if (const auto refused = projectStore_.renameDisplayArrangement(arrangement, trimmed(name)))
            co_return *refused;
        if (const auto error = co_await mutationController_.persist()) co_return *error;
        co_return std::nullopt;
    });
}

Task<WorkspaceController::OperationResult> WorkspaceController::deleteDisplayArrangement(
    Uuid arrangement, DisplayTopologySnapshot expected) {
    co_return co_await editArrangements(*this, expected, [&]() -> Task<OperationResult> {
        if (const auto refused = projectStore_.deleteDisplayArrangement(arrangement)) co_return *refused;
        if (const auto error = co_await mutationController_.persist()) co_return *error;
        co_return std::nullopt;
    });
}

// Carries out a saved arrangement through display recovery and changes no arrangement itself. The
// identifier serves only to check that the arrangement exists and fits; it is not passed on to
// recovery.
Task<WorkspaceController::OperationResult> WorkspaceController::restoreDisplayArrangement(
    Uuid arrangement, DisplayTopologySnapshot expected) {
    co_return co_await editArrangements(*this, expected, [&]() -> Task<OperationResult> {
        // Only an arrangement of exactly these displays, in this order and mode, can be restored.
        const auto& arrangements = projectStore_.displayState().get().arrangements;
        const bool matches = std::any_of(arrangements.begin(), arrangements.end(), [&](const auto& saved) {
            return saved.id == arrangement && expected.topologyKey && saved.topology == *expected.topologyKey;
        });
        // Recovery also needs its controller, and without one the answer is the same as for an
        // arrangement that does not fit.
        if (!matches || !state_.displayRecoveryController.get())
            co_return DisplayControlsError::noMatchingArrangement;
        // Display recovery picks the arrangement saved for the settled displays, at most one per topology.
        const std::optional<ProjectLayoutResult> result = co_await applyDisplayRecovery(
            expected, true, LayoutApplicationIntent::reapply, {}, {}, std::nullopt, std::nullopt);
        // Anything short of a full result is an error: no result at all, or a result with even one
        // issue. Windows already moved by then are not moved back here.
        if (!result || result->issueCount() > 0) co_return DisplayControlsError::partialRecovery;
        co_return std::nullopt;
    });
}

// Both choices are checked against what is stored for the project before the store is changed.
Task<WorkspaceController::OperationResult> WorkspaceController::saveProjectDisplayDefaults(
    ProjectDisplayDefaults defaults, DisplayTopologySnapshot expected) {
    co_return co_await editArrangements(*this, expected, [&]() -> Task<OperationResult> {
        const std::unordered_set<DisplayIdentityID> offered = offeredIdentities(expected);
        const auto& all = projectStore_.displayState().get().projectDefaults;
        const auto current = std::find_if(
            all.begin(), all.end(), [&](const auto& entry) { return entry.projectID == defaults.projectID; });
        // Copied out of the store's list. A project without an entry starts from empty choices, so
        // each display picked for it must be an offered one.
        const ProjectDisplayDefaults before =
            current != all.end() ? *current : ProjectDisplayDefaults{defaults.projectID, {}, {}};
        // A display kept as it was may be disconnected now; a new one must be connected and resolved.
        if (!isOfferedChoice(defaults.defaultDisplayID, before.defaultDisplayID, offered) ||
            !isOfferedChoice(defaults.fallbackDisplayID, before.fallbackDisplayID, offered))
            co_return DisplayControlsError::staleTopology;
        if (const auto refused = projectStore_.setProjectDisplayDefaults(defaults)) co_return *refused;
        if (const auto error = co_await mutationController_.persist()) co_return *error;
        co_return std::nullopt;
    });
}

// Runs without the workspace operation and without a settled snapshot, so it is also open while
// the coordinator is waiting. The expected generation goes to the inventory with the binding, and
// a refusal from there is returned unchanged.
Task<WorkspaceController::OperationResult> WorkspaceController::bindDisplayIdentity(
    DisplayCoordinator& coordinator, DisplayInventoryController& inventory, std::uint32_t displayRuntimeID,
    DisplayIdentityID identity, std::uint64_t expectedTopologyGeneration) {
    const DisplayCoordinator::State settling = coordinator.state().get();
    if (!state_.acceptsRecoveryRequests.get() ||
        (settling != DisplayCoordinator::State::ready && settling != DisplayCoordinator::State::waiting))
        co_return DisplayControlsError::unavailable;
    if (const auto refused = inventory.bindIdentity(identity, displayRuntimeID, expectedTopologyGeneration))
        co_return *refused;
    co_return std::nullopt;
}

}  // namespace quorvane

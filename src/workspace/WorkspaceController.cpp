/*
 * Turns permission, display, recovery and shutdown events into the flags, leases and generations
 * that the admission predicates read. A lease is invalidated in place, so work already holding it
 * is refused, while a raised generation outdates work that captured the earlier number. A display
 * change runs as a pair: `pauseForDisplayChange` stops geometry and forgets the settled setup,
 * then `admitSettledDisplay` stores the new setup and resumes. Losing accessibility takes the same
 * pause, so a new grant alone does not resume geometry.
 */
#include "workspace/WorkspaceController.h"

#include <algorithm>

#include "async/CancellationToken.h"
#include "layout/ProjectLayoutApplying.h"
#include "platform/LogCategories.h"
#include "platform/WorkspaceApplicationsProviding.h"
#include "store/ProjectStore.h"
#include "windows/ProjectWindowFocusControlling.h"

namespace quorvane {

// `operations_` reads the member `environment_`, because the parameter has been moved from by
// then. This relies on the header declaring `environment_` before `operations_`.
WorkspaceController::WorkspaceController(
    ProjectStore& projectStore, WorkspaceMutationController& mutationController,
    WorkspaceWindowReconciling& windowReconciler, ProjectWindowVisibilityControlling& visibilityController,
    ProjectWindowFocusControlling& focusController, WindowFrameRestoring* frameRestorer,
    ProjectSwitchOverlayPresenting& overlayPresenter, Environment environment)
    : projectStore_(projectStore),
      mutationController_(mutationController),
      windowReconciler_(windowReconciler),
      visibilityController_(visibilityController),
      focusController_(focusController),
      frameRestorer_(frameRestorer),
      overlayPresenter_(overlayPresenter),
      environment_(std::move(environment)),
      operations_(environment_.fatalStop) {}

WorkspaceController::~WorkspaceController() = default;

void WorkspaceController::setLayoutController(std::shared_ptr<ProjectLayoutApplying> controller) {
    state_.layoutController.set(std::move(controller));
}

void WorkspaceController::setDisplayRecoveryController(
    std::shared_ptr<DisplayRecoveryController> controller) {
    state_.displayRecoveryController.set(std::move(controller));
}

// Holds one callback: a later call replaces the earlier one, and an empty function turns the
// notice off.
void WorkspaceController::setOnDisplayRuntimeChanged(std::function<void()> callback) {
    hooks_.onDisplayRuntimeChanged = std::move(callback);
}

// Does not take the gate itself; the caller must already hold it, since the destructor releases
// it.
WorkspaceController::UpdatingAssignment::UpdatingAssignment(WorkspaceController& controller)
    : controller_(controller) {
    controller_.state_.isUpdatingAssignment.set(true);
}

WorkspaceController::UpdatingAssignment::~UpdatingAssignment() {
    // Lowered while the gate is still held, so this cannot clear the flag of the next operation.
    controller_.state_.isUpdatingAssignment.set(false);
    controller_.operations_.release();
}

// ---- Predicates ----

bool WorkspaceController::geometryWritesAdmitted() const {
    // Tests the store's geometry pause where `recoveryRequestsAdmitted` tests the recovery flag,
    // so a display change blocks frame writes without by itself refusing recovery requests.
    return !state_.windowCommandsAreClosed.get() && !projectStore_.geometryIsPaused().get() &&
           state_.accessibilityIsGranted.get() && !state_.recoveryHasStopped.get();
}

bool WorkspaceController::recoveryRequestsAdmitted() const {
    return !state_.windowCommandsAreClosed.get() && state_.acceptsRecoveryRequests.get() &&
           state_.accessibilityIsGranted.get() && !state_.recoveryHasStopped.get();
}

std::optional<std::string> WorkspaceController::minimisingShortfall() const {
    return hooks_.minimisingShortfall ? hooks_.minimisingShortfall() : std::nullopt;
}

bool WorkspaceController::isRuntimeGenerationCurrent(int generation) const {
    // The flags alone would miss a permission lost and granted again: work that captured
    // generation 3 finds 5 afterwards and is refused, although access is granted once more.
    return !state_.windowCommandsAreClosed.get() && !CancellationToken::current().isCancelled() &&
           !state_.recoveryHasStopped.get() && state_.accessibilityIsGranted.get() &&
           state_.runtimeGeneration.get() == generation;
}

bool WorkspaceController::isReadyForEdits() const {
    return state_.acceptsRecoveryRequests.get() && !state_.recoveryHasStopped.get() &&
           state_.accessibilityIsGranted.get() && !state_.isSwitching.get() &&
           !state_.isUpdatingAssignment.get();
}

bool WorkspaceController::isDisplayArrangementEditable() const {
    // `isReadyForEdits` does not look at closed window commands or paused geometry; the second
    // test adds both.
    if (!isReadyForEdits() || !geometryWritesAdmitted()) return false;
    // Geometry has already resumed at this point, but the new setup is still being admitted.
    if (state_.displayAdmissionPending.get()) return false;
    const auto& settled = state_.settledDisplaySnapshot.get();
    if (!settled) return false;
    if (!settled->signature.issues.empty()) return false;
    if (!settled->topologyKey) return false;
    return settled->topologyKey->mode == DisplayTopologyKey::Mode::extended;
}

// ---- Switches ----

void WorkspaceController::closeWindowCommands() {
    // Set before the rest, so code reached from the calls below sees commands closed, and a later
    // lease refresh yields only an invalid lease.
    state_.windowCommandsAreClosed.set(true);
    state_.windowCommandLease.get()->invalidate();
    state_.pendingProjectID.set(std::nullopt);
    state_.pendingRecoveryProjectID.set(std::nullopt);
    if (hooks_.cancelWindowLayoutDrag) hooks_.cancelWindowLayoutDrag();
    cancelLayoutsInFlight();
    overlayPresenter_.dismiss();
}

void WorkspaceController::setAutomationPaused(bool paused) {
    state_.automationIsPaused.set(paused);
    if (paused && hooks_.cancelWindowLayoutDrag) hooks_.cancelWindowLayoutDrag();
}

void WorkspaceController::setProjectBoardPresented(bool presented) {
    // A repeated report must not invalidate the lease of an activation being followed.
    if (presented == state_.projectBoardIsPresented.get()) return;
    state_.projectBoardIsPresented.set(presented);
    // Replaced on opening and on closing alike: attempts holding the old lease end, and later ones
    // start with a valid lease.
    state_.applicationActivationLease.get()->invalidate();
    state_.applicationActivationLease.set(std::make_shared<GeometryWriteLease>());
    if (presented)
        state_.applicationActivationGeneration.set(state_.applicationActivationGeneration.get() + 1);
    logging::windowing().debug(
        "Project board presented=%{bool}d; application activation following enabled=%{bool}d", presented,
        !presented);
}

void WorkspaceController::pauseForDisplayChange() {
    // Where each window stood before the change, kept while the frames observed are still those of the
    // displays that are being left.
    if (hooks_.currentWindows) projectStore_.keepWorkingPlacements(hooks_.currentWindows());
    // Must follow the capture above, which needs the placements from before the pause.
    projectStore_.pauseGeometry();
    state_.settledDisplaySnapshot.set(std::nullopt);
    state_.displayAdmissionPending.set(false);
    cancelLayoutsInFlight();
    overlayPresenter_.dismiss();
    if (hooks_.discardPendingFrameCapture) hooks_.discardPendingFrameCapture();
}

void WorkspaceController::admitSettledDisplay(const DisplayTopologySnapshot& snapshot) {
    // A setup that settles without permission is dropped and geometry stays paused, so it has to
    // be admitted again after a grant.
    if (!state_.accessibilityIsGranted.get() || state_.recoveryHasStopped.get()) return;
    state_.settledDisplaySnapshot.set(snapshot);
    // Raised before geometry resumes, so whoever reacts to the resumption still finds the
    // arrangement not editable.
    state_.displayAdmissionPending.set(true);
    projectStore_.resumeGeometry();
}

void WorkspaceController::refreshWindowCommandLease() {
    state_.windowCommandLease.get()->invalidate();
    auto lease = std::make_shared<GeometryWriteLease>();
    // The replacement starts out invalid instead of being null, so holders can query it without a
    // null test.
    if (!state_.accessibilityIsGranted.get() || state_.windowCommandsAreClosed.get()) lease->invalidate();
    state_.windowCommandLease.set(std::move(lease));
}

void WorkspaceController::setAccessibilityGranted(bool granted) {
    // Only a real change raises the generation; a repeated grant leaves running work current.
    if (granted != state_.accessibilityIsGranted.get()) {
        state_.runtimeGeneration.set(state_.runtimeGeneration.get() + 1);
        // Must precede the refresh, which reads this flag to decide whether the new lease is
        // valid.
        state_.accessibilityIsGranted.set(granted);
        refreshWindowCommandLease();
    }
    // Outside the change test, so a repeated denial also drops the pending switch and pauses
    // again.
    if (!granted) {
        state_.pendingProjectID.set(std::nullopt);
        pauseForDisplayChange();
        state_.membershipBindings.modify([](auto& bindings) { bindings.clear(); });
    }
    notifyDisplayRuntimeChanged();
}

void WorkspaceController::notifyDisplayRuntimeChanged() {
    if (hooks_.onDisplayRuntimeChanged) hooks_.onDisplayRuntimeChanged();
}

void WorkspaceController::cancelLayoutsInFlight() {
    if (const auto& layouts = state_.layoutController.get()) layouts->cancelRunsInFlight();
}

// The pointer leads into the store's own list. Use it at once and look it up again after a
// suspension or a layout edit, which may move or remove the entry.
const ProjectLayoutConfiguration* WorkspaceController::layoutConfiguration(const ProjectID& project) const {
    const auto& layouts = projectStore_.projectLayouts().get();
    const auto found =
        std::find_if(layouts.begin(), layouts.end(),
                     [&](const ProjectLayoutConfiguration& layout) { return layout.projectID == project; });
    return found == layouts.end() ? nullptr : &*found;
}

std::optional<std::int32_t> WorkspaceController::frontmostProcess() const {
    // When set, the hook's answer is final: an empty one does not fall back to the environment.
    if (hooks_.frontmostProcessIdentifier) return hooks_.frontmostProcessIdentifier();
    if (environment_.applications == nullptr) return std::nullopt;
    auto frontmost = environment_.applications->frontmostApplication();
    // A failed read and a successful read that finds no application both count as nothing
    // frontmost.
    if (!frontmost || !frontmost.value()) return std::nullopt;
    return frontmost.value()->processIdentifier;
}

Expected<WindowDescriptor, ProjectStoreError> WorkspaceController::currentWindow(
    const WindowDescriptor& window) const {
    // Without a window source the caller's descriptor comes back unchecked, so success does not
    // prove that the window still exists. With one, the match is by id alone and the other fields
    // are the current ones.
    if (!hooks_.currentWindows) return window;
    for (auto& candidate : hooks_.currentWindows())
        if (candidate.id == window.id) return candidate;
    return Unexpected{ProjectStoreError::unknownWindow(window.id)};
}

void WorkspaceController::clearSwitchResults() {
    state_.results.modify([](auto& results) { results.clear(); });
}

}  // namespace quorvane

#include "ui/models/DisplayArrangementControls.h"

#include <algorithm>
#include <utility>

#include "app/AppRuntimeController.h"
#include "async/TaskHandle.h"
#include "display/DisplayCoordinator.h"
#include "display/DisplayInventoryController.h"
#include "model/UnicodeText.h"
#include "store/ProjectStore.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/models/BoardOperations.h"

namespace quorvane {

namespace {

using OperationResult = DisplayArrangementControls::OperationResult;
using Weak = std::weak_ptr<DisplayArrangementControls>;

std::string failureLine(const WorkspaceOperationError& error) {
    return "Could not complete or save this change. " + boardOperationErrorText(error) +
           " Review recovery save status before retrying.";
}

Task<OperationResult> flagTask(std::shared_ptr<WorkspaceController> workspace, bool enabled,
                               DisplayTopologySnapshot expected) {
    if (!workspace->isDisplayArrangementEditable()) co_return DisplayControlsError::unavailable;
    co_return co_await workspace->setAutomaticDisplayRecoveryEnabled(enabled, std::move(expected));
}

// Saves a new setup (none replaced) or updates one. The controller's save takes the operation gate itself,
// so it is called directly: inside another gated operation it would find the workspace busy.
Task<OperationResult> saveTask(Weak self, std::shared_ptr<WorkspaceController> workspace,
                               std::optional<Uuid> replacing, std::optional<std::string> updatedName,
                               DisplayTopologySnapshot expected) {
    if (!workspace->isDisplayArrangementEditable()) co_return DisplayControlsError::unavailable;
    std::string name;
    if (updatedName) {
        name = std::move(*updatedName);
    } else if (auto strong = self.lock()) {
        name = strong->viewState().get().name;
    }
    const Expected<Uuid, WorkspaceOperationError> saved =
        co_await workspace->saveDisplayArrangement(std::move(name), replacing, std::move(expected));
    if (!saved) co_return saved.error();
    if (!replacing)
        if (auto strong = self.lock()) strong->setName({});
    co_return std::nullopt;
}

Task<OperationResult> bindBody(std::shared_ptr<WorkspaceController> workspace,
                               std::shared_ptr<DisplayCoordinator> coordinator,
                               std::shared_ptr<DisplayInventoryController> inventory, std::uint32_t runtimeID,
                               DisplayIdentityID identity, std::uint64_t generation) {
    co_return co_await workspace->bindDisplayIdentity(*coordinator, *inventory, runtimeID, identity,
                                                      generation);
}

bool coordinatorAdmitsBinding(const std::shared_ptr<DisplayCoordinator>& coordinator) {
    if (!coordinator) return false;
    const DisplayCoordinator::State state = coordinator->state().get();
    return state == DisplayCoordinator::State::ready || state == DisplayCoordinator::State::waiting;
}

Task<OperationResult> bindTask(std::shared_ptr<WorkspaceController> workspace,
                               std::shared_ptr<DisplayCoordinator> coordinator,
                               std::shared_ptr<DisplayInventoryController> inventory, std::uint32_t runtimeID,
                               DisplayIdentityID identity, std::uint64_t generation) {
    if (!workspace->isReadyForEdits() || !coordinatorAdmitsBinding(coordinator) || !inventory)
        co_return DisplayControlsError::unavailable;
    WorkspaceController* controller = workspace.get();
    UniqueFunction<Task<OperationResult>()> body = [workspace, coordinator, inventory, runtimeID, identity,
                                                    generation] {
        return bindBody(workspace, coordinator, inventory, runtimeID, identity, generation);
    };
    co_return co_await controller->performWorkspaceOperation(std::move(body));
}

}  // namespace

std::shared_ptr<DisplayArrangementControls> DisplayArrangementControls::make(AppRuntimeController& runtime) {
    std::shared_ptr<DisplayArrangementControls> controls(new DisplayArrangementControls(runtime));
    controls->observe();
    return controls;
}

void DisplayArrangementControls::observe() {
    const auto& c = runtime_.collaborators();
    const auto notify = [this](const auto&) { changed_.emit(); };
    const auto watch = [&](const auto& observable) {
        using Value = std::decay_t<decltype(observable.get())>;
        connections_.push_back(const_cast<Observable<Value>&>(observable).subscribe(notify));
    };
    const WorkspaceController::State& state = c.workspace->state();
    watch(viewState_);
    watch(runtime_.capabilityPolicy());
    watch(c.projectStore.projects());
    watch(c.projectStore.displayState());
    watch(c.projectStore.geometryIsPaused());
    watch(state.settledDisplaySnapshot);
    watch(state.displayAdmissionPending);
    watch(state.acceptsRecoveryRequests);
    watch(state.recoveryHasStopped);
    watch(state.accessibilityIsGranted);
    watch(state.windowCommandsAreClosed);
    watch(state.isSwitching);
    watch(state.isUpdatingAssignment);
    watch(c.discovery->managedWindows());
    if (c.displayCoordinator) {
        watch(c.displayCoordinator->state());
        watch(c.displayCoordinator->diagnostic());
    }
    if (c.displayInventory) {
        watch(c.displayInventory->snapshot());
        watch(c.displayInventory->generation());
    }
}

void DisplayArrangementControls::update(UniqueFunction<void(ViewState&)> change) {
    ViewState state = viewState_.get();
    change(state);
    viewState_.set(std::move(state));
}

bool DisplayArrangementControls::runtimeIsReady() const {
    return runtime_.capabilityPolicy().get().admitsExplicitCommands;
}

bool DisplayArrangementControls::canEdit() const {
    return runtimeIsReady() && runtime_.workspace().isDisplayArrangementEditable();
}

std::optional<SavedDisplayArrangement> DisplayArrangementControls::currentArrangement() const {
    return currentArrangement(runtime_.workspace().state().settledDisplaySnapshot.get(),
                              runtime_.projectStore().displayState().get().arrangements);
}

std::optional<SavedDisplayArrangement> DisplayArrangementControls::currentArrangement(
    const std::optional<DisplayTopologySnapshot>& settled,
    const std::vector<SavedDisplayArrangement>& saved) {
    if (!settled || !settled->topologyKey) return std::nullopt;
    for (const SavedDisplayArrangement& arrangement : saved)
        if (arrangement.topology == *settled->topologyKey) return arrangement;
    return std::nullopt;
}

bool DisplayArrangementControls::isValidSetupName(std::string_view name) {
    const std::string_view trimmed = trimmingWhitespaceAndNewlines(name);
    return !trimmed.empty() && characterCount(trimmed) <= maximumNameLength;
}

std::optional<DisplayArrangementControls::StatusLine> DisplayArrangementControls::statusLine() const {
    const bool usable = controlsEnabled();
    const auto& coordinator = runtime_.collaborators().displayCoordinator;
    if (coordinator && coordinator->diagnostic().get() && !coordinator->diagnostic().get()->empty())
        return StatusLine{*coordinator->diagnostic().get(), !usable};
    if (!usable) return StatusLine{waitingText, true};
    return std::nullopt;
}

DisplayArrangementControls::CurrentSetupStatus DisplayArrangementControls::currentSetupStatus() const {
    const auto& settled = runtime_.workspace().state().settledDisplaySnapshot.get();
    const std::optional<SavedDisplayArrangement> current = currentArrangement();
    if (!current || !settled) return {std::nullopt, notSavedText};
    return {current->name, runtime_.projectStore().arrangementStatusText(
                               *current, *settled, runtime_.discovery().managedWindows().get())};
}

bool DisplayArrangementControls::automaticRecoveryEnabled() const {
    return runtime_.projectStore().displayState().get().automaticRecoveryEnabled;
}

bool DisplayArrangementControls::canSave() const {
    return controlsEnabled() && !currentArrangement() && isValidSetupName(viewState_.get().name) &&
           runtime_.projectStore().displayState().get().arrangements.size() < maximumSetupCount;
}

std::vector<DisplayArrangementControls::Row> DisplayArrangementControls::rows() const {
    const std::optional<SavedDisplayArrangement> current = currentArrangement();
    const bool disabled = !controlsEnabled();
    std::vector<Row> rows;
    for (const SavedDisplayArrangement& arrangement :
         runtime_.projectStore().displayState().get().arrangements)
        rows.push_back({arrangement, current && current->id == arrangement.id, disabled});
    return rows;
}

void DisplayArrangementControls::setName(std::string name) {
    update([&name](ViewState& state) { state.name = std::move(name); });
}

void DisplayArrangementControls::performAction(std::string successMessage, Operation operation) {
    if (viewState_.get().busy) return;
    update([](ViewState& state) {
        state.busy = true;
        state.message.reset();
    });
    spawn(runtime_.collaborators().main,
          runTask(weak_from_this(), std::move(successMessage), std::move(operation)));
}

Task<void> DisplayArrangementControls::runTask(Weak self, std::string successMessage, Operation operation) {
    Task<OperationResult> pending = operation();
    const OperationResult failure = co_await std::move(pending);
    auto strong = self.lock();
    if (!strong) co_return;
    strong->update([&](ViewState& state) {
        state.failed = failure.has_value();
        state.message = failure ? failureLine(*failure) : successMessage;
        state.busy = false;
    });
}

void DisplayArrangementControls::setAutomaticRecoveryEnabled(bool enabled) {
    const auto& settled = runtime_.workspace().state().settledDisplaySnapshot.get();
    if (!settled) {
        changed_.emit();  // the switch shows the stored value again
        return;
    }
    std::shared_ptr<WorkspaceController> workspace = runtime_.collaborators().workspace;
    performAction("Display preference saved.", [workspace, enabled, expected = *settled]() {
        return flagTask(workspace, enabled, expected);
    });
    changed_.emit();
}

void DisplayArrangementControls::saveSetup() {
    const auto& settled = runtime_.workspace().state().settledDisplaySnapshot.get();
    if (!settled) return;
    std::shared_ptr<WorkspaceController> workspace = runtime_.collaborators().workspace;
    performAction("Setup saved.", [self = weak_from_this(), workspace, expected = *settled]() {
        return saveTask(self, workspace, std::nullopt, std::nullopt, expected);
    });
}

void DisplayArrangementControls::handleRowAction(ArrangementRowAction action, std::string editedName,
                                                 const SavedDisplayArrangement& arrangement) {
    const auto& settled = runtime_.workspace().state().settledDisplaySnapshot.get();
    if (!settled) return;
    std::shared_ptr<WorkspaceController> workspace = runtime_.collaborators().workspace;
    const DisplayTopologySnapshot expected = *settled;
    const Uuid id = arrangement.id;
    switch (action) {
        case ArrangementRowAction::rename:
            performAction("Setup renamed.", [workspace, id, editedName = std::move(editedName), expected]() {
                return workspace->renameDisplayArrangement(id, editedName, expected);
            });
            return;
        case ArrangementRowAction::update:
            performAction("Updated " + arrangement.name + ".",
                          [self = weak_from_this(), workspace, id, name = arrangement.name, expected]() {
                              return saveTask(self, workspace, id, name, expected);
                          });
            return;
        case ArrangementRowAction::restore:
            performAction(
                "Finished restoring " + arrangement.name +
                    ". Check the project board for windows that couldn\u2019t be moved.",
                [workspace, id, expected]() { return workspace->restoreDisplayArrangement(id, expected); });
            return;
        case ArrangementRowAction::remove:
            performAction(
                "Deleted " + arrangement.name + ". Your windows haven\u2019t moved.",
                [workspace, id, expected]() { return workspace->deleteDisplayArrangement(id, expected); });
            return;
    }
}

void DisplayArrangementControls::applyProjectDefaults(const VirtualProject& project,
                                                      ProjectDisplayDefaults defaults) {
    const auto& settled = runtime_.workspace().state().settledDisplaySnapshot.get();
    if (!settled) {
        changed_.emit();  // the pickers show the stored choice again
        return;
    }
    std::shared_ptr<WorkspaceController> workspace = runtime_.collaborators().workspace;
    performAction(
        project.name +
            " display defaults saved to working settings. Update its arrangement to use them on "
            "reconnect. Existing destinations are retained; new or missing targets use these defaults "
            "on the next layout pass.",
        [workspace, defaults = std::move(defaults), expected = *settled]() {
            return workspace->saveProjectDisplayDefaults(defaults, expected);
        });
    changed_.emit();
}

bool DisplayArrangementControls::canBindIdentity() const {
    return runtimeIsReady() && runtime_.workspace().isReadyForEdits() && !viewState_.get().busy &&
           coordinatorAdmitsBinding(runtime_.collaborators().displayCoordinator);
}

void DisplayArrangementControls::bindIdentity(DisplayIdentityID identity, std::uint32_t displayRuntimeID,
                                              std::uint64_t generation) {
    const auto& c = runtime_.collaborators();
    performAction(
        "Identity bound for this unchanged inventory. Evidence was retained. The setup will settle again; "
        "review "
        "its exact match before Restore.",
        [workspace = c.workspace, coordinator = c.displayCoordinator, inventory = c.displayInventory,
         displayRuntimeID, identity, generation]() {
            return bindTask(workspace, coordinator, inventory, displayRuntimeID, identity, generation);
        });
}

}  // namespace quorvane

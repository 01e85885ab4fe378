#include "ui/models/BoardOperations.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "app/AppRuntimeController.h"
#include "async/TaskHandle.h"
#include "workspace/DisplayControlsError.h"

namespace quorvane {

std::string boardOperationErrorText(const WorkspaceOperationError& error) {
    if (const auto* display = std::get_if<DisplayControlsError>(&error))
        return std::string(message(*display));
    return WorkspaceController::operationErrorText(error);
}

std::shared_ptr<BoardOperations> BoardOperations::make(AppRuntimeController& runtime, Fields fields) {
    std::shared_ptr<BoardOperations> operations(new BoardOperations(runtime, fields));
    operations->follow();
    return operations;
}

BoardOperations::BoardOperations(AppRuntimeController& runtime, Fields fields)
    : runtime_(runtime), fields_(fields) {}

bool BoardOperations::isBusy() const {
    const WorkspaceController::State& workspace = runtime_.workspace().state();
    return fields_.working.get() || workspace.isSwitching.get() || workspace.isUpdatingAssignment.get();
}

void BoardOperations::follow() {
    const WorkspaceController::State& workspace = runtime_.workspace().state();
    const Weak weak = weak_from_this();
    auto busy = [weak](const bool&) {
        if (auto self = weak.lock()) self->busyMayHaveChanged();
    };
    workingConnection_ = fields_.working.subscribe(busy);
    switchingConnection_ = const_cast<Observable<bool>&>(workspace.isSwitching).subscribe(busy);
    assignmentConnection_ = const_cast<Observable<bool>&>(workspace.isUpdatingAssignment).subscribe(busy);
    messageConnection_ = fields_.message.subscribe([weak](const std::optional<std::string>&) {
        if (auto self = weak.lock()) self->messageChanged();
    });
    busyMayHaveChanged();
    messageChanged();
}

// Keyed on whether the board is busy: up after the delay unless it stopped being busy first, down at once.
void BoardOperations::busyMayHaveChanged() {
    const bool busy = isBusy();
    if (busy == wasBusy_) return;
    wasBusy_ = busy;
    busyTimer_.cancel();
    const std::uint64_t generation = ++busyGeneration_;
    if (!busy) {
        fields_.showsBusyFeedback.set(false);
        return;
    }
    const Weak weak = weak_from_this();
    busyTimer_ = runtime_.collaborators().timers.scheduleAfter(
        busyFeedbackDelay, runtime_.collaborators().main, [weak, generation] {
            auto self = weak.lock();
            if (self && self->busyGeneration_ == generation) self->fields_.showsBusyFeedback.set(true);
        });
}

// Keyed on the message's text: a new text restarts the 3 s, a cleared message stops them.
void BoardOperations::messageChanged() {
    messageTimer_.cancel();
    const std::uint64_t generation = ++messageGeneration_;
    if (!fields_.message.get()) return;
    const Weak weak = weak_from_this();
    messageTimer_ = runtime_.collaborators().timers.scheduleAfter(
        messageLifetime, runtime_.collaborators().main, [weak, generation] {
            auto self = weak.lock();
            if (self && self->messageGeneration_ == generation) self->fields_.message.set(std::nullopt);
        });
}

void BoardOperations::run(Operation operation, UniqueFunction<void()> onEnd) {
    fields_.working.set(true);
    fields_.message.set(std::nullopt);
    spawn(runtime_.collaborators().main, runTask(weak_from_this(), std::move(operation), std::move(onEnd)));
}

Task<void> BoardOperations::runTask(Weak self, Operation operation, UniqueFunction<void()> onEnd) {
    Task<OperationResult> pending = operation();
    const OperationResult failure = co_await std::move(pending);
    auto strong = self.lock();
    if (!strong) co_return;
    if (failure) strong->fields_.message.set(boardOperationErrorText(*failure));
    strong->fields_.working.set(false);
    if (onEnd) onEnd();
}

void BoardOperations::moveWindowToDisplay(WindowDescriptor window, std::uint32_t displayID,
                                          std::optional<DisplayTopologySnapshot> snapshot) {
    spawn(runtime_.collaborators().main,
          moveToDisplayTask(weak_from_this(), runtime_.collaborators().workspace, std::move(window),
                            displayID, std::move(snapshot)));
}

Task<void> BoardOperations::moveToDisplayTask(Weak self, std::shared_ptr<WorkspaceController> workspace,
                                              WindowDescriptor window, std::uint32_t displayID,
                                              std::optional<DisplayTopologySnapshot> snapshot) {
    WorkspaceController* controller = workspace.get();
    UniqueFunction<Task<OperationResult>()> body = [controller, window = std::move(window), displayID,
                                                    snapshot = std::move(snapshot)]() mutable {
        return controller->moveWindowToDisplay(std::move(window), displayID, std::move(snapshot));
    };
    const OperationResult failure = co_await workspace->performWorkspaceOperation(std::move(body));
    auto strong = self.lock();
    if (!strong || !failure) co_return;
    strong->fields_.message.set("Could not move window to display: " + boardOperationErrorText(*failure));
}

void BoardOperations::moveInLayout(WindowDescriptor window, WindowLayoutMove move, bool controlsEnabled) {
    if (!controlsEnabled) return;
    std::shared_ptr<WorkspaceController> workspace = runtime_.collaborators().workspace;
    run([workspace, window = std::move(window), move]() mutable {
        return workspace->moveLayoutMember(std::move(window), move);
    });
}

}  // namespace quorvane

#include "ui/models/BoardOperations.h"

#include <utility>
#include <variant>

#include "app/AppRuntimeController.h"
#include "async/TaskHandle.h"
#include "ui/models/ProjectBoardView.h"
#include "workspace/DisplayControlsError.h"

namespace quorvane {

std::string boardOperationErrorText(const WorkspaceOperationError& error) {
    if (const auto* display = std::get_if<DisplayControlsError>(&error))
        return std::string(message(*display));
    return WorkspaceController::operationErrorText(error);
}

std::shared_ptr<BoardOperations> BoardOperations::make(ProjectBoardView& board) {
    std::shared_ptr<BoardOperations> operations(new BoardOperations(board));
    const Weak weak = operations;
    operations->boardConnection_ = board.subscribe([weak] {
        if (auto self = weak.lock()) self->boardChanged();
    });
    operations->boardChanged();
    return operations;
}

// The timers are keyed: the busy one on whether the board is busy (up after the delay unless it stopped
// being busy first, down at once), the message one on the message's text (a new text restarts the 3 s).
void BoardOperations::boardChanged() {
    const auto& c = board_.runtime().collaborators();
    if (const bool busy = board_.isBusy(); busy != wasBusy_) {
        wasBusy_ = busy;
        busyTimer_.cancel();
        const std::uint64_t generation = ++busyGeneration_;
        if (busy) {
            const Weak weak = weak_from_this();
            busyTimer_ = c.timers.scheduleAfter(busyFeedbackDelay, c.main, [weak, generation] {
                auto self = weak.lock();
                if (!self || self->busyGeneration_ != generation) return;
                self->board_.update([](ProjectBoardState& state) { state.showsBusyFeedback = true; });
            });
        } else if (board_.state().showsBusyFeedback) {
            board_.update([](ProjectBoardState& state) { state.showsBusyFeedback = false; });
        }
    }
    if (board_.state().message != lastMessage_) {
        lastMessage_ = board_.state().message;
        messageTimer_.cancel();
        const std::uint64_t generation = ++messageGeneration_;
        if (lastMessage_) {
            const Weak weak = weak_from_this();
            messageTimer_ = c.timers.scheduleAfter(messageLifetime, c.main, [weak, generation] {
                auto self = weak.lock();
                if (self && self->messageGeneration_ == generation) self->setMessage(std::nullopt);
            });
        }
    }
}

void BoardOperations::setMessage(std::optional<std::string> message) {
    board_.update([&](ProjectBoardState& state) { state.message = std::move(message); });
}

void BoardOperations::run(Operation operation, Finish finish) {
    board_.update([](ProjectBoardState& state) {
        state.working = true;
        state.message.reset();
    });
    spawn(board_.runtime().collaborators().main,
          runTask(weak_from_this(), std::move(operation), std::move(finish)));
}

Task<void> BoardOperations::runTask(Weak self, Operation operation, Finish finish) {
    Task<OperationResult> pending = operation();
    const OperationResult failure = co_await std::move(pending);
    auto strong = self.lock();
    if (!strong) co_return;
    strong->board_.update([&](ProjectBoardState& state) {
        if (failure) state.message = boardOperationErrorText(*failure);
        state.working = false;
        if (finish) finish(state);
    });
}

void BoardOperations::moveWindowToDisplay(WindowDescriptor window, std::uint32_t displayID,
                                          std::optional<DisplayTopologySnapshot> snapshot) {
    const auto& c = board_.runtime().collaborators();
    spawn(c.main, moveToDisplayTask(weak_from_this(), c.workspace, std::move(window), displayID,
                                    std::move(snapshot)));
}

Task<void> BoardOperations::moveToDisplayTask(Weak self, std::shared_ptr<WorkspaceController> workspace,
                                              WindowDescriptor window, std::uint32_t displayID,
                                              std::optional<DisplayTopologySnapshot> snapshot) {
    // The controller's move runs under its own operation gate.
    const OperationResult failure =
        co_await workspace->moveWindowToDisplay(std::move(window), displayID, std::move(snapshot));
    auto strong = self.lock();
    if (!strong || !failure) co_return;
    strong->setMessage("Could not move window to display: " + boardOperationErrorText(*failure));
}

void BoardOperations::moveInLayout(WindowDescriptor window, WindowLayoutMove move) {
    if (!board_.controlsEnabled()) return;
    std::shared_ptr<WorkspaceController> workspace = board_.runtime().collaborators().workspace;
    run([workspace, window = std::move(window), move]() mutable {
        return workspace->moveLayoutMember(std::move(window), move);
    });
}

}  // namespace quorvane

/*
 * Runs the board's asynchronous operations and drives the timers behind its busy feedback and its
 * message. The runner awaits an operation, then writes a failure text and the caller's finishing
 * changes into the board state in one update. `BoardOperations` subscribes to the board, so these
 * state changes come back through `boardChanged`, which starts or cancels the timers. Tasks and
 * timers hold weak references and check them before they touch the board.
 */
#include "ui/models/BoardOperations.h"

#include <utility>
#include <variant>

#include "app/AppRuntimeController.h"
#include "async/TaskHandle.h"
#include "ui/models/ProjectBoardView.h"
#include "workspace/DisplayControlsError.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

std::string operationErrorText(const WorkspaceOperationError& error) {
    if (const auto* display = std::get_if<DisplayControlsError>(&error))
        return std::string(message(*display));
    return WorkspaceController::operationErrorText(error);
}

BoardOperationRunner::BoardOperationRunner(ProjectBoardView& board)
    : board_(board), handle_(std::make_shared<ProjectBoardView*>(&board)) {}

// Tasks reach the board only through this handle. Clearing the pointer inside it also stops a task
// that has locked the handle and so keeps it alive.
BoardOperationRunner::~BoardOperationRunner() {
    *handle_ = nullptr;
}

void BoardOperationRunner::start(Operation operation, std::string failurePrefix, Finish finish) {
    spawn(board_.runtime().collaborators().main,
          run(handle_, std::move(operation), std::move(failurePrefix), std::move(finish)));
}

Task<void> BoardOperationRunner::run(std::weak_ptr<ProjectBoardView*> board, Operation operation,
                                     std::string failurePrefix, Finish finish) {
    // `operation` is a coroutine parameter and lives until the coroutine ends, so what it captured
    // stays valid while its task is awaited.
    Task<std::optional<WorkspaceOperationError>> pending = operation();
    const std::optional<WorkspaceOperationError> failure = co_await std::move(pending);
    // The lock is taken only after the wait, as the board may have gone meanwhile; then neither
    // the message nor `finish` is applied.
    const auto handle = board.lock();
    if (!handle || *handle == nullptr) co_return;
    (*handle)->update([&](ProjectBoardState& state) {
        if (failure) state.message = failurePrefix + operationErrorText(*failure);
        // `finish` runs after the failure text is set and in the same update, so it sees the
        // message and can still change it.
        if (finish) finish(state);
    });
}

std::shared_ptr<BoardOperations> BoardOperations::make(ProjectBoardView& board) {
    std::shared_ptr<BoardOperations> operations(new BoardOperations(board));
    const Weak weak = operations;
    operations->boardConnection_ = board.subscribe([weak] {
        if (auto self = weak.lock()) self->boardChanged();
    });
    // The first call picks up a busy state or message the board already had before the
    // subscription.
    operations->boardChanged();
    return operations;
}

// The timers are keyed: the busy one on whether the board is busy (up after the delay unless it stopped
// being busy first, down at once), the message one on the message's text (a new text restarts the 3 s).
void BoardOperations::boardChanged() {
    const auto& c = board_.runtime().collaborators();
    if (const bool busy = board_.isBusy(); busy != wasBusy_) {
        // The key is stored before any update below, so a `boardChanged` caused by that update
        // does not handle the same change again.
        wasBusy_ = busy;
        busyTimer_.cancel();
        // The number disowns a callback that is already under way when its timer is cancelled.
        // Busy at 0 ms takes 1 and idle at 200 ms takes 2, so a late callback holding 1 returns
        // without effect.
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
    // Setting the same text again is no change here, so the running 3 s are not extended.
    if (board_.state().message != lastMessage_) {
        lastMessage_ = board_.state().message;
        messageTimer_.cancel();
        const std::uint64_t generation = ++messageGeneration_;
        if (lastMessage_) {
            const Weak weak = weak_from_this();
            messageTimer_ = c.timers.scheduleAfter(messageLifetime, c.main, [weak, generation] {
                auto self = weak.lock();
                // Clearing the message changes the key to empty, which cancels the timer and
                // starts no new one.
                if (self && self->messageGeneration_ == generation) self->setMessage(std::nullopt);
            });
        }
    }
}

void BoardOperations::setMessage(std::optional<std::string> message) {
    board_.update([&](ProjectBoardState& state) { state.message = std::move(message); });
}

void BoardOperations::run(Operation operation, Finish finish) {
    // This comes before the start, so the board already counts as working when the operation
    // begins, and an old message cannot pass for its result.
    board_.update([](ProjectBoardState& state) {
        state.working = true;
        state.message.reset();
    });
    // The wrapper runs on success and failure alike, and `working` is off before the caller's
    // `finish` sees the state.
    runner_.start(std::move(operation), "", [finish = std::move(finish)](ProjectBoardState& state) mutable {
        state.working = false;
        if (finish) finish(state);
    });
}

void BoardOperations::moveWindowToDisplay(WindowDescriptor window, std::uint32_t displayID,
                                          std::optional<DisplayTopologySnapshot> snapshot) {
    // The controller's move runs under its own operation gate.
    std::shared_ptr<WorkspaceController> workspace = board_.runtime().collaborators().workspace;
    // No state is touched beforehand, so an earlier message stays unless this move fails and
    // replaces it. The captured shared pointer keeps the controller alive until the move ends.
    runner_.start(
        [workspace, window = std::move(window), displayID, snapshot = std::move(snapshot)]() mutable {
            return workspace->moveWindowToDisplay(std::move(window), displayID, std::move(snapshot));
        },
        "Could not move window to display: ", {});
}

}  // namespace quorvane

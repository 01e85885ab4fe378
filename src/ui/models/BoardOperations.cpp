#include "ui/models/BoardOperations.h"

#include "app/AppRuntimeController.h"
#include "async/TaskHandle.h"
#include "ui/models/ProjectBoardView.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

std::string operationErrorText(const WorkspaceOperationError& error) {
    if (const auto* display = std::get_if<DisplayControlsError>(&error))
        return std::string(message(*display));
    return WorkspaceController::operationErrorText(error);
}

BoardOperationRunner::BoardOperationRunner(ProjectBoardView& board)
    : board_(board), handle_(std::make_shared<ProjectBoardView*>(&board)) {}

BoardOperationRunner::~BoardOperationRunner() {
    *handle_ = nullptr;
}

void BoardOperationRunner::start(Operation operation, std::string failurePrefix, Finish finish) {
    spawn(board_.runtime().collaborators().main,
          run(handle_, std::move(operation), std::move(failurePrefix), std::move(finish)));
}

Task<void> BoardOperationRunner::run(std::weak_ptr<ProjectBoardView*> board, Operation operation,
                                     std::string failurePrefix, Finish finish) {
    const std::optional<WorkspaceOperationError> failure = co_await operation();
    const auto handle = board.lock();
    if (!handle || *handle == nullptr) co_return;
    (*handle)->update([&](ProjectBoardState& state) {
        if (failure) state.message = failurePrefix + operationErrorText(*failure);
        if (finish) finish(state);
    });
}

}  // namespace quorvane

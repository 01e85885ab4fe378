#pragma once

#include <memory>
#include <optional>
#include <string>

#include "async/Task.h"
#include "async/UniqueFunction.h"
#include "workspace/WorkspaceModels.h"

namespace quorvane {

class ProjectBoardView;
struct ProjectBoardState;

// The one line the board shows for a failed operation: a display-controls error's own description,
// else the shared error text (domain and code).
std::string operationErrorText(const WorkspaceOperationError& error);

// Runs the board's operations on the workspace controller one way: a main-thread task awaits the
// operation; a failure becomes the board's message; `finish` then resets the caller's flags whatever
// happened. The caller checks its guard and raises its flags before starting. Owned by the section that
// starts the operations: an operation that ends after the section went away still completes in the
// workspace but changes nothing of the board.
class BoardOperationRunner {
public:
    using Operation = UniqueFunction<Task<std::optional<WorkspaceOperationError>>()>;
    using Finish = UniqueFunction<void(ProjectBoardState&)>;

    explicit BoardOperationRunner(ProjectBoardView& board);
    ~BoardOperationRunner();
    BoardOperationRunner(const BoardOperationRunner&) = delete;
    BoardOperationRunner& operator=(const BoardOperationRunner&) = delete;

    ProjectBoardView& board() const { return board_; }

    // `failurePrefix` goes before the error text in the message.
    void start(Operation operation, std::string failurePrefix, Finish finish);

private:
    static Task<void> run(std::weak_ptr<ProjectBoardView*> board, Operation operation,
                          std::string failurePrefix, Finish finish);

    ProjectBoardView& board_;
    std::shared_ptr<ProjectBoardView*> handle_;
};

}  // namespace quorvane

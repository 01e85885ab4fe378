#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "async/Duration.h"
#include "async/Signal.h"
#include "async/Task.h"
#include "async/TimerScheduling.h"
#include "async/UniqueFunction.h"
#include "display/DisplayTopology.h"
#include "windows/WindowDescriptor.h"
#include "workspace/WorkspaceModels.h"

// How the board runs the workspace operations it starts: one at a time behind `working`, a failure
// becoming its one-line message, the message clearing itself 3 s after it was set and the busy feedback
// coming only after 0.35 s of continuous work.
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

// The board's own operations and its two feedback timers, alive as long as the board. Create it with
// `make` over a board that outlives it; its timers hold it weakly, so once it is gone they do nothing.
class BoardOperations : public std::enable_shared_from_this<BoardOperations> {
public:
    static constexpr Duration messageLifetime = std::chrono::seconds(3);
    static constexpr Duration busyFeedbackDelay = std::chrono::milliseconds(350);

    using Operation = BoardOperationRunner::Operation;
    using Finish = BoardOperationRunner::Finish;
    using OperationResult = std::optional<WorkspaceOperationError>;

    static std::shared_ptr<BoardOperations> make(ProjectBoardView& board);
    BoardOperations(const BoardOperations&) = delete;
    BoardOperations& operator=(const BoardOperations&) = delete;

    // Starts `operation` as the board's operation: `working` on and the message cleared now; on failure the
    // message becomes the error's text; at the end `working` off and `finish` applied, whatever happened.
    // The caller has checked its own guard and set its own flags.
    void run(Operation operation, Finish finish = {});

    // Moves the window onto the display (the controller's move takes its operation gate); a failure becomes
    // "Could not move window to display: " and its text. Neither tests nor sets `working`: the gate
    // serialises it and refuses when the workspace takes no commands.
    void moveWindowToDisplay(WindowDescriptor window, std::uint32_t displayID,
                             std::optional<DisplayTopologySnapshot> snapshot);

private:
    using Weak = std::weak_ptr<BoardOperations>;

    explicit BoardOperations(ProjectBoardView& board) : board_(board), runner_(board) {}
    void boardChanged();
    void setMessage(std::optional<std::string> message);

    ProjectBoardView& board_;
    BoardOperationRunner runner_;
    // The keys of the two timers as last seen.
    bool wasBusy_ = false;
    std::optional<std::string> lastMessage_;
    std::uint64_t busyGeneration_ = 0;
    TimerToken busyTimer_;
    std::uint64_t messageGeneration_ = 0;
    TimerToken messageTimer_;
    Connection boardConnection_;
};

}  // namespace quorvane

#pragma once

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
#include "model/WindowDescriptor.h"
#include "workspace/WorkspaceController.h"

// How the board runs the workspace operations it starts: one at a time behind `working`, a failure
// becoming its one-line message, the message clearing itself 3 s after it was set and the busy feedback
// coming only after 0.35 s of continuous work.
namespace quorvane {

class ProjectBoardView;
struct ProjectBoardState;

// The one-line text of a failed board operation: the fixed text of a display-controls refusal, else the
// shared diagnostic text of the error.
std::string boardOperationErrorText(const WorkspaceOperationError& error);

// The board's operation runner and its two feedback timers. Create it with `make` over a board that
// outlives it; its tasks and timers hold it weakly, so once it is gone they end without effect.
class BoardOperations : public std::enable_shared_from_this<BoardOperations> {
public:
    static constexpr Duration messageLifetime = std::chrono::seconds(3);
    static constexpr Duration busyFeedbackDelay = std::chrono::milliseconds(350);

    using OperationResult = WorkspaceController::OperationResult;
    using Operation = UniqueFunction<Task<OperationResult>()>;
    // Clears the caller's own flags at the end of an operation.
    using Finish = UniqueFunction<void(ProjectBoardState&)>;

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

    // Moves the window in its project's member order; nothing unless the board's controls are enabled.
    void moveInLayout(WindowDescriptor window, WindowLayoutMove move);

private:
    using Weak = std::weak_ptr<BoardOperations>;

    explicit BoardOperations(ProjectBoardView& board) : board_(board) {}
    void boardChanged();
    void setMessage(std::optional<std::string> message);

    static Task<void> runTask(Weak self, Operation operation, Finish finish);
    static Task<void> moveToDisplayTask(Weak self, std::shared_ptr<WorkspaceController> workspace,
                                        WindowDescriptor window, std::uint32_t displayID,
                                        std::optional<DisplayTopologySnapshot> snapshot);

    ProjectBoardView& board_;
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

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "async/Duration.h"
#include "async/Observable.h"
#include "async/Signal.h"
#include "async/Task.h"
#include "async/TimerScheduling.h"
#include "async/UniqueFunction.h"
#include "display/DisplayTopology.h"
#include "windows/WindowDescriptor.h"
#include "workspace/WorkspaceController.h"

// How the board runs the workspace operations it starts: one at a time behind `working`, a failure
// becoming its one-line message, the message clearing itself 3 s after it was set and the busy feedback
// coming only after 0.35 s of continuous work.
namespace quorvane {

class AppRuntimeController;

// The one-line text of a failed board operation: the fixed text of a display-controls refusal, else the
// shared diagnostic text of the error.
std::string boardOperationErrorText(const WorkspaceOperationError& error);

// The board's operation runner and its two feedback timers, over the board's own state. Create it with
// `make`; its tasks and timers hold it weakly, so a board that goes away ends them without effect.
class BoardOperations : public std::enable_shared_from_this<BoardOperations> {
public:
    static constexpr Duration messageLifetime = std::chrono::seconds(3);
    static constexpr Duration busyFeedbackDelay = std::chrono::milliseconds(350);

    using OperationResult = WorkspaceController::OperationResult;
    using Operation = UniqueFunction<Task<OperationResult>()>;

    // The board state the runner reads and writes; it must outlive the runner.
    struct Fields {
        Observable<bool>& working;
        Observable<std::optional<std::string>>& message;
        Observable<bool>& showsBusyFeedback;
    };

    static std::shared_ptr<BoardOperations> make(AppRuntimeController& runtime, Fields fields);
    BoardOperations(const BoardOperations&) = delete;
    BoardOperations& operator=(const BoardOperations&) = delete;

    // `working`, or a project switch or assignment update of the workspace controller.
    bool isBusy() const;

    // Starts `operation` as the board's operation: `working` on and the message cleared now; on failure the
    // message becomes the error's text; at the end `working` off and `onEnd` run, whatever happened. The
    // caller has checked its own guard.
    void run(Operation operation, UniqueFunction<void()> onEnd = {});

    // Moves the window onto the display under the workspace's operation gate; a failure becomes
    // "Could not move window to display: " and its text. Neither tests nor sets `working`: the gate
    // serialises it and refuses when the workspace takes no commands.
    void moveWindowToDisplay(WindowDescriptor window, std::uint32_t displayID,
                             std::optional<DisplayTopologySnapshot> snapshot);

    // Moves the window in its project's member order; nothing unless the board's controls are enabled.
    void moveInLayout(WindowDescriptor window, WindowLayoutMove move, bool controlsEnabled);

private:
    using Weak = std::weak_ptr<BoardOperations>;

    BoardOperations(AppRuntimeController& runtime, Fields fields);
    void follow();
    void busyMayHaveChanged();
    void messageChanged();

    static Task<void> runTask(Weak self, Operation operation, UniqueFunction<void()> onEnd);
    static Task<void> moveToDisplayTask(Weak self, std::shared_ptr<WorkspaceController> workspace,
                                        WindowDescriptor window, std::uint32_t displayID,
                                        std::optional<DisplayTopologySnapshot> snapshot);

    AppRuntimeController& runtime_;
    Fields fields_;
    bool wasBusy_ = false;
    std::uint64_t busyGeneration_ = 0;
    TimerToken busyTimer_;
    std::uint64_t messageGeneration_ = 0;
    TimerToken messageTimer_;
    Connection workingConnection_;
    Connection switchingConnection_;
    Connection assignmentConnection_;
    Connection messageConnection_;
};

}  // namespace quorvane

#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "async/Duration.h"
#include "async/Task.h"
#include "async/TaskHandle.h"

namespace quorvane {

class MainExecutor;
class TimerScheduling;

// Decides how the application quits: closing the last window never quits it, reopening it with no
// window shown runs `reopen`, and a quit request lets `flushBeforeTermination` finish first, replying
// at most `terminationDeadline` later. The reply always allows the quit and is sent exactly once.
// Main thread only; create it with std::make_shared (its tasks hold it weakly).
class WorkspaceTerminationDelegate : public std::enable_shared_from_this<WorkspaceTerminationDelegate> {
public:
    enum class TerminateReply { now, later };

    WorkspaceTerminationDelegate(MainExecutor& main, TimerScheduling& timers)
        : main_(main), timers_(timers) {}

    std::function<void()> reopen;
    std::function<Task<void>()> flushBeforeTermination;
    Duration terminationDeadline = std::chrono::seconds(8);

    static bool shouldTerminateAfterLastWindowClosed() { return false; }
    // True: the caller goes on with its own reopen handling; false: `reopen` ran.
    bool shouldHandleReopen(bool hasVisibleWindows);
    // `now`: quit at once. `later`: `replyToTerminate` is called once, when the flush ends or the
    // deadline passes, whichever comes first; a request while one waits starts nothing.
    TerminateReply shouldTerminate(std::function<void()> replyToTerminate);

    bool isWaiting() const { return terminationTask_.has_value(); }

private:
    struct Reply {
        bool sent = false;
        std::function<void()> send;
    };

    static Task<void> runDeadline(std::weak_ptr<WorkspaceTerminationDelegate> self, Duration deadline,
                                  std::shared_ptr<Reply> reply);
    static Task<void> runFlush(std::weak_ptr<WorkspaceTerminationDelegate> self,
                               std::function<Task<void>()> flush, TaskHandle<void> deadline,
                               std::shared_ptr<Reply> reply);
    void sendReply(Reply& reply);

    MainExecutor& main_;
    TimerScheduling& timers_;
    std::optional<TaskHandle<void>> terminationTask_;
};

}  // namespace quorvane

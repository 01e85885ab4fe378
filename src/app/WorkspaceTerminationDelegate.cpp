/*
 * Answers the application's reopen and quit requests. A quit starts two tasks on the main
 * executor, the flush and its deadline; the first to finish replies, and the Reply they share
 * keeps the other from replying again. Both hold the delegate weakly and send nothing once it is
 * gone.
 */
#include "app/WorkspaceTerminationDelegate.h"

#include <utility>

#include "async/Executor.h"
#include "async/TimerScheduling.h"
#include "platform/LogCategories.h"

namespace quorvane {

bool WorkspaceTerminationDelegate::shouldHandleReopen(bool hasVisibleWindows) {
    if (hasVisibleWindows || !reopen) return true;
    reopen();
    return false;
}

WorkspaceTerminationDelegate::TerminateReply WorkspaceTerminationDelegate::shouldTerminate(
    std::function<void()> replyToTerminate) {
    if (!flushBeforeTermination) return TerminateReply::now;
    // A further request waits for the flush already running, and the answer goes through the first
    // request's callback.
    if (terminationTask_) return TerminateReply::later;
    auto reply = std::make_shared<Reply>();
    reply->send = std::move(replyToTerminate);
    // The deadline is started first because the flush needs its handle to cancel it.
    const TaskHandle<void> deadline = spawn(main_, runDeadline(weak_from_this(), terminationDeadline, reply));
    terminationTask_ = spawn(main_, runFlush(weak_from_this(), flushBeforeTermination, deadline, reply));
    return TerminateReply::later;
}

void WorkspaceTerminationDelegate::sendReply(Reply& reply) {
    if (reply.sent) return;
    reply.sent = true;
    // Cleared before the callback runs, so a later quit request starts a new flush.
    terminationTask_.reset();
    if (reply.send) reply.send();
}

Task<void> WorkspaceTerminationDelegate::runDeadline(std::weak_ptr<WorkspaceTerminationDelegate> self,
                                                     Duration deadline, std::shared_ptr<Reply> reply) {
    auto strong = self.lock();
    if (!strong) co_return;
    TimerScheduling& timers = strong->timers_;
    // Released before the wait, so that the sleeping task does not keep the delegate alive.
    strong.reset();
    if (!co_await timers.sleep(deadline)) co_return;
    logging::lifecycle().error("Termination flush exceeded its deadline; quitting anyway.");
    if (auto delegate = self.lock()) delegate->sendReply(*reply);
}

Task<void> WorkspaceTerminationDelegate::runFlush(std::weak_ptr<WorkspaceTerminationDelegate> self,
                                                  std::function<Task<void>()> flush,
                                                  TaskHandle<void> deadline, std::shared_ptr<Reply> reply) {
    co_await flush();
    deadline.cancel();
    if (auto delegate = self.lock()) delegate->sendReply(*reply);
}

}  // namespace quorvane

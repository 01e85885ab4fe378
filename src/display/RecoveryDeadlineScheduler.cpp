/*
 * Keeps a table of pending one-shot timers by token, from which an entry leaves when its timer
 * fires or is cancelled.
 */
#include "display/RecoveryDeadlineScheduler.h"

namespace quorvane {

RecoveryDeadlineScheduler::RecoveryDeadlineScheduler(TimerScheduling& timers, MainExecutor& main,
                                                     UuidGenerating& uuids)
    : timers_(timers), main_(main), uuids_(uuids) {}

Uuid RecoveryDeadlineScheduler::schedule(Duration duration, Action action) {
    const Uuid token = uuids_.makeRandom();
    TimerToken timer = timers_.scheduleAfter(
        duration, main_, [weak = std::weak_ptr<Table>(tasks_), token, action = std::move(action)] {
            // The entry goes before the action runs, so an action that asks for the pending count
            // or cancels its own token finds itself already gone.
            if (const auto tasks = weak.lock()) tasks->erase(token);
            action();
        });
    tasks_->insert_or_assign(token, std::move(timer));
    return token;
}

void RecoveryDeadlineScheduler::cancel(const Uuid& token) {
    const auto found = tasks_->find(token);
    if (found == tasks_->end()) return;
    found->second.cancel();
    tasks_->erase(found);
}

}  // namespace quorvane

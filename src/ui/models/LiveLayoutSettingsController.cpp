/*
 * Queues layout drafts per project and drains the queue from a single coroutine, so two saves
 * never overlap. schedule updates pending_ and spawns run unless hasTask_ says one is active; run
 * sleeps, takes the front entry and awaits its save, until the queue is empty or a step fails. A
 * new change clears the last error text.
 */
#include "ui/models/LiveLayoutSettingsController.h"

#include <algorithm>
#include <system_error>

#include "async/TaskHandle.h"
#include "async/TimerScheduling.h"
#include "model/DiagnosticTexts.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

std::shared_ptr<LiveLayoutSettingsController> LiveLayoutSettingsController::make(Executor& mainExecutor,
                                                                                 TimerScheduling& timers,
                                                                                 Duration interval) {
    return std::shared_ptr<LiveLayoutSettingsController>(
        new LiveLayoutSettingsController(mainExecutor, timers, interval));
}

std::string LiveLayoutSettingsController::failureMessage(const std::string& errorText) {
    return "Couldn’t save the slider change. Try adjusting it again or choose Save changes. " + errorText;
}

void LiveLayoutSettingsController::schedule(ProjectLayoutDraft draft, ProjectID project, SaveOperation save) {
    errorMessage_.set(std::nullopt);
    const auto waiting = std::find_if(pending_.begin(), pending_.end(),
                                      [&](const auto& entry) { return entry.first == project; });
    // Replacing the draft keeps the project's place in the queue, so a project under constant
    // change is not pushed behind the others.
    if (waiting != pending_.end()) {
        waiting->second = std::move(draft);
    } else {
        pending_.emplace_back(std::move(project), std::move(draft));
    }
    if (hasTask_) return;
    // Set before observers are told and the task is spawned, so a schedule call made from either
    // only queues its draft.
    hasTask_ = true;
    isUpdating_.set(true);
    spawn(executor_, run(shared_from_this(), std::move(save)));
}

void LiveLayoutSettingsController::fail(const std::string& errorText) {
    pending_.clear();
    errorMessage_.set(failureMessage(errorText));
}

Task<void> LiveLayoutSettingsController::run(std::shared_ptr<LiveLayoutSettingsController> self,
                                             SaveOperation save) {
    while (!self->pending_.empty()) {
        // The wait does not restart on new changes: under a steady drag a project saves once per interval.
        if (!co_await self->timers_.sleep(self->interval_)) {
            // An interrupted wait counts as a failure, so its drafts are dropped with a message
            // and not saved early.
            self->fail(diagnosticErrorText(std::make_error_code(std::errc::operation_canceled)));
            break;
        }
        if (self->pending_.empty()) break;
        // Moved out and erased before the save is awaited: schedule may grow pending_ meanwhile,
        // which would invalidate a reference into it, and a change made during the save gets its
        // own entry for a later round.
        auto [project, draft] = std::move(self->pending_.front());
        self->pending_.erase(self->pending_.begin());
        const auto failure = co_await save(std::move(draft), std::move(project));
        if (failure) {
            self->fail(WorkspaceController::operationErrorText(*failure));
            break;
        }
    }
    // Nothing suspends between the loop finding the queue empty and this reset, so no change on
    // the main thread can slip in and be left without a task.
    self->hasTask_ = false;
    self->isUpdating_.set(false);
}

}  // namespace quorvane

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/Duration.h"
#include "async/Observable.h"
#include "async/Task.h"
#include "async/UniqueFunction.h"
#include "model/ProjectID.h"
#include "model/ProjectLayoutDraft.h"
#include "workspace/WorkspaceModels.h"

namespace quorvane {

class Executor;
class TimerScheduling;

// Saves slider changes of project layouts live: the first change starts one save task; later changes only
// replace the draft waiting for their project. The task saves the waiting drafts oldest project first, each
// after `interval`, and ends when nothing waits. A failed save drops every waiting draft. Main thread only;
// a running task keeps the controller alive until it ends.
class LiveLayoutSettingsController : public std::enable_shared_from_this<LiveLayoutSettingsController> {
public:
    using SaveOperation =
        UniqueFunction<Task<std::optional<WorkspaceOperationError>>(ProjectLayoutDraft, ProjectID)>;

    static std::shared_ptr<LiveLayoutSettingsController> make(Executor& mainExecutor, TimerScheduling& timers,
                                                              Duration interval);

    const Observable<bool>& isUpdating() const { return isUpdating_; }
    const Observable<std::optional<std::string>>& errorMessage() const { return errorMessage_; }

    // Records one slider change of `project`. `save` is used only when this change starts a task.
    void schedule(ProjectLayoutDraft draft, ProjectID project, SaveOperation save);

    // The texts of a failed live save.
    static std::string failureMessage(const std::string& errorText);

private:
    LiveLayoutSettingsController(Executor& mainExecutor, TimerScheduling& timers, Duration interval)
        : executor_(mainExecutor), timers_(timers), interval_(interval) {}

    static Task<void> run(std::shared_ptr<LiveLayoutSettingsController> self, SaveOperation save);
    void fail(const std::string& errorText);

    Executor& executor_;
    TimerScheduling& timers_;
    Duration interval_;
    Observable<bool> isUpdating_{false};
    Observable<std::optional<std::string>> errorMessage_;
    std::vector<std::pair<ProjectID, ProjectLayoutDraft>> pending_;
    bool hasTask_ = false;
};

}  // namespace quorvane

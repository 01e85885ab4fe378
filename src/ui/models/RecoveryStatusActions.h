#pragma once

#include <memory>

#include "async/Executor.h"
#include "async/Observable.h"
#include "async/Task.h"
#include "model/WindowRecordID.h"
#include "ui/models/RecoveryStatusCardContent.h"
#include "workspace/WorkspaceModels.h"

namespace quorvane {

class WorkspaceMutationController;

// The recovery status card's actions and its own state. "Retry save" and clearing an assignment run one at
// a time as main-thread tasks that outlive the card (they hold it weakly); their failure becomes the card's
// action error. The two retries only ask application recovery and touch no state. Create it with `make`.
class RecoveryStatusActions : public std::enable_shared_from_this<RecoveryStatusActions> {
public:
    struct Targets {
        WorkspaceMutationController& mutations;
        ApplicationRecoveryController& applications;
        WorkspaceController& workspace;
        MainExecutor& main;
    };

    static std::shared_ptr<RecoveryStatusActions> make(Targets targets);
    RecoveryStatusActions(const RecoveryStatusActions&) = delete;
    RecoveryStatusActions& operator=(const RecoveryStatusActions&) = delete;

    const Observable<RecoveryStatusViewState>& state() const { return state_; }

    void retrySave();
    void clearAssignment(const WindowRecordID& recordID);
    void retryActiveProject();
    void retryRecord(const WindowRecordID& recordID);

private:
    using Weak = std::weak_ptr<RecoveryStatusActions>;
    using Failure = std::optional<WorkspaceOperationError>;

    explicit RecoveryStatusActions(Targets targets) : t_(targets) {}
    // Marks an action running (and clears the last error); false when one already runs.
    bool begin();
    static Task<void> finish(Weak self, Task<Failure> action);
    static Task<Failure> saveTask(WorkspaceMutationController& mutations);

    Targets t_;
    Observable<RecoveryStatusViewState> state_;
};

}  // namespace quorvane

#include "ui/models/RecoveryStatusActions.h"

#include "async/TaskHandle.h"
#include "persistence/WorkspaceMutationController.h"
#include "recovery/ApplicationRecoveryController.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

std::shared_ptr<RecoveryStatusActions> RecoveryStatusActions::make(Targets targets) {
    return std::shared_ptr<RecoveryStatusActions>(new RecoveryStatusActions(targets));
}

bool RecoveryStatusActions::begin() {
    if (state_.get().isPerformingAction) return false;
    state_.set(RecoveryStatusViewState{std::nullopt, true});
    return true;
}

Task<void> RecoveryStatusActions::finish(Weak self, Task<Failure> action) {
    const Failure failure = co_await std::move(action);
    const auto strong = self.lock();
    if (!strong) co_return;
    RecoveryStatusViewState next = strong->state_.get();
    if (failure) next.actionError = RecoveryStatusModel::actionError(*failure);
    next.isPerformingAction = false;
    strong->state_.set(std::move(next));
}

Task<RecoveryStatusActions::Failure> RecoveryStatusActions::saveTask(WorkspaceMutationController& mutations) {
    const std::optional<WorkspacePersistenceError> error = co_await mutations.persist(false);
    if (error) co_return WorkspaceOperationError{*error};
    co_return std::nullopt;
}

void RecoveryStatusActions::retrySave() {
    if (!begin()) return;
    spawn(t_.main, finish(weak_from_this(), saveTask(t_.mutations)));
}

void RecoveryStatusActions::clearAssignment(const WindowRecordID& recordID) {
    if (!begin()) return;
    spawn(t_.main, finish(weak_from_this(), t_.workspace.clearRecordAssignment(recordID)));
}

void RecoveryStatusActions::retryActiveProject() {
    t_.applications.retryAll();
}

void RecoveryStatusActions::retryRecord(const WindowRecordID& recordID) {
    t_.applications.retryRecord(recordID);
}

}  // namespace quorvane

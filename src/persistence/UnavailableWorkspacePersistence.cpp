/*
 * Answers from the one error given at construction, awaiting nothing and touching no file.
 */
#include "persistence/UnavailableWorkspacePersistence.h"

namespace quorvane {

Task<WorkspaceLoadResult> UnavailableWorkspacePersistence::load() {
    // The category is always inputOutput, whatever the kind of error_; only the text comes from
    // it.
    co_return WorkspaceLoadResult{std::nullopt,
                                  WorkspacePersistenceIssue{WorkspacePersistenceErrorCategory::inputOutput,
                                                            message(error_), std::nullopt, true, false}};
}

Task<std::optional<WorkspacePersistenceError>> UnavailableWorkspacePersistence::save(PersistedWorkspace) {
    co_return error_;
}

Task<void> UnavailableWorkspacePersistence::scheduleFrameOnlySave(PersistedWorkspace) {
    // There is no result to carry the error here; flushPendingFrameSave returns it.
    co_return;
}

Task<std::optional<WorkspacePersistenceError>> UnavailableWorkspacePersistence::flushPendingFrameSave() {
    co_return error_;
}

}  // namespace quorvane

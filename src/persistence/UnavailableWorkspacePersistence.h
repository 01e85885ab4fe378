#pragma once

#include <optional>

#include "persistence/WorkspacePersisting.h"

namespace quorvane {

// Stands in for the workspace file store when none can be made: loads report a blocking issue, saves
// and flushes fail with the error that prevented the store, frame-only saves are dropped.
class UnavailableWorkspacePersistence final : public WorkspacePersisting {
public:
    explicit UnavailableWorkspacePersistence(WorkspacePersistenceError error) : error_(std::move(error)) {}

    const WorkspacePersistenceError& error() const { return error_; }

    Task<WorkspaceLoadResult> load() override;
    Task<std::optional<WorkspacePersistenceError>> save(PersistedWorkspace workspace) override;
    Task<void> scheduleFrameOnlySave(PersistedWorkspace workspace) override;
    Task<std::optional<WorkspacePersistenceError>> flushPendingFrameSave() override;

private:
    WorkspacePersistenceError error_;
};

}  // namespace quorvane

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "async/Executor.h"
#include "async/Task.h"
#include "async/UniqueFunction.h"
#include "model/PersistedWorkspace.h"
#include "model/Timestamp.h"
#include "persistence/WorkspacePersistenceError.h"

namespace quorvane {

// What the save pipeline shows about the workspace file.
struct WorkspaceSaveStatus {
    enum class State {
        idle,
        // A frame-only save is waiting for its delay.
        pending,
        saving,
        saved,
        failed,
    };

    State state = State::idle;
    std::optional<Timestamp> lastSuccessfulSaveDate;
    std::optional<std::string> errorMessage;

    friend bool operator==(const WorkspaceSaveStatus&, const WorkspaceSaveStatus&) = default;
};

// What went wrong in a load.
struct WorkspacePersistenceIssue {
    WorkspacePersistenceErrorCategory category = WorkspacePersistenceErrorCategory::inputOutput;
    std::string message;
    // Where the unreadable file, or the copy of a legacy file, now lies.
    std::optional<std::filesystem::path> preservedFileURL;
    // Saves are refused until the next successful load.
    bool blocksSaving = false;
    // The workspace returned came from the last-known-good file.
    bool restoredFromBackup = false;

    friend bool operator==(const WorkspacePersistenceIssue&, const WorkspacePersistenceIssue&) = default;
};

// Neither a workspace nor an issue: there is no workspace file yet and the caller starts from defaults.
struct WorkspaceLoadResult {
    std::optional<PersistedWorkspace> workspace;
    std::optional<WorkspacePersistenceIssue> issue;

    friend bool operator==(const WorkspaceLoadResult&, const WorkspaceLoadResult&) = default;
};

// The workspace file store as its callers see it. Save results are none on success.
class WorkspacePersisting {
public:
    virtual ~WorkspacePersisting() = default;

    // Never fails: every problem is an issue of the result.
    virtual Task<WorkspaceLoadResult> load() = 0;
    // Writes the workspace now; a waiting frame-only workspace is dropped.
    virtual Task<std::optional<WorkspacePersistenceError>> save(PersistedWorkspace workspace) = 0;
    // Keeps the workspace and writes the newest one kept after a short quiet time.
    virtual Task<void> scheduleFrameOnlySave(PersistedWorkspace workspace) = 0;
    // Writes a waiting frame-only workspace now.
    virtual Task<std::optional<WorkspacePersistenceError>> flushPendingFrameSave() = 0;
};

// An open save-status stream; destroying it (on the thread of its executor) ends the stream, after which
// its receiver is never called again.
class WorkspaceSaveStatusSubscription {
public:
    WorkspaceSaveStatusSubscription() = default;
    explicit WorkspaceSaveStatusSubscription(UniqueFunction<void()> end) : end_(std::move(end)) {}
    WorkspaceSaveStatusSubscription(WorkspaceSaveStatusSubscription&& other) noexcept
        : end_(std::exchange(other.end_, {})) {}
    WorkspaceSaveStatusSubscription& operator=(WorkspaceSaveStatusSubscription&& other) noexcept {
        if (this != &other) {
            reset();
            end_ = std::exchange(other.end_, {});
        }
        return *this;
    }
    ~WorkspaceSaveStatusSubscription() { reset(); }

    void reset() {
        if (end_) std::exchange(end_, {})();
    }

private:
    UniqueFunction<void()> end_;
};

class WorkspaceSaveReporting {
public:
    virtual ~WorkspaceSaveReporting() = default;

    // `receive` runs on `executor`, first with the current status, then after each change. A slow
    // receiver skips intermediate states: only the newest undelivered status is kept.
    [[nodiscard]] virtual WorkspaceSaveStatusSubscription saveStatusUpdates(
        Executor& executor, UniqueFunction<void(const WorkspaceSaveStatus&)> receive) = 0;
};

}  // namespace quorvane

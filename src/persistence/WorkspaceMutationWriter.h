#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <variant>

#include "async/Executor.h"
#include "async/OneShot.h"
#include "async/Task.h"
#include "model/PersistedWorkspace.h"
#include "persistence/WorkspacePersisting.h"

namespace quorvane {

// Puts the save pipeline's write requests in one first-in-first-out queue and passes them to the
// persistence one at a time, never writing a snapshot older than one already written or handed over.
// Confined to the main executor: call it from tasks running there. Hold it by a shared pointer.
//
// A snapshot is numbered by its caller; a higher number is a later state of the workspace. A save whose
// snapshot is stale succeeds without being written, but only once the newer snapshot is on disk: when
// that one was only handed over as a frame-only save, the writer flushes it first, so a caller told
// "saved" never depends on a write that is still waiting for its delay. Saves queued one behind another
// while a write runs are one write, of the newest snapshot; its result is every one of those saves'
// (but for a snapshot already on disk, which stays saved).
class WorkspaceMutationWriter : public std::enable_shared_from_this<WorkspaceMutationWriter> {
public:
    WorkspaceMutationWriter(Executor& executor, std::shared_ptr<WorkspacePersisting> persistence);

    // Writes the snapshot now, or skips it as stale. None on success.
    Task<std::optional<WorkspacePersistenceError>> saveImmediately(PersistedWorkspace workspace,
                                                                   std::uint64_t sequence);
    // Hands the snapshot to the persistence's debounced frame-only save, or skips it as stale.
    Task<void> scheduleFrameOnlySave(PersistedWorkspace workspace, std::uint64_t sequence);
    // Makes the persistence write its waiting frame-only save now. None on success.
    Task<std::optional<WorkspacePersistenceError>> flush();

    bool isDraining() const { return isDraining_; }
    // The newest snapshot written or handed over as a frame-only save.
    std::uint64_t newestWrittenSequence() const { return newestWrittenSequence_; }

private:
    using Result = std::optional<WorkspacePersistenceError>;
    struct SaveImmediately {
        PersistedWorkspace workspace;
        std::uint64_t sequence;
    };
    struct ScheduleFrameOnlySave {
        PersistedWorkspace workspace;
        std::uint64_t sequence;
    };
    struct Flush {};
    using Operation = std::variant<SaveImmediately, ScheduleFrameOnlySave, Flush>;
    struct Request {
        Operation operation;
        OneShot<Result> done;
    };

    Task<Result> submit(Operation operation);
    static Task<void> drain(std::shared_ptr<WorkspaceMutationWriter> self);
    Task<Result> perform(Operation& operation);
    Task<Result> flushPersistence();

    Executor& executor_;
    std::shared_ptr<WorkspacePersisting> persistence_;
    std::deque<Request> requests_;
    bool isDraining_ = false;
    std::uint64_t newestWrittenSequence_ = 0;
    // The newest snapshot known to be on disk; trails newestWrittenSequence_ while a frame-only save
    // waits in the persistence.
    std::uint64_t newestDurableSequence_ = 0;
};

}  // namespace quorvane

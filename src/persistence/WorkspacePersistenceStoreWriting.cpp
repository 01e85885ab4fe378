/*
 * Public calls hop onto the store's strand, where immediate saves, delayed frame saves and flushes
 * all end in performSave. That function checks the protection flags and the workspace, copies the
 * current file to the backup, then replaces the file and records what it wrote. A frame-only
 * workspace waits in pendingFrameWorkspace_ until a timer task or a flush writes it, and a full
 * save discards it. Task numbers tell a replaced timer from the current one. The pending
 * workspace, last write and protection flags need no lock because they are used on the strand.
 * Progress and failures reach observers through updateStatus.
 */
#include <utility>

#include "async/TaskHandle.h"
#include "persistence/WorkspacePersistenceStore.h"
#include "platform/LogCategories.h"

// The write side of the workspace file store: validated saves, debounced frame-only saves and flush.
namespace quorvane {

Task<std::optional<WorkspacePersistenceError>> WorkspacePersistenceStore::save(PersistedWorkspace workspace) {
    // The shared pointer held here and in the closure keeps the store alive until the strand has
    // finished the work, even if the caller drops its own reference meanwhile.
    auto self = shared_from_this();
    Task<std::optional<WorkspacePersistenceError>> work = actor_.run(
        [self, workspace = std::move(workspace)]() mutable { return self->saveNow(std::move(workspace)); });
    co_return co_await std::move(work);
}

Task<void> WorkspacePersistenceStore::scheduleFrameOnlySave(PersistedWorkspace workspace) {
    auto self = shared_from_this();
    Task<void> work = actor_.run([self, workspace = std::move(workspace)]() mutable {
        self->scheduleFrameOnlySaveNow(std::move(workspace));
    });
    co_await std::move(work);
}

Task<std::optional<WorkspacePersistenceError>> WorkspacePersistenceStore::flushPendingFrameSave() {
    auto self = shared_from_this();
    Task<std::optional<WorkspacePersistenceError>> work = actor_.run([self] { return self->flushNow(); });
    co_return co_await std::move(work);
}

// Stops the timer task and leaves pendingFrameWorkspace_ alone, so the caller decides whether to
// drop, replace or write it. Cancellation can come too late for a task whose sleep has already
// ended, so runPendingFrameSave also checks the task number.
void WorkspacePersistenceStore::cancelPendingFrameSaveTask() {
    if (pendingFrameSaveTask_) pendingFrameSaveTask_->cancel();
    pendingFrameSaveTask_.reset();
}

std::optional<WorkspacePersistenceError> WorkspacePersistenceStore::saveNow(PersistedWorkspace workspace) {
    cancelPendingFrameSaveTask();
    // The newer full snapshot supersedes a waiting frame-only one.
    pendingFrameWorkspace_.reset();
    return performSave(workspace, SaveKind::semantic);
}

void WorkspacePersistenceStore::scheduleFrameOnlySaveNow(PersistedWorkspace workspace) {
    updateStatus([](WorkspaceSaveStatus& status) { status.state = WorkspaceSaveStatus::State::pending; });
    pendingFrameWorkspace_ = std::move(workspace);
    cancelPendingFrameSaveTask();
    // Each call restarts the 300 ms wait: calls at 0, 100 and 200 ms lead to one write at about
    // 500 ms, holding the third workspace. Numbers only grow, so a late task does not match a
    // newer one.
    pendingFrameSaveTaskID_ = ++lastFrameSaveTaskID_;
    pendingFrameSaveTask_ = spawn(
        services_.executor, delayedFrameSave(weak_from_this(), services_.timers, pendingFrameSaveTaskID_));
}

// Static with a weak pointer so that a waiting timer does not keep the store alive. If the sleep
// yields false or the store is gone, it ends without writing.
Task<void> WorkspacePersistenceStore::delayedFrameSave(std::weak_ptr<WorkspacePersistenceStore> store,
                                                       TimerScheduling& timers, std::uint64_t taskID) {
    Task<bool> delay = timers.sleep(frameSaveDelay);
    if (!co_await std::move(delay)) co_return;
    auto strong = store.lock();
    if (!strong) co_return;
    Task<void> work = strong->actor_.run([strong, taskID] { strong->runPendingFrameSave(taskID); });
    co_await std::move(work);
}

void WorkspacePersistenceStore::runPendingFrameSave(std::uint64_t taskID) {
    // A task whose sleep ended just before it was replaced must not forget its successor.
    if (pendingFrameSaveTask_ && pendingFrameSaveTaskID_ == taskID) pendingFrameSaveTask_.reset();
    // If task 1 arrives late, after task 2 replaced it, it writes the newest workspace early, and
    // task 2 then finds nothing here and returns.
    if (!pendingFrameWorkspace_) return;
    PersistedWorkspace workspace = std::move(*pendingFrameWorkspace_);
    pendingFrameWorkspace_.reset();
    // A failure is reported by the status and the log; the workspace waits for the next flush.
    if (performSave(workspace, SaveKind::frameOnly)) pendingFrameWorkspace_ = std::move(workspace);
}

std::optional<WorkspacePersistenceError> WorkspacePersistenceStore::flushNow() {
    cancelPendingFrameSaveTask();
    if (!pendingFrameWorkspace_) return std::nullopt;
    std::optional<WorkspacePersistenceError> failure =
        performSave(*pendingFrameWorkspace_, SaveKind::frameOnly);
    // Cleared only after success, so a failed flush keeps the workspace for another attempt.
    if (!failure) pendingFrameWorkspace_.reset();
    return failure;
}

std::optional<WorkspacePersistenceError> WorkspacePersistenceStore::performSave(
    const PersistedWorkspace& workspace, SaveKind kind) {
    const UptimeInstant start = services_.clock.uptime();
    updateStatus([](WorkspaceSaveStatus& status) { status.state = WorkspaceSaveStatus::State::saving; });

    // Reports the failure to observers and the log, then returns it so that a check can exit in
    // one statement. The last successful save date stays as it was. The error is moved last
    // because its message and category are read first.
    const auto fail = [&](WorkspacePersistenceError error) {
        const std::string text = workspacePersistenceMessage(error);
        updateStatus([&](WorkspaceSaveStatus& status) {
            status.state = WorkspaceSaveStatus::State::failed;
            status.errorMessage = text;
        });
        log("save", workspace.schemaVersion, workspace.windows.size(),
            rawValue(workspacePersistenceErrorCategory(error)), start);
        return std::optional(std::move(error));
    };

    if (migrationProtectionFailure_) return fail(WorkspacePersistenceError::migrationFailed());
    if (sourceProtectionFailure_)
        return fail(WorkspacePersistenceError::unreadableSourceNotPreserved(*sourceProtectionFailure_));
    if (std::optional<WorkspaceValidationError> invalid = workspace.validate())
        return fail(WorkspacePersistenceError::validation(std::move(*invalid)));
    // Once for both writes below, which go into the same folder.
    if (auto error = ensureWorkspaceDirectory(fileAccess(), fileURL_)) return fail(std::move(*error));

    const Expected<bool, std::error_code> exists = services_.fileManager.checkExists(fileURL_);
    if (!exists.hasValue()) return fail(WorkspacePersistenceError::inputOutput("read", exists.error()));
    if (exists.value()) {
        Expected<std::string, std::error_code> current = services_.fileManager.readFile(fileURL_);
        if (!current) return fail(WorkspacePersistenceError::inputOutput("read", current.error()));
        // The bytes of this store's last write, untouched since, decode. A frame-only save of the workspace
        // written then, differing only in its save date (a layout that moved nothing), would change nothing.
        const bool unchangedSinceLastWrite = lastWrite_ && *current == lastWrite_->bytes;
        if (kind == SaveKind::frameOnly && unchangedSinceLastWrite) {
            // Compared but for the save date, which nothing else reads of the kept workspace.
            lastWrite_->workspace.savedAt = workspace.savedAt;
            if (workspace == lastWrite_->workspace) {
                const WallTime confirmedAt = now();
                updateStatus([&](WorkspaceSaveStatus& status) {
                    status = {WorkspaceSaveStatus::State::saved, confirmedAt.secondsSinceReferenceDate,
                              std::nullopt};
                });
                logging::persistence().debug(
                    "The workspace file already holds this workspace; not written again");
                return std::nullopt;
            }
        }
        // A file that became unreadable since the load is never overwritten.
        if (!unchangedSinceLastWrite && !decodeCurrent(*current)) {
            sourceProtectionFailure_ = fileURL_;
            return fail(WorkspacePersistenceError::unreadableSourceNotPreserved(fileURL_));
        }
        // The backup receives the old contents before the file is replaced, so a failed write
        // still leaves a readable earlier workspace. If this copy fails, the save ends with the
        // main file untouched.
        if (auto error = atomicWriteIntoEnsuredFolder(fileAccess(), *current, backupURL_))
            return fail(std::move(*error));
    }

    Expected<std::string, JsonCodingError> encoded = encodeWorkspaceDocument(workspace);
    if (!encoded)
        return fail(WorkspacePersistenceError::inputOutput("encode", std::nullopt, message(encoded.error())));
    // Forgotten before the write: if that fails, the next save cannot assume what the file holds
    // and decodes it again before overwriting.
    lastWrite_.reset();
    if (auto error = atomicWriteIntoEnsuredFolder(fileAccess(), *encoded, fileURL_))
        return fail(std::move(*error));
    lastWrite_ = LastWrite{workspace, std::move(encoded).value()};

    const WallTime savedAt = now();
    updateStatus([&](WorkspaceSaveStatus& status) {
        status = {WorkspaceSaveStatus::State::saved, savedAt.secondsSinceReferenceDate, std::nullopt};
    });
    log("save", workspace.schemaVersion, workspace.windows.size(), "success", start);
    return std::nullopt;
}

}  // namespace quorvane

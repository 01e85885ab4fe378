#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "async/BackgroundPool.h"
#include "async/Clocks.h"
#include "async/Duration.h"
#include "async/Executor.h"
#include "async/SerialActor.h"
#include "async/TaskHandle.h"
#include "async/TimerScheduling.h"
#include "model/PersistedWorkspace.h"
#include "model/ProjectID.h"
#include "persistence/WorkspaceFilePrimitives.h"
#include "persistence/WorkspaceFileSystem.h"
#include "persistence/WorkspacePersisting.h"
#include "platform/Expected.h"
#include "platform/UuidGenerating.h"
#include "platform/XdgPaths.h"

namespace quorvane {

// Owns the workspace file and its neighbours (last-known-good copy, pre-migration copies, unreadable
// files moved aside). Its state lives on a strand: operations run one at a time, each to its end, off
// the main thread. Make it with `make`; it must be held by a shared pointer.
class WorkspacePersistenceStore final : public WorkspacePersisting,
                                        public WorkspaceSaveReporting,
                                        public std::enable_shared_from_this<WorkspacePersistenceStore> {
public:
    // Collaborators; each must outlive the store and its delayed frame save.
    struct Services {
        WorkspaceFileSystemAccessing& fileManager;
        WorkspaceAtomicFileReplacing& fileReplacer;
        UuidGenerating& uuids;
        // Wall-clock dates for file names and save times; uptime for log durations.
        const ClockReading& clock;
        // The debounce of frame-only saves.
        TimerScheduling& timers;
        // Where the delayed frame save waits.
        Executor& executor;
        // The file work.
        BackgroundPool& pool;
    };

    // The debounce of frame-only saves.
    static constexpr Duration frameSaveDelay = std::chrono::milliseconds(300);

    static std::shared_ptr<WorkspacePersistenceStore> make(std::filesystem::path fileURL,
                                                           std::unordered_set<ProjectID> knownProjectIDs,
                                                           Services services);

    // "workspace-v1.json" in the application's data folder; fails as
    // "resolveDataFolder" when there is no data folder.
    static Expected<std::filesystem::path, WorkspacePersistenceError> defaultFileURL(
        const std::optional<XdgPaths>& paths);

    // A validated workspace of the current schema, or why the bytes are not one.
    static Expected<PersistedWorkspace, WorkspaceFault> decodeCurrent(std::string_view data);
    static Expected<PersistedWorkspace, WorkspaceFault> decodeCurrentDocument(const nlohmann::json& document);

    const std::filesystem::path& fileURL() const { return fileURL_; }
    // "workspace-v1.last-known-good.json" beside the workspace file.
    const std::filesystem::path& backupURL() const { return backupURL_; }

    Task<WorkspaceLoadResult> load() override;
    Task<std::optional<WorkspacePersistenceError>> save(PersistedWorkspace workspace) override;
    Task<void> scheduleFrameOnlySave(PersistedWorkspace workspace) override;
    Task<std::optional<WorkspacePersistenceError>> flushPendingFrameSave() override;

    WorkspaceSaveStatusSubscription saveStatusUpdates(
        Executor& executor, UniqueFunction<void(const WorkspaceSaveStatus&)> receive) override;

    WorkspacePersistenceStore(std::filesystem::path fileURL, std::unordered_set<ProjectID> knownProjectIDs,
                              Services services);

private:
    struct SaveObserver;

    // Everything below runs on the strand.
    WorkspaceLoadResult loadNow();
    // Removes the temporary files that interrupted durable writes of the workspace file and its
    // last-known-good copy left in the folder, and logs how many there were.
    void removeLeftoverTemporaryFiles();
    WorkspaceLoadResult migrate(std::int64_t schemaVersion, const nlohmann::json& document,
                                const std::string& bytes, UptimeInstant start);
    WorkspaceLoadResult loadUnusable(const WorkspaceFault& fault, UptimeInstant start);
    WorkspaceLoadResult loaded(PersistedWorkspace workspace, const std::string& backupBytes,
                               UptimeInstant start);
    std::optional<PersistedWorkspace> restoreFromBackup(UptimeInstant start);
    Expected<std::filesystem::path, WorkspacePersistenceError> preserveUnreadableFile(
        WorkspacePersistenceErrorCategory category);

    std::optional<WorkspacePersistenceError> saveNow(PersistedWorkspace workspace);
    void scheduleFrameOnlySaveNow(PersistedWorkspace workspace);
    std::optional<WorkspacePersistenceError> flushNow();
    void runPendingFrameSave(std::uint64_t taskID);
    enum class SaveKind { semantic, frameOnly };
    std::optional<WorkspacePersistenceError> performSave(const PersistedWorkspace& workspace, SaveKind kind);
    void cancelPendingFrameSaveTask();

    static Task<void> delayedFrameSave(std::weak_ptr<WorkspacePersistenceStore> store,
                                       TimerScheduling& timers, std::uint64_t taskID);

    WorkspaceFileAccess fileAccess() const {
        return {services_.fileManager, services_.fileReplacer, services_.uuids};
    }
    WallTime now() const { return services_.clock.wallNow(); }
    void log(std::string_view operation, std::optional<std::int64_t> schemaVersion, std::size_t records,
             std::string_view category, UptimeInstant start) const;

    // Changes the status (under the observer lock) and hands it to every open stream.
    void updateStatus(const std::function<void(WorkspaceSaveStatus&)>& edit);
    void removeSaveObserver(std::uint64_t id);

    const std::filesystem::path fileURL_;
    const std::filesystem::path backupURL_;
    const std::unordered_set<ProjectID> knownProjectIDs_;
    const Services services_;
    SerialActor actor_;

    // Strand state.
    std::optional<PersistedWorkspace> pendingFrameWorkspace_;
    // The workspace of this store's last successful write (its save date aside) and the bytes it wrote.
    struct LastWrite {
        PersistedWorkspace workspace;
        std::string bytes;
    };
    std::optional<LastWrite> lastWrite_;
    std::optional<TaskHandle<void>> pendingFrameSaveTask_;
    std::uint64_t pendingFrameSaveTaskID_ = 0;
    std::uint64_t lastFrameSaveTaskID_ = 0;
    // Set while an unreadable workspace file stays in place; every save is refused meanwhile.
    std::optional<std::filesystem::path> sourceProtectionFailure_;
    // Set after a failed migration; every save is refused meanwhile.
    bool migrationProtectionFailure_ = false;

    // Shared with the threads of status receivers.
    std::mutex statusMutex_;
    WorkspaceSaveStatus saveStatus_;
    std::map<std::uint64_t, std::shared_ptr<SaveObserver>> saveObservers_;
    std::uint64_t nextObserverID_ = 0;
};

}  // namespace quorvane

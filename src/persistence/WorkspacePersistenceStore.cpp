/*
 * Loads the workspace file, decides what becomes of one that cannot be used, and publishes the
 * save status. load runs loadNow on the store's actor, which tells apart an absent, unexaminable,
 * legacy, current or unusable file. Usable files end in loaded, which refreshes the
 * last-known-good copy; unusable ones are moved aside, or left in place with
 * sourceProtectionFailure_ set. That copy is read only when the main file is absent or has been
 * moved aside. Status edits go through updateStatus, which offers the result to the observers
 * under statusMutex_.
 */
#include "persistence/WorkspacePersistenceStore.h"

#include <string>
#include <utility>

#include "model/JsonCoding.h"
#include "model/LegacyWorkspace.h"
#include "platform/LogCategories.h"

namespace quorvane {
namespace {

using Category = WorkspacePersistenceErrorCategory;

constexpr std::string_view unsupportedVersionText =
    "This workspace was saved by a newer version of Quorvane. Update Quorvane to continue; the file was "
    "left unchanged.";
constexpr std::string_view unreadableText =
    "The workspace file could not be read. It was left unchanged and saves are paused. Check storage "
    "access, then relaunch Quorvane.";

// Only the version is read first, before the file's full type is chosen.
struct SchemaEnvelope {
    std::int64_t schemaVersion = 0;
};

// Looks at one key and ignores the rest, so the version can be learned from a document whose other
// fields this build does not know.
void decode(const JsonReader& reader, SchemaEnvelope& envelope) {
    reader.requireObject();
    envelope.schemaVersion = reader.get<std::int64_t>("schemaVersion");
}

// Decoding and migration errors are both widened to WorkspaceFault, so the caller can pass them to
// loadUnusable like the faults of a current file.
template <class Legacy>
Expected<PersistedWorkspace, WorkspaceFault> migrateLegacy(
    const Json& document, const std::unordered_set<ProjectID>& knownProjectIDs) {
    Expected<Legacy, JsonCodingError> legacy = decodeJson<Legacy>(document);
    if (!legacy) return Unexpected<WorkspaceFault>{legacy.error()};
    MigrationResult migrated = legacy->migrate(knownProjectIDs);
    if (!migrated) return Unexpected<WorkspaceFault>{migrated.error()};
    return std::move(migrated).value();
}

}  // namespace

// One subscriber's mailbox. The mutex guards undelivered, deliveryPosted and ended; receive runs
// only from the posted task, outside the lock.
struct WorkspacePersistenceStore::SaveObserver {
    SaveObserver(Executor& executor, UniqueFunction<void(const WorkspaceSaveStatus&)> receive)
        : executor(executor), receive(std::move(receive)) {}

    // Keeps only the newest undelivered status and posts one delivery for it.
    static void offer(const std::shared_ptr<SaveObserver>& observer, const WorkspaceSaveStatus& status) {
        {
            std::lock_guard lock(observer->mutex);
            observer->undelivered = status;
            // A delivery already posted will pick up the newer value: statuses A, B and C offered
            // before it runs reach the receiver as C alone.
            if (observer->deliveryPosted) return;
            observer->deliveryPosted = true;
        }
        // Posted after the lock is released, because the task takes the same mutex. Its captured
        // pointer keeps the observer alive until it has run.
        observer->executor.post([observer] {
            WorkspaceSaveStatus status;
            {
                std::lock_guard lock(observer->mutex);
                // Cleared under the same lock that takes the status, so an offer coming after this
                // block posts a fresh delivery.
                observer->deliveryPosted = false;
                // A subscription ended before this check receives nothing more; one ended later
                // does not recall the call under way.
                if (observer->ended || !observer->undelivered) return;
                status = std::move(*observer->undelivered);
                observer->undelivered.reset();
            }
            // Called without the lock, so the receiver may end its own subscription, which locks
            // this mutex.
            observer->receive(status);
        });
    }

    // Held by reference, so the executor must outlive the observer's posts.
    Executor& executor;
    UniqueFunction<void(const WorkspaceSaveStatus&)> receive;
    std::mutex mutex;
    std::optional<WorkspaceSaveStatus> undelivered;
    bool deliveryPosted = false;
    bool ended = false;
};

// The backup path is derived from the member because the parameter has been moved from by then, so
// fileURL_ must be declared before backupURL_. For workspace-v1.json it is
// workspace-v1.last-known-good.json in the same folder.
WorkspacePersistenceStore::WorkspacePersistenceStore(std::filesystem::path fileURL,
                                                     std::unordered_set<ProjectID> knownProjectIDs,
                                                     Services services)
    : fileURL_(std::move(fileURL)),
      backupURL_(std::filesystem::path(fileURL_).replace_extension("last-known-good.json")),
      knownProjectIDs_(std::move(knownProjectIDs)),
      services_(services),
      actor_(services.pool) {}

// load and saveStatusUpdates use shared_from_this and weak_from_this, which need an instance owned
// by a shared pointer.
std::shared_ptr<WorkspacePersistenceStore> WorkspacePersistenceStore::make(
    std::filesystem::path fileURL, std::unordered_set<ProjectID> knownProjectIDs, Services services) {
    return std::make_shared<WorkspacePersistenceStore>(std::move(fileURL), std::move(knownProjectIDs),
                                                       services);
}

Expected<std::filesystem::path, WorkspacePersistenceError> WorkspacePersistenceStore::defaultFileURL(
    const std::optional<XdgPaths>& paths) {
    // An empty folder is refused too: joined with the file name it would give a relative path,
    // resolved against the current directory.
    if (!paths || paths->dataFolder.empty()) {
        return Unexpected{WorkspacePersistenceError::inputOutput("resolveDataFolder", std::nullopt,
                                                                 "No user data folder is available.")};
    }
    // The v1 in the name is not the schema version; loadNow finds that inside the file and
    // migrates versions 1 to 3 under this same name.
    return paths->dataFolder / "workspace-v1.json";
}

// Accepts the current schema only, with no migration. It checks the last-known-good copy and the
// freshly encoded result of a migration.
Expected<PersistedWorkspace, WorkspaceFault> WorkspacePersistenceStore::decodeCurrent(std::string_view data) {
    Expected<Json, JsonCodingError> document = parseJson(data);
    if (!document) return Unexpected<WorkspaceFault>{document.error()};
    return decodeCurrentDocument(*document);
}

Expected<PersistedWorkspace, WorkspaceFault> WorkspacePersistenceStore::decodeCurrentDocument(
    const Json& document) {
    Expected<SchemaEnvelope, JsonCodingError> envelope = decodeJson<SchemaEnvelope>(document);
    if (!envelope) return Unexpected<WorkspaceFault>{envelope.error()};
    // Compared before the full decode, so a file of another version is reported as unsupported
    // rather than as broken JSON when its fields differ.
    if (envelope->schemaVersion != PersistedWorkspace::currentSchemaVersion) {
        return Unexpected<WorkspaceFault>{
            WorkspaceValidationError::unsupportedSchemaVersion(envelope->schemaVersion)};
    }
    Expected<PersistedWorkspace, JsonCodingError> workspace = decodeJson<PersistedWorkspace>(document);
    if (!workspace) return Unexpected<WorkspaceFault>{workspace.error()};
    if (std::optional<WorkspaceValidationError> invalid = workspace->validate())
        return Unexpected<WorkspaceFault>{std::move(*invalid)};
    return std::move(workspace).value();
}

Task<WorkspaceLoadResult> WorkspacePersistenceStore::load() {
    // The task is a named local: GCC 12 can destroy temporaries of a co_await expression twice.
    auto self = shared_from_this();
    // The captured pointer keeps the store alive until the actor has run loadNow.
    Task<WorkspaceLoadResult> work = actor_.run([self] { return self->loadNow(); });
    co_return co_await std::move(work);
}

void WorkspacePersistenceStore::log(std::string_view operation, std::optional<std::int64_t> schemaVersion,
                                    std::size_t records, std::string_view category,
                                    UptimeInstant start) const {
    logWorkspaceOperation(operation, schemaVersion, records, category, start, services_.clock);
}

void WorkspacePersistenceStore::removeLeftoverTemporaryFiles() {
    const std::string fileName = fileURL_.filename().string();
    const std::string backupName = backupURL_.filename().string();
    // Both names are tested because the workspace file and its last-known-good copy are each
    // written through atomicWrite.
    const std::size_t removed =
        services_.fileManager.removeLeftoverFiles(fileURL_.parent_path(), [&](std::string_view name) {
            return isWorkspaceTemporaryFileName(name, fileName) ||
                   isWorkspaceTemporaryFileName(name, backupName);
        });
    if (removed > 0) logging::persistence().notice("Removed %zu leftover temporary workspace files", removed);
}

WorkspaceLoadResult WorkspacePersistenceStore::loadNow() {
    const UptimeInstant start = services_.clock.uptime();
    removeLeftoverTemporaryFiles();
    // Only a file that is certainly absent means a first start; a path that cannot be examined is treated
    // like an unreadable file, so no save replaces what could not be seen.
    const Expected<bool, std::error_code> exists = services_.fileManager.checkExists(fileURL_);
    // The value is itself a bool, so hasValue is asked by name: a failed check and a plain
    // "absent" must take different paths.
    if (!exists.hasValue())
        return loadUnusable(WorkspacePersistenceError::inputOutput("read", exists.error()), start);
    if (!exists.value()) {
        log("load", std::nullopt, 0, "not_found", start);
        // A missing file beside a good last-known-good copy is data lost, not a first start: starting
        // from defaults would let the next save overwrite the good copy.
        if (std::optional<PersistedWorkspace> restored = restoreFromBackup(start)) {
            // Of the two closing flags, the first is true in the results that set
            // sourceProtectionFailure_, the second when the workspace came from the
            // last-known-good copy.
            return {
                std::move(restored),
                WorkspacePersistenceIssue{Category::inputOutput,
                                          message(WorkspacePersistenceError::missingFileRestoredFromBackup()),
                                          std::nullopt, false, true}};
        }
        // Neither a workspace nor an issue: this is how a first start is told to the caller.
        return {};
    }
    Expected<std::string, std::error_code> bytes = services_.fileManager.readFile(fileURL_);
    // A file that exists but cannot be read gets the inputOutput category, so loadUnusable leaves
    // it where it is.
    if (!bytes) return loadUnusable(WorkspacePersistenceError::inputOutput("read", bytes.error()), start);

    Expected<Json, JsonCodingError> document = parseJson(*bytes);
    if (!document) return loadUnusable(document.error(), start);
    Expected<SchemaEnvelope, JsonCodingError> envelope = decodeJson<SchemaEnvelope>(*document);
    if (!envelope) return loadUnusable(envelope.error(), start);
    const std::int64_t version = envelope->schemaVersion;
    // Other numbers, such as 0 or -1, are not refused here; decodeCurrentDocument rejects whatever
    // is not the current version.
    if (version >= 1 && version <= 3) return migrate(version, *document, *bytes, start);

    Expected<PersistedWorkspace, WorkspaceFault> current = decodeCurrentDocument(*document);
    if (!current) return loadUnusable(current.error(), start);
    // The file's own bytes become the backup, without the shortcut upgrade. restoreFromBackup
    // applies that upgrade itself after decoding.
    return loaded(current->upgradingLegacyDefaultShortcuts(), *bytes, start);
}

// Works in a fixed order: migrate in memory, check the encoded result, write the original bytes to
// a new copy, then replace the workspace file. The old file is not replaced until its copy is
// written.
WorkspaceLoadResult WorkspacePersistenceStore::migrate(std::int64_t schemaVersion, const Json& document,
                                                       const std::string& bytes, UptimeInstant start) {
    Expected<PersistedWorkspace, WorkspaceFault> migrated =
        schemaVersion == 1   ? migrateLegacy<LegacyWorkspaceV1>(document, knownProjectIDs_)
        : schemaVersion == 2 ? migrateLegacy<LegacyWorkspaceV2>(document, knownProjectIDs_)
                             : migrateLegacy<LegacyWorkspaceV3>(document, knownProjectIDs_);
    // Nothing has been written yet, so the legacy file is handled like any other unusable one.
    if (!migrated) return loadUnusable(migrated.error(), start);

    // The name carries the old version, a timestamp and a random UUID, so two attempts within the
    // same timestamp get different copies.
    const std::filesystem::path copyURL =
        fileURL_.parent_path() /
        ("workspace-v" + std::to_string(schemaVersion) + ".pre-migration-" + workspaceFileTimestamp(now()) +
         "-" + services_.uuids.makeRandom().uuidString() + ".json");
    bool copyWritten = false;
    // The migrated bytes once both files are written; none when a step failed.
    const auto writeMigration = [&]() -> std::optional<std::string> {
        Expected<std::string, JsonCodingError> encoded = encodeWorkspaceDocument(*migrated);
        if (!encoded) return std::nullopt;
        // Puts the new bytes through the version check, decoding and validation that a later load
        // will apply, before either file is touched.
        if (!decodeCurrent(*encoded)) return std::nullopt;
        // atomicWrite returns an error that tests true on failure, so this branch is the failing
        // one.
        if (atomicWrite(fileAccess(), bytes, copyURL)) return std::nullopt;
        // If only the second write fails, the issue can still name the copy; after an earlier
        // failure it carries no path.
        copyWritten = true;
        if (atomicWrite(fileAccess(), *encoded, fileURL_)) return std::nullopt;
        return std::move(encoded).value();
    };
    // The workspace is moved out only on success; the failure path below still reads its window
    // count for the log.
    if (std::optional<std::string> encoded = writeMigration())
        return loaded(std::move(migrated).value(), *encoded, start);

    // The failing step's error is dropped: the outcome is the same whichever step failed.
    sourceProtectionFailure_ = fileURL_;
    migrationProtectionFailure_ = true;
    const std::string text = message(WorkspacePersistenceError::migrationFailed());
    updateStatus([&](WorkspaceSaveStatus& status) {
        status.state = WorkspaceSaveStatus::State::failed;
        status.errorMessage = text;
    });
    log("migrate", schemaVersion, migrated->windows.size(), "input_output", start);
    return {std::nullopt,
            WorkspacePersistenceIssue{Category::inputOutput, text,
                                      copyWritten ? std::optional(copyURL) : std::nullopt, true, false}};
}

// The category decides the file's fate. A failed read or an unsupported version leaves it in place
// and does not try the backup; malformed JSON or a broken model rule has it moved aside, then the
// backup is tried.
WorkspaceLoadResult WorkspacePersistenceStore::loadUnusable(const WorkspaceFault& fault,
                                                            UptimeInstant start) {
    const Category category = workspacePersistenceErrorCategory(fault);
    if (category == Category::unsupportedVersion || category == Category::inputOutput) {
        // Left in place: a newer release's file or one we could not read must not be touched.
        const std::string text(category == Category::unsupportedVersion ? unsupportedVersionText
                                                                        : unreadableText);
        sourceProtectionFailure_ = fileURL_;
        // Only the state and message are edited, so the time of the last save already in the
        // status is kept.
        updateStatus([&](WorkspaceSaveStatus& status) {
            status.state = WorkspaceSaveStatus::State::failed;
            status.errorMessage = text;
        });
        log("load", std::nullopt, 0, rawValue(category), start);
        return {std::nullopt, WorkspacePersistenceIssue{category, text, std::nullopt, true, false}};
    }

    Expected<std::filesystem::path, WorkspacePersistenceError> preserved = preserveUnreadableFile(category);
    if (preserved) {
        // The path is free now, so there is nothing left there to protect.
        sourceProtectionFailure_.reset();
    } else {
        sourceProtectionFailure_ = fileURL_;
    }
    log("load", std::nullopt, 0, rawValue(category), start);
    // The bytes are still at the path that saves write to, so the backup is not offered and the
    // protection stays set.
    if (!preserved) {
        const std::string text = message(WorkspacePersistenceError::unreadableSourceNotPreserved(fileURL_));
        updateStatus([&](WorkspaceSaveStatus& status) {
            status.state = WorkspaceSaveStatus::State::failed;
            status.errorMessage = text;
        });
        return {std::nullopt, WorkspacePersistenceIssue{category, text, std::nullopt, true, false}};
    }
    std::optional<PersistedWorkspace> restored = restoreFromBackup(start);
    const bool wasRestored = restored.has_value();
    // The text tells of the original fault, and the path is where the file was moved, even when
    // the backup supplied the workspace.
    return {std::move(restored), WorkspacePersistenceIssue{category, workspacePersistenceMessage(fault),
                                                           *preserved, false, wasRestored}};
}

// Any failing step gives none without an error of its own, since the caller already has the main
// file's outcome to report. The workspace file is not rewritten here.
std::optional<PersistedWorkspace> WorkspacePersistenceStore::restoreFromBackup(UptimeInstant start) {
    const Expected<bool, std::error_code> exists = services_.fileManager.checkExists(backupURL_);
    if (!exists.hasValue() || !exists.value()) return std::nullopt;
    Expected<std::string, std::error_code> bytes = services_.fileManager.readFile(backupURL_);
    if (!bytes) return std::nullopt;
    Expected<PersistedWorkspace, WorkspaceFault> backup = decodeCurrent(*bytes);
    if (!backup) return std::nullopt;
    PersistedWorkspace workspace = backup->upgradingLegacyDefaultShortcuts();
    updateStatus([&](WorkspaceSaveStatus& status) {
        // Replaces the whole status, which clears an earlier error. The time is the snapshot's own
        // savedAt, not the moment of the restore.
        status = {WorkspaceSaveStatus::State::saved, workspace.savedAt, std::nullopt};
    });
    log("restore_backup", workspace.schemaVersion, workspace.windows.size(), "success", start);
    return workspace;
}

// backupBytes must already have decoded as the current schema, or restoreFromBackup could not use
// them. Both callers ensure it: one passes the bytes just decoded, the other those checked in
// migrate.
WorkspaceLoadResult WorkspacePersistenceStore::loaded(PersistedWorkspace workspace,
                                                      const std::string& backupBytes, UptimeInstant start) {
    sourceProtectionFailure_.reset();
    migrationProtectionFailure_ = false;
    updateStatus([&](WorkspaceSaveStatus& status) {
        status = {WorkspaceSaveStatus::State::saved, workspace.savedAt, std::nullopt};
    });
    // A failed backup write is only logged; the workspace itself is good, so the load still
    // succeeds.
    if (atomicWrite(fileAccess(), backupBytes, backupURL_))
        log("backup", workspace.schemaVersion, workspace.windows.size(), "input_output", start);
    log("load", workspace.schemaVersion, workspace.windows.size(), "success", start);
    return {std::move(workspace), std::nullopt};
}

Expected<std::filesystem::path, WorkspacePersistenceError> WorkspacePersistenceStore::preserveUnreadableFile(
    WorkspacePersistenceErrorCategory category) {
    // A decoding fault gives a name starting with workspace-v1.decoding- in the same folder; the
    // UUID keeps files of the same timestamp apart.
    const std::filesystem::path destination =
        fileURL_.parent_path() /
        ("workspace-v1." + std::string(rawValue(category)) + "-" + workspaceFileTimestamp(now()) + "-" +
         services_.uuids.makeRandom().uuidString() + ".json");
    if (const std::error_code error = services_.fileManager.moveFile(fileURL_, destination))
        return Unexpected{WorkspacePersistenceError::inputOutput("preserveUnreadableWorkspace", error)};
    return destination;
}

// The edit runs under statusMutex_, so it must not call anything that takes that mutex. Offering
// inside the lock gives the observers the edits in the order they were made.
void WorkspacePersistenceStore::updateStatus(const std::function<void(WorkspaceSaveStatus&)>& edit) {
    std::lock_guard lock(statusMutex_);
    edit(saveStatus_);
    for (const auto& [id, observer] : saveObservers_) SaveObserver::offer(observer, saveStatus_);
}

WorkspaceSaveStatusSubscription WorkspacePersistenceStore::saveStatusUpdates(
    Executor& executor, UniqueFunction<void(const WorkspaceSaveStatus&)> receive) {
    auto observer = std::make_shared<SaveObserver>(executor, std::move(receive));
    std::uint64_t id = 0;
    {
        // Registration and the first offer share one lock, so the subscriber starts from the
        // current status and no edit falls between the two.
        std::lock_guard lock(statusMutex_);
        id = ++nextObserverID_;
        saveObservers_.emplace(id, observer);
        SaveObserver::offer(observer, saveStatus_);
    }
    // The weak pointer keeps a subscription from holding the store alive; marking the observer as
    // ended works even after the store is gone.
    return WorkspaceSaveStatusSubscription([store = weak_from_this(), observer, id] {
        {
            // Released before removeSaveObserver takes statusMutex_. updateStatus locks in the
            // opposite order, statusMutex_ first, so holding both here could deadlock.
            std::lock_guard lock(observer->mutex);
            observer->ended = true;
        }
        if (auto strong = store.lock()) strong->removeSaveObserver(id);
    });
}

// A delivery already posted still holds the observer after this; the ended mark is what silences
// it.
void WorkspacePersistenceStore::removeSaveObserver(std::uint64_t id) {
    std::lock_guard lock(statusMutex_);
    saveObservers_.erase(id);
}

}  // namespace quorvane

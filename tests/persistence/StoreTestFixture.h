/*
 * Gives each test its own temporary folder, a store working in it, and helpers that run the
 * store's tasks to completion on the test's own executor. A test arranges files or faults, calls a
 * helper, then looks at the result, the files on disk or the captured log. Files are arranged
 * directly on disk, past the store, so a test can present content the store did not write. Nothing
 * waits for real time: work that depends on the clock moves when a test calls `advance`.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PersistenceTestSupport.h"
#include "async/InlineBackgroundPool.h"
#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "persistence/WorkspacePersistenceStore.h"
#include "platform/LogSinking.h"
#include "platform/sim/CaptureLogSink.h"
#include "platform/sim/SimUuidGenerator.h"

namespace quorvane::testing {

// A store over a real temporary folder, with injectable file-system failures, virtual time and captured
// log lines.
template <class Pool = InlineBackgroundPool>
class BasicStoreTest : public ::testing::Test {
protected:
    // Runs after the member initializers, so `store` already exists when the wall time is set.
    BasicStoreTest() { clock.setWallNow(WallTime{787100000}); }

    // Calling this again gives a second store on the same path and collaborators, which is how a
    // test loads the same folder afresh.
    std::shared_ptr<WorkspacePersistenceStore> makeStore() {
        return WorkspacePersistenceStore::make(file(), knownProjectIDs(),
                                               {files, replacer, uuids, clock, clock, executor, pool});
    }
    static std::unordered_set<ProjectID> knownProjectIDs() {
        std::unordered_set<ProjectID> ids;
        for (const VirtualProject& project : VirtualProject::defaultProjects()) ids.insert(project.id);
        return ids;
    }

    std::filesystem::path folder() const { return temporary.path() / "com.ulvek.quorvane"; }
    std::filesystem::path file() const { return folder() / "workspace-v1.json"; }
    std::filesystem::path backup() const { return folder() / "workspace-v1.last-known-good.json"; }

    static std::string encoded(const PersistedWorkspace& workspace) {
        return encodeWorkspaceDocument(workspace).value();
    }
    void writeWorkspaceFile(const std::string& text) {
        std::filesystem::create_directories(folder());
        writeText(file(), text);
    }
    void writeBackupFile(const std::string& text) {
        std::filesystem::create_directories(folder());
        writeText(backup(), text);
    }

    WorkspaceLoadResult load() { return runTask(executor, store->load()); }
    std::optional<WorkspacePersistenceError> save(PersistedWorkspace workspace) {
        return runTask(executor, store->save(std::move(workspace)));
    }
    void scheduleFrameOnlySave(PersistedWorkspace workspace) {
        runTask(executor, store->scheduleFrameOnlySave(std::move(workspace)));
    }
    std::optional<WorkspacePersistenceError> flush() {
        return runTask(executor, store->flushPendingFrameSave());
    }
    // The clock moves first, so work that has become due runs before this returns.
    void advance(double seconds) {
        clock.advance(durationFromSeconds(seconds));
        executor.runUntilIdle();
    }

    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        for (const LogEntry& entry : logs->entries()) lines.push_back(entry.message);
        return lines;
    }
    // Collects every status the store publishes, as a subscriber on the executor.
    std::vector<WorkspaceSaveStatus>& recordStatuses() {
        // The returned reference is to the member, so it keeps growing as later statuses arrive. A
        // second call replaces the subscription but keeps what was collected.
        subscription = store->saveStatusUpdates(
            executor, [this](const WorkspaceSaveStatus& status) { statuses.push_back(status); });
        executor.runUntilIdle();
        return statuses;
    }

    TemporaryFolder temporary;
    FaultyFileSystem files;
    FaultyReplacer replacer;
    SimUuidGenerator uuids;
    VirtualClock clock;
    ManualExecutor executor;
    Pool pool;
    std::shared_ptr<CaptureLogSink> logs = std::make_shared<CaptureLogSink>();
    // Installed before `store` is built, so lines logged while making it are captured too.
    ScopedLogSink scopedLogs{logs};
    // Calls `makeStore()` during construction, so everything it uses must be declared above.
    std::shared_ptr<WorkspacePersistenceStore> store = makeStore();
    std::vector<WorkspaceSaveStatus> statuses;
    // Declared after `statuses` so that it is destroyed first, while the vector its callback
    // appends to still exists.
    WorkspaceSaveStatusSubscription subscription;
};

using StoreTest = BasicStoreTest<>;

}  // namespace quorvane::testing

/*
 * Sets up the workspace store so that a benchmark can time its real file work. Clock, identifiers
 * and background pool are substitutes, and tasks run on the calling thread through the store's
 * executor.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "async/InlineBackgroundPool.h"
#include "async/ManualExecutor.h"
#include "async/TaskHandle.h"
#include "async/VirtualClock.h"
#include "persistence/WorkspaceFileSystem.h"
#include "persistence/WorkspacePersistenceStore.h"
#include "platform/sim/SimUuidGenerator.h"

// The workspace file store on a fresh temporary folder with the real file system, everything else inline:
// what a save of the program costs, without the program.
namespace quorvane::bench {

// The task must be able to end by running this executor alone: the queue is run until idle once,
// and the result is then read without a check.
template <class T>
T runTask(ManualExecutor& executor, Task<T> task) {
    std::optional<T> result;
    // The lambda takes its task and target as parameters, which live in the coroutine's frame;
    // captures would die with the temporary lambda while the coroutine was still suspended.
    spawn(executor, [](Task<T> inner, std::optional<T>& out) -> Task<void> {
        out.emplace(co_await std::move(inner));
    }(std::move(task), result));
    executor.runUntilIdle();
    return std::move(*result);
}

struct WorkspaceStoreOnDisk {
    WorkspaceStoreOnDisk() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        // By now mkdtemp has written the real folder name into the pattern.
        folder = pattern;
        store = WorkspacePersistenceStore::make(folder / "com.ulvek.quorvane" / "workspace-v1.json", {},
                                                {files, replacer, uuids, clock, clock, executor, pool});
    }
    ~WorkspaceStoreOnDisk() {
        // The error code selects the overload that reports failures instead of throwing from a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // A copy would remove the same folder a second time.
    WorkspaceStoreOnDisk(const WorkspaceStoreOnDisk&) = delete;
    WorkspaceStoreOnDisk& operator=(const WorkspaceStoreOnDisk&) = delete;

    std::filesystem::path folder;
    SystemWorkspaceFileSystem files;
    POSIXWorkspaceAtomicFileReplacer replacer;
    SimUuidGenerator uuids;
    VirtualClock clock;
    ManualExecutor executor;
    InlineBackgroundPool pool;
    std::shared_ptr<WorkspacePersistenceStore> store;
};

}  // namespace quorvane::bench

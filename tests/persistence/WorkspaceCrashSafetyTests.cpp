/*
 * Kills a process in the middle of saving, again and again, and checks that the workspace file
 * still loads. A forked child saves in an endless loop and sends one byte through a pipe for each
 * write step. The parent counts bytes up to the round's target, kills the child, waits for its end
 * and then loads the file with a new store. All rounds share one file, so each starts from what
 * the last kill left behind.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

#include "PersistenceTestSupport.h"
#include "async/InlineBackgroundPool.h"
#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "persistence/WorkspacePersistenceStore.h"
#include "platform/sim/SimUuidGenerator.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;

// Tells the parent process, through a pipe, each time a durable write reaches its next step.
class ReportingFileSystem final : public WorkspaceFileSystemAccessing, public WorkspaceAtomicFileReplacing {
public:
    // A negative `pipe` turns reporting off, for the stores the parent runs itself.
    explicit ReportingFileSystem(int pipe) : pipe_(pipe) {}

    Expected<bool, std::error_code> checkExists(const std::filesystem::path& path) override {
        return files_.checkExists(path);
    }
    Expected<std::string, std::error_code> readFile(const std::filesystem::path& path) override {
        return files_.readFile(path);
    }
    std::error_code createPrivateFolder(const std::filesystem::path& folder) override {
        return files_.createPrivateFolder(folder);
    }
    std::error_code writeNewFile(const std::filesystem::path& path, std::string_view bytes) override {
        report();
        return files_.writeNewFile(path, bytes);
    }
    std::error_code synchronizeFile(const std::filesystem::path& path) override {
        report();
        return files_.synchronizeFile(path);
    }
    std::error_code removeFile(const std::filesystem::path& path) override { return files_.removeFile(path); }
    std::error_code moveFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return files_.moveFile(from, to);
    }
    std::size_t removeLeftoverFiles(const std::filesystem::path& folder,
                                    const std::function<bool(std::string_view name)>& isLeftover) override {
        return files_.removeLeftoverFiles(folder, isLeftover);
    }
    std::optional<WorkspacePersistenceError> replaceItem(const std::filesystem::path& destination,
                                                         const std::filesystem::path& temporary) override {
        // Reports on both sides of the replacement, so a kill can also fall right after it. With
        // one report each for writing and synchronizing, a durable write has four steps, and the
        // eight of a save over an existing file are two such writes.
        report();
        auto failure = replacer_.replaceItem(destination, temporary);
        report();
        return failure;
    }

private:
    void report() const {
        // The write does not wait for the parent to read, so the child may already be past the
        // counted step when the kill arrives.
        if (pipe_ >= 0 && ::write(pipe_, "s", 1) != 1) ::_exit(3);
    }

    int pipe_;
    SystemWorkspaceFileSystem files_;
    POSIXWorkspaceAtomicFileReplacer replacer_;
};

// A store on `file` that writes through `files`; the rest is virtual and runs inline.
struct StoreHarness {
    StoreHarness(const std::filesystem::path& file, ReportingFileSystem& files, std::uint64_t firstUuid)
        : uuids(firstUuid),
          store(WorkspacePersistenceStore::make(file, {},
                                                {files, files, uuids, clock, clock, executor, pool})) {}

    SimUuidGenerator uuids;
    VirtualClock clock;
    ManualExecutor executor;
    InlineBackgroundPool pool;
    std::shared_ptr<WorkspacePersistenceStore> store;
};

// Leaves only through `_exit`, so the child never returns into the test runner and never runs the
// destructor of the parent's `TemporaryFolder`.
[[noreturn]] void saveForever(const std::filesystem::path& file, int pipe, std::uint64_t round) {
    ReportingFileSystem files(pipe);
    // Starts each round's identifiers a million apart: round 1 at 2,000,000, round 2 at 3,000,000.
    // The names of temporary files left by an earlier child are thus not met again.
    StoreHarness harness(file, files, (round + 1) * 1'000'000);
    for (std::uint64_t index = 0;; ++index) {
        // The first argument moves through 1 to 12, for example 2 and then 9 in round 1. The time
        // rises by one with each save and by 1000 with each round, which the parent's comparison
        // of `savedAt` depends on.
        const PersistedWorkspace workspace = sampleWorkspace(
            1 + (index * 7 + round) % 12, 787000000.0 + static_cast<double>(round * 1000 + index));
        if (runTask(harness.executor, harness.store->save(workspace))) ::_exit(2);
    }
}

TEST(WorkspaceCrashSafetyTest, KillingASaveLoopAtAnyStepLeavesAWorkspaceThatLoads) {
    TemporaryFolder temporary;
    const std::filesystem::path file = temporary.path() / "com.ulvek.quorvane" / "workspace-v1.json";
    ReportingFileSystem quiet(-1);
    {
        // Saves once before any fork, so even a kill at the very first step leaves something to
        // load.
        StoreHarness first(file, quiet, 1);
        ASSERT_EQ(runTask(first.executor, first.store->save(sampleWorkspace())), std::nullopt);
    }

    constexpr int kills = 50;
    Timestamp lastLoaded = 0;
    for (int round = 0; round < kills; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            saveForever(file, fds[1], static_cast<std::uint64_t>(round) + 1);
        }
        ::close(fds[1]);
        // Let the child pass a different number of write steps each round (a save over an existing file has
        // eight).
        const int steps = 1 + (round * 5) % 23;
        // Round 0 waits for 1 step, round 1 for 6 and round 5 for 3; the first 23 rounds cover
        // every count from 1 to 23.
        for (int seen = 0; seen < steps; ++seen) {
            char step = 0;
            // Blocks until the next step. The parent has closed its own write end, so a child that
            // exits early gives a read of 0 here instead of a hang.
            ASSERT_EQ(::read(fds[0], &step, 1), 1) << "the save loop stopped in round " << round;
        }
        ::kill(child, SIGKILL);
        int status = 0;
        // Once this returns the child is gone, so nothing writes to the folder while it is
        // examined.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(fds[0]);
        // A child that left by itself, with code 2 for a failed save or 3 for a failed report,
        // does not count as killed.
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;

        StoreHarness reader(file, quiet, 900'000'000 + static_cast<std::uint64_t>(round) * 1000);
        const WorkspaceLoadResult result = runTask(reader.executor, reader.store->load());
        ASSERT_TRUE(result.workspace.has_value()) << "round " << round;
        ASSERT_EQ(result.issue, std::nullopt) << "round " << round << ": " << result.issue->message;
        // The last finished save or the one the kill interrupted, never an older one.
        EXPECT_GE(result.workspace->savedAt, lastLoaded) << "round " << round;
        lastLoaded = result.workspace->savedAt;
        // The interrupted write's temporary file is gone after the load.
        for (const std::string& name : fileNames(file.parent_path()))
            EXPECT_FALSE(name.ends_with(".tmp")) << "round " << round << ": " << name;
    }
}

}  // namespace
}  // namespace quorvane

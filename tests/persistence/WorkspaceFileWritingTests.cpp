#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "StoreTestFixture.h"
#include "async/ManualBackgroundPool.h"
#include "model/JsonCoding.h"
#include "persistence/UnavailableWorkspacePersistence.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using State = WorkspaceSaveStatus::State;

const std::string workspaceName = "workspace-v1.json";

TEST_F(StoreTest, FirstSaveCreatesPrivateFolderAndFileWithoutBackup) {
    EXPECT_EQ(save(sampleWorkspace()), std::nullopt);

    EXPECT_EQ(readText(file()), encoded(sampleWorkspace()));
    EXPECT_EQ(permissionsOf(folder()), 0700u);
    EXPECT_EQ(permissionsOf(file()), 0600u);
    EXPECT_FALSE(std::filesystem::exists(backup()));
    EXPECT_THAT(logLines(),
                ElementsAre("workspace_save schema=4 records=3 duration_ms=0.0 category=success"));
}

TEST_F(StoreTest, SaveKeepsThePreviousFileAsLastKnownGood) {
    const std::string previous = toJson(sampleWorkspace(2)).dump();
    writeWorkspaceFile(previous);
    recordStatuses();

    clock.setWallNow(WallTime{787200000});
    EXPECT_EQ(save(sampleWorkspace(5)), std::nullopt);

    EXPECT_EQ(readText(backup()), previous);
    EXPECT_EQ(readText(file()), encoded(sampleWorkspace(5)));
    EXPECT_EQ(statuses.back(), (WorkspaceSaveStatus{State::saved, 787200000, std::nullopt}));
}

// A save makes sure of its folder once for its two writes, and makes it again when it went.
TEST_F(StoreTest, EachSaveMakesSureOfItsFolderOnce) {
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        if (round == 3) std::filesystem::remove_all(folder());
        const int before = files.foldersEnsured();
        EXPECT_EQ(save(sampleWorkspace(round)), std::nullopt);
        EXPECT_EQ(files.foldersEnsured() - before, 1);
        EXPECT_EQ(readText(file()), encoded(sampleWorkspace(round)));
        EXPECT_EQ(permissionsOf(folder()), 0700u);
        if (round == 2) {
            EXPECT_EQ(readText(backup()), encoded(sampleWorkspace(1)));
        }
    }
}

TEST_F(StoreTest, RefusedSaveLeavesBothFilesAndReportsItsCategory) {
    PersistedWorkspace noProjects = sampleWorkspace(0);
    noProjects.projects.clear();
    PersistedWorkspace newerSchema = sampleWorkspace();
    newerSchema.schemaVersion = 5;
    const struct {
        const char* name;
        PersistedWorkspace workspace;
        const char* category;
    } cases[] = {
        {"broken rule", noProjects, "validation"},
        {"other schema", newerSchema, "unsupportedVersion"},
    };
    const std::string previous = encoded(sampleWorkspace(1));
    writeWorkspaceFile(previous);
    writeBackupFile("old backup");
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        logs->clear();
        recordStatuses();

        const auto failure = save(testCase.workspace);

        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(*failure, WorkspacePersistenceError::validation(*testCase.workspace.validate()));
        EXPECT_EQ(readText(file()), previous);
        EXPECT_EQ(readText(backup()), "old backup");
        EXPECT_EQ(statuses.back().state, State::failed);
        EXPECT_EQ(statuses.back().errorMessage, message(*testCase.workspace.validate()));
        EXPECT_THAT(logLines(), ElementsAre(HasSubstr(std::string("category=") + testCase.category)));
    }
}

TEST_F(StoreTest, FileSpoiledAfterTheLoadIsNeverOverwritten) {
    writeWorkspaceFile(encoded(sampleWorkspace()));
    ASSERT_TRUE(load().workspace.has_value());
    writeText(file(), "written by another program");

    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(save(sampleWorkspace(4)), WorkspacePersistenceError::unreadableSourceNotPreserved(file()));
        EXPECT_EQ(readText(file()), "written by another program");
    }
}

TEST_F(StoreTest, FailedBackupWriteFailsTheSaveBeforeTheWorkspaceFile) {
    const std::string previous = encoded(sampleWorkspace(1));
    writeWorkspaceFile(previous);
    files.inject(FileStep::write, "last-known-good", ENOSPC);

    const auto failure = save(sampleWorkspace(2));

    EXPECT_EQ(failure, WorkspacePersistenceError::inputOutput(
                           "write", std::error_code(ENOSPC, std::generic_category())));
    EXPECT_EQ(readText(file()), previous);
    EXPECT_EQ(files.writesOf(workspaceName), 0);
}

// A frame-only save whose workspace differs from the store's last write only in its save date, over the
// bytes of that write, changes nothing and writes nothing. Any other change, a file another program rewrote,
// or a save that is not frame-only is written.
TEST_F(StoreTest, AFrameOnlySaveOfTheWorkspaceTheFileHoldsButForItsDateWritesNothing) {
    const auto dated = [](std::size_t records, Timestamp savedAt) {
        PersistedWorkspace workspace = sampleWorkspace(records);
        workspace.savedAt = savedAt;
        return workspace;
    };
    EXPECT_EQ(save(dated(3, 787000000)), std::nullopt);
    const std::string written = readText(file());
    recordStatuses();
    logs->clear();
    clock.setWallNow(WallTime{787200000});

    scheduleFrameOnlySave(dated(3, 787000100));
    EXPECT_EQ(flush(), std::nullopt);
    EXPECT_EQ(files.writesOf(workspaceName), 1);
    EXPECT_EQ(readText(file()), written);
    EXPECT_FALSE(std::filesystem::exists(backup()));
    EXPECT_EQ(statuses.back(), (WorkspaceSaveStatus{State::saved, 787200000, std::nullopt}));
    EXPECT_THAT(logLines(), ::testing::Not(::testing::Contains(HasSubstr("workspace_save"))));

    const struct {
        const char* name;
        std::function<void()> before;
        PersistedWorkspace workspace;
        bool frameOnly;
    } cases[] = {
        {"another workspace", [] {}, dated(4, 787000200), true},
        {"the same workspace over a file another program wrote",
         [&] { writeWorkspaceFile(toJson(dated(4, 787000250)).dump()); }, dated(4, 787000300), true},
        {"the same workspace saved, not frame-only", [] {}, dated(4, 787000400), false},
    };
    int writes = 1;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.before();
        const std::string previous = readText(file());
        if (testCase.frameOnly) {
            scheduleFrameOnlySave(testCase.workspace);
            EXPECT_EQ(flush(), std::nullopt);
        } else {
            EXPECT_EQ(save(testCase.workspace), std::nullopt);
        }
        EXPECT_EQ(files.writesOf(workspaceName), ++writes);
        EXPECT_EQ(readText(file()), encoded(testCase.workspace));
        EXPECT_EQ(readText(backup()), previous);
    }
}

TEST_F(StoreTest, FrameOnlySavesCoalesceToTheNewest) {
    recordStatuses();
    for (std::size_t records : {1, 2, 3}) {
        scheduleFrameOnlySave(sampleWorkspace(records));
        EXPECT_EQ(statuses.back().state, State::pending);
        advance(0.1);
    }
    advance(0.19);
    EXPECT_EQ(files.writesOf(workspaceName), 0);
    EXPECT_EQ(statuses.back().state, State::pending);

    advance(0.01);
    EXPECT_EQ(files.writesOf(workspaceName), 1);
    EXPECT_EQ(readText(file()), encoded(sampleWorkspace(3)));
    EXPECT_EQ(statuses.back().state, State::saved);
    advance(1);
    EXPECT_EQ(files.writesOf(workspaceName), 1);
}

TEST_F(StoreTest, SaveDropsAndFlushWritesTheWaitingFrameOnlySave) {
    scheduleFrameOnlySave(sampleWorkspace(1));
    EXPECT_EQ(save(sampleWorkspace(2)), std::nullopt);
    advance(1);
    EXPECT_EQ(files.writesOf(workspaceName), 1);
    EXPECT_EQ(readText(file()), encoded(sampleWorkspace(2)));

    scheduleFrameOnlySave(sampleWorkspace(3));
    EXPECT_EQ(flush(), std::nullopt);
    EXPECT_EQ(readText(file()), encoded(sampleWorkspace(3)));
    advance(1);
    EXPECT_EQ(files.writesOf(workspaceName), 2);

    recordStatuses();
    const std::size_t seen = statuses.size();
    EXPECT_EQ(flush(), std::nullopt);
    EXPECT_EQ(files.writesOf(workspaceName), 2);
    EXPECT_EQ(statuses.size(), seen);
}

TEST_F(StoreTest, FailedDelayedWriteWaitsForTheNextFlush) {
    recordStatuses();
    replacer.failingName = workspaceName;
    scheduleFrameOnlySave(sampleWorkspace(2));
    advance(0.3);
    EXPECT_EQ(statuses.back().state, State::failed);
    EXPECT_FALSE(std::filesystem::exists(file()));

    replacer.failingName.reset();
    advance(5);
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(flush(), std::nullopt);
    EXPECT_EQ(readText(file()), encoded(sampleWorkspace(2)));
}

TEST_F(StoreTest, StatusStreamKeepsOnlyTheNewestAndEndsWithItsSubscription) {
    recordStatuses();
    EXPECT_EQ(save(sampleWorkspace()), std::nullopt);
    // "saving" and "saved" were both published before the receiver ran: only the newest arrives.
    EXPECT_THAT(statuses, ElementsAre(WorkspaceSaveStatus{},
                                      WorkspaceSaveStatus{State::saved, 787100000, std::nullopt}));

    subscription.reset();
    scheduleFrameOnlySave(sampleWorkspace());
    EXPECT_EQ(flush(), std::nullopt);
    EXPECT_EQ(statuses.size(), 2u);
}

// File work held on a manual pool, so a delayed frame save can be caught between its delay and its write.
class HeldStoreTest : public BasicStoreTest<ManualBackgroundPool> {
protected:
    void settle() {
        while (executor.runUntilIdle() + pool.runAll() > 0) {
        }
    }
    void frameOnly(std::size_t records) {
        spawn(executor, store->scheduleFrameOnlySave(sampleWorkspace(records)));
    }
    void advanceAndSettle(double seconds) {
        clock.advance(durationFromSeconds(seconds));
        settle();
    }
};

TEST_F(HeldStoreTest, LateDelayedSaveDoesNotForgetItsSuccessor) {
    frameOnly(1);
    settle();
    advanceAndSettle(0.29);
    // The next request reaches the file strand first; then the first delay runs out and its write queues
    // behind it.
    frameOnly(2);
    executor.runUntilIdle();
    clock.advance(durationFromSeconds(0.01));
    executor.runUntilIdle();
    settle();
    EXPECT_EQ(files.writesOf(workspaceName), 1);
    EXPECT_EQ(readText(file()), encoded(sampleWorkspace(2)));

    // A third request must still replace the second request's delayed save.
    advanceAndSettle(0.1);
    frameOnly(3);
    settle();
    advanceAndSettle(0.25);
    EXPECT_EQ(files.writesOf(workspaceName), 1);
    advanceAndSettle(0.05);
    EXPECT_EQ(files.writesOf(workspaceName), 2);
    EXPECT_EQ(readText(file()), encoded(sampleWorkspace(3)));
}

TEST(UnavailableWorkspacePersistenceTest, LoadsBlockAndSavesFail) {
    ManualExecutor executor;
    const WorkspacePersistenceError error = WorkspacePersistenceStore::defaultFileURL(std::nullopt).error();
    UnavailableWorkspacePersistence persistence(error);

    const WorkspaceLoadResult result = runTask(executor, persistence.load());
    EXPECT_EQ(result.workspace, std::nullopt);
    EXPECT_EQ(result.issue,
              (WorkspacePersistenceIssue{WorkspacePersistenceErrorCategory::inputOutput,
                                         "Workspace file access failed. Check storage access and "
                                         "available disk space, then retry saving.",
                                         std::nullopt, true, false}));
    EXPECT_EQ(runTask(executor, persistence.save(sampleWorkspace())), error);
    EXPECT_EQ(runTask(executor, persistence.flushPendingFrameSave()), error);
    runTask(executor, persistence.scheduleFrameOnlySave(sampleWorkspace()));
    EXPECT_EQ(runTask(executor, persistence.flushPendingFrameSave()), error);
}

}  // namespace
}  // namespace quorvane

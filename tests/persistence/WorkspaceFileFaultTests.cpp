#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "StoreTestFixture.h"
#include "persistence/WorkspaceFilePrimitives.h"

// The workspace folder and file as a hostile disk leaves them: unsearchable or looping paths, special files
// in the file's place, a file where the folder should be, and temporary files left by a crash.
namespace quorvane {
namespace {

using namespace quorvane::testing;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Category = WorkspacePersistenceErrorCategory;

constexpr const char* unreadableText =
    "The workspace file could not be read. It was left unchanged and saves are paused. Check storage access, "
    "then relaunch Quorvane.";

const WorkspaceLoadResult blockedLoad{
    std::nullopt,
    WorkspacePersistenceIssue{Category::inputOutput, unreadableText, std::nullopt, true, false}};

// The kind and identity of whatever lies at `path` (links not followed), to show it was left alone.
struct Untouched {
    explicit Untouched(const std::filesystem::path& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) {
            mode = info.st_mode;
            inode = info.st_ino;
        }
    }
    friend bool operator==(const Untouched&, const Untouched&) = default;
    mode_t mode = 0;
    ino_t inode = 0;
};

// A path that cannot be examined or is not what it should be is never taken for "no workspace yet": the
// load reports it, leaves it alone and blocks saves, so a first save cannot replace a file it could not see.
TEST_F(StoreTest, PathThatCannotBeExaminedBlocksInsteadOfStartingOver) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        // What must be left as it was.
        std::filesystem::path kept;
    } cases[] = {
        {"workspace file is a link loop (ELOOP)",
         [&] {
             std::filesystem::create_directories(folder());
             std::filesystem::create_symlink(file().filename(), file());
         },
         file()},
        {"data folder is a link loop (ELOOP)",
         [&] { std::filesystem::create_directory_symlink(folder().filename(), folder()); }, folder()},
        {"data folder is a regular file (ENOTDIR)", [&] { writeText(folder(), "someone else's file"); },
         folder()},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::filesystem::remove_all(folder());
        testCase.arrange();
        const Untouched before(testCase.kept);
        store = makeStore();

        EXPECT_EQ(load(), blockedLoad);
        EXPECT_EQ(save(sampleWorkspace()), WorkspacePersistenceError::unreadableSourceNotPreserved(file()));
        EXPECT_EQ(Untouched(testCase.kept), before);
    }
}

TEST_F(StoreTest, DataFolderThatCannotBeSearchedBlocksInsteadOfStartingOver) {
    if (::geteuid() == 0) GTEST_SKIP() << "root searches any folder; the link-loop cases cover this path";
    writeWorkspaceFile(encoded(sampleWorkspace(2)));
    std::filesystem::permissions(folder(), std::filesystem::perms::owner_read);

    EXPECT_EQ(load(), blockedLoad);
    EXPECT_EQ(save(sampleWorkspace()), WorkspacePersistenceError::unreadableSourceNotPreserved(file()));

    std::filesystem::permissions(folder(), std::filesystem::perms::owner_all);
    EXPECT_EQ(readText(file()), encoded(sampleWorkspace(2)));
}

// A file where the data folder should be is neither taken for the folder nor given the folder's mode.
TEST_F(StoreTest, SaveNeverTakesAFileForTheDataFolder) {
    writeText(folder(), "someone else's file");
    ::chmod(folder().c_str(), 0644);

    const auto failure = save(sampleWorkspace());

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->operation, "createDirectory");
    EXPECT_EQ(failure->code, ENOTDIR);
    EXPECT_EQ(permissionsOf(folder()), 0644u);
    EXPECT_EQ(readText(folder()), "someone else's file");
}

// Anything but a regular file of sensible size in the workspace file's place is read without blocking and
// without reading it whole, reported, and left where it is.
TEST_F(StoreTest, SpecialOrHugeFileIsLeftInPlaceAndBlocksSaving) {
    const struct {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"named pipe without a writer", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); }},
        {"link to an endless device", [&] { std::filesystem::create_symlink("/dev/zero", file()); }},
        {"folder", [&] { std::filesystem::create_directory(file()); }},
        {"regular file above the size limit",
         [&] {
             writeText(file(), "{");
             std::filesystem::resize_file(file(), SystemWorkspaceFileSystem::maximumFileSize + 1);
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        testCase.arrange();
        const Untouched before(file());
        store = makeStore();

        EXPECT_EQ(load(), blockedLoad);
        EXPECT_EQ(save(sampleWorkspace()), WorkspacePersistenceError::unreadableSourceNotPreserved(file()));
        EXPECT_EQ(Untouched(file()), before);
        EXPECT_THAT(fileNames(folder()), ElementsAre("workspace-v1.json"));
    }
}

TEST_F(StoreTest, SpecialFileAppearingAfterTheLoadFailsTheSave) {
    ASSERT_EQ(load(), WorkspaceLoadResult{});
    std::filesystem::create_directories(folder());
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);

    const auto failure = save(sampleWorkspace());

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->operation, "read");
    EXPECT_FALSE(std::filesystem::exists(backup()));
    EXPECT_TRUE(std::filesystem::is_fifo(file()));
}

// Temporary files of interrupted durable writes are removed at the next load; nothing else is.
TEST_F(StoreTest, LoadRemovesOnlyLeftoverTemporaryFilesOfItsOwnWrites) {
    const std::string uuid = "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3";
    const std::vector<std::string> leftovers = {
        ".workspace-v1.json." + uuid + ".tmp",
        ".workspace-v1.last-known-good.json.00000000-0000-4000-8000-000000000001.tmp",
    };
    const std::vector<std::string> others = {
        ".workspace-v1.json.0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3.tmp",  // not how this system names them
        ".workspace-v1.json.0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D.tmp",   // one digit short
        ".workspace-v1.json." + uuid + ".tmp.keep",
        ".workspace-v1.json." + uuid + ".tmpx",
        "workspace-v1.json." + uuid + ".tmp",
        ".workspace-v2.pre-migration-20241201-101010-000-" + uuid + ".json",
        ".notes.json." + uuid + ".tmp",
        "defaults.json.tmp-12-0",
    };
    for (const auto& [withWorkspace, expectedLog] :
         {std::pair{false, "category=not_found"}, std::pair{true, "category=success"}}) {
        SCOPED_TRACE(withWorkspace ? "beside a workspace file" : "without a workspace file");
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        if (withWorkspace) writeWorkspaceFile(encoded(sampleWorkspace()));
        for (const std::string& name : leftovers) writeText(folder() / name, "partial");
        for (const std::string& name : others) writeText(folder() / name, "keep");
        std::filesystem::create_directory(folder() / (".workspace-v1.json." + uuid + ".tmp.d"));
        logs->clear();
        store = makeStore();

        load();

        for (const std::string& name : leftovers)
            EXPECT_FALSE(std::filesystem::exists(folder() / name)) << name;
        for (const std::string& name : others) EXPECT_EQ(readText(folder() / name), "keep") << name;
        EXPECT_TRUE(std::filesystem::is_directory(folder() / (".workspace-v1.json." + uuid + ".tmp.d")));
        EXPECT_THAT(logLines(), Contains("Removed 2 leftover temporary workspace files"));
        EXPECT_THAT(logLines(), Contains(HasSubstr(expectedLog)));
    }
}

TEST_F(StoreTest, LoadWithoutLeftoversLogsNoCleanup) {
    writeWorkspaceFile(encoded(sampleWorkspace()));
    load();
    EXPECT_THAT(logLines(), ElementsAre(HasSubstr("category=success")));
}

}  // namespace
}  // namespace quorvane

/*
 * Checks the building blocks beneath the store: error texts and categories, the timestamp used in
 * file names, the operation log line and the durable write. The first groups compare exact
 * strings, so a change of wording or format has to be made here as well. The durable write tests
 * run `atomicWrite` on a real temporary folder and make one step fail at a time. After each
 * failure they expect the old content at the destination and no other file beside it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "PersistenceTestSupport.h"
#include "async/VirtualClock.h"
#include "persistence/WorkspaceFilePrimitives.h"
#include "persistence/WorkspacePersistenceError.h"
#include "platform/LogSinking.h"
#include "platform/sim/CaptureLogSink.h"
#include "platform/sim/SimUuidGenerator.h"

namespace quorvane {
namespace {

using ::testing::ElementsAre;
using namespace quorvane::testing;
using Category = WorkspacePersistenceErrorCategory;

// The code appears in the text only when there is one, with its sign, as in "code -2". The
// operation and the system's own description, such as "Permission denied", stay out of it.
TEST(WorkspacePersistenceErrorTest, MessagesOfEveryCase) {
    const struct {
        WorkspacePersistenceError error;
        std::string expected;
    } cases[] = {
        {WorkspacePersistenceError::inputOutput("write", 13, "Permission denied"),
         "Workspace file access failed, code 13. Check storage access and available disk space, then retry "
         "saving."},
        {WorkspacePersistenceError::inputOutput("resolveDataFolder", std::nullopt, "none"),
         "Workspace file access failed. Check storage access and available disk space, then retry saving."},
        {WorkspacePersistenceError::inputOutput("read", -2, "x"),
         "Workspace file access failed, code -2. Check storage access and available disk space, then retry "
         "saving."},
        {WorkspacePersistenceError::unreadableSourceNotPreserved("/tmp/w.json"),
         "The unreadable workspace could not be preserved. Saves are blocked to protect the original file."},
        {WorkspacePersistenceError::migrationFailed(),
         "Workspace migration could not safely finish. The original file is unchanged and saves are blocked. "
         "Restart Quorvane after resolving storage access."},
        {WorkspacePersistenceError::validation(WorkspaceValidationError::unsupportedSchemaVersion(7)),
         message(WorkspaceValidationError::unsupportedSchemaVersion(7))},
        {WorkspacePersistenceError::missingFileRestoredFromBackup(),
         "The workspace file was missing. The last good copy was restored."},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(message(testCase.error), testCase.expected);
        // The same text must come out when the error is passed as a general `WorkspaceFault`.
        EXPECT_EQ(workspacePersistenceMessage(testCase.error), testCase.expected);
    }
}

// A validation error gets the same category and message whether it comes bare or wrapped in a
// `WorkspacePersistenceError`. Among validation errors an unsupported schema version has a
// category of its own. A JSON error gets one general sentence, so its detail, here "No value for
// schemaVersion", is not passed on.
TEST(WorkspacePersistenceErrorTest, CategoriesAndLoadMessages) {
    const WorkspaceValidationError noProjects{WorkspaceValidationError::Kind::noProjects};
    const struct {
        WorkspaceFault fault;
        Category category;
        std::string message;
    } cases[] = {
        {WorkspaceValidationError::unsupportedSchemaVersion(5), Category::unsupportedVersion,
         message(WorkspaceValidationError::unsupportedSchemaVersion(5))},
        {noProjects, Category::validation, message(noProjects)},
        {WorkspacePersistenceError::validation(WorkspaceValidationError::unsupportedSchemaVersion(0)),
         Category::unsupportedVersion, message(WorkspaceValidationError::unsupportedSchemaVersion(0))},
        {WorkspacePersistenceError::validation(noProjects), Category::validation, message(noProjects)},
        {JsonCodingError{JsonCodingError::Kind::keyNotFound, "", "No value for schemaVersion"},
         Category::decoding, "The workspace file is not valid supported workspace JSON."},
        {WorkspacePersistenceError::unreadableSourceNotPreserved("/w.json"), Category::inputOutput,
         message(WorkspacePersistenceError::unreadableSourceNotPreserved("/w.json"))},
        {WorkspacePersistenceError::migrationFailed(), Category::inputOutput,
         message(WorkspacePersistenceError::migrationFailed())},
        {WorkspacePersistenceError::missingFileRestoredFromBackup(), Category::inputOutput,
         message(WorkspacePersistenceError::missingFileRestoredFromBackup())},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(workspacePersistenceErrorCategory(testCase.fault), testCase.category) << testCase.message;
        EXPECT_EQ(workspacePersistenceMessage(testCase.fault), testCase.message);
    }
}

// The lookup is sensitive to case and spelling, and an unknown string gives no value instead of a
// default category.
TEST(WorkspacePersistenceErrorTest, CategoryRawValuesAreExact) {
    EXPECT_EQ(enumFromRawValue<Category>("inputOutput"), Category::inputOutput);
    EXPECT_EQ(enumFromRawValue<Category>("unsupportedVersion"), Category::unsupportedVersion);
    EXPECT_EQ(enumFromRawValue<Category>("input_output"), std::nullopt);
    EXPECT_EQ(enumFromRawValue<Category>("Decoding"), std::nullopt);
}

// Wall time counts seconds from the start of 2001 in UTC, so 0.5 is half a second into that year.
// In the second case 31 + 2 whole days pass January and reach 3 February.
TEST(WorkspaceFileTimestampTest, UtcWithMilliseconds) {
    EXPECT_EQ(workspaceFileTimestamp(WallTime{0.5}), "20010101-000000-500");
    // 2001-02-03 04:05:06.250 UTC.
    EXPECT_EQ(workspaceFileTimestamp(WallTime{(31 + 2) * 86400.0 + 4 * 3600 + 5 * 60 + 6.25}),
              "20010203-040506-250");
    // Times before 2001 round down to the earlier second: -0.25 is second 59 of the last minute of
    // 2000 plus 750 milliseconds. Cutting toward zero would give the wrong second.
    EXPECT_EQ(workspaceFileTimestamp(WallTime{-0.25}), "20001231-235959-750");
}

// The duration runs from the given start to the clock's present time, in milliseconds with one
// decimal: 3400 microseconds become 3.4. The second call starts at the present time and gives 0.0,
// and its absent schema version is written as "unknown".
TEST(WorkspaceOperationLogTest, OneLinePerOperation) {
    auto sink = std::make_shared<CaptureLogSink>();
    ScopedLogSink scoped(sink);
    VirtualClock clock;
    const UptimeInstant start = clock.uptime();
    clock.advance(std::chrono::microseconds(3400));
    logWorkspaceOperation("save", 4, 12, "success", start, clock);
    logWorkspaceOperation("load", std::nullopt, 0, "not_found", clock.uptime(), clock);

    const auto entries = sink->entries();
    // Stops the test here if a line is missing, since the checks below index into the entries.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "workspace_save schema=4 records=12 duration_ms=3.4 category=success");
    EXPECT_EQ(entries[0].category, "persistence");
    // A save that succeeded is detail below the level the log keeps; a load, or a failure, is not.
    EXPECT_EQ(entries[0].level, LogLevel::debug);
    EXPECT_EQ(entries[1].message,
              "workspace_load schema=unknown records=0 duration_ms=0.0 category=not_found");
    EXPECT_EQ(entries[1].level, LogLevel::notice);
}

class DurableWriteTest : public ::testing::Test {
protected:
    // Refers to the fixture's own members, so a fault set on `files` or `replacer` acts on the
    // next write, and `files` can be asked afterwards what it saw.
    WorkspaceFileAccess access() { return {files, replacer, uuids}; }
    // Two levels below the temporary folder, and neither exists at first. A test that does not
    // create them relies on `atomicWrite` to do so.
    std::filesystem::path folderPath() const { return temporary.path() / "data" / "com.ulvek.quorvane"; }
    std::filesystem::path destination() const { return folderPath() / "workspace-v1.json"; }

    TemporaryFolder temporary;
    FaultyFileSystem files;
    FaultyReplacer replacer;
    SimUuidGenerator uuids;
};

TEST_F(DurableWriteTest, CreatesPrivateFolderAndFileWithoutLeftovers) {
    std::filesystem::create_directories(folderPath());
    // Starts with a folder others can read, to show that a write narrows the mode of a folder that
    // already exists.
    std::filesystem::permissions(folderPath(), std::filesystem::perms(0755));

    ASSERT_EQ(atomicWrite(access(), "first", destination()), std::nullopt);
    // The first write meets no destination, the second replaces one; both must end with the same
    // modes and a single file.
    ASSERT_EQ(atomicWrite(access(), "second", destination()), std::nullopt);

    EXPECT_EQ(readText(destination()), "second");
    EXPECT_EQ(permissionsOf(folderPath()), 0700u);
    EXPECT_EQ(permissionsOf(destination()), 0600u);
    // Private before it was flushed and renamed into place.
    EXPECT_THAT(files.modesAtSynchronize(), ElementsAre(0600u, 0600u));
    EXPECT_THAT(fileNames(folderPath()), ElementsAre("workspace-v1.json"));
}

// Each case names the step to break, the code it fails with and the operation the error must
// report. For "rename" the fault goes into the replacer, and the `step` value of that row is not
// used.
TEST_F(DurableWriteTest, FailedStepLeavesDestinationAndNoTemporaryFile) {
    const struct {
        const char* name;
        FileStep step;
        bool failRename;
        int code;
        const char* operation;
    } cases[] = {
        {"read-only folder", FileStep::write, false, EROFS, "write"},
        {"flush", FileStep::synchronize, false, EIO, "synchronize"},
        {"rename", FileStep::read, true, EXDEV, "replace"},
        {"folder", FileStep::createFolder, false, EACCES, "createDirectory"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Faults of the previous case must go first, or the write of "good" that sets up this one
        // would fail.
        files.clearFaults();
        replacer.failingName.reset();
        ASSERT_EQ(atomicWrite(access(), "good", destination()), std::nullopt);

        if (testCase.failRename) {
            // The replacer fails by file name, here that of the destination.
            replacer.failingName = "workspace-v1.json";
            replacer.code = testCase.code;
        } else {
            // For the folder case this works although the folder is already there, because
            // `atomicWrite` asks for the folder on every write.
            files.inject(testCase.step, "", testCase.code);
        }
        const auto failure = atomicWrite(access(), "new bytes", destination());

        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind, WorkspacePersistenceError::Kind::inputOutput);
        EXPECT_EQ(failure->operation, testCase.operation);
        EXPECT_EQ(failure->code, testCase.code);
        // "good" was written in full before the fault, so any trace of "new bytes" would mean the
        // destination was touched too early.
        EXPECT_EQ(readText(destination()), "good");
        EXPECT_THAT(fileNames(folderPath()), ElementsAre("workspace-v1.json"));
    }
}

// The process ending at once (its X server gone) while a save is between its flush and its rename: the
// temporary file goes, the rename finds nothing, and the destination keeps its complete previous content.
TEST_F(DurableWriteTest, AnEndThatCannotWaitRemovesTheTemporaryFileOfAWriteUnderWay) {
    // Stands in for the rename step, which runs after the temporary file is written and flushed.
    // It removes that file as an ending process would, then lets the real replacer try, which
    // fails because its source is gone.
    struct EndingReplacer final : WorkspaceAtomicFileReplacing {
        std::optional<WorkspacePersistenceError> replaceItem(
            const std::filesystem::path& destination, const std::filesystem::path& temporary) override {
            removeTemporaryFilesOfWritesUnderWay();
            return POSIXWorkspaceAtomicFileReplacer().replaceItem(destination, temporary);
        }
    } ending;
    ASSERT_EQ(atomicWrite(access(), "good", destination()), std::nullopt);

    const auto failure = atomicWrite({files, ending, uuids}, "half-torn", destination());

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->operation, "replace");
    EXPECT_EQ(readText(destination()), "good");
    EXPECT_THAT(fileNames(folderPath()), ElementsAre("workspace-v1.json"));
    // Writes that completed are no longer under way: a later end removes nothing of theirs.
    removeTemporaryFilesOfWritesUnderWay();
    // If the finished write were still registered, the call above might take the file or report on
    // it; the content must be as before.
    EXPECT_EQ(readText(destination()), "good");
}

// Creating a file must fail when the name is taken, so a clash of temporary names ends in an error
// and never overwrites another file. Uses the system implementation directly, without the
// fixture's fault injection.
TEST_F(DurableWriteTest, NewFileIsNeverOpenedOverAnExistingOne) {
    SystemWorkspaceFileSystem system;
    std::filesystem::create_directories(folderPath());
    writeText(destination(), "kept");
    EXPECT_EQ(system.writeNewFile(destination(), "other"), std::make_error_code(std::errc::file_exists));
    EXPECT_EQ(readText(destination()), "kept");
}

}  // namespace
}  // namespace quorvane

/*
 * Checks what loading does with a workspace file that is missing, current, from an older schema,
 * unsupported or unreadable, and what a save may do afterwards. A test typically puts files in the
 * fixture's folder, calls load(), and compares the result with the files left on disk, the log
 * lines or the recorded status. The two halves are linked by state in the store: a load that
 * reports `blocksSaving` makes later saves fail, so the original bytes survive. Tests that loop
 * over cases therefore make a new store for each case.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "StoreTestFixture.h"
#include "model/JsonCoding.h"
#include "persistence/WorkspaceFilePrimitives.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using Category = WorkspacePersistenceErrorCategory;
using State = WorkspaceSaveStatus::State;

constexpr const char* unsupportedText =
    "This workspace was saved by a newer version of Quorvane. Update Quorvane to continue; the file was left "
    "unchanged.";
constexpr const char* decodingText = "The workspace file is not valid supported workspace JSON.";

// Makes an older file by taking keys away from the current JSON. Version 3 loses only "projects",
// while version 2 loses "displayState" as well.
std::string legacyText(std::int64_t version, const PersistedWorkspace& workspace) {
    Json json = toJson(workspace);
    json.erase("projects");
    if (version < 3) json.erase("displayState");
    json["schemaVersion"] = version;
    return json.dump();
}

std::vector<std::string> namesStartingWith(const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::string> names;
    // Searching backwards from position 0 can match only at the start of the name, which makes
    // this a prefix test.
    for (const std::string& name : fileNames(folder))
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    return names;
}

// With neither a file nor a backup there is no issue to report: the result and the status both
// equal their defaults, and the absence shows only in the log.
TEST_F(StoreTest, NoFileStartsFromDefaultsAndChangesNothing) {
    EXPECT_EQ(load(), WorkspaceLoadResult{});
    EXPECT_THAT(logLines(),
                ElementsAre("workspace_load schema=unknown records=0 duration_ms=0.0 category=not_found"));
    EXPECT_THAT(recordStatuses(), ElementsAre(WorkspaceSaveStatus{}));
}

TEST_F(StoreTest, MissingFileBesideGoodBackupRestoresTheBackup) {
    const PersistedWorkspace good = sampleWorkspace(4, 786000000);
    writeBackupFile(encoded(good));

    const WorkspaceLoadResult result = load();

    ASSERT_TRUE(result.workspace.has_value());
    // Loading applies the shortcut upgrade to what it decodes, so the expected value needs it too.
    EXPECT_EQ(*result.workspace, good.upgradingLegacyDefaultShortcuts());
    ASSERT_TRUE(result.issue.has_value());
    EXPECT_TRUE(result.issue->restoredFromBackup);
    EXPECT_FALSE(result.issue->blocksSaving);
    // The issue describes the missing workspace file, not the restore. The log keeps the two
    // apart, with one line for the failed load and one for the successful restore.
    EXPECT_EQ(result.issue->category, Category::inputOutput);
    EXPECT_EQ(result.issue->message, "The workspace file was missing. The last good copy was restored.");
    EXPECT_THAT(logLines(),
                ElementsAre(HasSubstr("category=not_found"),
                            "workspace_restore_backup schema=4 records=4 duration_ms=0.0 category=success"));
    // The status takes its time from the restored workspace's own `savedAt`, 786000000, and not
    // from the moment of the load.
    EXPECT_THAT(recordStatuses(), ElementsAre(WorkspaceSaveStatus{State::saved, 786000000, std::nullopt}));
    // The good copy is kept until a save writes a new workspace file.
    EXPECT_EQ(save(*result.workspace), std::nullopt);
    EXPECT_EQ(readText(backup()), encoded(good));
}

TEST_F(StoreTest, CurrentFileLoadsAndItsExactBytesBecomeTheBackup) {
    const PersistedWorkspace workspace = sampleWorkspace(3, 786500000);
    // The text comes from dump() and not from encoded(), so the comparisons below check that the
    // backup is a copy of the file's text as it stands.
    const std::string compact = toJson(workspace).dump();
    writeWorkspaceFile(compact);

    const WorkspaceLoadResult result = load();

    EXPECT_EQ(result, (WorkspaceLoadResult{workspace.upgradingLegacyDefaultShortcuts(), std::nullopt}));
    EXPECT_EQ(readText(backup()), compact);
    EXPECT_EQ(readText(file()), compact);
    EXPECT_THAT(logLines(),
                ElementsAre("workspace_load schema=4 records=3 duration_ms=0.0 category=success"));
    // A subscriber that connects after the load sees the load's status first.
    EXPECT_THAT(recordStatuses(), ElementsAre(WorkspaceSaveStatus{State::saved, 786500000, std::nullopt}));
}

// Migration replaces the workspace file, and the backup receives the migrated text as well. The
// original bytes are kept in the separate pre-migration copy, which is why its content is compared
// with `legacy`.
TEST_F(StoreTest, LegacyFileIsMigratedWithACopyOfTheOriginal) {
    const std::string legacy = legacyText(2, sampleWorkspace(3));
    writeWorkspaceFile(legacy);

    const WorkspaceLoadResult result = load();

    ASSERT_TRUE(result.workspace.has_value()) << (result.issue ? result.issue->message : "");
    EXPECT_EQ(result.issue, std::nullopt);
    const std::string migrated = readText(file());
    EXPECT_EQ(migrated, encoded(*result.workspace));
    EXPECT_EQ(WorkspacePersistenceStore::decodeCurrent(migrated).value(), *result.workspace);
    EXPECT_EQ(readText(backup()), migrated);
    const auto copies = namesStartingWith(folder(), "workspace-v2.pre-migration-");
    ASSERT_EQ(copies.size(), 1u);
    // The name holds the version read from the file, here 2, and the time from the fixture's
    // clock. The part after the last dash is left unchecked.
    EXPECT_THAT(copies[0],
                StartsWith("workspace-v2.pre-migration-" + workspaceFileTimestamp(clock.wallNow()) + "-"));
    EXPECT_EQ(readText(folder() / copies[0]), legacy);
    // A later load reads the migrated file as current.
    EXPECT_EQ(load().workspace, result.workspace);
}

// The cases stop the migration at successive points. The first two fail before the copy of the
// original is complete, so the issue names no preserved file; the last two fail after it, so the
// issue points to the copy. In each case the workspace file must still hold the legacy text.
TEST_F(StoreTest, FailedMigrationLeavesTheLegacyFileAndBlocksSaving) {
    const struct {
        const char* name;
        FileStep step;
        // Picks the file that the fault hits: "pre-migration" matches the copy,
        // "workspace-v1.json" the workspace file itself.
        const char* nameContains;
        // When true, the fault is set on the replacer by file name, and `step` and `nameContains`
        // are not used.
        bool failRename;
        bool copyWritten;
    } cases[] = {
        {"read-only folder", FileStep::write, "", false, false},
        {"copy not flushed", FileStep::synchronize, "pre-migration", false, false},
        {"workspace rename", FileStep::read, "", true, true},
        {"workspace not flushed", FileStep::synchronize, "workspace-v1.json", false, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The cases share one fixture, so files, faults and log lines from the previous case are
        // cleared before a new store is made.
        std::filesystem::remove_all(folder());
        files.clearFaults();
        replacer.failingName.reset();
        logs->clear();
        store = makeStore();
        const std::string legacy = legacyText(3, sampleWorkspace(2));
        writeWorkspaceFile(legacy);
        if (testCase.failRename) {
            replacer.failingName = "workspace-v1.json";
        } else {
            // Injected after the legacy file is written, so the fault meets the migration and not
            // the setup.
            files.inject(testCase.step, testCase.nameContains, EROFS);
        }

        const WorkspaceLoadResult result = load();

        const std::string text = message(WorkspacePersistenceError::migrationFailed());
        EXPECT_EQ(result.workspace, std::nullopt);
        ASSERT_TRUE(result.issue.has_value());
        EXPECT_EQ(result.issue->message, text);
        EXPECT_TRUE(result.issue->blocksSaving);
        EXPECT_EQ(result.issue->category, Category::inputOutput);
        EXPECT_EQ(result.issue->preservedFileURL.has_value(), testCase.copyWritten);
        if (testCase.copyWritten) {
            EXPECT_EQ(readText(*result.issue->preservedFileURL), legacy);
        }
        EXPECT_EQ(readText(file()), legacy);
        EXPECT_THAT(
            logLines(),
            ElementsAre("workspace_migrate schema=3 records=2 duration_ms=0.0 category=input_output"));

        // With the faults gone the disk would accept a write, so the refusal below comes from what
        // the store remembers of the failed migration.
        files.clearFaults();
        replacer.failingName.reset();
        const auto refused = save(sampleWorkspace(2));
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(*refused, WorkspacePersistenceError::migrationFailed());
        EXPECT_EQ(readText(file()), legacy);
    }
}

TEST_F(StoreTest, UnsupportedVersionStaysInPlaceAndBlocksSaving) {
    // The log lines elsewhere show 4 as the current schema, so 5 is one too high, while 0 and -1
    // are too low. All three get the same answer.
    for (const std::int64_t version : {5, 0, -1}) {
        SCOPED_TRACE(version);
        store = makeStore();
        Json json = toJson(sampleWorkspace());
        json["schemaVersion"] = version;
        writeWorkspaceFile(json.dump());

        const WorkspaceLoadResult result = load();

        // No preserved file is named, because the original stays under its own name and is not
        // moved aside.
        EXPECT_EQ(result,
                  (WorkspaceLoadResult{
                      std::nullopt, WorkspacePersistenceIssue{Category::unsupportedVersion, unsupportedText,
                                                              std::nullopt, true, false}}));
        EXPECT_EQ(readText(file()), json.dump());
        EXPECT_EQ(save(sampleWorkspace()), WorkspacePersistenceError::unreadableSourceNotPreserved(file()));
        EXPECT_EQ(readText(file()), json.dump());
    }
}

TEST_F(StoreTest, UnreadableFileIsMovedAsideAndTheBackupRestored) {
    Json invalid = toJson(sampleWorkspace());
    // An empty project list is still well-formed JSON, so this text gets past parsing and fails in
    // validation.
    invalid["projects"] = Json::array();
    // A default workspace breaks the same rule, which supplies the expected message without
    // repeating its wording here.
    const WorkspaceValidationError noProjects = PersistedWorkspace{}.validate().value();
    const struct {
        const char* name;
        std::string text;
        Category category;
        std::string message;
    } cases[] = {
        {"not JSON", "{ not json", Category::decoding, decodingText},
        {"no schema version", R"({"projects": []})", Category::decoding, decodingText},
        {"breaks a rule", invalid.dump(), Category::validation, message(noProjects)},
    };
    const PersistedWorkspace good = sampleWorkspace(2, 786000000);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::filesystem::remove_all(folder());
        store = makeStore();
        writeWorkspaceFile(testCase.text);
        writeBackupFile(encoded(good));

        const WorkspaceLoadResult result = load();

        ASSERT_TRUE(result.issue.has_value());
        EXPECT_EQ(result.workspace, good.upgradingLegacyDefaultShortcuts());
        // The category and message still tell why the workspace file was rejected, even though the
        // backup was restored.
        EXPECT_EQ(result.issue->category, testCase.category);
        EXPECT_EQ(result.issue->message, testCase.message);
        EXPECT_TRUE(result.issue->restoredFromBackup);
        EXPECT_FALSE(result.issue->blocksSaving);
        ASSERT_TRUE(result.issue->preservedFileURL.has_value());
        // The category is part of the new name, so a file that breaks a rule and one that is not
        // JSON get different prefixes.
        const std::string prefix = "workspace-v1." + std::string(rawValue(testCase.category)) + "-" +
                                   workspaceFileTimestamp(clock.wallNow()) + "-";
        EXPECT_THAT(result.issue->preservedFileURL->filename().string(), StartsWith(prefix));
        EXPECT_EQ(readText(*result.issue->preservedFileURL), testCase.text);
        // Restoring gives the workspace to the caller but does not write it back; the file is
        // absent until the next save.
        EXPECT_FALSE(std::filesystem::exists(file()));
        // Saving is allowed again and writes a new workspace file.
        EXPECT_EQ(save(*result.workspace), std::nullopt);
        EXPECT_EQ(readText(file()), encoded(*result.workspace));
    }
}

// Nothing can be loaded, but the bad file has been moved aside, so a save cannot overwrite it and
// stays allowed.
TEST_F(StoreTest, UnreadableFileWithInvalidBackupStartsOverWithoutBlocking) {
    writeWorkspaceFile("garbage");
    writeBackupFile("also garbage");

    const WorkspaceLoadResult result = load();

    EXPECT_EQ(result.workspace, std::nullopt);
    ASSERT_TRUE(result.issue.has_value());
    EXPECT_FALSE(result.issue->blocksSaving);
    EXPECT_FALSE(result.issue->restoredFromBackup);
    EXPECT_TRUE(result.issue->preservedFileURL.has_value());
    EXPECT_THAT(recordStatuses(), ElementsAre(WorkspaceSaveStatus{}));
    EXPECT_EQ(save(sampleWorkspace()), std::nullopt);
    EXPECT_EQ(readText(file()), encoded(sampleWorkspace()));
}

// In both cases the only copy is still under the workspace name, so saving has to stay blocked. A
// failed move keeps the decoding category, which is the reason the file was rejected; a failed
// read is an input/output error, as the content was never seen.
TEST_F(StoreTest, FileThatCannotBeMovedOrReadStaysAndBlocksSaving) {
    const struct {
        const char* name;
        FileStep step;
        Category category;
        // The move case builds its text with the path "x" and still matches, so the message must
        // not contain the path.
        std::string message;
    } cases[] = {
        {"move fails", FileStep::move, Category::decoding,
         message(WorkspacePersistenceError::unreadableSourceNotPreserved("x"))},
        {"read fails", FileStep::read, Category::inputOutput,
         "The workspace file could not be read. It was left unchanged and saves are paused. Check storage "
         "access, "
         "then relaunch Quorvane."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        files.clearFaults();
        store = makeStore();
        writeWorkspaceFile("garbage");
        files.inject(testCase.step, "workspace-v1.json", EACCES);

        const WorkspaceLoadResult result = load();

        EXPECT_EQ(result, (WorkspaceLoadResult{std::nullopt,
                                               WorkspacePersistenceIssue{testCase.category, testCase.message,
                                                                         std::nullopt, true, false}}));
        EXPECT_EQ(readText(file()), "garbage");
        // Clearing the faults shows that the block outlasts the condition that caused it.
        files.clearFaults();
        EXPECT_EQ(save(sampleWorkspace()), WorkspacePersistenceError::unreadableSourceNotPreserved(file()));
        EXPECT_EQ(readText(file()), "garbage");
    }
}

TEST(WorkspaceFileLocationTest, DataFolderHoldsTheWorkspaceFile) {
    const auto location = WorkspacePersistenceStore::defaultFileURL(
        XdgPaths{"/home/ana/.local/share/com.ulvek.quorvane", "/home/ana/.config/com.ulvek.quorvane", "/x"});
    EXPECT_EQ(location.value(), "/home/ana/.local/share/com.ulvek.quorvane/workspace-v1.json");
    // Without data paths the result is an error and not a fallback location, and it carries no
    // system error code.
    const auto missing = WorkspacePersistenceStore::defaultFileURL(std::nullopt);
    ASSERT_FALSE(missing.hasValue());
    EXPECT_EQ(missing.error().operation, "resolveDataFolder");
    EXPECT_EQ(missing.error().code, std::nullopt);
}

}  // namespace
}  // namespace quorvane

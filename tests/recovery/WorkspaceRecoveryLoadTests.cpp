/*
 * Checks what the coordinator makes of the loaded workspace before any window work: its state, its
 * message, the stored issue and whether a new workspace is announced. A table runs the load
 * outcomes through coordinators of their own that share the fixture's store, loader and desktop.
 * Further tests hold the load while permission arrives, start with window management paused, and
 * repeat calls to show that equal states are reported once. The last test fixes the label texts
 * and the equality that such reporting relies on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recovery/RecoverySimFixture.h"

namespace quorvane::testing {
namespace {

const ProjectID loadSchool{"school"};
const ProjectID loadDevelopment{"development"};

// Derives the whole identity from the number: 3 gives an ID ending in 3 and the bundle
// org.example.app3. The number must be a single digit, as it completes the last group of the UUID,
// and the parse result is dereferenced unchecked. Without a project the record is unassigned.
PersistedWindowRecord record(int number, std::optional<ProjectID> project) {
    PersistedWindowRecord saved;
    saved.id = WindowRecordID{*Uuid::parse("00000000-0000-0000-0000-00000000000" + std::to_string(number))};
    saved.fingerprint.bundleIdentifier = "org.example.app" + std::to_string(number);
    saved.membership = project ? WindowMembership::project(*project) : WindowMembership::unassigned();
    return saved;
}

class RecoveryLoad : public RecoverySim {
protected:
    // A saved workspace of the store's projects with two assigned records and one unassigned.
    PersistedWorkspace savedWorkspace() {
        PersistedWorkspace workspace = store().workspaceSnapshot();
        // Replaces whatever windows the snapshot held, so the counts in the tests do not depend on
        // windows added to the store before.
        workspace.windows = {record(1, loadSchool), record(2, loadDevelopment), record(3, std::nullopt)};
        for (ProjectLayoutConfiguration& layout : workspace.projectLayouts) {
            // The orders must name the same records as the window list. Cleared first, since the
            // snapshot may still list windows that were just replaced; then record 1 goes to the
            // school layout, record 2 to development, and record 3 to none.
            layout.memberOrder.clear();
            for (const PersistedWindowRecord& saved : workspace.windows)
                if (saved.membership == WindowMembership::project(layout.projectID))
                    layout.memberOrder.push_back(saved.id);
        }
        return workspace;
    }
};

TEST_F(RecoveryLoad, LoadOutcomesStatesAndTexts) {
    // Its message never shows up in the expected text, which is built from the category and the
    // flags.
    WorkspacePersistenceIssue backup{.category = WorkspacePersistenceErrorCategory::decoding,
                                     .message = "bad json",
                                     .preservedFileURL = std::nullopt,
                                     .blocksSaving = false,
                                     .restoredFromBackup = true};
    // Here the message itself is expected, both as the load message and after the failed state's
    // prefix, because an issue that blocks saving ends recovery.
    WorkspacePersistenceIssue blocking{.category = WorkspacePersistenceErrorCategory::inputOutput,
                                       .message = "The workspace file could not be read.",
                                       .preservedFileURL = std::nullopt,
                                       .blocksSaving = true,
                                       .restoredFromBackup = false};
    // A rejected file that does not block saves, as the load reports it.
    auto rejected = [](WorkspacePersistenceErrorCategory category, bool preserved, bool restored) {
        // The three arguments are what the wording depends on: the category picks the reason,
        // preserved the sentence about the original file, and restored the closing sentence about
        // the backup.
        return WorkspacePersistenceIssue{.category = category,
                                         .message = "unused",
                                         .preservedFileURL = preserved ? std::optional<std::filesystem::path>(
                                                                             "/data/workspace-v1.json.bad")
                                                                       : std::nullopt,
                                         .blocksSaving = false,
                                         .restoredFromBackup = restored};
    };
    auto withIssue = [](WorkspacePersistenceIssue issue) {
        // Captures the issue by value, since the returned function runs in the loop, long after
        // the argument is gone.
        return [issue](RecoveryLoad& t) { t.loader.result.issue = issue; };
    };
    using Category = WorkspacePersistenceErrorCategory;
    // Still a workspace with its projects, unlike no file at all: it loads with a count of 0 and
    // announces no new workspace.
    PersistedWorkspace empty = savedWorkspace();
    empty.windows.clear();
    for (ProjectLayoutConfiguration& layout : empty.projectLayouts) layout.memberOrder.clear();
    PersistedWorkspace invalid = savedWorkspace();
    // The project is not among the workspace's own, which makes the store refuse it. The load
    // message is set before that refusal and so counts records 1, 2 and 4: "Loaded 3".
    invalid.windows.push_back(record(4, ProjectID{"nowhere"}));

    struct Case {
        std::string name;
        // Prepares the shared loader and, where needed, the hook on the fixture's coordinator;
        // runs before the start.
        std::function<void(RecoveryLoad&)> arrange;
        // This and the next field are the two arguments of start: the permission, and whether
        // window recovery is put off.
        bool granted;
        bool deferred;
        std::string label;
        std::string loadMessage;
        // How often onNewWorkspace must be called.
        int newWorkspaces;
    };
    // A new workspace is announced only when the load brings neither a workspace nor an issue. A
    // rejected file without a backup also starts empty but expects 0, so the two must not be
    // merged. When an issue comes with a restored workspace, the issue's text takes the place of
    // the assignment count.
    const std::vector<Case> cases = {
        {"no file", [](RecoveryLoad&) {}, false, false, "Waiting for a window manager",
         "No saved workspace found. Starting a new workspace.", 1},
        {"a loaded workspace", [this](RecoveryLoad& t) { t.loader.result.workspace = savedWorkspace(); },
         false, false, "Waiting for a window manager", "Loaded 2 saved window assignments.", 0},
        {"a save-blocking issue", [&](RecoveryLoad& t) { t.loader.result.issue = blocking; }, true, false,
         "Recovery failed: The workspace file could not be read.", "The workspace file could not be read.",
         0},
        {"a restored backup",
         [&](RecoveryLoad& t) {
             t.loader.result.workspace = savedWorkspace();
             t.loader.result.issue = backup;
         },
         false, false, "Waiting for a window manager",
         "Saved workspace rejected because its JSON could not be decoded. The original file was preserved. "
         "Restored the last saved good workspace.",
         0},
        {"the store refusing the workspace", [&](RecoveryLoad& t) { t.loader.result.workspace = invalid; },
         true, false, "Recovery failed: Quorvane.WorkspaceValidationError, code 1",
         "Loaded 3 saved window assignments.", 0},
        {"the runtime's reaction failing",
         [](RecoveryLoad& t) {
             // The hook runs after the load has been accepted, so the state fails while the
             // message and the new workspace from the load remain.
             t.coordinator.hooks().onWorkspaceLoaded = []() -> Task<std::optional<DiagnosticErrorIdentity>> {
                 co_return DiagnosticErrorIdentity{"Quorvane.DisplayError", 4};
             };
         },
         true, false, "Recovery failed: Quorvane.DisplayError, code 4",
         "No saved workspace found. Starting a new workspace.", 1},
        {"a workspace without assignments", [&](RecoveryLoad& t) { t.loader.result.workspace = empty; },
         false, false, "Waiting for a window manager", "Loaded 0 saved window assignments.", 0},
        {"rejected records, preserved", withIssue(rejected(Category::validation, true, false)), false, false,
         "Waiting for a window manager",
         "Saved workspace rejected because its records failed validation. The original file was preserved. "
         "Starting with an empty workspace.",
         0},
        {"an unsupported version, not preserved",
         withIssue(rejected(Category::unsupportedVersion, false, false)), false, false,
         "Waiting for a window manager",
         "Saved workspace rejected because it uses an unsupported schema version. The original file could "
         "not "
         "be preserved. Saves may be blocked to protect it.",
         0},
        {"unreadable, preserved and restored", withIssue(rejected(Category::inputOutput, true, true)), false,
         false, "Waiting for a window manager",
         "Saved workspace could not be read. Check storage access. The original file was preserved. Restored "
         "the last saved good workspace.",
         0},
        {"undecodable, not preserved", withIssue(rejected(Category::decoding, false, false)), false, false,
         "Waiting for a window manager",
         "Saved workspace rejected because its JSON could not be decoded. The original file could not be "
         "preserved. Saves may be blocked to protect it.",
         0},
        {"window management paused",
         [this](RecoveryLoad& t) { t.loader.result.workspace = savedWorkspace(); }, true, true,
         "Workspace ready", "Loaded 2 saved window assignments.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecoveryLoad& t = *this;
        // The arrange functions set only what their case needs, so the result and the hook of the
        // case before must go first.
        t.loader.result = {};
        t.coordinator.hooks().onWorkspaceLoaded = nullptr;
        // Each case runs on a coordinator of its own.
        WorkspaceRecoveryCoordinator fresh{{rig.store, loader, rig.mutations, *rig.discovery,
                                            WindowRecoveryMatcher{}, rig.visibility, rig.frames, rig.focus,
                                            *rig.controller, main}};
        int created = 0;
        fresh.hooks().onNewWorkspace = [&] { ++created; };
        // The arrange function knows only the fixture, so a hook it sets lands on the fixture's
        // coordinator and has to be copied to the fresh one before the start.
        c.arrange(t);
        fresh.hooks().onWorkspaceLoaded = t.coordinator.hooks().onWorkspaceLoaded;
        // The desktop is shared by the cases and its log keeps growing, so only the difference
        // counts.
        const std::size_t callsBefore = desktop.callLog().size();
        EXPECT_EQ(fresh.loadMessage(), "Reading the saved workspace.");

        run(fresh.start(c.granted, c.deferred));

        EXPECT_EQ(fresh.state().get().label(), c.label);
        EXPECT_EQ(fresh.loadMessage(), c.loadMessage);
        EXPECT_EQ(created, c.newWorkspaces);
        // Also covers the cases without an issue, where both sides are empty.
        EXPECT_EQ(fresh.loadIssue().get(), loader.result.issue);
        EXPECT_FALSE(fresh.summary().get().has_value());
        // The cases ending in these states are started with permission granted, so it is the
        // failure or the pause, and not a missing permission, that keeps the pass from running.
        if (fresh.state().get().kind == WorkspaceRecoveryState::Kind::failed ||
            fresh.state().get().kind == WorkspaceRecoveryState::Kind::ready) {
            EXPECT_EQ(desktop.callLog().size(), callsBefore) << "no window work";
        }
    }
}

TEST_F(RecoveryLoad, PermissionArrivingDuringTheLoadStartsThePassAtItsEnd) {
    loader.holdLoad = true;
    bool done = false;
    // Started without permission; left alone, this would end in waiting.
    start(coordinator.start(false, false), done);
    drive([&] { return loader.loads == 1; });
    // The new permission is only noted: the state stays at loading, because there is nothing to
    // match before the load is through.
    run(coordinator.setAccessibilityPermission(true));
    EXPECT_EQ(coordinator.state().get(), WorkspaceRecoveryState::loading());

    loader.releaseLoad();
    drive([&] { return done; });

    EXPECT_EQ(coordinator.state().get(), WorkspaceRecoveryState::ready());
    // No waiting text comes first: the permission is looked at when the load ends, not as it was
    // at the start.
    EXPECT_EQ(states,
              (std::vector<std::string>{"Matching saved windows", "Restoring workspace", "Workspace ready"}));
    EXPECT_TRUE(controller().acceptsRecoveryRequests());
}

TEST_F(RecoveryLoad, PausedWindowManagementOnlyLoadsAndOpens) {
    // A live window that a pass could have worked on, added before the snapshot is taken.
    addAssigned("Notes", loadSchool);
    loader.result.workspace = savedWorkspace();
    run(coordinator.start(true, true));
    EXPECT_EQ(coordinator.state().get(), WorkspaceRecoveryState::ready());
    EXPECT_TRUE(controller().acceptsRecoveryRequests());
    // The loaded records take the place of the store's own; with the record of Notes kept there
    // would be 4.
    EXPECT_EQ(store().recordsByID().get().size(), 3u);
    EXPECT_FALSE(coordinator.summary().get().has_value());
    EXPECT_FALSE(coordinator.recoveryTransactionIsOpen());
    // A second start is a permission update and leaves ready alone.
    run(coordinator.start(true, false));
    // One text for two starts: ready is neither left nor reported again.
    EXPECT_EQ(states, (std::vector<std::string>{"Workspace ready"}));
}

TEST_F(RecoveryLoad, OnlyRealStateChangesAreReported) {
    loader.result.issue =
        WorkspacePersistenceIssue{.category = WorkspacePersistenceErrorCategory::inputOutput,
                                  .message = "The workspace file could not be read.",
                                  .preservedFileURL = std::nullopt,
                                  .blocksSaving = true,
                                  .restoredFromBackup = false};
    run(coordinator.start(true, false));
    // Termination replaces even an earlier failure, and the different message makes it a change
    // worth reporting.
    run(coordinator.cancelForTermination());
    // Gives an equal state, so observers hear nothing.
    run(coordinator.cancelForTermination());
    // After termination the permission neither starts a pass nor loads the file again.
    run(coordinator.setAccessibilityPermission(true));
    EXPECT_EQ(states,
              (std::vector<std::string>{"Recovery failed: The workspace file could not be read.",
                                        "Recovery failed: Recovery was cancelled during termination."}));
    EXPECT_EQ(loader.loads, 1);
}

TEST(WorkspaceRecoveryStateText, LabelsAndEquality) {
    EXPECT_EQ(WorkspaceRecoveryState::loading().label(), "Loading saved workspace");
    EXPECT_EQ(WorkspaceRecoveryState::waitingForPermission().label(), "Waiting for a window manager");
    EXPECT_EQ(WorkspaceRecoveryState::matching().label(), "Matching saved windows");
    EXPECT_EQ(WorkspaceRecoveryState::restoring().label(), "Restoring workspace");
    EXPECT_EQ(WorkspaceRecoveryState::ready().label(), "Workspace ready");
    EXPECT_EQ(WorkspaceRecoveryState::failed("").label(), "Recovery failed: ");
    // The message is part of the equality. If only the kind were compared, a termination after a
    // load failure would go unreported.
    EXPECT_EQ(WorkspaceRecoveryState::failed("x"), WorkspaceRecoveryState::failed("x"));
    EXPECT_NE(WorkspaceRecoveryState::failed("x"), WorkspaceRecoveryState::failed("y"));
}

}  // namespace
}  // namespace quorvane::testing

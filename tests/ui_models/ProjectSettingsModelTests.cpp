#include "ui/models/ProjectSettingsModel.h"

#include <gtest/gtest.h>

#include "FakeProjectEditingWorkspace.h"
#include "async/ManualExecutor.h"
#include "platform/sim/SimKeyboardLayout.h"
#include "platform/sim/SimUuidGenerator.h"
#include "shortcuts/CurrentKeyboardLayout.h"

namespace quorvane {
namespace {

using namespace uitest;
using Kind = ProjectSettingsStatus::Kind;

class ProjectSettingsModelTest : public ::testing::Test {
protected:
    ProjectSettingsModelTest() {
        workspace.list = {project("a", 0), project("b", 1), project("c", 2)};
        workspace.active = ProjectID{"a"};
        page->selectFirstProjectIfNeeded();
    }

    void run() { main.runUntilIdle(); }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& p : workspace.list) result.push_back(p.name);
        return result;
    }
    std::string selected() const { return page->selectedID() ? page->selectedID()->rawValue : "none"; }

    ManualExecutor main;
    FakeProjectEditingWorkspace workspace;
    SimKeyboardLayout simLayout{main};
    CurrentKeyboardLayout layout{simLayout};
    SimUuidGenerator uuids;
    std::shared_ptr<ProjectAutosaveController> autosave = ProjectAutosaveController::create(
        main, [this] { return workspace.list; }, workspace.autosaveSaving());
    std::shared_ptr<ProjectSettingsModel> page =
        ProjectSettingsModel::create(main, workspace, autosave, layout, uuids);
};

TEST_F(ProjectSettingsModelTest, NewProjectTwiceAddsOneSelectedProjectAfterTheRunningSave) {
    page->editSelectedProject([&] {
        auto p = workspace.list[0];
        p.name = "Renamed";
        return p;
    }());
    run();
    ASSERT_EQ(workspace.pending(), 1u);  // the autosave's save
    page->addProject();
    page->addProject();  // dropped: one page operation at a time
    EXPECT_TRUE(page->isWorking());
    EXPECT_TRUE(page->ignoresInput());
    EXPECT_TRUE(page->holdsOperation());
    run();
    EXPECT_EQ(workspace.pending(), 1u);  // the addition waits for the save
    workspace.release();
    run();
    ASSERT_EQ(workspace.pending(), 1u);
    workspace.release();
    run();
    EXPECT_EQ(names(), (std::vector<std::string>{"Renamed", "Project b", "Project c", "New Project"}));
    const auto& added = workspace.list.back();
    EXPECT_EQ(added.sortOrder, 3);
    EXPECT_EQ(added.symbolName, "folder.fill");
    EXPECT_EQ(added.id.rawValue, [&] {
        std::string id = added.id.rawValue;
        for (auto& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return id;
    }());
    EXPECT_EQ(selected(), added.id.rawValue);
    EXPECT_EQ(page->status(), (ProjectSettingsStatus{Kind::message, "Project added.", false, false}));
    EXPECT_FALSE(page->isWorking());
}

TEST_F(ProjectSettingsModelTest, FailedOperationsShowTheirTextAndKeepTheSelection) {
    page->addProject();
    run();
    workspace.release(WorkspaceOperationError{ProjectStoreError::unknownProject(ProjectID{"x"})});
    run();
    EXPECT_EQ(selected(), "a");
    EXPECT_EQ(page->status(),
              (ProjectSettingsStatus{Kind::message, ProjectSettingsModel::fallbackFailure, true, false}));

    // A move planned against a list that changed meanwhile fails with the planning error's text.
    page->moveSelectedProject(+1);
    run();
    workspace.list.push_back(project("d", 3));
    workspace.release();
    run();
    EXPECT_EQ(page->status().text, message(ProjectMutationPlanningError{}));
    EXPECT_TRUE(page->status().isError);
}

TEST_F(ProjectSettingsModelTest, MovesSwapNeighboursAndRespectTheEnds) {
    EXPECT_FALSE(page->canMoveSelectedProject(-1));
    EXPECT_TRUE(page->canMoveSelectedProject(+1));
    page->moveSelectedProject(-1);
    EXPECT_FALSE(page->isWorking());
    page->moveSelectedProject(+1);
    run();
    workspace.release();
    run();
    EXPECT_EQ(names(), (std::vector<std::string>{"Project b", "Project a", "Project c"}));
    EXPECT_EQ(workspace.list[1].sortOrder, 1);
    EXPECT_EQ(page->status(), ProjectSettingsStatus{});
    page->select(ProjectID{"c"});
    EXPECT_FALSE(page->canMoveSelectedProject(+1));
    page->select(ProjectID{"gone"});
    EXPECT_FALSE(page->canMoveSelectedProject(-1));
    EXPECT_EQ(page->editorProject(), std::nullopt);
    EXPECT_EQ(page->validationText(), std::nullopt);
}

TEST_F(ProjectSettingsModelTest, StatusRowPrecedenceAndGating) {
    // Not ready and idle: disabled with the note; selections and edits are dropped.
    workspace.setReady(false);
    EXPECT_TRUE(page->isDisabled());
    EXPECT_EQ(page->status(),
              (ProjectSettingsStatus{Kind::notReady, ProjectSettingsModel::notReadyText, false, false}));
    page->select(ProjectID{"b"});
    EXPECT_EQ(selected(), "a");
    workspace.setReady(true);

    // A save failure of the selected project comes before the page's message, with Retry.
    page->moveSelectedProject(+1);
    run();
    workspace.release(WorkspaceOperationError{ProjectMutationPlanningError{}});
    run();
    auto edited = *page->editorProject();
    edited.name = "X";
    page->editSelectedProject(edited);
    run();
    EXPECT_EQ(page->status().kind, Kind::none);  // the edit cleared the message; the save runs
    workspace.release(WorkspaceOperationError{ProjectStoreError::unknownProject(ProjectID{"a"})});
    run();
    EXPECT_EQ(page->status(),
              (ProjectSettingsStatus{Kind::saveError, "Couldn’t save this project. The disk is full.", true,
                                     true}));
    workspace.setReady(false);
    EXPECT_FALSE(page->status().retryEnabled);
    workspace.setReady(true);

    // Selecting another project clears the message and the recorder's refusal, and shows its own state.
    page->setShortcutRejection("refused");
    page->select(ProjectID{"a"});  // the same: nothing changes
    EXPECT_EQ(page->shortcutRejection(), "refused");
    page->select(ProjectID{"b"});
    EXPECT_EQ(page->shortcutRejection(), std::nullopt);
    EXPECT_EQ(page->status(), ProjectSettingsStatus{});

    page->select(ProjectID{"a"});
    page->retry();
    run();
    workspace.release();
    run();
    EXPECT_EQ(names()[0], "X");
    EXPECT_EQ(page->status(), ProjectSettingsStatus{});
}

TEST_F(ProjectSettingsModelTest, TheSelectionFollowsListChangesOnlyWhileIdle) {
    auto edited = workspace.list[0];
    edited.name = "";
    page->editSelectedProject(edited);
    EXPECT_EQ(page->validationText(), autosave_text::emptyName);
    workspace.setProjects({project("b", 0), project("c", 1)});
    EXPECT_EQ(selected(), "b");
    EXPECT_TRUE(autosave->drafts().empty());

    page->addProject();
    workspace.setProjects({project("c", 0)});
    EXPECT_EQ(selected(), "b");  // held while the operation runs
    run();
    workspace.release();
    run();
    EXPECT_NE(selected(), "b");
}

TEST_F(ProjectSettingsModelTest, DeletionOpensAfterTheWorkerAndReportsBack) {
    auto edited = workspace.list[0];
    edited.name = "Saved first";
    page->editSelectedProject(edited);
    run();
    page->requestDeletion();
    run();
    EXPECT_FALSE(page->deletion());
    workspace.release();
    run();
    ASSERT_TRUE(page->deletion());
    EXPECT_EQ(page->deletion()->project.name, "Saved first");
    EXPECT_TRUE(page->holdsOperation());
    auto sheet = page->deletionSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->destinationID(), ProjectID{"b"});

    sheet->deleteProject();
    page->dismissDeletion();  // refused while it deletes
    EXPECT_TRUE(page->deletion());
    run();
    workspace.release();
    run();
    EXPECT_FALSE(page->deletion());
    EXPECT_FALSE(page->deletionSheet());
    EXPECT_EQ(selected(), "b");
    EXPECT_EQ(page->status(), (ProjectSettingsStatus{Kind::message, "Project deleted.", false, false}));
    EXPECT_FALSE(sheet->isWorking());  // the task finished before the page released the sheet

    // One project left: nothing to delete.
    workspace.setProjects({project("b", 0)});
    EXPECT_FALSE(page->canRequestDeletion());
    EXPECT_EQ(page->deletionHelp(), "Quorvane needs at least one project.");
    page->requestDeletion();
    EXPECT_FALSE(page->isWorking());
}

TEST_F(ProjectSettingsModelTest, APageOrSheetReleasedWhileItsTaskRunsIsNeverWritten) {
    page->addProject();
    run();
    page.reset();
    workspace.release();
    run();  // the task finds no page
    EXPECT_EQ(workspace.list.size(), 4u);

    auto sheet = ProjectDeletionModel::create(main, workspace, {workspace.list[1]}, [] { FAIL(); });
    sheet->selectInitialDestination();
    sheet->deleteProject();
    run();
    sheet.reset();
    workspace.release();
    run();
    EXPECT_EQ(workspace.list.size(), 3u);
}

TEST_F(ProjectSettingsModelTest, ShortcutWarningsOnBothLayouts) {
    const auto optionOnly = [](std::uint32_t key, const char* text) {
        return ShortcutChord{key, ShortcutModifiers::option(), text};
    };
    struct Case {
        const char* name;
        std::optional<ShortcutChord> chord;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"no shortcut", std::nullopt, std::nullopt},
        {"shift only", ShortcutChord{0, ShortcutModifiers::shift(), "a"},
         GlobalShortcutRegistrationFailure::missingModifier().message()},
        {"command with fn on a letter", ShortcutChord{0, ShortcutModifiers{1 | 16}, "a"},
         GlobalShortcutRegistrationFailure::heldFn().message()},
        {"option on a letter", optionOnly(0, "a"),
         "Alt+A types a character on your keyboard; add Ctrl or Super."},
        {"option on the key right of zero (- or ß)", optionOnly(27, "-"),
         "Alt+- types a character on your keyboard; add Ctrl or Super."},
        {"option with fn on an arrow", ShortcutChord{126, ShortcutModifiers{2 | 16}, "\xEF\x9C\x80"},
         "This shortcut was saved with Fn, which Quorvane now ignores. Re-record this shortcut."},
        {"command", ShortcutChord{0, ShortcutModifiers::command(), "a"}, std::nullopt},
    };
    for (const auto layoutName : {SimLayout::us, SimLayout::german}) {
        simLayout.replaceKeymap({layoutName});
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (layoutName == SimLayout::us ? " (us)" : " (de)"));
            auto p = *page->editorProject();
            p.shortcut = c.chord;
            autosave->discard(p.id);
            page->editSelectedProject(p);
            EXPECT_EQ(page->shortcutWarning(), c.expected);
        }
    }
    page->setShortcutRejection("recorder refusal");
    EXPECT_EQ(page->shortcutWarning(), "recorder refusal");
}

TEST_F(ProjectSettingsModelTest, RecordingIsForwardedAndEndedWithThePage) {
    page->recordingChanged(true);
    page->recordingChanged(true);
    page.reset();
    EXPECT_EQ(workspace.recordingChanges, (std::vector<bool>{true, false}));
}

TEST(ProjectPalettes, SymbolsInNameOrderAndColourLabels) {
    const auto& palette = projectSymbolPalette();
    EXPECT_STREQ(palette.front().symbolName, "book.fill");
    EXPECT_STREQ(palette.back().symbolName, "terminal.fill");
    for (const auto& choice : palette)
        EXPECT_TRUE(VirtualProject::allowedSymbolNames().contains(choice.symbolName));
    EXPECT_EQ(projectSymbolLabel("music.note"), "Music");
    EXPECT_EQ(projectSymbolLabel("rocket"), "rocket");
    EXPECT_EQ(projectColorLabel(ProjectColor::indigo), "Indigo");
}

}  // namespace
}  // namespace quorvane

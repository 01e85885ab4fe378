#include "ui/models/ProjectDeletionModel.h"

#include <gtest/gtest.h>

#include "FakeProjectEditingWorkspace.h"
#include "async/ManualExecutor.h"

namespace quorvane {
namespace {

using namespace uitest;

class DeletionModelTest : public ::testing::Test {
protected:
    DeletionModelTest() {
        workspace.list = {project("a", 0), project("b", 1), project("c", 2)};
        workspace.active = ProjectID{"b"};
    }

    std::shared_ptr<ProjectDeletionModel> open(const char* id) {
        auto sheet = ProjectDeletionModel::create(
            main, workspace, {*findProject(workspace.list, ProjectID{id})}, [this] { ++deletions; });
        sheet->selectInitialDestination();
        return sheet;
    }
    void run() { main.runUntilIdle(); }

    ManualExecutor main;
    FakeProjectEditingWorkspace workspace;
    int deletions = 0;
};

TEST_F(DeletionModelTest, PreselectsTheActiveProjectOrTheFirstOtherWithTheSwitchNote) {
    auto inactive = open("a");
    EXPECT_EQ(inactive->title(), "Delete Project a?");
    EXPECT_EQ(inactive->destinations().size(), 2u);
    EXPECT_EQ(inactive->destinationID(), ProjectID{"b"});
    EXPECT_EQ(inactive->activeProjectNote(), std::nullopt);
    EXPECT_TRUE(inactive->canDelete());

    auto active = open("b");
    EXPECT_EQ(active->destinationID(), ProjectID{"a"});
    EXPECT_EQ(active->activeProjectNote(),
              "Quorvane will switch to Project a before deleting this active project.");
    active->setToUnassigned(true);
    EXPECT_EQ(active->destinationNote(),
              "App rules for this project will be removed. Windows hidden by Quorvane will be restored.");
    EXPECT_TRUE(active->activeProjectNote());  // the selected project is still the switch target
    active->setDestination(ProjectID{"gone"});
    EXPECT_FALSE(active->canDelete());
    EXPECT_EQ(active->activeProjectNote(), std::nullopt);

    workspace.list = {project("b", 0)};
    auto only = open("b");
    EXPECT_EQ(only->destinationID(), std::nullopt);
    EXPECT_FALSE(only->canDelete());
    only->deleteProject();
    EXPECT_EQ(workspace.calls.size(), 0u);
}

TEST_F(DeletionModelTest, DeletingTheActiveProjectSwitchesFirstAndReportsOnce) {
    auto sheet = open("b");
    sheet->setToUnassigned(true);
    workspace.ready = false;
    EXPECT_FALSE(sheet->canDelete());
    sheet->deleteProject();
    EXPECT_EQ(workspace.calls.size(), 0u);
    workspace.ready = true;

    sheet->deleteProject();
    sheet->deleteProject();
    EXPECT_TRUE(sheet->isWorking());
    EXPECT_FALSE(sheet->canDismiss());
    ASSERT_EQ(workspace.calls.size(), 1u);
    EXPECT_EQ(workspace.calls[0].deleted, ProjectID{"b"});
    EXPECT_EQ(workspace.calls[0].destination, ProjectDeletionDestination::unassigned());
    EXPECT_EQ(workspace.calls[0].switchTarget, ProjectID{"a"});
    run();
    workspace.release();
    run();
    EXPECT_EQ(deletions, 1);
    EXPECT_FALSE(sheet->isWorking());
    EXPECT_EQ(workspace.active, ProjectID{"a"});
    EXPECT_EQ(workspace.list.size(), 2u);
}

TEST_F(DeletionModelTest, FailuresShowTheirTextOrTheFallbackAndKeepTheChoices) {
    auto sheet = open("a");
    sheet->setDestination(ProjectID{"c"});
    struct Case {
        std::optional<WorkspaceOperationError> failure;
        std::string text;
    };
    const Case cases[] = {
        {WorkspaceOperationError{ProjectStoreError::unknownProject(ProjectID{"a"})},
         ProjectDeletionModel::fallbackFailure},
        {WorkspaceOperationError{ProjectMutationPlanningError{}}, message(ProjectMutationPlanningError{})},
    };
    for (const auto& c : cases) {
        sheet->deleteProject();
        EXPECT_EQ(sheet->errorMessage(), std::nullopt);
        run();
        workspace.release(c.failure);
        run();
        EXPECT_EQ(sheet->errorMessage(), c.text);
        EXPECT_FALSE(sheet->isWorking());
        EXPECT_TRUE(sheet->canDismiss());
        EXPECT_EQ(sheet->destinationID(), ProjectID{"c"});
        EXPECT_EQ(workspace.calls.back().destination, ProjectDeletionDestination::project(ProjectID{"c"}));
        EXPECT_EQ(workspace.calls.back().switchTarget, std::nullopt);
    }
    EXPECT_EQ(deletions, 0);
}

}  // namespace
}  // namespace quorvane

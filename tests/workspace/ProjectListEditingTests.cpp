#include <gtest/gtest.h>

#include "model/ProjectListPlanning.h"
#include "store/ProjectStore.h"
#include "workspace/WorkspaceSimFixture.h"

// Edits of the project list through the controller: shortcut commit, deletion and its windows.
namespace quorvane::testing {
namespace {

const ProjectID school{"school"};  // active
const ProjectID development{"development"};
const ProjectID personal{"personal"};

using Result = WorkspaceController::OperationResult;

class ProjectList : public WorkspaceSim {
protected:
    bool exists(const ProjectID& project) {
        return findProject(store().projects().get(), project).has_value();
    }
    void deleteIntoAndExpect(const ProjectDeletionDestination& destination,
                             const std::optional<ProjectID>& projectAfter, bool minimizedAfter);
};

TEST_F(ProjectList, AnUnregistrableShortcutLeavesTheProjectsAndShortcutsUnchanged) {
    open();
    std::vector<std::vector<VirtualProject>> committed;
    controller().hooks().commitProjectShortcuts =
        [&](const std::vector<VirtualProject>& projects) -> std::optional<GlobalShortcutRegistrationFailure> {
        committed.push_back(projects);
        if (projects.size() > 3) return GlobalShortcutRegistrationFailure{};
        return std::nullopt;
    };
    const auto before = store().projects().get();
    VirtualProject added = before.front();
    added.id = ProjectID{"music"};
    added.name = "Music";
    added.shortcut.reset();
    const Result result =
        run(controller().updateProjects([added](const std::vector<VirtualProject>& projects) {
            return planProjectAddition(added, projects);
        }));
    ASSERT_TRUE(result.has_value());
    const auto* error = std::get_if<ProjectEditingError>(&*result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, ProjectEditingError::Kind::shortcutsUnavailable);
    EXPECT_EQ(store().projects().get(), before);
    EXPECT_EQ(committed.size(), 1u);
    EXPECT_FALSE(controller().state().isUpdatingAssignment.get());
}

// Deletes "development", holding one window the system hid and one still on screen, into `destination`.
void ProjectList::deleteIntoAndExpect(const ProjectDeletionDestination& destination,
                                      const std::optional<ProjectID>& projectAfter, bool minimizedAfter) {
    open();
    const auto hidden = hiddenBySystem("Terminal", development);
    const auto shown = addAssigned("Mail", development);
    EXPECT_FALSE(run(controller().deleteProject(development, destination)).has_value());
    EXPECT_FALSE(exists(development));
    EXPECT_EQ(store().projectID(managed(hidden).id), projectAfter);
    EXPECT_EQ(store().projectID(managed(shown).id), projectAfter);
    EXPECT_EQ(minimized(hidden), minimizedAfter);
    EXPECT_EQ(minimized(shown), minimizedAfter);
}

TEST_F(ProjectList, DeletionIntoAnInactiveProjectHidesItsWindows) {
    deleteIntoAndExpect(ProjectDeletionDestination::project(personal), personal, true);
}

TEST_F(ProjectList, DeletionIntoTheActiveProjectRestoresWhatTheSystemHid) {
    deleteIntoAndExpect(ProjectDeletionDestination::project(school), school, false);
}

TEST_F(ProjectList, DeletionIntoUnassignedRestoresWhatTheSystemHid) {
    deleteIntoAndExpect(ProjectDeletionDestination::unassigned(), std::nullopt, false);
}

TEST_F(ProjectList, DeletingTheActiveProjectNeedsAnotherOneFirst) {
    open();
    const auto planningKind = [](const Result& result) {
        const auto* error = result ? std::get_if<ProjectMutationPlanningError>(&*result) : nullptr;
        return error ? std::optional(error->kind) : std::nullopt;
    };
    EXPECT_EQ(planningKind(run(controller().deleteProject(school, ProjectDeletionDestination::unassigned()))),
              ProjectMutationPlanningError::Kind::activeProjectCannotBeDeleted);
    EXPECT_EQ(planningKind(run(controller().deleteProject(school, ProjectDeletionDestination::unassigned(),
                                                          ProjectID{"nowhere"}))),
              ProjectMutationPlanningError::Kind::unknownProject);
    EXPECT_EQ(planningKind(
                  run(controller().deleteProject(school, ProjectDeletionDestination::unassigned(), school))),
              ProjectMutationPlanningError::Kind::activeProjectCannotBeDeleted);
    EXPECT_TRUE(exists(school));
    EXPECT_EQ(store().activeProjectID().get(), school) << "refused before any switch";

    EXPECT_FALSE(run(controller().deleteProject(school, ProjectDeletionDestination::unassigned(), personal)));
    EXPECT_FALSE(exists(school));
    EXPECT_EQ(store().activeProjectID().get(), personal);
}

}  // namespace
}  // namespace quorvane::testing

/*
 * Edits the project list through the controller and checks that an edit either takes effect
 * completely or leaves projects, shortcuts and windows as they were. An edit passes through
 * planning, shortcut registration and saving, and tests make one of these fail by replacing the
 * shortcut hook, breaking the save folder or scripting a failing window call. An empty `Result`
 * means success, otherwise it holds one of several error types. The deletion tests also follow
 * where the deleted project's windows go and whether they end up minimised.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "model/ProjectListPlanning.h"
#include "store/ProjectStore.h"
#include "workspace/WorkspaceSimFixture.h"
#include "workspace/WorkspaceTestProjects.h"

// Edits of the project list through the controller: shortcut commit, deletion and its windows.
namespace quorvane::testing {
namespace {

using Result = WorkspaceController::OperationResult;

class ProjectList : public WorkspaceSim {
protected:
    bool exists(const ProjectID& project) {
        return findProject(store().projects().get(), project).has_value();
    }
    // `projectAfter` is empty when the windows should end up unassigned. `minimizedAfter` applies
    // to both windows, whatever state each started in.
    void deleteIntoAndExpect(const ProjectDeletionDestination& destination,
                             const std::optional<ProjectID>& projectAfter, bool minimizedAfter);
};

TEST_F(ProjectList, AnUnregistrableShortcutLeavesTheProjectsAndShortcutsUnchanged) {
    open();
    std::vector<std::vector<VirtualProject>> committed;
    // Records every list offered for registration and refuses any with more than three projects,
    // so the existing list passes and the list with the addition does not.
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
    // The new project is a copy of the first one and would otherwise claim the same shortcut.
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
    // The refused list is the only one offered. Compare the failed save below, where registration
    // had already succeeded and the old list has to be registered again.
    EXPECT_EQ(committed.size(), 1u);
    // The busy flag must be released on the failure path too, not only after a successful edit.
    EXPECT_FALSE(controller().state().isUpdatingAssignment.get());
}

// Deletes "development", holding one window the system hid and one still on screen, into `destination`.
void ProjectList::deleteIntoAndExpect(const ProjectDeletionDestination& destination,
                                      const std::optional<ProjectID>& projectAfter, bool minimizedAfter) {
    open();
    const auto hidden = hiddenBySystem("Terminal", development);
    const auto shown = addAssigned("Mail", development);
    // No value in the result means the deletion went through.
    EXPECT_FALSE(run(controller().deleteProject(development, destination)).has_value());
    EXPECT_FALSE(exists(development));
    EXPECT_EQ(store().projectID(managed(hidden).id), projectAfter);
    EXPECT_EQ(store().projectID(managed(shown).id), projectAfter);
    EXPECT_EQ(minimized(hidden), minimizedAfter);
    EXPECT_EQ(minimized(shown), minimizedAfter);
}

// The window still on screen has to be minimised as well, because its new project is not the
// active one.
TEST_F(ProjectList, DeletionIntoAnInactiveProjectHidesItsWindows) {
    deleteIntoAndExpect(ProjectDeletionDestination::project(personal), personal, true);
}

// `school` is active, so the window hidden with its old project must come back on screen and the
// other must stay there.
TEST_F(ProjectList, DeletionIntoTheActiveProjectRestoresWhatTheSystemHid) {
    deleteIntoAndExpect(ProjectDeletionDestination::project(school), school, false);
}

// An unassigned window belongs to no project that could bring it back later, so it must not stay
// hidden.
TEST_F(ProjectList, DeletionIntoUnassignedRestoresWhatTheSystemHid) {
    deleteIntoAndExpect(ProjectDeletionDestination::unassigned(), std::nullopt, false);
}

TEST_F(ProjectList, AFailedSaveRestoresTheProjectsAndRegistersTheOldShortcutsAgain) {
    open();
    std::vector<std::vector<VirtualProject>> committed;
    // Accepts every list, so the failure can only come from the save.
    controller().hooks().commitProjectShortcuts =
        [&](const std::vector<VirtualProject>& projects) -> std::optional<GlobalShortcutRegistrationFailure> {
        committed.push_back(projects);
        return std::nullopt;
    };
    const auto before = store().projects().get();
    // The last project is edited, which is why the check below looks at
    // `committed.front().back()`.
    VirtualProject renamed = before.back();
    renamed.name = "Renamed";
    // A plain file where the workspace folder was: the save cannot be written.
    std::filesystem::remove_all(temporary.path());
    std::ofstream(temporary.path()) << "not a folder";
    const Result result =
        run(controller().updateProjects([renamed](const std::vector<VirtualProject>& projects) {
            return planProjectUpdate(renamed, projects);
        }));
    // The folder is put back before the first `ASSERT`, which would leave the test early on
    // failure and skip this step.
    std::filesystem::remove(temporary.path());
    std::filesystem::create_directory(temporary.path());

    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(std::holds_alternative<WorkspacePersistenceError>(*result));
    EXPECT_EQ(store().projects().get(), before);
    ASSERT_EQ(committed.size(), 2u) << "the edited shortcuts, then the old ones again";
    EXPECT_EQ(committed.front().back().name, "Renamed");
    EXPECT_EQ(committed.back(), before);
    EXPECT_FALSE(controller().state().isUpdatingAssignment.get());
}

// Restoring the window comes before removing the project. If it fails, the project, the window's
// assignment and its minimised state all stay, so the same deletion can be tried again.
TEST_F(ProjectList, AWindowThatCannotBeRestoredKeepsItsProjectFromBeingDeleted) {
    open();
    const auto hidden = hiddenBySystem("Terminal", development);
    // Only writes of the minimised attribute on this one window fail. Other calls, and other
    // windows, work as usual.
    desktop.failCalls(
        {.kind = SimCallKind::setAttribute, .name = std::string(ax::attribute::minimized), .element = hidden},
        AXError::cannotComplete);
    const Result result =
        run(controller().deleteProject(development, ProjectDeletionDestination::unassigned()));
    ASSERT_TRUE(result.has_value());
    const auto* error = std::get_if<ProjectEditingError>(&*result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, ProjectEditingError::Kind::hiddenWindowsCouldNotBeRestored);
    EXPECT_TRUE(exists(development));
    EXPECT_EQ(store().projectID(managed(hidden).id), development);
    EXPECT_TRUE(minimized(hidden));

    // With the scripted failure gone, the identical request succeeds, which shows that the refused
    // one left nothing behind to block it.
    desktop.clearScripts();
    EXPECT_FALSE(run(controller().deleteProject(development, ProjectDeletionDestination::unassigned())));
    EXPECT_FALSE(exists(development));
    EXPECT_FALSE(minimized(hidden));
}

// Deleting the active project takes a third argument naming the project to switch to. It is
// refused when that is absent, unknown or the project being deleted, and the active project stays
// unchanged in each case.
TEST_F(ProjectList, DeletingTheActiveProjectNeedsAnotherOneFirst) {
    open();
    // Gives no value both for success and for an error of another type, so either one fails the
    // comparisons below.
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

    // With a valid replacement the deletion succeeds and `personal` is the active project
    // afterwards.
    EXPECT_FALSE(run(controller().deleteProject(school, ProjectDeletionDestination::unassigned(), personal)));
    EXPECT_FALSE(exists(school));
    EXPECT_EQ(store().activeProjectID().get(), personal);
}

}  // namespace
}  // namespace quorvane::testing

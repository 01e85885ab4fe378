/*
 * Plans changes to the project list without touching the list passed in. Each planning function
 * checks its own preconditions, edits a copy, sets the sort orders concerned and hands the copy to
 * normalizeProjectList, which validates all projects and sorts them. The result is either a
 * complete new list or an error that message() turns into text for the user. Applying the plan,
 * including what a deletion means for the project's windows, is left to the caller.
 */
#include "model/ProjectListPlanning.h"

#include <algorithm>
#include <unordered_set>

#include "model/PersistedWorkspace.h"

namespace quorvane {
namespace {

using PlanningKind = ProjectMutationPlanningError::Kind;

ProjectMutationPlanningError withProject(PlanningKind kind, ProjectID project) {
    ProjectMutationPlanningError error{kind};
    error.projectID = std::move(project);
    return error;
}

// IDs are compared as exact text, one project after another.
bool containsProject(const std::vector<VirtualProject>& projects, const ProjectID& id) {
    return std::ranges::find(projects, id, &VirtualProject::id) != projects.end();
}

}  // namespace

ProjectMutationPlanningError ProjectMutationPlanningError::duplicateIdentifier(ProjectID project) {
    return withProject(PlanningKind::duplicateIdentifier, std::move(project));
}
ProjectMutationPlanningError ProjectMutationPlanningError::unknownProject(ProjectID project) {
    return withProject(PlanningKind::unknownProject, std::move(project));
}
ProjectMutationPlanningError ProjectMutationPlanningError::invalidDestination(ProjectID project) {
    return withProject(PlanningKind::invalidDestination, std::move(project));
}
// Carries the chord instead of a project ID, so the error does not say which projects clash.
ProjectMutationPlanningError ProjectMutationPlanningError::duplicateShortcut(ShortcutChord chord) {
    ProjectMutationPlanningError error{PlanningKind::duplicateShortcut};
    error.shortcut = std::move(chord);
    return error;
}
ProjectMutationPlanningError ProjectMutationPlanningError::invalidDefinition(ProjectID project) {
    return withProject(PlanningKind::invalidDefinition, std::move(project));
}

std::string message(const ProjectMutationPlanningError& error) {
    // There is no default case, so that a compiler can warn when a new kind has no text here.
    switch (error.kind) {
        case PlanningKind::duplicateIdentifier:
            return "That project could not be added because its internal identifier is already in use. "
                   "Create "
                   "a new project and try again.";
        case PlanningKind::unknownProject:
            return "That project no longer exists. Reselect a project and try again.";
        case PlanningKind::invalidDestination:
            return "The deletion destination is no longer available. Choose another destination and try "
                   "again.";
        case PlanningKind::duplicateShortcut:
            return "That shortcut is already assigned to another project. Record a different shortcut or "
                   "clear it.";
        case PlanningKind::invalidDefinition:
            return "The project contains an invalid name, symbol, color, or shortcut. Correct the "
                   "highlighted "
                   "fields and try again.";
        case PlanningKind::activeProjectCannotBeDeleted:
            return "The active project cannot be deleted. Switch to another project first.";
        case PlanningKind::lastProjectCannotBeDeleted:
            return "Quorvane needs at least one project. Add another project before deleting this one.";
        case PlanningKind::incompleteOrder:
            return "The project order changed before it could be saved. Try moving the project again.";
    }
    // Reached only when kind holds none of the values above; the message is then empty.
    return {};
}

// Compares registration identities, not whole chords as PersistedWorkspace::validate does, so the
// two checks can judge the same pair of shortcuts differently. The chord returned is that of the
// later project in the list. Projects without a shortcut are ignored.
std::optional<ProjectMutationPlanningError> validateUniqueProjectShortcuts(
    const std::vector<VirtualProject>& projects) {
    std::unordered_set<ShortcutChord::RegistrationIdentity> seen;
    for (const VirtualProject& project : projects) {
        if (!project.shortcut) continue;
        if (!seen.insert(project.shortcut->registrationIdentity()).second)
            return ProjectMutationPlanningError::duplicateShortcut(*project.shortcut);
    }
    return std::nullopt;
}

// The last step of every plan. All projects are validated, not just the changed one, so an invalid
// project elsewhere in the list also blocks the change. The specific validation error is dropped
// in favour of invalidDefinition with the project's ID. Sort orders are used but not renumbered;
// the callers must have set them.
ProjectListPlanResult normalizeProjectList(std::vector<VirtualProject> projects) {
    for (const VirtualProject& project : projects)
        if (project.validate())
            return Unexpected{ProjectMutationPlanningError::invalidDefinition(project.id)};
    if (std::optional<ProjectMutationPlanningError> error = validateUniqueProjectShortcuts(projects))
        return Unexpected{std::move(*error)};
    sortProjectsBySortOrder(projects);
    return ProjectListPlan{std::move(projects), std::nullopt, std::nullopt};
}

// Appends the project, replacing whatever sort order it came with. With three projects numbered 0
// to 2 the new one gets 3, so the numbering stays without gaps if it had none before.
ProjectListPlanResult planProjectAddition(VirtualProject project,
                                          const std::vector<VirtualProject>& projects) {
    if (containsProject(projects, project.id))
        return Unexpected{ProjectMutationPlanningError::duplicateIdentifier(project.id)};
    std::vector<VirtualProject> planned = projects;
    project.sortOrder = static_cast<std::int64_t>(projects.size());
    planned.push_back(std::move(project));
    return normalizeProjectList(std::move(planned));
}

// Replaces the stored project that has the same ID, so an update cannot change an ID.
ProjectListPlanResult planProjectUpdate(VirtualProject project, const std::vector<VirtualProject>& projects) {
    std::vector<VirtualProject> planned = projects;
    const auto stored = std::ranges::find(planned, project.id, &VirtualProject::id);
    if (stored == planned.end()) return Unexpected{ProjectMutationPlanningError::unknownProject(project.id)};
    // The stored position has to be read before the next line overwrites it. It also means that an
    // update cannot move a project; that takes planProjectReorder.
    project.sortOrder = stored->sortOrder;
    *stored = std::move(project);
    return normalizeProjectList(std::move(planned));
}

// Expects the full list of IDs in the new order, not just the ones that moved.
ProjectListPlanResult planProjectReorder(const std::vector<ProjectID>& orderedIDs,
                                         const std::vector<VirtualProject>& projects) {
    const std::unordered_set<ProjectID> ordered(orderedIDs.begin(), orderedIDs.end());
    std::unordered_set<ProjectID> current;
    for (const VirtualProject& project : projects) current.insert(project.id);
    // For projects A, B, C the order A, B fails on length, A, B, B on the count of distinct IDs,
    // and A, B, D on the comparison of the sets. This also catches a list that was put together
    // before a project was added or deleted.
    if (orderedIDs.size() != projects.size() || ordered.size() != orderedIDs.size() || ordered != current)
        return Unexpected{ProjectMutationPlanningError{PlanningKind::incompleteOrder}};
    std::vector<VirtualProject> planned;
    planned.reserve(projects.size());
    for (const ProjectID& id : orderedIDs) {
        // The lookup cannot miss, because the sets of IDs were just found equal.
        planned.push_back(*std::ranges::find(projects, id, &VirtualProject::id));
        // The project has already been added, so size minus 1 is its own index: the first gets 0.
        planned.back().sortOrder = static_cast<std::int64_t>(planned.size() - 1);
    }
    return normalizeProjectList(std::move(planned));
}

// The order of the checks decides the error when several apply. A sole project that is also active
// is reported as the last project, since advice to switch to another one would be of no use.
ProjectListPlanResult planProjectDeletion(const ProjectID& deletedID,
                                          const std::vector<VirtualProject>& projects,
                                          const ProjectID& activeProjectID,
                                          const ProjectDeletionDestination& destination) {
    if (!containsProject(projects, deletedID))
        return Unexpected{ProjectMutationPlanningError::unknownProject(deletedID)};
    if (projects.size() == 1)
        return Unexpected{ProjectMutationPlanningError{PlanningKind::lastProjectCannotBeDeleted}};
    if (deletedID == activeProjectID)
        return Unexpected{ProjectMutationPlanningError{PlanningKind::activeProjectCannotBeDeleted}};
    // The deleted project is still in the list, so containsProject alone would accept it as its
    // own destination. Destinations of another kind name no project to check.
    if (destination.kind == ProjectDeletionDestination::Kind::project &&
        (destination.projectID == deletedID || !containsProject(projects, destination.projectID)))
        return Unexpected{ProjectMutationPlanningError::invalidDestination(destination.projectID)};

    std::vector<VirtualProject> planned;
    planned.reserve(projects.size() - 1);
    for (const VirtualProject& project : projects) {
        if (project.id == deletedID) continue;
        planned.push_back(project);
        // Closes the gap left by the deletion: A 0, B 1, C 2 without B becomes A 0, C 1. The
        // numbers follow the positions in the list passed in, not the old sort orders, so that
        // list should already be in order.
        planned.back().sortOrder = static_cast<std::int64_t>(planned.size() - 1);
    }
    ProjectListPlanResult plan = normalizeProjectList(std::move(planned));
    if (!plan) return plan;
    ProjectListPlan result = std::move(plan).value();
    // Records what was deleted and where its contents should go, so that the caller can act on
    // both together with the new list.
    result.deletedProjectID = deletedID;
    result.deletionDestination = destination;
    return result;
}

}  // namespace quorvane

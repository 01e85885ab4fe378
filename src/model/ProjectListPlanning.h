#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/ProjectID.h"
#include "model/ShortcutChord.h"
#include "model/VirtualProject.h"
#include "platform/Expected.h"

// Planning of every change to the project list: the request is checked against the current list and
// turned into the complete new list, renumbered and sorted. Pure functions; nothing changes until the
// caller applies the plan (PersistedWorkspace::applyingProjectPlan).
namespace quorvane {

// Where the contents of a deleted project go. Build it with the named constructors.
struct ProjectDeletionDestination {
    enum class Kind { project, unassigned };

    Kind kind = Kind::unassigned;
    ProjectID projectID{};  // project only

    static ProjectDeletionDestination project(ProjectID id) { return {Kind::project, std::move(id)}; }
    static ProjectDeletionDestination unassigned() { return {}; }

    friend bool operator==(const ProjectDeletionDestination&, const ProjectDeletionDestination&) = default;
};

struct ProjectListPlan {
    // The complete new list, sorted by sortOrder.
    std::vector<VirtualProject> projects;
    // Both present for a deletion only.
    std::optional<ProjectID> deletedProjectID;
    std::optional<ProjectDeletionDestination> deletionDestination;

    friend bool operator==(const ProjectListPlan&, const ProjectListPlan&) = default;
};

// Why a change to the project list cannot be made. Build the cases with the named constructors, so
// that equality (case and payload) holds; the payload is not part of the message.
struct ProjectMutationPlanningError {
    enum class Kind {
        duplicateIdentifier,  // projectID
        unknownProject,       // projectID
        invalidDestination,   // projectID
        duplicateShortcut,    // shortcut
        invalidDefinition,    // projectID
        activeProjectCannotBeDeleted,
        lastProjectCannotBeDeleted,
        incompleteOrder,
    };

    Kind kind = Kind::incompleteOrder;
    ProjectID projectID{};
    ShortcutChord shortcut{};

    static ProjectMutationPlanningError duplicateIdentifier(ProjectID project);
    static ProjectMutationPlanningError unknownProject(ProjectID project);
    static ProjectMutationPlanningError invalidDestination(ProjectID project);
    static ProjectMutationPlanningError duplicateShortcut(ShortcutChord chord);
    static ProjectMutationPlanningError invalidDefinition(ProjectID project);

    friend bool operator==(const ProjectMutationPlanningError&,
                           const ProjectMutationPlanningError&) = default;
};

// The error's one user-readable message.
std::string message(const ProjectMutationPlanningError& error);

using ProjectListPlanResult = Expected<ProjectListPlan, ProjectMutationPlanningError>;

// Fails with duplicateShortcut, carrying the later chord as stored, when two projects' chords have the
// same key code and modifiers; the function bit does not count on a function-key character, and the
// key text is not compared.
std::optional<ProjectMutationPlanningError> validateUniqueProjectShortcuts(
    const std::vector<VirtualProject>& projects);

// The last step of every plan: each project valid (else invalidDefinition with the first invalid
// one), shortcuts unique, then a stable sort by sortOrder. No deletion fields.
ProjectListPlanResult normalizeProjectList(std::vector<VirtualProject> projects);

// The new project goes last, whatever sortOrder it carries.
ProjectListPlanResult planProjectAddition(VirtualProject project,
                                          const std::vector<VirtualProject>& projects);
// Replaces the project of the same identity, keeping its stored sortOrder.
ProjectListPlanResult planProjectUpdate(VirtualProject project, const std::vector<VirtualProject>& projects);
// `orderedIDs` must name every project exactly once; project i gets sortOrder i.
ProjectListPlanResult planProjectReorder(const std::vector<ProjectID>& orderedIDs,
                                         const std::vector<VirtualProject>& projects);
// Refuses the last project, the active project and an unavailable destination; renumbers the rest.
ProjectListPlanResult planProjectDeletion(const ProjectID& deletedID,
                                          const std::vector<VirtualProject>& projects,
                                          const ProjectID& activeProjectID,
                                          const ProjectDeletionDestination& destination);

}  // namespace quorvane

// Applying a planned project list to a copy of the workspace.
#include <algorithm>
#include <unordered_set>

#include "model/PersistedWorkspace.h"
#include "model/ProjectListPlanning.h"

namespace quorvane {
namespace {

// Compares identities only; the settings in the layout do not matter.
bool hasLayoutFor(const std::vector<ProjectLayoutConfiguration>& layouts, const ProjectID& project) {
    return std::ranges::find(layouts, project, &ProjectLayoutConfiguration::projectID) != layouts.end();
}

// An entry counts by the identity in its layout half, the same one the removal steps below test.
bool hasArrangementEntryFor(const SavedDisplayArrangement& arrangement, const ProjectID& project) {
    return std::ranges::any_of(arrangement.projects, [&](const SavedProjectDisplayConfiguration& entry) {
        return entry.layout.projectID == project;
    });
}

}  // namespace

// The order matters: contents are reassigned while the deleted project's layout still exists,
// because its member order is read from there. Dropping unplanned layouts first would lose that
// order.
Expected<PersistedWorkspace, WorkspaceValidationError> PersistedWorkspace::applyingProjectPlan(
    const ProjectListPlan& plan, Timestamp now) const {
    PersistedWorkspace copy = *this;
    copy.projects = plan.projects;
    std::unordered_set<ProjectID> planned;
    for (const VirtualProject& project : plan.projects) planned.insert(project.id);

    // Needs both the deleted project and a destination. With either missing nothing is moved, and
    // records of a removed project keep their membership for validate() to judge.
    if (plan.deletedProjectID && plan.deletionDestination)
        copy.reassignDeletedProjectContents(*plan.deletedProjectID, *plan.deletionDestination);

    // Adding before erasing leaves exactly the planned projects covered. With layouts for A and B
    // and a plan of B and C, C is appended and A is erased, giving B, C.
    for (const VirtualProject& project : plan.projects)
        if (!hasLayoutFor(copy.projectLayouts, project.id))
            copy.projectLayouts.push_back(ProjectLayoutConfiguration::defaultConfiguration(project.id));
    std::erase_if(copy.projectLayouts, [&](const ProjectLayoutConfiguration& layout) {
        return !planned.contains(layout.projectID);
    });

    // Each saved arrangement has its own list of projects, so the same add and erase is repeated
    // in every one.
    for (SavedDisplayArrangement& arrangement : copy.displayState.arrangements) {
        for (const VirtualProject& project : plan.projects) {
            if (hasArrangementEntryFor(arrangement, project.id)) continue;
            // Both halves of an entry carry the project's identity and must name the same project.
            arrangement.projects.push_back({ProjectLayoutConfiguration::defaultConfiguration(project.id),
                                            ProjectDisplayDefaults{project.id, std::nullopt, std::nullopt}});
        }
        std::erase_if(arrangement.projects, [&](const SavedProjectDisplayConfiguration& entry) {
            return !planned.contains(entry.layout.projectID);
        });
    }

    copy.savedAt = now;
    // Validation comes last so that it sees the finished copy. On an error the copy is discarded
    // and the caller gets only the error.
    if (std::optional<WorkspaceValidationError> error = copy.validate()) return Unexpected{std::move(*error)};
    return copy;
}

void PersistedWorkspace::reassignDeletedProjectContents(const ProjectID& deletedID,
                                                        const ProjectDeletionDestination& destination) {
    const bool toProject = destination.kind == ProjectDeletionDestination::Kind::project;
    const WindowMembership deletedMembership = WindowMembership::project(deletedID);

    // Remembers which records changed hands, because after the loop their membership no longer
    // shows it and the placement cleanup at the end needs to know.
    std::unordered_set<WindowRecordID> moved;
    for (PersistedWindowRecord& record : windows) {
        if (record.membership != deletedMembership) continue;
        moved.insert(record.id);
        displayState.reassignRecord(record.id,
                                    toProject ? std::optional(destination.projectID) : std::nullopt);
        // A record moved to another project keeps its assignment origin, since the rule it may
        // refer to survives and is redirected below. An unassigned record becomes a manual choice
        // and loses its focus time and the minimised-state ownership.
        if (toProject) {
            record.membership = WindowMembership::project(destination.projectID);
        } else {
            record.membership = WindowMembership::unassigned();
            record.assignmentOrigin = AssignmentOrigin::manual();
            record.lastFocusedAt.reset();
            record.quorvaneOwnedMinimizedState = false;
        }
    }

    if (toProject) {
        for (ApplicationRoutingRule& rule : applicationRules)
            if (rule.projectID == deletedID) rule.projectID = destination.projectID;
    } else {
        std::erase_if(applicationRules,
                      [&](const ApplicationRoutingRule& rule) { return rule.projectID == deletedID; });
        // Collected after the erase, so it holds the surviving rules only. All records are
        // visited, not just the moved ones: a window in another project may still name an erased
        // rule. Its origin stays "application rule" but without an identity.
        std::unordered_set<Uuid> remaining;
        for (const ApplicationRoutingRule& rule : applicationRules) remaining.insert(rule.id);
        for (PersistedWindowRecord& record : windows) {
            AssignmentOrigin& origin = record.assignmentOrigin;
            if (origin.kind == AssignmentOrigin::Kind::applicationRule && origin.ruleID &&
                !remaining.contains(*origin.ruleID))
                origin = AssignmentOrigin::applicationRule(std::nullopt);
        }
    }

    if (toProject) {
        const auto deletedLayout =
            std::ranges::find(projectLayouts, deletedID, &ProjectLayoutConfiguration::projectID);
        const auto destinationLayout =
            std::ranges::find(projectLayouts, destination.projectID, &ProjectLayoutConfiguration::projectID);
        // The two layouts must differ, because a vector may not insert a range of its own
        // elements. Deleted members go behind the existing ones: 1, 2 in the destination and 3 in
        // the deleted project give 1, 2, 3.
        if (deletedLayout != projectLayouts.end() && destinationLayout != projectLayouts.end() &&
            deletedLayout != destinationLayout)
            destinationLayout->memberOrder.insert(destinationLayout->memberOrder.end(),
                                                  deletedLayout->memberOrder.begin(),
                                                  deletedLayout->memberOrder.end());
    }
    // Comes after the merge above, which reads the layout erased here, and applies to both kinds
    // of destination.
    std::erase_if(projectLayouts,
                  [&](const ProjectLayoutConfiguration& layout) { return layout.projectID == deletedID; });
    std::erase_if(displayState.projectDefaults,
                  [&](const ProjectDisplayDefaults& defaults) { return defaults.projectID == deletedID; });
    for (SavedDisplayArrangement& arrangement : displayState.arrangements) {
        std::erase_if(arrangement.projects, [&](const SavedProjectDisplayConfiguration& entry) {
            return entry.layout.projectID == deletedID;
        });
        // Saved placements of moved windows are dropped from every arrangement, even when the
        // windows go to another project; placements of other windows stay.
        std::erase_if(arrangement.placements, [&](const ArrangementWindowPlacement& entry) {
            return moved.contains(entry.recordID);
        });
    }
}

}  // namespace quorvane

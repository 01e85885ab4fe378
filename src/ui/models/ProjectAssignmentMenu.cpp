/*
 * Builds the contents of a window's project menu as plain values. currentProject() turns the
 * project ID stored for a window into a copy of the project, and projectAssignmentMenu() takes
 * such an optional project with the project list and lays out the label and rows. Neither keeps
 * state or writes to the store, so a menu already built does not follow later changes.
 */
#include "ui/models/ProjectAssignmentMenu.h"

#include <algorithm>

#include "store/ProjectStore.h"

namespace quorvane {

std::optional<VirtualProject> currentProject(const ProjectStore& store, const WindowIdentifier& window) {
    const std::optional<ProjectID> id = store.projectID(window);
    if (!id) return std::nullopt;
    const auto& projects = store.projects().get();
    const auto found = std::find_if(projects.begin(), projects.end(),
                                    [&](const VirtualProject& project) { return project.id == *id; });
    if (found == projects.end()) return std::nullopt;
    return *found;
}

ProjectAssignmentMenu projectAssignmentMenu(const std::vector<VirtualProject>& projects,
                                            const std::optional<VirtualProject>& current,
                                            bool automaticRoutingEnabled) {
    using Kind = ProjectAssignmentMenuItem::Kind;
    ProjectAssignmentMenu menu;
    if (current) {
        menu.label = current->name;
        menu.labelSymbol = current->symbolName;
    } else {
        menu.label = "Unassigned";
        menu.labelSymbol = "minus.circle";
    }
    menu.items.push_back({Kind::follow, "Follow application rule", {}, std::nullopt});
    if (!automaticRoutingEnabled)
        menu.items.push_back({Kind::note,
                              "Automatic assignment is off: Follow leaves the window unmanaged.",
                              {},
                              std::nullopt});
    menu.items.push_back({Kind::divider, {}, {}, std::nullopt});
    // Exactly one of two symbols: the checkmark when `current` is empty, else a minus, which
    // leaves the checkmark to a project row below. If `current` is not in `projects`, no row is
    // checked.
    menu.items.push_back({Kind::unassigned, "Unassigned", current ? "minus" : "checkmark", std::nullopt});
    menu.items.push_back({Kind::divider, {}, {}, std::nullopt});
    for (const VirtualProject& project : projects) {
        // Compared by ID, so two projects of the same name are not both checked.
        const bool checked = current && current->id == project.id;
        menu.items.push_back({Kind::project, "Assign to " + project.name,
                              checked ? "checkmark" : project.symbolName, project.id});
    }
    return menu;
}

}  // namespace quorvane

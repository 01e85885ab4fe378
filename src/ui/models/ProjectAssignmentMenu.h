#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/ProjectID.h"
#include "model/VirtualProject.h"

namespace quorvane {

class ProjectStore;
struct WindowIdentifier;

// One entry of a window's project menu in the inspector's table.
struct ProjectAssignmentMenuItem {
    enum class Kind { follow, note, divider, unassigned, project };

    Kind kind = Kind::divider;
    std::string title;
    // "checkmark" on the current choice; empty for the follow item, the note and dividers.
    std::string symbol;
    // The project an assignment item assigns to.
    std::optional<ProjectID> project;

    friend bool operator==(const ProjectAssignmentMenuItem&, const ProjectAssignmentMenuItem&) = default;
};

struct ProjectAssignmentMenu {
    // The current project's name and symbol, or "Unassigned" with "minus.circle".
    std::string label;
    std::string labelSymbol;
    std::vector<ProjectAssignmentMenuItem> items;

    friend bool operator==(const ProjectAssignmentMenu&, const ProjectAssignmentMenu&) = default;
};

// The first project whose ID is the project of the window's record; none when the window has no record,
// the record is unassigned or the project is gone.
std::optional<VirtualProject> currentProject(const ProjectStore& store, const WindowIdentifier& window);

ProjectAssignmentMenu projectAssignmentMenu(const std::vector<VirtualProject>& projects,
                                            const std::optional<VirtualProject>& current,
                                            bool automaticRoutingEnabled);

}  // namespace quorvane

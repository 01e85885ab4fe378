#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/ProjectColor.h"
#include "model/ProjectID.h"
#include "model/ShortcutChord.h"
#include "model/WorkspaceValidationError.h"

namespace quorvane {

class JsonReader;

// One project of the workspace.
struct VirtualProject {
    ProjectID id;
    std::string name;
    // One of allowedSymbolNames() (checked by validate, not by decoding).
    std::string symbolName;
    ProjectColor color = ProjectColor::blue;
    std::optional<ShortcutChord> shortcut;
    // The project's position in the user's order.
    std::int64_t sortOrder = 0;

    // The symbol names a project may carry.
    static const std::set<std::string, std::less<>>& allowedSymbolNames();
    // "school", "development" and "personal" with control + option + 1, 2 and 3.
    static const std::vector<VirtualProject>& defaultProjects();
    // The option + digit shortcuts that earlier versions gave the default projects.
    static const std::unordered_map<ProjectID, ShortcutChord>& legacyDefaultShortcuts();

    // Fails with invalidProjectDefinition (carrying the untrimmed id) when the id or name is blank, the
    // name is longer than 80 characters, the symbol is not allowed, the order is negative, or a
    // shortcut has a key code of 128 or more, no modifier or a bit above function, a blank key
    // equivalent or one longer than 8 characters.
    std::optional<WorkspaceValidationError> validate() const;

    friend bool operator==(const VirtualProject&, const VirtualProject&) = default;
};

// Sorts by sortOrder, ascending; projects with equal orders keep their relative order.
void sortProjectsBySortOrder(std::vector<VirtualProject>& projects);

nlohmann::json toJson(const VirtualProject& project);
void decode(const JsonReader& reader, VirtualProject& project);

}  // namespace quorvane

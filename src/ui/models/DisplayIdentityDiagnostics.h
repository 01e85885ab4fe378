#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/DisplayCoordinator.h"
#include "display/DisplayTopology.h"
#include "model/DisplayPlacementState.h"
#include "model/VirtualProject.h"

// The texts of the display identity diagnostics (what the inventory sees and the binding menus) and of the
// project display defaults pickers.
namespace quorvane {

struct DisplayIdentityMenuItem {
    DisplayIdentityID identity;
    std::string title;
    bool enabled = true;

    friend bool operator==(const DisplayIdentityMenuItem&, const DisplayIdentityMenuItem&) = default;
};

// One connected display: four lines and its binding menu.
struct DisplayIdentityBlock {
    std::uint32_t runtimeID = 0;
    std::vector<std::string> lines;
    std::string menuTitle;
    std::string menuAccessibleName;
    std::vector<DisplayIdentityMenuItem> items;

    friend bool operator==(const DisplayIdentityBlock&, const DisplayIdentityBlock&) = default;
};

struct DisplayIdentityDiagnostics {
    static constexpr const char* explanation =
        "Explicit bindings are one-to-one and last only for this unchanged inventory. Reconnect or restart "
        "requires resolving ambiguous identities again. Vendor/model/name alone never identifies a display. "
        "Binding can enable exact automatic restoration if recovery is on.";

    static std::string stateLine(DisplayCoordinator::State state, std::uint64_t generation);
    static std::vector<DisplayIdentityBlock> blocks(const DisplayTopologySnapshot& snapshot,
                                                    const std::vector<KnownDisplayIdentity>& known);
    // "Waiting / unsupported: " lines, one per topology issue.
    static std::vector<std::string> issueLines(const DisplayTopologySnapshot& snapshot);
    // One line per remembered identity no connected display resolves to.
    static std::vector<std::string> missingLines(const DisplayTopologySnapshot& snapshot,
                                                 const std::vector<KnownDisplayIdentity>& known);
    static std::string issueText(const DisplayTopologyIssue& issue);
};

// The two pickers of one project's display defaults.
struct ProjectDisplayDefaultsOptions {
    struct Option {
        std::optional<DisplayIdentityID> identity;
        std::string title;
        bool enabled = true;

        friend bool operator==(const Option&, const Option&) = default;
    };

    static constexpr const char* defaultTitle = "Default display";
    static constexpr const char* fallbackTitle = "Fallback display";

    // The project's stored entry, or an empty one.
    static ProjectDisplayDefaults defaults(const ProjectID& project, const DisplayWorkspaceState& state);
    // The no-display option first, then one per remembered identity; unconnected ones are disabled.
    static std::vector<Option> options(bool fallback, const std::vector<KnownDisplayIdentity>& known,
                                       const std::optional<DisplayTopologySnapshot>& snapshot);
    static std::string accessibleName(bool fallback, const VirtualProject& project);
};

}  // namespace quorvane

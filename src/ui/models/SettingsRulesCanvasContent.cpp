/*
 * Turns routing rules into display rows, one per rule in the given order, and replaces each bundle
 * identifier and project ID with readable text or a fallback. The automatic routing switch affects
 * the opacity and the footnote but removes no row.
 */
#include "ui/models/SettingsRulesCanvasContent.h"

#include <algorithm>

namespace quorvane {

SettingsRulesCanvasContent settingsRulesCanvasContent(const std::vector<ApplicationRoutingRule>& rules,
                                                      const std::vector<VirtualProject>& projects,
                                                      bool automaticRoutingEnabled,
                                                      const ApplicationNameLookup& applicationName) {
    SettingsRulesCanvasContent content;
    for (const ApplicationRoutingRule& rule : rules) {
        SettingsRulesCanvasRow row;
        row.ruleID = rule.id;
        // The lookup may be an empty std::function, and calling one would throw, so it is tested
        // first. An empty or unsuccessful lookup leaves the raw identifier as the name.
        if (rule.bundleIdentifier.empty())
            row.applicationName = "Choose app…";
        else if (auto name = applicationName ? applicationName(rule.bundleIdentifier) : std::nullopt)
            row.applicationName = *name;
        else
            row.applicationName = rule.bundleIdentifier;
        const auto project = std::find_if(projects.begin(), projects.end(),
                                          [&](const VirtualProject& p) { return p.id == rule.projectID; });
        row.projectName = project != projects.end() ? project->name : "Unavailable project";
        // Needs both flags: an enabled rule while automatic routing is off is drawn at 0.5 yet
        // still labelled "enabled".
        row.opacity = rule.isEnabled && automaticRoutingEnabled ? 1.0 : 0.5;
        row.accessibilityLabel = row.applicationName + ", " + (rule.isEnabled ? "enabled" : "disabled");
        content.rows.push_back(std::move(row));
    }
    content.footnote = automaticRoutingEnabled
                           ? "Apps without a rule go to your current project."
                           : "Automatic assignment is off. Your rules are kept for later.";
    return content;
}

}  // namespace quorvane

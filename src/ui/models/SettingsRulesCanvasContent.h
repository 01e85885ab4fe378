#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/ApplicationRoutingRule.h"
#include "model/VirtualProject.h"
#include "platform/Uuid.h"

namespace quorvane {

// One row of the rules illustration.
struct SettingsRulesCanvasRow {
    Uuid ruleID;
    std::string applicationName;
    std::string projectName;
    double opacity = 1;
    std::string accessibilityLabel;  // "<app>, enabled" / "<app>, disabled" by the rule's own flag

    friend bool operator==(const SettingsRulesCanvasRow&, const SettingsRulesCanvasRow&) = default;
};

struct SettingsRulesCanvasContent {
    std::vector<SettingsRulesCanvasRow> rows;  // empty: the "No app rules yet" view
    std::string footnote;

    friend bool operator==(const SettingsRulesCanvasContent&, const SettingsRulesCanvasContent&) = default;
};

// The installed application's display name for a bundle identifier, when the desktop knows one.
using ApplicationNameLookup = std::function<std::optional<std::string>(const std::string& bundleIdentifier)>;

SettingsRulesCanvasContent settingsRulesCanvasContent(const std::vector<ApplicationRoutingRule>& rules,
                                                      const std::vector<VirtualProject>& projects,
                                                      bool automaticRoutingEnabled,
                                                      const ApplicationNameLookup& applicationName);

}  // namespace quorvane

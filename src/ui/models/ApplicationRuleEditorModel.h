#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/ApplicationRoutingRule.h"

namespace quorvane {

// The inline form of one routing rule: the rule being edited, the check that blocks saving and the rule it
// hands back. Never touches the store.
class ApplicationRuleEditorModel {
public:
    ApplicationRuleEditorModel(ApplicationRoutingRule rule, std::vector<ApplicationRoutingRule> existingRules)
        : rule_(std::move(rule)), existingRules_(std::move(existingRules)) {}

    const ApplicationRoutingRule& rule() const { return rule_; }
    ApplicationRoutingRule& rule() { return rule_; }

    // "Choose an application." for an identifier rules cannot name; the duplicate message when an enabled
    // rule would be the second enabled one for the application; else none.
    std::optional<std::string> validationMessage() const;
    // The rule to save (its identifier trimmed); none while a message blocks saving.
    std::optional<ApplicationRoutingRule> finishedRule() const;

    static constexpr const char* chooseApplicationText = "Choose an application.";
    static constexpr const char* duplicateText =
        "An enabled rule already exists for this application. Edit or disable it first.";

private:
    ApplicationRoutingRule rule_;
    std::vector<ApplicationRoutingRule> existingRules_;
};

}  // namespace quorvane

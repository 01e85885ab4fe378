/*
 * Decides whether an edited routing rule may be saved and builds the copy to store. finishedRule
 * yields a rule only when validationMessage has nothing to say, and both trim the identifier
 * alike, so the text checked is the text stored.
 */
#include "ui/models/ApplicationRuleEditorModel.h"

#include <algorithm>

#include "model/UnicodeText.h"

namespace quorvane {

std::optional<std::string> ApplicationRuleEditorModel::validationMessage() const {
    const std::string_view identifier = trimmingWhitespaceAndNewlines(rule_.bundleIdentifier);
    if (!isStableBundleIdentifier(identifier)) return chooseApplicationText;
    // A disabled rule may share its application with others, so the duplicate search is skipped.
    if (!rule_.isEnabled) return std::nullopt;
    const bool duplicate = std::any_of(existingRules_.begin(), existingRules_.end(), [&](const auto& other) {
        // The id test keeps a rule from clashing with its own stored copy.
        return other.id != rule_.id && other.isEnabled && other.bundleIdentifier == identifier;
    });
    if (duplicate) return duplicateText;
    return std::nullopt;
}

std::optional<ApplicationRoutingRule> ApplicationRuleEditorModel::finishedRule() const {
    if (validationMessage()) return std::nullopt;
    ApplicationRoutingRule finished = rule_;
    finished.bundleIdentifier = std::string(trimmingWhitespaceAndNewlines(rule_.bundleIdentifier));
    return finished;
}

}  // namespace quorvane

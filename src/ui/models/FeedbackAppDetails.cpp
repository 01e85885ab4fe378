/*
 * Builds the version text that can accompany a feedback message, leaving out whatever is unknown.
 */
#include "ui/models/FeedbackAppDetails.h"

namespace quorvane {

FeedbackAppDetails FeedbackAppDetails::make(const std::optional<std::string>& shortVersion,
                                            const std::optional<std::string>& build,
                                            std::optional<std::string> osVersion) {
    // The OS version is stored before the early return, so it survives a missing short version.
    FeedbackAppDetails details{.appVersion = std::nullopt, .osVersion = std::move(osVersion)};
    if (!shortVersion || shortVersion->empty()) return details;
    if (!build || build->empty() || *build == *shortVersion) {
        details.appVersion = *shortVersion;
    } else {
        details.appVersion = *shortVersion + " (" + *build + ")";
    }
    return details;
}

std::string FeedbackAppDetails::summary() const {
    std::string text;
    if (appVersion) text = "Quorvane " + *appVersion;
    if (osVersion) {
        // The line break is added only between two present lines; with neither, the summary is
        // empty.
        if (!text.empty()) text += '\n';
        text += *osVersion;
    }
    return text;
}

}  // namespace quorvane

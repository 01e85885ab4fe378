/*
 * Supplies a project's default layout settings, checks their limits and converts them to and from
 * JSON. Decoding only fills in the fields and applies no limits, so a decoded configuration still
 * has to go through validate(). That check covers what a configuration can know about itself;
 * whether its project exists and its member order fits the records is decided by the workspace
 * validation.
 */
#include "model/ProjectLayoutConfiguration.h"

#include <cmath>
#include <unordered_set>

#include "model/ApplicationRoutingRule.h"
#include "model/JsonCoding.h"

namespace quorvane {
namespace {

// Both bounds inclusive; NaN fails every comparison and so the test.
bool isWithin(double value, double lowest, double highest) {
    return std::isfinite(value) && value >= lowest && value <= highest;
}

}  // namespace

// The result passes validate(), but its member order is empty. For a project that already has
// records, the order must be filled in before the workspace validation accepts it.
ProjectLayoutConfiguration ProjectLayoutConfiguration::defaultConfiguration(ProjectID project) {
    ProjectLayoutConfiguration configuration;
    configuration.projectID = std::move(project);
    configuration.preset = LayoutPreset::masterAndStack;
    configuration.ratio = 0.6;
    configuration.innerGap = 10;
    configuration.outerMargins = {10, 10, 10, 10};
    configuration.tileNewWindows = true;
    return configuration;
}

// Neither the project nor the member order is looked at here, as both can only be judged against
// the whole workspace. An application may be primary and floating at once, since the two settings
// are not compared.
std::optional<WorkspaceValidationError> ProjectLayoutConfiguration::validate() const {
    using Kind = WorkspaceValidationError::Kind;
    // The limits are tighter than 0 to 1, so that neither side of a split can vanish: 0.8 still
    // passes, 0.85 does not.
    if (!isWithin(ratio, 0.2, 0.8)) return WorkspaceValidationError{Kind::invalidLayoutConfiguration};
    for (const double distance :
         {innerGap, outerMargins.top, outerMargins.right, outerMargins.bottom, outerMargins.left})
        if (!isWithin(distance, 0, 200)) return WorkspaceValidationError{Kind::invalidLayoutConfiguration};
    if (primaryApplicationBundleIdentifier && !isStableBundleIdentifier(*primaryApplicationBundleIdentifier))
        return WorkspaceValidationError{Kind::invalidRuleBundleIdentifier};
    for (const std::string& identifier : floatingApplicationBundleIdentifiers)
        if (!isStableBundleIdentifier(identifier))
            return WorkspaceValidationError{Kind::invalidRuleBundleIdentifier};
    // A set drops repeats, so a smaller size reveals them: "a", "a", "b" leaves 2 of 3. The
    // comparison is by exact text, so identifiers that differ only in case count as different.
    const std::unordered_set<std::string> distinct(floatingApplicationBundleIdentifiers.begin(),
                                                   floatingApplicationBundleIdentifiers.end());
    if (distinct.size() != floatingApplicationBundleIdentifiers.size())
        return WorkspaceValidationError{Kind::invalidLayoutConfiguration};
    return std::nullopt;
}

Json toJson(const LayoutMargins& margins) {
    Json json = Json::object();
    json["top"] = margins.top;
    json["right"] = margins.right;
    json["bottom"] = margins.bottom;
    json["left"] = margins.left;
    return json;
}

void decode(const JsonReader& reader, LayoutMargins& margins) {
    margins.top = reader.get<double>("top");
    margins.right = reader.get<double>("right");
    margins.bottom = reader.get<double>("bottom");
    margins.left = reader.get<double>("left");
}

// The key names are the stored format. Changing one here without the same change in decode breaks
// reading, and changing both loses the setting in data already saved.
Json toJson(const ProjectLayoutConfiguration& configuration) {
    Json json = Json::object();
    json["projectID"] = toJson(configuration.projectID);
    json["preset"] = toJson(configuration.preset);
    // This field and usesManualWindowOrder may be absent, so both are written with setOptional and
    // read with getOptional. The others are written on every call.
    setOptional(json, "primaryApplicationBundleIdentifier", configuration.primaryApplicationBundleIdentifier);
    json["ratio"] = configuration.ratio;
    json["innerGap"] = configuration.innerGap;
    json["outerMargins"] = toJson(configuration.outerMargins);
    json["floatingApplicationBundleIdentifiers"] = toJson(configuration.floatingApplicationBundleIdentifiers);
    json["tileNewWindows"] = configuration.tileNewWindows;
    json["memberOrder"] = toJson(configuration.memberOrder);
    setOptional(json, "usesManualWindowOrder", configuration.usesManualWindowOrder);
    return json;
}

// The fields read with get are expected in the stored object; a new setting that older data lacks
// therefore has to be read with getOptional.
void decode(const JsonReader& reader, ProjectLayoutConfiguration& configuration) {
    configuration.projectID = reader.get<ProjectID>("projectID");
    configuration.preset = reader.get<LayoutPreset>("preset");
    configuration.primaryApplicationBundleIdentifier =
        reader.getOptional<std::string>("primaryApplicationBundleIdentifier");
    configuration.ratio = reader.get<double>("ratio");
    configuration.innerGap = reader.get<double>("innerGap");
    configuration.outerMargins = reader.get<LayoutMargins>("outerMargins");
    configuration.floatingApplicationBundleIdentifiers =
        reader.get<std::vector<std::string>>("floatingApplicationBundleIdentifiers");
    configuration.tileNewWindows = reader.get<bool>("tileNewWindows");
    configuration.memberOrder = reader.get<std::vector<WindowRecordID>>("memberOrder");
    configuration.usesManualWindowOrder = reader.getOptional<bool>("usesManualWindowOrder");
}

}  // namespace quorvane

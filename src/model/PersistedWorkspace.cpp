/*
 * Turns the whole workspace into document text and back into a value, and moves default projects
 * from their older shortcuts to the current ones. Encoding builds a JSON tree, searches it for
 * values JSON cannot hold, and only then produces text. The shortcut upgrade works on a copy and
 * leaves the workspace it is called on unchanged.
 */
#include "model/PersistedWorkspace.h"

#include <utility>

#include "model/JsonCoding.h"

namespace quorvane {
namespace {

// Gives nothing both for an identity outside the default projects and for a default project
// without a shortcut; the caller skips either case.
std::optional<ShortcutChord> currentDefaultShortcut(const ProjectID& id) {
    for (const VirtualProject& project : VirtualProject::defaultProjects())
        if (project.id == id) return project.shortcut;
    return std::nullopt;
}

}  // namespace

PersistedWorkspace PersistedWorkspace::upgradingLegacyDefaultShortcuts() const {
    PersistedWorkspace result = *this;
    // Upgrades are made in the list being searched, so each step sees the earlier ones: a shortcut
    // just given out counts as taken, and one just given up counts as free. List order can
    // therefore affect the result.
    std::vector<VirtualProject>& working = result.projects;
    const auto& legacy = VirtualProject::legacyDefaultShortcuts();
    for (VirtualProject& project : working) {
        const auto legacyShortcut = legacy.find(project.id);
        // Only an exact match with the older default is replaced. A shortcut the user changed or
        // removed stays as it is.
        if (legacyShortcut == legacy.end() || !project.shortcut ||
            *project.shortcut != legacyShortcut->second)
            continue;
        const std::optional<ShortcutChord> replacement = currentDefaultShortcut(project.id);
        if (!replacement) continue;
        // Conflicts are judged by registration identity, not by comparing whole chords.
        const ShortcutChord::RegistrationIdentity wanted = replacement->registrationIdentity();
        bool taken = false;
        for (const VirtualProject& other : working)
            if (other.shortcut && other.shortcut->registrationIdentity() == wanted) taken = true;
        if (!taken) project.shortcut = replacement;
    }
    return result;
}

Json toJson(const PersistedWorkspace& workspace) {
    Json json = Json::object();
    json["schemaVersion"] = workspace.schemaVersion;
    json["projects"] = toJson(workspace.projects);
    json["activeProjectID"] = toJson(workspace.activeProjectID);
    json["windows"] = toJson(workspace.windows);
    json["savedAt"] = workspace.savedAt;
    json["automaticRoutingEnabled"] = workspace.automaticRoutingEnabled;
    json["applicationRules"] = toJson(workspace.applicationRules);
    json["projectLayouts"] = toJson(workspace.projectLayouts);
    json["displayState"] = toJson(workspace.displayState);
    return json;
}

// Assigns field by field, so a failure midway leaves a partly filled workspace.
void decode(const JsonReader& reader, PersistedWorkspace& workspace) {
    workspace.schemaVersion = reader.get<std::int64_t>("schemaVersion");
    workspace.projects = reader.get<std::vector<VirtualProject>>("projects");
    workspace.activeProjectID = reader.get<ProjectID>("activeProjectID");
    workspace.windows = reader.get<std::vector<PersistedWindowRecord>>("windows");
    workspace.savedAt = reader.get<Timestamp>("savedAt");
    workspace.automaticRoutingEnabled = reader.get<bool>("automaticRoutingEnabled");
    workspace.applicationRules = reader.get<std::vector<ApplicationRoutingRule>>("applicationRules");
    workspace.projectLayouts = reader.get<std::vector<ProjectLayoutConfiguration>>("projectLayouts");
    workspace.displayState = reader.get<DisplayWorkspaceState>("displayState");
}

Expected<std::string, JsonCodingError> encodeDocumentText(const Json& document) {
    // This has to come before dump(), which would write a NaN or an infinity as null without
    // reporting an error.
    if (std::optional<JsonCodingError> error = findUnencodableValue(document))
        return Unexpected{std::move(*error)};
    // nlohmann::json keeps object keys sorted and never escapes '/'. Ill-formed UTF-8 in a string is
    // written as U+FFFD instead of throwing: a save must not fail on a window title's bad bytes.
    return document.dump(2, ' ', false, Json::error_handler_t::replace);
}

Expected<std::string, JsonCodingError> encodeWorkspaceDocument(const PersistedWorkspace& workspace) {
    return encodeDocumentText(toJson(workspace));
}

}  // namespace quorvane

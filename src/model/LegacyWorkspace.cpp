/*
 * Reads workspace documents of schema versions 1 to 3 and turns them into the current
 * PersistedWorkspace. The decode overloads only fill the legacy structs; they store the schema
 * version without judging it, and migrate checks it before doing anything else. Each migrate then
 * starts from migratedWorkspace, copies or converts what its version held, and runs validate on
 * the result, so a caller gets either a workspace that passed or the error. Versions 2 and 3
 * handle their common fields through two shared templates, and version 3 adds the display state.
 */
#include "model/LegacyWorkspace.h"

#include <algorithm>

#include "model/JsonCoding.h"

namespace quorvane {
namespace {

// No legacy document stored projects: every migrated workspace gets the default ones, in the store's
// project order.
std::vector<VirtualProject> defaultProjectList() {
    std::vector<VirtualProject> projects = VirtualProject::defaultProjects();
    // Equal sort orders are settled by ID, so the result does not depend on the order in which
    // defaultProjects lists them: (2, b), (1, d), (1, c) becomes c, d, b.
    std::ranges::stable_sort(projects, [](const VirtualProject& a, const VirtualProject& b) {
        if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
        return a.id.rawValue < b.id.rawValue;
    });
    return projects;
}

// The result carries the current schema version, not the legacy one, but keeps the legacy save
// time. Windows, rules, layouts and display state stay at their defaults until the caller fills
// them in.
PersistedWorkspace migratedWorkspace(const ProjectID& activeProjectID, Timestamp savedAt) {
    PersistedWorkspace workspace;
    workspace.schemaVersion = PersistedWorkspace::currentSchemaVersion;
    workspace.projects = defaultProjectList();
    workspace.activeProjectID = activeProjectID;
    workspace.savedAt = savedAt;
    return workspace;
}

MigrationResult validated(PersistedWorkspace workspace) {
    if (std::optional<WorkspaceValidationError> error = workspace.validate())
        return Unexpected{std::move(*error)};
    return workspace;
}

PersistedWindowRecord migratedRecord(const LegacyWorkspaceV1::Record& legacy) {
    PersistedWindowRecord record;
    record.id = legacy.id;
    record.membership = WindowMembership::project(legacy.projectID);
    record.assignmentOrigin = AssignmentOrigin::manual();
    record.layoutOverride = WindowLayoutOverride::automatic;
    // Version 1 layouts become freeform, where a window is restored to its own freeform frame, so
    // the single legacy frame fills this field as well as savedFrame.
    record.freeformFrame = legacy.savedFrame;
    record.fingerprint = legacy.fingerprint;
    record.savedFrame = legacy.savedFrame;
    record.lastFocusedAt = legacy.lastFocusedAt;
    record.quorvaneOwnedMinimizedState = legacy.quorvaneOwnedMinimizedState;
    record.lastSeenAt = legacy.lastSeenAt;
    return record;
}

// Version 1 had freeform layouts without gaps or margins.
ProjectLayoutConfiguration versionOneLayout(const ProjectID& project,
                                            const std::vector<PersistedWindowRecord>& records) {
    ProjectLayoutConfiguration layout;
    layout.projectID = project;
    layout.preset = LayoutPreset::freeform;
    layout.ratio = 0.6;
    layout.innerGap = 0;
    layout.outerMargins = {0, 0, 0, 0};
    layout.tileNewWindows = true;
    // Members keep the order of the window records: with r1 in A, r2 in B and r3 in A, the layout
    // for A lists r1, r3. A project without windows gets an empty order.
    for (const PersistedWindowRecord& record : records)
        if (record.membership == WindowMembership::project(project)) layout.memberOrder.push_back(record.id);
    return layout;
}

// A current workspace carrying the fields that versions 2 and 3 share.
template <class Legacy>
PersistedWorkspace withVersionTwoFields(const Legacy& legacy) {
    PersistedWorkspace workspace = migratedWorkspace(legacy.activeProjectID, legacy.savedAt);
    workspace.windows = legacy.windows;
    workspace.automaticRoutingEnabled = legacy.automaticRoutingEnabled;
    workspace.applicationRules = legacy.applicationRules;
    workspace.projectLayouts = legacy.projectLayouts;
    return workspace;
}

// The fields that versions 2 and 3 share.
template <class Workspace>
void decodeVersionTwoFields(const JsonReader& reader, Workspace& workspace) {
    workspace.schemaVersion = reader.get<std::int64_t>("schemaVersion");
    workspace.activeProjectID = reader.get<ProjectID>("activeProjectID");
    workspace.windows = reader.get<std::vector<PersistedWindowRecord>>("windows");
    workspace.savedAt = reader.get<Timestamp>("savedAt");
    workspace.automaticRoutingEnabled = reader.get<bool>("automaticRoutingEnabled");
    workspace.applicationRules = reader.get<std::vector<ApplicationRoutingRule>>("applicationRules");
    workspace.projectLayouts = reader.get<std::vector<ProjectLayoutConfiguration>>("projectLayouts");
}

}  // namespace

MigrationResult LegacyWorkspaceV1::migrate(const std::unordered_set<ProjectID>& knownProjectIDs) const {
    if (schemaVersion != 1)
        return Unexpected{WorkspaceValidationError::unsupportedSchemaVersion(schemaVersion)};
    PersistedWorkspace workspace = migratedWorkspace(activeProjectID, savedAt);
    // The windows must be converted before the layouts are built, because versionOneLayout picks
    // members out of these records by membership.
    workspace.windows.reserve(windows.size());
    for (const Record& legacy : windows) workspace.windows.push_back(migratedRecord(legacy));
    // An unordered set has no fixed iteration order; sorting the IDs makes the same input give the
    // same layout order.
    std::vector<ProjectID> known(knownProjectIDs.begin(), knownProjectIDs.end());
    std::ranges::sort(known);
    for (const ProjectID& project : known)
        workspace.projectLayouts.push_back(versionOneLayout(project, workspace.windows));
    return validated(std::move(workspace));
}

// The layouts come from the document, so the known projects are not needed to build them.
MigrationResult LegacyWorkspaceV2::migrate(const std::unordered_set<ProjectID>& /*knownProjectIDs*/) const {
    if (schemaVersion != 2)
        return Unexpected{WorkspaceValidationError::unsupportedSchemaVersion(schemaVersion)};
    return validated(withVersionTwoFields(*this));
}

MigrationResult LegacyWorkspaceV3::migrate(const std::unordered_set<ProjectID>& knownProjectIDs) const {
    if (schemaVersion != 3)
        return Unexpected{WorkspaceValidationError::unsupportedSchemaVersion(schemaVersion)};
    // The migrated workspace gets the default projects, so version 3 is accepted only when the
    // known IDs are exactly that set; one missing or one extra ID is refused.
    std::unordered_set<ProjectID> defaultIDs;
    for (const VirtualProject& project : VirtualProject::defaultProjects()) defaultIDs.insert(project.id);
    if (knownProjectIDs != defaultIDs)
        return Unexpected{WorkspaceValidationError::unknownProject(activeProjectID)};
    PersistedWorkspace workspace = withVersionTwoFields(*this);
    workspace.displayState = displayState;
    return validated(std::move(workspace));
}

void decode(const JsonReader& reader, LegacyWorkspaceV1::Record& record) {
    record.id = reader.get<WindowRecordID>("id");
    record.projectID = reader.get<ProjectID>("projectID");
    record.fingerprint = reader.get<WindowFingerprint>("fingerprint");
    // A missing or null frame reads as absent, but one that is present still goes through its
    // decoder and can fail the whole document.
    record.savedFrame = reader.getOptional<CodableFrame>("savedFrame");
    record.lastFocusedAt = reader.getOptional<Timestamp>("lastFocusedAt");
    record.quorvaneOwnedMinimizedState = reader.get<bool>("quorvaneOwnedMinimizedState");
    record.lastSeenAt = reader.get<Timestamp>("lastSeenAt");
}

void decode(const JsonReader& reader, LegacyWorkspaceV1& workspace) {
    workspace.schemaVersion = reader.get<std::int64_t>("schemaVersion");
    workspace.activeProjectID = reader.get<ProjectID>("activeProjectID");
    workspace.windows = reader.get<std::vector<LegacyWorkspaceV1::Record>>("windows");
    workspace.savedAt = reader.get<Timestamp>("savedAt");
}

void decode(const JsonReader& reader, LegacyWorkspaceV2& workspace) {
    decodeVersionTwoFields(reader, workspace);
}

void decode(const JsonReader& reader, LegacyWorkspaceV3& workspace) {
    // The shared fields are read first, so a fault in them is reported before one in displayState,
    // as decoding stops at the first failure.
    decodeVersionTwoFields(reader, workspace);
    workspace.displayState = reader.get<DisplayWorkspaceState>("displayState");
}

}  // namespace quorvane

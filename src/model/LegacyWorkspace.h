#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <unordered_set>
#include <vector>

#include "model/ApplicationRoutingRule.h"
#include "model/DisplayPlacementState.h"
#include "model/PersistedWindowRecord.h"
#include "model/PersistedWorkspace.h"
#include "model/ProjectID.h"
#include "model/ProjectLayoutConfiguration.h"
#include "model/Timestamp.h"
#include "model/WorkspaceValidationError.h"
#include "platform/Expected.h"

// The workspace documents of versions 1 to 3, written by releases whose project list was fixed and
// therefore not stored. They are only read, and each one migrates into a validated current workspace.
// Decoding checks nothing beyond the stored types; "schemaVersion" may hold any integer.
namespace quorvane {

class JsonReader;

using MigrationResult = Expected<PersistedWorkspace, WorkspaceValidationError>;

struct LegacyWorkspaceV1 {
    // One remembered window; every window belonged to a project.
    struct Record {
        WindowRecordID id;
        ProjectID projectID;
        WindowFingerprint fingerprint;
        std::optional<CodableFrame> savedFrame;
        std::optional<Timestamp> lastFocusedAt;
        bool quorvaneOwnedMinimizedState = false;
        Timestamp lastSeenAt = 0;

        friend bool operator==(const Record&, const Record&) = default;
    };

    std::int64_t schemaVersion = 1;
    ProjectID activeProjectID;
    std::vector<Record> windows;
    Timestamp savedAt = 0;

    // The default projects, the records as manual members of their projects with the saved frame as
    // both frames, and one freeform layout without gaps per known project (in ascending identity
    // order) listing its records in file order. Fails unless the version is 1, or when the result
    // breaks a workspace rule.
    MigrationResult migrate(const std::unordered_set<ProjectID>& knownProjectIDs) const;

    friend bool operator==(const LegacyWorkspaceV1&, const LegacyWorkspaceV1&) = default;
};

struct LegacyWorkspaceV2 {
    std::int64_t schemaVersion = 2;
    ProjectID activeProjectID;
    std::vector<PersistedWindowRecord> windows;
    Timestamp savedAt = 0;
    bool automaticRoutingEnabled = false;
    std::vector<ApplicationRoutingRule> applicationRules;
    std::vector<ProjectLayoutConfiguration> projectLayouts;

    // The default projects, everything else copied, an empty display state. `knownProjectIDs` is not
    // used. Fails unless the version is 2, or when the result breaks a workspace rule.
    MigrationResult migrate(const std::unordered_set<ProjectID>& knownProjectIDs) const;

    friend bool operator==(const LegacyWorkspaceV2&, const LegacyWorkspaceV2&) = default;
};

struct LegacyWorkspaceV3 {
    std::int64_t schemaVersion = 3;
    ProjectID activeProjectID;
    std::vector<PersistedWindowRecord> windows;
    Timestamp savedAt = 0;
    bool automaticRoutingEnabled = false;
    std::vector<ApplicationRoutingRule> applicationRules;
    std::vector<ProjectLayoutConfiguration> projectLayouts;
    DisplayWorkspaceState displayState;

    // The default projects and everything else copied. Fails unless the version is 3, with
    // unknownProject(activeProjectID) unless `knownProjectIDs` are exactly the default projects'
    // identities, or when the result breaks a workspace rule.
    MigrationResult migrate(const std::unordered_set<ProjectID>& knownProjectIDs) const;

    friend bool operator==(const LegacyWorkspaceV3&, const LegacyWorkspaceV3&) = default;
};

void decode(const JsonReader& reader, LegacyWorkspaceV1::Record& record);
void decode(const JsonReader& reader, LegacyWorkspaceV1& workspace);
void decode(const JsonReader& reader, LegacyWorkspaceV2& workspace);
void decode(const JsonReader& reader, LegacyWorkspaceV3& workspace);

}  // namespace quorvane

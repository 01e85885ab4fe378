#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model/ApplicationRoutingRule.h"
#include "model/DisplayPlacementState.h"
#include "model/JsonCodingError.h"
#include "model/PersistedWindowRecord.h"
#include "model/ProjectID.h"
#include "model/ProjectLayoutConfiguration.h"
#include "model/Timestamp.h"
#include "model/VirtualProject.h"
#include "model/WorkspaceValidationError.h"
#include "platform/Expected.h"

namespace quorvane {

class JsonReader;
struct ProjectListPlan;
struct ProjectDeletionDestination;

// The whole remembered workspace as one value. It holds no invariant by itself: validate() checks
// every rule between its fields.
struct PersistedWorkspace {
    static constexpr std::int64_t currentSchemaVersion = 4;

    std::int64_t schemaVersion = currentSchemaVersion;
    std::vector<VirtualProject> projects;
    ProjectID activeProjectID;
    std::vector<PersistedWindowRecord> windows;
    Timestamp savedAt = 0;
    // Whether new windows are routed by the application rules.
    bool automaticRoutingEnabled = false;
    std::vector<ApplicationRoutingRule> applicationRules;
    // One configuration per project.
    std::vector<ProjectLayoutConfiguration> projectLayouts;
    DisplayWorkspaceState displayState;

    // A copy in which every default project that still carries its older option + digit shortcut gets
    // the current one, unless another project already uses that key and those modifiers.
    PersistedWorkspace upgradingLegacyDefaultShortcuts() const;

    // The first rule of the model the workspace breaks, checked in a fixed order; nothing when valid.
    std::optional<WorkspaceValidationError> validate() const;

    // A copy with the plan's project list, the contents of a deleted project moved to the plan's
    // destination, layout settings added for new projects and dropped for removed ones, `savedAt` set
    // to `now`, and validated. This workspace is not changed.
    Expected<PersistedWorkspace, WorkspaceValidationError> applyingProjectPlan(const ProjectListPlan& plan,
                                                                               Timestamp now) const;

    // Moves the records, rules, member order and display state of a deleted project to `destination`
    // and drops what belonged to the deleted project alone. Never fails; what it leaves inconsistent
    // is for validate() to report.
    void reassignDeletedProjectContents(const ProjectID& deletedID,
                                        const ProjectDeletionDestination& destination);

    friend bool operator==(const PersistedWorkspace&, const PersistedWorkspace&) = default;
};

// The rules validate() checks on one record, among the workspace's projects and rules; none when it keeps
// them. For changes that touch a few records without checking the whole workspace again.
std::optional<WorkspaceValidationError> validateWorkspaceRecord(
    const PersistedWindowRecord& record, const std::vector<VirtualProject>& projects,
    const std::vector<ApplicationRoutingRule>& rules);

// Every key is written, empty lists as empty arrays. Decoding requires all nine keys, ignores others
// and checks no content (not even the schema version).
nlohmann::json toJson(const PersistedWorkspace& workspace);
void decode(const JsonReader& reader, PersistedWorkspace& workspace);

// The text of a stored document as the workspace file holds it: keys sorted, pretty-printed with two
// spaces, slashes not escaped. Fails with invalidValue for a number that JSON cannot hold.
Expected<std::string, JsonCodingError> encodeDocumentText(const nlohmann::json& document);
Expected<std::string, JsonCodingError> encodeWorkspaceDocument(const PersistedWorkspace& workspace);

}  // namespace quorvane

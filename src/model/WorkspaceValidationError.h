#pragma once

#include <cstdint>
#include <string>

#include "model/ProjectID.h"
#include "model/WindowRecordID.h"

namespace quorvane {

// Why a workspace, or one of the values in it, breaks a rule of the model. Build the cases that carry
// a payload with the named constructors below, so that equality (case and payload) holds.
struct WorkspaceValidationError {
    enum class Kind {
        unsupportedSchemaVersion,  // schemaVersion
        unknownProject,            // projectID
        duplicateRecordID,         // recordID
        invalidFingerprint,        // recordID, field
        invalidDate,               // field
        invalidExclusion,          // recordID
        invalidRuleReference,      // recordID
        invalidMemberOrder,        // projectID
        invalidProjectDefinition,  // projectID
        invalidFrame,
        invalidDisplayCatalog,
        invalidDisplayTopology,
        invalidDisplayPlacement,
        invalidDisplayReference,
        invalidDisplayArrangement,
        invalidRuleBundleIdentifier,
        duplicateRuleID,
        duplicateEnabledRule,
        invalidProjectLayouts,
        invalidLayoutConfiguration,
        noProjects,
        duplicateProjectID,
        invalidProjectOrder,
        duplicateShortcut,
    };

    Kind kind = Kind::noProjects;
    std::int64_t schemaVersion = 0;
    ProjectID projectID{};
    WindowRecordID recordID{};
    // The key name of the offending fingerprint field, or the name of the field holding a bad date.
    std::string field{};

    static WorkspaceValidationError unsupportedSchemaVersion(std::int64_t version);
    static WorkspaceValidationError unknownProject(ProjectID project);
    static WorkspaceValidationError duplicateRecordID(WindowRecordID record);
    static WorkspaceValidationError invalidFingerprint(WindowRecordID record, std::string fieldName);
    static WorkspaceValidationError invalidDate(std::string fieldName);
    static WorkspaceValidationError invalidExclusion(WindowRecordID record);
    static WorkspaceValidationError invalidRuleReference(WindowRecordID record);
    static WorkspaceValidationError invalidMemberOrder(ProjectID project);
    static WorkspaceValidationError invalidProjectDefinition(ProjectID project);

    friend bool operator==(const WorkspaceValidationError&, const WorkspaceValidationError&) = default;
};

// The error's one user-readable message.
std::string message(const WorkspaceValidationError& error);

}  // namespace quorvane

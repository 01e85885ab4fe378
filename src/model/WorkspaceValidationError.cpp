/*
 * Creates validation errors that carry a payload and renders an error as one sentence. The named
 * constructors set the case together with the fields that belong to it, some through two small
 * helpers for the project and record cases. message() then switches on the case and reads a
 * payload field only where the sentence needs one. Unused fields keep their defaults, which the
 * member-by-member equality of the type relies on.
 */
#include "model/WorkspaceValidationError.h"

#include <utility>

namespace quorvane {
namespace {

using Kind = WorkspaceValidationError::Kind;

// Sets the project and nothing else, so recordID, schemaVersion and field stay at their defaults
// and equal cases with equal projects compare equal.
WorkspaceValidationError withProject(Kind kind, ProjectID project) {
    // Aggregate initialization: kind is the first member, so the single value lands there and the
    // remaining members take their default initializers. Putting another member ahead of kind
    // would break this.
    WorkspaceValidationError error{kind};
    error.projectID = std::move(project);
    return error;
}

// The counterpart for cases tied to a window record; invalidFingerprint adds a field name to its
// result.
WorkspaceValidationError withRecord(Kind kind, WindowRecordID record) {
    WorkspaceValidationError error{kind};
    error.recordID = record;
    return error;
}

}  // namespace

WorkspaceValidationError WorkspaceValidationError::unsupportedSchemaVersion(std::int64_t version) {
    WorkspaceValidationError error{Kind::unsupportedSchemaVersion};
    // The rejected version is kept as a number and turned into text by message(): version 7 gives
    // "Workspace schema version 7 is not supported."
    error.schemaVersion = version;
    return error;
}

WorkspaceValidationError WorkspaceValidationError::unknownProject(ProjectID project) {
    return withProject(Kind::unknownProject, std::move(project));
}

WorkspaceValidationError WorkspaceValidationError::duplicateRecordID(WindowRecordID record) {
    return withRecord(Kind::duplicateRecordID, record);
}

WorkspaceValidationError WorkspaceValidationError::invalidFingerprint(WindowRecordID record,
                                                                      std::string fieldName) {
    // Two payload fields are needed here, because the sentence names both the record and the
    // offending field.
    WorkspaceValidationError error = withRecord(Kind::invalidFingerprint, record);
    error.field = std::move(fieldName);
    return error;
}

WorkspaceValidationError WorkspaceValidationError::invalidDate(std::string fieldName) {
    WorkspaceValidationError error{Kind::invalidDate};
    // There is no record ID in this case, so the field name is all that tells one bad date from
    // another.
    error.field = std::move(fieldName);
    return error;
}

WorkspaceValidationError WorkspaceValidationError::invalidExclusion(WindowRecordID record) {
    return withRecord(Kind::invalidExclusion, record);
}

WorkspaceValidationError WorkspaceValidationError::invalidRuleReference(WindowRecordID record) {
    return withRecord(Kind::invalidRuleReference, record);
}

WorkspaceValidationError WorkspaceValidationError::invalidMemberOrder(ProjectID project) {
    return withProject(Kind::invalidMemberOrder, std::move(project));
}

WorkspaceValidationError WorkspaceValidationError::invalidProjectDefinition(ProjectID project) {
    return withProject(Kind::invalidProjectDefinition, std::move(project));
}

std::string message(const WorkspaceValidationError& error) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a new case that has no sentence yet.
    switch (error.kind) {
        case Kind::unsupportedSchemaVersion:
            return "Workspace schema version " + std::to_string(error.schemaVersion) + " is not supported.";
        // The project ID is in the error but not in the sentence; a caller that wants to name the
        // project has to read projectID.
        case Kind::unknownProject:
            return "Workspace refers to an unknown project.";
        case Kind::duplicateRecordID:
            return "Workspace contains duplicate window record " + error.recordID.rawValue.uuidString() + ".";
        case Kind::invalidFingerprint:
            // The field name is inserted as given: with field "title" the sentence ends in "has an
            // invalid title fingerprint value."
            return "Window record " + error.recordID.rawValue.uuidString() + " has an invalid " +
                   error.field + " fingerprint value.";
        case Kind::invalidDate:
            return "Workspace field " + error.field + " contains an invalid date.";
        case Kind::invalidExclusion:
            return "An Unassigned exclusion must be manual, unfocused, and have no Quorvane-owned "
                   "minimization.";
        case Kind::invalidRuleReference:
            return "An automatic assignment refers to a missing or different application's rule.";
        case Kind::invalidMemberOrder:
            return "Layout order must contain each project member exactly once.";
        case Kind::invalidProjectDefinition:
            return "A project has an invalid name, symbol, color, order, or shortcut.";
        // From here on the sentences are fixed texts, and these cases have no named constructor. A
        // caller creates them from the kind alone.
        case Kind::invalidFrame:
            return "A saved frame must contain finite coordinates and a positive size.";
        case Kind::invalidDisplayCatalog:
            return "Display identity keys must be unique.";
        case Kind::invalidDisplayTopology:
            return "Display topology must contain a canonical, nonempty set of known identities.";
        case Kind::invalidDisplayPlacement:
            return "Display placement must have valid geometry, finite fractions, and unique keys.";
        case Kind::invalidDisplayReference:
            return "Display state refers to an unknown or excluded record, project, display, or arrangement.";
        case Kind::invalidDisplayArrangement:
            // The number 16 is plain text here and is not taken from a constant, so a change to
            // the checked limit has to be repeated in this sentence.
            return "Save at most 16 named arrangements with one per topology and valid project settings.";
        case Kind::invalidRuleBundleIdentifier:
            return "Application rules and layout defaults require a stable application ID.";
        case Kind::duplicateRuleID:
            return "Workspace contains duplicate application rule identifiers.";
        case Kind::duplicateEnabledRule:
            return "Only one enabled rule is allowed for each application.";
        case Kind::invalidProjectLayouts:
            return "Workspace must contain one layout configuration for every project.";
        case Kind::invalidLayoutConfiguration:
            // The escapes are en dashes, written so that the source stays plain ASCII. The ranges
            // are literal text too and must be kept in step with the limits that validation
            // applies.
            return "Layout ratios must be 0.20\u20130.80 and gaps/margins 0\u2013200 finite points, with "
                   "unique floating "
                   "applications.";
        case Kind::noProjects:
            return "Workspace must contain at least one project.";
        case Kind::duplicateProjectID:
            return "Project identifiers must be unique.";
        case Kind::invalidProjectOrder:
            return "Project sort orders must be unique and contiguous.";
        case Kind::duplicateShortcut:
            return "Each configured project shortcut must be unique.";
    }
    // Reached only for a kind outside the enumerators; the result is then an empty string.
    return {};
}

}  // namespace quorvane

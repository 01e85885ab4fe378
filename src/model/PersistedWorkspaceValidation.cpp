// The rules of a whole workspace, checked in a fixed order; the first broken rule is the result.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "model/PersistedWorkspace.h"

namespace quorvane {
namespace {

using Kind = WorkspaceValidationError::Kind;
using Result = std::optional<WorkspaceValidationError>;

Result fail(Kind kind) {
    return WorkspaceValidationError{kind};
}

// A record that belongs to no project must look untouched by project handling: assigned by hand,
// not minimized by Quorvane, and without a focus time. One of these left over makes the exclusion
// invalid.
bool isValidExclusion(const PersistedWindowRecord& record) {
    return record.assignmentOrigin == AssignmentOrigin::manual() && !record.quorvaneOwnedMinimizedState &&
           !record.lastFocusedAt;
}

// Finite origin and a finite, positive size. The far edges and the infinite rectangle are left to
// the decoder and CodableFrame::validatedRect.
bool hasFiniteOriginAndPositiveSize(const CodableFrame& frame) {
    // Width and height need the finite test as well as the sign test, since infinity is greater
    // than 0. The origin has no sign test, so negative coordinates pass.
    return std::isfinite(frame.x) && std::isfinite(frame.y) && std::isfinite(frame.width) &&
           std::isfinite(frame.height) && frame.width > 0 && frame.height > 0;
}

// Checks one record against a set of known project IDs and an index of rules, both built by the
// caller. Membership comes first, then the rule reference, the times, the fingerprint and the
// frames, so a record with several faults reports the earliest of these. Uniqueness of the
// record's ID is not checked here; PersistedWorkspace::validate does that in its own loop.
Result validateRecord(const PersistedWindowRecord& record, const std::unordered_set<ProjectID>& projects,
                      const std::unordered_multimap<Uuid, const ApplicationRoutingRule*>& rulesByID) {
    if (record.membership.kind == WindowMembership::Kind::project) {
        if (!projects.contains(record.membership.projectID))
            return WorkspaceValidationError::unknownProject(record.membership.projectID);
    } else if (!isValidExclusion(record)) {
        return WorkspaceValidationError::invalidExclusion(record.id);
    }
    const AssignmentOrigin& origin = record.assignmentOrigin;
    // An origin of kind applicationRule without a rule ID passes, as there is nothing to look up.
    if (origin.kind == AssignmentOrigin::Kind::applicationRule && origin.ruleID) {
        // Several rules can share an ID at this point, because validate() checks the records
        // before validateRules rejects duplicates. One rule with the ID and the record's bundle
        // identifier is enough, and whether that rule is enabled plays no part.
        const auto [first, last] = rulesByID.equal_range(*origin.ruleID);
        const bool matches = std::any_of(first, last, [&](const auto& entry) {
            return entry.second->bundleIdentifier == record.fingerprint.bundleIdentifier;
        });
        if (!matches) return WorkspaceValidationError::invalidRuleReference(record.id);
    }
    if (!std::isfinite(record.lastSeenAt)) return WorkspaceValidationError::invalidDate("lastSeenAt");
    if (record.lastFocusedAt && !std::isfinite(*record.lastFocusedAt))
        return WorkspaceValidationError::invalidDate("lastFocusedAt");
    if (record.pendingMinimize && !std::isfinite(record.pendingMinimize->requestedAt))
        return WorkspaceValidationError::invalidDate("pendingMinimize");
    if (Result error = record.fingerprint.validate(record.id)) return error;
    // The loop goes over pointers so that the optionals are not copied. An absent frame is
    // skipped, and either frame fails with the same kind, without naming the record.
    for (const std::optional<CodableFrame>* frame : {&record.savedFrame, &record.freeformFrame})
        if (*frame && !hasFiniteOriginAndPositiveSize(**frame)) return fail(Kind::invalidFrame);
    return std::nullopt;
}

// Rule IDs must be unique across enabled and disabled rules alike, while an application is limited
// to one enabled rule. Two rules for the same application pass if one is disabled; if both are
// enabled, the second one fails.
Result validateRules(const std::vector<ApplicationRoutingRule>& rules,
                     const std::unordered_set<ProjectID>& projects) {
    std::unordered_set<Uuid> ruleIDs;
    std::unordered_set<std::string> enabledApplications;
    for (const ApplicationRoutingRule& rule : rules) {
        if (!isStableBundleIdentifier(rule.bundleIdentifier)) return fail(Kind::invalidRuleBundleIdentifier);
        if (!projects.contains(rule.projectID))
            return WorkspaceValidationError::unknownProject(rule.projectID);
        if (!ruleIDs.insert(rule.id).second) return fail(Kind::duplicateRuleID);
        // The test of isEnabled has to come first: it keeps disabled rules out of the set, where
        // they would block a later enabled rule for the same application.
        if (rule.isEnabled && !enabledApplications.insert(rule.bundleIdentifier).second)
            return fail(Kind::duplicateEnabledRule);
    }
    return std::nullopt;
}

// Requires exactly one layout for each project and a member order that is a permutation of that
// project's records. It relies on record IDs being unique, which validate() has established before
// calling it.
Result validateLayouts(const std::vector<ProjectLayoutConfiguration>& layouts,
                       const std::unordered_set<ProjectID>& projects,
                       const std::vector<PersistedWindowRecord>& records) {
    std::unordered_set<ProjectID> configured;
    for (const ProjectLayoutConfiguration& layout : layouts) configured.insert(layout.projectID);
    // Both tests are needed. For projects A and B, layouts A, B, B give the right set but 3
    // entries instead of 2, while layouts A and C give the right count but the wrong set.
    if (layouts.size() != projects.size() || configured != projects) return fail(Kind::invalidProjectLayouts);

    // Each member order lists exactly its project's records, each once.
    std::unordered_map<WindowRecordID, const ProjectID*> memberProject;
    std::unordered_map<ProjectID, std::size_t> memberCount;
    memberProject.reserve(records.size());
    for (const PersistedWindowRecord& record : records) {
        if (record.membership.kind != WindowMembership::Kind::project) continue;
        // The map points at the project ID inside the record instead of copying the string, so the
        // records must stay in place until the function returns. Excluded records are never
        // entered, so listing one in a member order fails the lookup below.
        memberProject.emplace(record.id, &record.membership.projectID);
        ++memberCount[record.membership.projectID];
    }
    for (const ProjectLayoutConfiguration& layout : layouts) {
        if (Result error = layout.validate()) return error;
        const auto count = memberCount.find(layout.projectID);
        // A project without records has no entry in memberCount and must have an empty member
        // order.
        const std::size_t expected = count == memberCount.end() ? 0 : count->second;
        // Equal length, the right project and no repeats together prove a permutation. With
        // records a and b, the order [a] fails on length, [a, a] on the second insert, and [a, c]
        // on the lookup when c belongs to another project.
        bool exact = layout.memberOrder.size() == expected;
        std::unordered_set<WindowRecordID> listed;
        for (const WindowRecordID& id : layout.memberOrder) {
            if (!exact) break;
            const auto member = memberProject.find(id);
            exact = member != memberProject.end() && *member->second == layout.projectID &&
                    listed.insert(id).second;
        }
        if (!exact) return WorkspaceValidationError::invalidMemberOrder(layout.projectID);
    }
    return std::nullopt;
}

}  // namespace

// Applies the record rules to a single record without a whole workspace. The projects and rules
// themselves are not validated, and both indexes are rebuilt on each call, so checking many
// records this way costs more than one pass of validate().
std::optional<WorkspaceValidationError> validateWorkspaceRecord(
    const PersistedWindowRecord& record, const std::vector<VirtualProject>& projects,
    const std::vector<ApplicationRoutingRule>& rules) {
    std::unordered_set<ProjectID> projectIDs;
    for (const VirtualProject& project : projects) projectIDs.insert(project.id);
    std::unordered_multimap<Uuid, const ApplicationRoutingRule*> rulesByID;
    // The index holds pointers into the caller's vector, which are used only during this call.
    for (const ApplicationRoutingRule& rule : rules) rulesByID.emplace(rule.id, &rule);
    return validateRecord(record, projectIDs, rulesByID);
}

// The order of the checks decides which error is reported, and later checks build on earlier ones:
// the project ID set is complete before anything refers to a project, and record IDs are known to
// be unique before the layouts are compared with them.
std::optional<WorkspaceValidationError> PersistedWorkspace::validate() const {
    if (schemaVersion != currentSchemaVersion)
        return WorkspaceValidationError::unsupportedSchemaVersion(schemaVersion);
    if (projects.empty()) return fail(Kind::noProjects);

    std::unordered_set<ProjectID> projectIDs;
    for (const VirtualProject& project : projects)
        if (!projectIDs.insert(project.id).second) return fail(Kind::duplicateProjectID);

    // The sort orders must be exactly 0 to n-1, in whatever order the projects are stored. Orders
    // 2, 0, 1 sort to 0, 1, 2 and pass; 0, 1, 1 fails at index 2 and 0, 2 at index 1, so repeats
    // and gaps are both caught.
    std::vector<std::int64_t> orders;
    orders.reserve(projects.size());
    for (const VirtualProject& project : projects) orders.push_back(project.sortOrder);
    std::ranges::sort(orders);
    for (std::size_t i = 0; i < orders.size(); ++i)
        if (orders[i] != static_cast<std::int64_t>(i)) return fail(Kind::invalidProjectOrder);

    for (const VirtualProject& project : projects)
        if (Result error = project.validate()) return error;

    // Whole chords: a different key text or function bit makes a different shortcut here.
    for (auto first = projects.begin(); first != projects.end(); ++first) {
        // Without this skip, two projects that both lack a shortcut would compare as equal and
        // count as duplicates. The inner loop needs no such test, since an empty optional never
        // equals a filled one.
        if (!first->shortcut) continue;
        for (auto second = std::next(first); second != projects.end(); ++second)
            if (second->shortcut == first->shortcut) return fail(Kind::duplicateShortcut);
    }

    if (!projectIDs.contains(activeProjectID))
        return WorkspaceValidationError::unknownProject(activeProjectID);
    if (!std::isfinite(savedAt)) return WorkspaceValidationError::invalidDate("savedAt");

    std::unordered_multimap<Uuid, const ApplicationRoutingRule*> rulesByID;
    for (const ApplicationRoutingRule& rule : applicationRules) rulesByID.emplace(rule.id, &rule);
    std::unordered_set<WindowRecordID> seen;
    seen.reserve(windows.size());
    for (const PersistedWindowRecord& record : windows) {
        // The duplicate test runs before the record's own rules, so a repeated ID is reported even
        // if the second record is also invalid in itself.
        if (!seen.insert(record.id).second) return WorkspaceValidationError::duplicateRecordID(record.id);
        if (Result error = validateRecord(record, projectIDs, rulesByID)) return error;
    }

    if (Result error = displayState.validate(windows, projectIDs)) return error;
    if (Result error = validateRules(applicationRules, projectIDs)) return error;
    return validateLayouts(projectLayouts, projectIDs, windows);
}

}  // namespace quorvane

/*
 * Edits project layouts, application rules and per-window layout overrides. The layout and rule
 * edits are tried on a workspace snapshot first and reach the store only if that validates, so a
 * refused edit changes nothing. Changing layouts or an override also ends write leases, so that
 * frame writes planned under the old arrangement stop.
 */
#include <algorithm>

#include "store/ProjectStore.h"

namespace quorvane {

// Removes the record from each layout and then appends it to the given project's, so it is listed
// at most once. Naming its present project moves it to the end: [A, B, C] becomes [B, C, A] for A.
// Without a project it is only removed.
void ProjectStore::updateMemberOrder(const WindowRecordID& record, const std::optional<ProjectID>& project) {
    projectLayouts_.modify([&](std::vector<ProjectLayoutConfiguration>& layouts) {
        for (auto& layout : layouts) {
            std::erase(layout.memberOrder, record);
            if (project && layout.projectID == *project) layout.memberOrder.push_back(record);
        }
    });
}

// Gives none for a window without a record or whose record belongs to another project.
std::optional<LayoutMember> ProjectStore::layoutMember(
    const WindowDescriptor& window, const ProjectLayoutConfiguration& configuration) const {
    const auto bound = recordID(window.id);
    if (!bound) return std::nullopt;
    const auto stored = record(*bound);
    if (!stored || stored->membership != WindowMembership::project(configuration.projectID))
        return std::nullopt;
    return LayoutMember{stored->id,   automationMetadata(window), stored->layoutOverride,
                        std::nullopt, stored->lastFocusedAt,      false,
                        std::nullopt};
}

std::optional<ProjectStoreEditError> ProjectStore::updateProjectLayout(
    const ProjectLayoutConfiguration& configuration) {
    if (auto failure = requireProject(configuration.projectID)) return *failure;
    std::vector<ProjectLayoutConfiguration> layouts = projectLayouts_.get();
    std::erase_if(layouts, [&](const auto& layout) { return layout.projectID == configuration.projectID; });
    layouts.push_back(configuration);

    PersistedWorkspace workspace = workspaceSnapshot();
    workspace.projectLayouts = layouts;
    if (auto failure = workspace.validate()) return *failure;

    // An edit that leaves the layouts equal lets running writes go on.
    if (layouts != projectLayouts_.get()) {
        std::vector<WindowIdentifier> stopped;
        for (const auto& [window, lease] : bindingWriteLeases_.get()) {
            if (projectID(window) == configuration.projectID) stopped.push_back(window);
        }
        if (!stopped.empty()) {
            bindingWriteLeases_.modify([&](auto& leases) {
                for (const auto& window : stopped) {
                    // Others may share the lease, so erasing the entry alone would not tell them
                    // to stop.
                    leases.at(window)->invalidate();
                    leases.erase(window);
                }
            });
        }
    }
    projectLayouts_.set(std::move(layouts));
    checkInvariants();
    return std::nullopt;
}

std::optional<WorkspaceValidationError> ProjectStore::replaceApplicationRules(
    std::vector<ApplicationRoutingRule> rules) {
    PersistedWorkspace workspace = workspaceSnapshot();
    workspace.applicationRules = rules;
    // Records assigned by a rule that is gone, or that now names another application, keep their
    // assignment but lose the rule's ID. This must precede validation, which sees the new rules
    // and the adjusted records together.
    for (auto& stored : workspace.windows) {
        const AssignmentOrigin& origin = stored.assignmentOrigin;
        if (origin.kind != AssignmentOrigin::Kind::applicationRule || !origin.ruleID) continue;
        const bool kept = std::ranges::any_of(rules, [&](const ApplicationRoutingRule& rule) {
            return rule.id == *origin.ruleID && rule.bundleIdentifier == stored.fingerprint.bundleIdentifier;
        });
        if (!kept) stored.assignmentOrigin = AssignmentOrigin::applicationRule(std::nullopt);
    }
    if (auto failure = workspace.validate()) return failure;
    applicationRules_.set(std::move(rules));
    RecordMap records;
    for (auto& stored : workspace.windows) records.emplace(stored.id, std::move(stored));
    recordsByID_.set(std::move(records));
    checkInvariants();
    return std::nullopt;
}

// The lease is dropped before the checks, so a refused call ends it as well.
std::optional<ProjectStoreError> ProjectStore::setLayoutOverride(const WindowIdentifier& window,
                                                                 WindowLayoutOverride layoutOverride) {
    dropBindingWriteLease(window);
    if (!knownWindowIDs_.get().contains(window)) return ProjectStoreError::unknownWindow(window);
    const auto bound = recordID(window);
    if (!bound) return ProjectStoreError::unassignedWindow(window);
    editRecord(*bound, [&](PersistedWindowRecord& stored) { stored.layoutOverride = layoutOverride; });
    checkInvariants();
    return std::nullopt;
}

}  // namespace quorvane

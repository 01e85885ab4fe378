#include <algorithm>

#include "model/ProjectLayoutDraft.h"
#include "persistence/WorkspaceMutationController.h"
#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

// The layout settings saves behind the rules and layouts pages and the member moves of the board's window
// menu. Each runs under the operation gate; the layout saves end in one commit that stores, saves and lays
// the active project out again.
namespace quorvane {

namespace {

WorkspaceValidationError missingConfiguration() {
    return WorkspaceValidationError{WorkspaceValidationError::Kind::invalidLayoutConfiguration};
}

bool contains(const std::vector<WindowRecordID>& records, const WindowRecordID& record) {
    return std::find(records.begin(), records.end(), record) != records.end();
}

// Writes each display's records into the member-order positions they already hold, in the display's order,
// so that the order agrees with what is on screen. A display with a record missing from the order is left
// alone; records on no display keep their positions.
void alignWithDisplays(std::vector<WindowRecordID>& order,
                       const std::vector<std::vector<WindowRecordID>>& groups) {
    for (const auto& group : groups) {
        std::vector<std::size_t> positions;
        for (std::size_t index = 0; index < order.size(); ++index)
            if (contains(group, order[index])) positions.push_back(index);
        if (positions.size() != group.size()) continue;
        for (std::size_t index = 0; index < positions.size(); ++index) order[positions[index]] = group[index];
    }
}

}  // namespace

Task<WorkspaceController::OperationResult> WorkspaceController::saveApplicationRules(
    std::vector<ApplicationRoutingRule> rules) {
    auto body = [this, rules = std::move(rules)]() mutable -> Task<OperationResult> {
        if (auto invalid = projectStore_.replaceApplicationRules(std::move(rules))) co_return *invalid;
        // The store keeps the new rules when only the save fails; the error says they were not written.
        if (auto error = co_await mutationController_.persist()) co_return *error;
        co_return std::nullopt;
    };
    co_return co_await performWorkspaceOperation(std::move(body));
}

Task<WorkspaceController::OperationResult> WorkspaceController::saveProjectLayout(ProjectID project,
                                                                                  ProjectLayoutDraft draft) {
    auto body = [this, project = std::move(project), draft = std::move(draft)]() -> Task<OperationResult> {
        const ProjectLayoutConfiguration* current = layoutConfiguration(project);
        if (current == nullptr) co_return missingConfiguration();
        auto built = draft.configuration(*current);
        if (!built) co_return built.error();
        co_return co_await commitLayoutConfiguration(std::move(built).value());
    };
    co_return co_await performWorkspaceOperation(std::move(body));
}

Task<WorkspaceController::OperationResult> WorkspaceController::saveLayoutProportions(
    ProjectID project, ProjectLayoutDraft draft) {
    auto body = [this, project = std::move(project), draft = std::move(draft)]() -> Task<OperationResult> {
        const ProjectLayoutConfiguration* current = layoutConfiguration(project);
        if (current == nullptr) co_return missingConfiguration();
        auto built = draft.sliderConfiguration(*current);
        if (!built) co_return built.error();
        // Sliders moved back to the saved values: nothing to save or lay out.
        if (built.value() == *current) co_return std::nullopt;
        co_return co_await commitLayoutConfiguration(std::move(built).value());
    };
    co_return co_await performWorkspaceOperation(std::move(body));
}

Task<WorkspaceController::OperationResult> WorkspaceController::moveLayoutMemberInGate(
    WindowDescriptor window, WindowLayoutMove move, std::optional<WindowRecordID> record,
    std::optional<ProjectID> project) {
    const auto current = currentWindow(window);
    if (!current) co_return current.error();
    // A window rebound or reassigned while the move waited is refused rather than moved in the wrong project.
    const ProjectStoreError unknown = ProjectStoreError::unknownWindow(window.id);
    if (!record || !project) co_return unknown;
    if (projectStore_.recordID(window.id) != record || projectStore_.projectID(window.id) != project)
        co_return unknown;
    const ProjectLayoutConfiguration* found = layoutConfiguration(*project);
    if (found == nullptr || !contains(found->memberOrder, *record)) co_return unknown;

    ProjectLayoutConfiguration configuration = *found;
    std::vector<WindowRecordID>& order = configuration.memberOrder;
    const std::vector<std::vector<WindowRecordID>> groups = displayLayoutPlans(*project);
    const auto group =
        std::find_if(groups.begin(), groups.end(), [&](const auto& each) { return contains(each, *record); });
    const bool onDisplay = group != groups.end();

    if (move == WindowLayoutMove::automatic) {
        configuration.usesManualWindowOrder.reset();
    } else {
        if (onDisplay) alignWithDisplays(order, groups);
        if (move == WindowLayoutMove::first) {
            std::erase(order, *record);
            // Before the display's first window; at the front of the whole order when the window was first
            // on its display already or is on none.
            auto at = order.begin();
            if (onDisplay) {
                const auto leader = std::find(order.begin(), order.end(), group->front());
                if (leader != order.end()) at = leader;
            }
            order.insert(at, *record);
        } else {
            // A neighbour on the same tiled display; at the display's edge or on none, nothing to do.
            if (!onDisplay) co_return std::nullopt;
            const auto self = std::find(group->begin(), group->end(), *record);
            const bool earlier = move == WindowLayoutMove::earlier;
            if (earlier ? self == group->begin() : std::next(self) == group->end()) co_return std::nullopt;
            const WindowRecordID neighbour = earlier ? *std::prev(self) : *std::next(self);
            const auto neighbourAt = std::find(order.begin(), order.end(), neighbour);
            if (neighbourAt == order.end()) co_return std::nullopt;
            std::iter_swap(std::find(order.begin(), order.end(), *record), neighbourAt);
        }
        configuration.usesManualWindowOrder = true;
    }
    co_return co_await commitLayoutConfiguration(std::move(configuration));
}

Task<WorkspaceController::OperationResult> WorkspaceController::commitLayoutConfiguration(
    ProjectLayoutConfiguration configuration) {
    const ProjectID project = configuration.projectID;
    if (project == projectStore_.activeProjectID().get() && hooks_.cancelWindowLayoutDrag)
        hooks_.cancelWindowLayoutDrag();
    const auto captured = co_await captureObservedWindows();
    if (!captured) co_return captured.error();

    std::unordered_set<WindowRecordID> restoring = freeFramesToRestore(configuration);
    std::unordered_set<WindowRecordID> restoringForLayout = restoring;
    if (auto error =
            co_await mutationController_.updateProjectLayout(std::move(configuration), std::move(restoring)))
        co_return asOperationError(*error);
    // An inactive project's configuration takes effect at the next switch to it.
    if (project != projectStore_.activeProjectID().get()) co_return std::nullopt;
    std::unordered_set<WindowIdentifier> noFailedRestores;
    co_await applyLayout(LayoutApplicationIntent::reapply, std::move(noFailedRestores),
                         std::move(restoringForLayout), std::nullopt);
    co_return std::nullopt;
}

std::unordered_set<WindowRecordID> WorkspaceController::freeFramesToRestore(
    const ProjectLayoutConfiguration& configuration) const {
    const WindowMembership membership = WindowMembership::project(configuration.projectID);
    const auto& floatingApplications = configuration.floatingApplicationBundleIdentifiers;
    const ProjectLayoutConfiguration* previous = layoutConfiguration(configuration.projectID);
    // Leaving a tiled preset for freeform gives every member its free frame back.
    const bool everyMember = configuration.preset == LayoutPreset::freeform &&
                             (previous == nullptr || previous->preset != LayoutPreset::freeform);
    std::unordered_set<WindowRecordID> restoring;
    for (const auto& [id, record] : projectStore_.recordsByID().get()) {
        if (record.membership != membership) continue;
        const bool floating = record.layoutOverride == WindowLayoutOverride::floating ||
                              (record.layoutOverride == WindowLayoutOverride::automatic &&
                               std::find(floatingApplications.begin(), floatingApplications.end(),
                                         record.fingerprint.bundleIdentifier) != floatingApplications.end());
        if (everyMember || floating) restoring.insert(id);
    }
    return restoring;
}

}  // namespace quorvane

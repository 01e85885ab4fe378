/*
 * Turns the store's records and the live window list into planner members, and asks the planner
 * where a project's windows belong on a given display topology. The planned layout is then fitted
 * to the known window size limits. Two pieces of memory feed later plans: the topology of the last
 * completed recovery, which picks the checkpoint a window is moved from, and the primary windows
 * per project and topology. Both change only in rememberCompletion(); planning reads them and
 * writes nothing to them.
 */
#include "displayrecovery/DisplayRecoveryController.h"

#include <algorithm>

#include "layout/LayoutSizeConstraints.h"
#include "model/DisplayPlacementGeometry.h"
#include "store/ProjectStore.h"

namespace quorvane {

DisplayRecoveryController::DisplayRecoveryController(
    ProjectStore& store, WorkspaceMutationController& mutations, WorkspaceWindowReconciling& reconciler,
    WindowFrameRestoring& frames, WindowPositionRestoring* positions, DisplayRecoveryPlanner planner,
    LayoutSizeConstraints& sizeConstraints, ProjectLayoutController* layouts, Environment environment)
    : store_(store),
      mutations_(mutations),
      reconciler_(reconciler),
      frames_(frames),
      positions_(positions),
      planner_(planner),
      sizeConstraints_(sizeConstraints),
      layouts_(layouts),
      environment_(environment) {}

// Records without a bound window, or whose window is absent from the list, still yield a member;
// its window is simply left unset.
std::vector<DisplayRecoveryMember> DisplayRecoveryController::recoveryMembers(
    const std::vector<WindowDescriptor>& windows,
    const std::unordered_set<WindowIdentifier>& restorationFailures) const {
    // The records are copied out and sorted so that member order does not depend on how the
    // store's map iterates.
    std::vector<PersistedWindowRecord> records;
    for (const auto& [id, record] : store_.recordsByID().get()) records.push_back(record);
    sortRecordsByID(records);
    const auto& working = store_.displayState().get().workingPlacements;

    std::vector<DisplayRecoveryMember> members;
    members.reserve(records.size());
    for (const PersistedWindowRecord& record : records) {
        DisplayRecoveryMember member;
        member.recordID = record.id;
        // For other membership kinds projectID keeps its default, so the project comparison in
        // plan() passes over them.
        if (record.membership.kind == WindowMembership::Kind::project)
            member.projectID = record.membership.projectID;
        member.layoutOverride = record.layoutOverride;
        member.lastFocusedAt = record.lastFocusedAt;
        if (const auto window = store_.windowID(record.id)) {
            const auto live = std::ranges::find_if(
                windows, [&](const WindowDescriptor& descriptor) { return descriptor.id == *window; });
            if (live != windows.end()) {
                member.window = live->automationMetadata();
                // Set only for a window found in the list; a failure reported for a missing window
                // leaves no mark on the member.
                member.restorationFailed = restorationFailures.contains(live->id);
            }
        }
        // The pointers refer into the store's working placements and are used only within this
        // iteration, while nothing changes that state.
        std::vector<const WorkingWindowDisplayPlacement*> candidates;
        for (const WorkingWindowDisplayPlacement& placement : working)
            if (placement.recordID == record.id) candidates.push_back(&placement);
        // Before the first completed recovery previousTopology_ is empty and nothing matches here.
        // With two candidates saved under topologies A and B and a previous topology C, the member
        // gets no source checkpoint rather than an arbitrary one.
        const auto underPrevious = std::ranges::find_if(candidates, [&](const auto* placement) {
            return previousTopology_ && placement->checkpoint.topology == *previousTopology_;
        });
        // Without one under the previous topology, only a single candidate is unambiguous.
        if (underPrevious != candidates.end())
            member.sourceCheckpoint = (*underPrevious)->checkpoint;
        else if (candidates.size() == 1)
            member.sourceCheckpoint = candidates.front()->checkpoint;
        members.push_back(std::move(member));
    }
    return members;
}

std::optional<LayoutPlan> DisplayRecoveryController::plan(const ProjectLayoutConfiguration& configuration,
                                                          const std::vector<WindowDescriptor>& windows,
                                                          const DisplayTopologySnapshot& topology) const {
    const ProjectID& project = configuration.projectID;
    const bool active = project == store_.activeProjectID().get();
    const auto primaries = rememberedPrimaries(project, topology.topologyKey);
    LayoutFocusHint focus;
    // For other presets the hint stays empty, so focus changes do not influence their plan.
    if (configuration.preset == LayoutPreset::focus) focus = focusedWindowIdentifier(windows);

    // Planning alone has restored nothing, so no restoration failures are passed.
    std::vector<DisplayRecoveryMember> members = recoveryMembers(windows, {});
    if (!active) {
        LayoutPlanningInputs inputs{layoutDisplays(topology.signature.drawableDisplays()),
                                    {},
                                    primaries,
                                    focus,
                                    planner_.eligibilityPolicy.ownProcessIdentifier};
        // The store decides which records of the inactive project count as presented; the others
        // keep their metadata as observed.
        const auto presented = store_.presentedRecordIDs(windows, configuration, inputs);
        // Windows the program hid on a project switch are planned as if visible.
        for (DisplayRecoveryMember& member : members) {
            if (member.projectID != project || !presented.contains(member.recordID)) continue;
            const auto window = store_.windowID(member.recordID);
            if (!window) continue;
            const auto live = std::ranges::find_if(
                windows, [&](const WindowDescriptor& descriptor) { return descriptor.id == *window; });
            if (live == windows.end()) continue;
            member.window = live->automationMetadata();
            // Only a minimised state the store owns is lifted, and only in the member's copy. A
            // window minimised by anything else stays minimised for the planner.
            if (live->isMinimized && store_.ownsMinimizedState(live->id)) {
                member.window->isMinimized = false;
                member.window->visibility = WindowVisibility::visibleCandidate;
            }
        }
    }
    DisplayRecoveryPlan recovery = planner_.plan({.members = std::move(members),
                                                  .configuration = configuration,
                                                  .project = project,
                                                  .displayState = store_.displayState().get(),
                                                  .topology = topology,
                                                  .workingState = true,
                                                  .tiling = true,
                                                  .primaries = primaries,
                                                  .focusTarget = focus});
    // The planner may return a recovery without a layout; there is then nothing to negotiate sizes
    // for.
    if (!recovery.layout) return std::nullopt;
    return recovery.layout->negotiated(sizeConstraints_);
}

// Displays that the planner cannot turn into a layout display are dropped, so the result may be
// shorter than the input; the order is kept.
std::vector<LayoutDisplay> DisplayRecoveryController::layoutDisplays(
    const std::vector<TopologyDisplay>& displays) {
    std::vector<LayoutDisplay> result;
    for (const TopologyDisplay& display : displays)
        if (auto layout = DisplayRecoveryPlanner::layoutDisplay(display))
            result.push_back(std::move(*layout));
    return result;
}

// Returns a copy, which stays valid after the list changes. If a project is listed twice, the
// first entry wins.
std::optional<ProjectLayoutConfiguration> DisplayRecoveryController::layoutConfiguration(
    const std::vector<ProjectLayoutConfiguration>& configurations, const ProjectID& project) {
    const auto found = std::ranges::find_if(
        configurations, [&](const ProjectLayoutConfiguration& entry) { return entry.projectID == project; });
    if (found == configurations.end()) return std::nullopt;
    return *found;
}

void DisplayRecoveryController::rememberCompletion(const DisplayTopologyKey& key, const ProjectID& project,
                                                   const std::optional<LayoutPlan>& layout) {
    // Recorded even without a layout, because the next recoveryMembers() needs it to choose source
    // checkpoints.
    previousTopology_ = key;
    if (!layout) return;
    std::unordered_map<DisplayIdentityID, WindowRecordID> remembered;
    // A primary on a display without an identity cannot be keyed and is left out. If two displays
    // share an identity, emplace keeps the first.
    for (const DisplayLayoutPlan& display : layout->displays) {
        if (display.display.identityID && display.primaryRecordID)
            remembered.emplace(*display.display.identityID, *display.primaryRecordID);
    }
    // A layout that names no primary at all leaves the earlier memory for this topology in place
    // instead of wiping it.
    if (std::ranges::none_of(layout->displays,
                             [](const auto& display) { return display.primaryRecordID.has_value(); }))
        return;
    // Replaces the whole map for this project and topology, so displays absent from the new layout
    // do not keep old primaries.
    primaries_[project][key] = std::move(remembered);
}

// Uses find() rather than indexing, so a lookup never creates entries. An unknown project or
// topology gives an empty map, like a missing key.
std::unordered_map<DisplayIdentityID, WindowRecordID> DisplayRecoveryController::rememberedPrimaries(
    const ProjectID& project, const std::optional<DisplayTopologyKey>& key) const {
    if (!key) return {};
    const auto byProject = primaries_.find(project);
    if (byProject == primaries_.end()) return {};
    const auto byKey = byProject->second.find(*key);
    return byKey == byProject->second.end() ? std::unordered_map<DisplayIdentityID, WindowRecordID>{}
                                            : byKey->second;
}

}  // namespace quorvane

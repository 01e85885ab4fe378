// The synchronous tests, plan reshaping and result records of display recovery's apply routine.

#include <algorithm>
#include <map>

#include "displayrecovery/DisplayRecoveryController.h"
#include "store/ProjectStore.h"

namespace quorvane {
namespace {

// Whether `map` holds `value` under `key`, or nothing under it when `value` is null.
template <class Map>
bool holdsExactly(const Map& map, const typename Map::key_type& key, const typename Map::mapped_type* value) {
    const auto found = map.find(key);
    // An absent key and a null value agree, while one without the other is a mismatch. An entry
    // that has appeared or vanished since the capture therefore counts as a change, just as a
    // differing value does.
    if (found == map.end()) return value == nullptr;
    return value != nullptr && found->second == *value;
}

CodableFrame codableFrame(const Rect& rect) {
    return {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
}

}  // namespace

// Holds while four things are true together: the caller's own check passes, geometry is not
// paused, and the topology generation and the active project are still the given ones. An empty
// callback counts as a pass, so a request without its own check depends on the store alone.
bool DisplayRecoveryController::isRequestCurrent(const std::function<bool()>& isCurrent,
                                                 std::uint64_t generation, const ProjectID& project) const {
    return (!isCurrent || isCurrent()) && !store_.geometryIsPaused().get() &&
           store_.topologyGeneration().get() == generation && store_.activeProjectID().get() == project;
}

// Compares the store as it is now with the values captured in the currency, and the first
// difference ends the test. Both `displayState` and `configuration` are dereferenced without a
// check, so they must be set before this is called.
bool DisplayRecoveryController::isApplyCurrent(const DisplayRecoveryCurrency& currency) const {
    if (!isRequestCurrent(currency.isCurrent, currency.generation, currency.project)) return false;
    // The whole map is compared, not just the members' entries, so a window that joins, leaves or
    // changes project anywhere makes the apply stale.
    if (store_.projectIDsByWindowID() != currency.windowProjects) return false;
    if (store_.displayState().get() != *currency.displayState) return false;
    // Only this project's layout configuration is looked up and compared; an edit to another
    // project's layout does not fail this line.
    if (layoutConfiguration(store_.projectLayouts().get(), currency.project) != *currency.configuration)
        return false;
    // With no members this is true, and the store-wide comparisons above decide alone.
    return std::ranges::all_of(currency.members, [&](const DisplayRecoveryMember& member) {
        return isMemberCurrent(member, currency.overrides, currency.lifetimes);
    });
}

// A member is current when its record has the same window, layout override and binding lifetime as
// at the capture. A member planned without a window must still have none: both sides of the first
// comparison are then empty and agree.
bool DisplayRecoveryController::isMemberCurrent(
    const DisplayRecoveryMember& member,
    const std::unordered_map<WindowRecordID, WindowLayoutOverride>& overrides,
    const std::unordered_map<WindowRecordID, Uuid>& lifetimes) const {
    const std::optional<WindowIdentifier> planned =
        member.window ? std::optional(member.window->id) : std::nullopt;
    if (store_.windowID(member.recordID) != planned) return false;
    const auto record = store_.record(member.recordID);
    // A record that no longer exists passes null, which matches only if no override was captured
    // for it.
    if (!holdsExactly(overrides, member.recordID, record ? &record->layoutOverride : nullptr)) return false;
    // The window identifier alone is not enough: the same identifier with a different binding
    // lifetime fails here. Without a planned window the lifetime is empty, so the captured map
    // must hold none for this record.
    const std::optional<Uuid> lifetime = planned ? store_.bindingLifetime(*planned) : std::nullopt;
    return holdsExactly(lifetimes, member.recordID, lifetime ? &*lifetime : nullptr);
}

// Returns adjusted copies in the original order and leaves the input alone. Given tile A, freeform
// B and tile C with a frame for A only, the result is A with its new frame followed by B
// unchanged; C is dropped.
std::vector<DisplayRecoveryPlacement> DisplayRecoveryController::applyingTileFrames(
    const std::vector<DisplayRecoveryPlacement>& placements,
    const std::unordered_map<WindowRecordID, Rect>& frames) {
    std::vector<DisplayRecoveryPlacement> result;
    for (DisplayRecoveryPlacement placement : placements) {
        if (placement.kind == DisplayRecoveryPlacement::Kind::tile) {
            const auto frame = frames.find(placement.recordID);
            if (frame == frames.end()) continue;
            placement.frame = frame->second;
        }
        result.push_back(std::move(placement));
    }
    return result;
}

// Returns true only after appending a skipped result for the placement; on false `results` is
// untouched, so the placement still needs an outcome from elsewhere. Each test before the append
// is a reason why the window must not be skipped.
bool DisplayRecoveryController::skipsSettledPlacement(const DisplayRecoveryPlacement& placement,
                                                      const DisplayTopologySnapshot& topology,
                                                      const std::unordered_set<WindowRecordID>& keep,
                                                      const DisplayRecoveryPlan& plan,
                                                      const std::optional<WindowIdentifier>& focusWindow,
                                                      std::vector<ProjectLayoutWindowResult>& results) const {
    if (store_.isAwaitingFrameRecovery(placement.windowID)) return false;
    const auto& states = store_.displayState().get().recoveryStates;
    if (std::ranges::any_of(states, [&](const WindowDisplayRecoveryState& state) {
            return state.recordID == placement.recordID && state.needsTargetApplication(topology.topologyKey);
        }))
        return false;
    if (keep.contains(placement.recordID)) return false;
    // A tile can be skipped only when new windows are not tiled and the layout is not a focus
    // preset with a focus window. Freeform placements pass this test whatever the configuration.
    if (placement.kind == DisplayRecoveryPlacement::Kind::tile &&
        (plan.configuration.tileNewWindows ||
         (plan.configuration.preset == LayoutPreset::focus && focusWindow)))
        return false;
    results.push_back({placement.recordID,
                       ProjectLayoutWindowResult::Outcome::skipped(LayoutExclusionReason::passiveFreeform()),
                       std::nullopt, std::nullopt, std::nullopt});
    return true;
}

// Groups hold pointers into `plan.placements`, which stay valid because the plan is not changed
// here. The ordered map makes the displays come out by ascending display ID, and placements keep
// their plan order within each one.
std::optional<LayoutPlan> DisplayRecoveryController::freeformLayoutPlan(const DisplayRecoveryPlan& plan) {
    std::map<std::uint32_t, std::vector<const DisplayRecoveryPlacement*>> groups;
    for (const DisplayRecoveryPlacement& placement : plan.placements)
        if (placement.kind == DisplayRecoveryPlacement::Kind::freeform)
            groups[placement.displayID].push_back(&placement);
    LayoutPlan layout;
    layout.projectID = plan.configuration.projectID;
    layout.requestedPreset = LayoutPreset::freeform;
    for (const auto& [display, group] : groups) {
        // The group's first placement stands for the whole display: if its record has no
        // destination, every placement in the group is left out. `front()` is valid because a
        // group exists only once something was pushed into it.
        const auto destination =
            std::ranges::find_if(plan.destinations, [&](const DisplayRecoveryDestination& entry) {
                return entry.recordID == group.front()->recordID;
            });
        if (destination == plan.destinations.end()) continue;
        DisplayLayoutPlan entry;
        entry.display = destination->display;
        entry.effectivePreset = LayoutPreset::freeform;
        for (const DisplayRecoveryPlacement* placement : group)
            entry.placements.push_back({placement->recordID, placement->windowID, placement->frame,
                                        LayoutPlacement::Kind::freeformRestoration});
        layout.displays.push_back(std::move(entry));
    }
    // Callers get no plan rather than one without displays.
    if (layout.displays.empty()) return std::nullopt;
    return layout;
}

bool DisplayRecoveryController::isMemberWindowEquivalent(const DisplayRecoveryMember& member,
                                                         const std::vector<WindowDescriptor>& windows) {
    if (!member.window) return false;
    const auto live = std::ranges::find_if(
        windows, [&](const WindowDescriptor& descriptor) { return descriptor.id == member.window->id; });
    return live != windows.end() && live->automationMetadata().isLayoutEquivalent(*member.window);
}

// The live frame must equal the move's recorded frame exactly, so a window that shifted in the
// meantime fails. A descriptor without an observation generation passes that last test; one
// observed at generation 7 fails when 8 is asked for.
bool DisplayRecoveryController::isMoveStillCurrent(const DisplayRecoveryFrameMove& move,
                                                   const std::vector<WindowDescriptor>& windows,
                                                   std::uint64_t generation) const {
    const auto live = std::ranges::find_if(
        windows, [&](const WindowDescriptor& descriptor) { return descriptor.id == move.window.id; });
    return live != windows.end() && live->frame == move.window.frame && !live->isMinimized &&
           !store_.ownsMinimizedState(live->id) &&
           (!live->observationTopologyGeneration || *live->observationTopologyGeneration == generation);
}

std::vector<ProjectLayoutWindowResult> DisplayRecoveryController::exclusionResults(
    const std::vector<DisplayRecoveryExclusion>& exclusions) {
    std::vector<ProjectLayoutWindowResult> results;
    for (const DisplayRecoveryExclusion& exclusion : exclusions) {
        // A window that fails an eligibility rule (full screen, say) is skipped for that rule's own words.
        const LayoutExclusionReason reason =
            exclusion.reason.kind == DisplayRecoveryExclusionReason::Kind::safety
                ? LayoutExclusionReason::safety(exclusion.reason.exclusion)
                : LayoutExclusionReason::displayRecovery(exclusion.reason.description());
        results.push_back({exclusion.recordID, ProjectLayoutWindowResult::Outcome::skipped(reason),
                           std::nullopt, std::nullopt, std::nullopt});
    }
    return results;
}

// The result still carries the frame the placement aimed for, and the failure text, when there is
// one, replaces the default reason.
ProjectLayoutWindowResult DisplayRecoveryController::notAttemptedResult(
    const DisplayRecoveryPlacement& placement, const std::optional<std::string>& failure) {
    return {placement.recordID,
            ProjectLayoutWindowResult::Outcome::skipped(
                LayoutExclusionReason::displayRecovery(failure.value_or("Placement was not attempted."))),
            std::nullopt, placement.frame, std::nullopt};
}

// Gives nothing when the topology key or the display's identity is missing, or when the usable
// area does not validate as a rectangle.
std::optional<DisplayPlacementCheckpoint> DisplayRecoveryController::targetCheckpoint(
    const DisplayRecoveryDestination& destination, const Rect& frame,
    const std::optional<DisplayTopologyKey>& key) {
    const Rect& usable = destination.display.visibleFrame;
    if (!key || !destination.display.identityID || !codableFrame(usable).validatedRect()) return std::nullopt;
    // The position is stored as a share of the free space on each axis. In a usable area 1000 wide
    // starting at 0, a frame 600 wide at x 100 leaves 400 free and gives 100 / 400 = 0.25. A frame
    // that fills or exceeds the area gets 0.5, which also avoids dividing by zero. Shares are not
    // clamped: the same frame at x 500 gives 1.25.
    const double freeWidth = usable.size.width - frame.size.width;
    const double freeHeight = usable.size.height - frame.size.height;
    WindowDisplayPlacement placement{*destination.display.identityID,
                                     codableFrame(usable),
                                     codableFrame(frame),
                                     freeWidth > 0 ? (frame.origin.x - usable.origin.x) / freeWidth : 0.5,
                                     freeHeight > 0 ? (frame.origin.y - usable.origin.y) / freeHeight : 0.5,
                                     WindowDisplayPlacement::Provenance::inferred};
    // The arrangement is attached only if the destination's source belongs to this same topology;
    // otherwise the checkpoint is still returned, without one.
    std::optional<Uuid> arrangement;
    if (destination.source && destination.source->topology == *key)
        arrangement = destination.source->arrangementID;
    return DisplayPlacementCheckpoint{*key, std::move(placement), arrangement};
}

}  // namespace quorvane

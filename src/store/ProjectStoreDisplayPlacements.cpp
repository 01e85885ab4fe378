/*
 * Maintains the working placement of each window per display topology, together with the recovery
 * states and project defaults stored beside it. Each editing method copies displayState_, changes
 * the copy and hands it to setDisplayState(), which validates before storing. Positions read from
 * windows go through workingPlacementOf(), which either yields a placement worth remembering or
 * nothing. captureWorkingPlacement() uses it to overwrite after a window has moved, and
 * keepWorkingPlacements() uses it to fill gaps without touching existing entries.
 */
#include <algorithm>

#include "store/ProjectStore.h"
#include "store/StoreGeometry.h"

namespace quorvane {

using namespace store_geometry;

// The common exit for edits to display state. An error means nothing was stored; an empty result
// means the new state is in place and the invariants have been checked.
std::optional<WorkspaceValidationError> ProjectStore::setDisplayState(DisplayWorkspaceState state) {
    if (auto failure = validateDisplayStateCopy(state)) return failure;
    displayState_.set(std::move(state));
    checkInvariants();
    return std::nullopt;
}

// The placement passed in ends up stored: entries for the same record and topology are taken out
// first, so it becomes the single one for that pair. Recovery states are left alone.
std::optional<WorkspaceValidationError> ProjectStore::removeWorkingPlacement(
    const WorkingWindowDisplayPlacement& placement) {
    DisplayWorkspaceState state = displayState_.get();
    removeWorkingPlacements(state.workingPlacements, placement.recordID, placement.checkpoint.topology);
    state.workingPlacements.push_back(placement);
    return setDisplayState(std::move(state));
}

// Stores a recovery state, one per record, with a new target but the old origin.
std::optional<WorkspaceValidationError> ProjectStore::upsertRecoveryState(
    const WindowDisplayRecoveryState& state) {
    DisplayWorkspaceState display = displayState_.get();
    WindowDisplayRecoveryState entry = state;
    const auto existing = std::ranges::find_if(
        display.recoveryStates, [&](const auto& candidate) { return candidate.recordID == state.recordID; });
    // The first protected source is kept however often the target changes. If a window left
    // display A for B and is now sent to C, the entry still points back to A.
    if (existing != display.recoveryStates.end()) entry.protectedSource = existing->protectedSource;
    std::erase_if(display.recoveryStates,
                  [&](const auto& candidate) { return candidate.recordID == state.recordID; });
    display.recoveryStates.push_back(std::move(entry));
    return setDisplayState(std::move(display));
}

// Marks the pending target as reached and records where the window now is. The recovery entry
// stays, so its protected source is still available.
std::optional<WorkspaceValidationError> ProjectStore::markRecoveryTargetApplied(
    const WorkingWindowDisplayPlacement& placement) {
    DisplayWorkspaceState state = displayState_.get();
    for (auto& recovery : state.recoveryStates) {
        // Only a target for the same topology is marked. When none matches, the placement is still
        // recorded.
        if (recovery.recordID == placement.recordID &&
            recovery.pendingTarget.topology == placement.checkpoint.topology) {
            recovery.targetApplied = true;
            break;
        }
    }
    removeWorkingPlacements(state.workingPlacements, placement.recordID, placement.checkpoint.topology);
    state.workingPlacements.push_back(placement);
    return setDisplayState(std::move(state));
}

// Ends recovery for the window and makes the given placement its working one. The entry is removed
// whatever its topology, so its protected source goes with it.
std::optional<WorkspaceValidationError> ProjectStore::discardRecoveryState(
    const WorkingWindowDisplayPlacement& placement) {
    DisplayWorkspaceState state = displayState_.get();
    std::erase_if(state.recoveryStates,
                  [&](const auto& recovery) { return recovery.recordID == placement.recordID; });
    removeWorkingPlacements(state.workingPlacements, placement.recordID, placement.checkpoint.topology);
    state.workingPlacements.push_back(placement);
    return setDisplayState(std::move(state));
}

// Replaces the project's entry, or adds one if it had none, so a project has a single set of
// defaults.
std::optional<WorkspaceValidationError> ProjectStore::setProjectDisplayDefaults(
    const ProjectDisplayDefaults& defaults) {
    DisplayWorkspaceState state = displayState_.get();
    std::erase_if(state.projectDefaults,
                  [&](const auto& entry) { return entry.projectID == defaults.projectID; });
    state.projectDefaults.push_back(defaults);
    return setDisplayState(std::move(state));
}

// Derives a working placement from an observed window, or returns nothing when the observation
// should not be remembered. ownWritesCount says whether a frame the store itself was expected to
// write is acceptable evidence; it is not when looking for moves made by someone else.
std::optional<WorkingWindowDisplayPlacement> ProjectStore::workingPlacementOf(
    const WindowDescriptor& descriptor, const PersistedWindowRecord& record, bool ownWritesCount) {
    if (geometryIsPaused_.get()) return std::nullopt;
    const auto key = captureKey();
    if (!key) return std::nullopt;
    if (descriptor.observationTopologyGeneration &&
        *descriptor.observationTopologyGeneration != topologyGeneration_.get())
        return std::nullopt;
    // Only windows of the active project are captured.
    if (record.membership != WindowMembership::project(activeProjectID_.get())) return std::nullopt;
    if (descriptor.isMinimized || record.quorvaneOwnedMinimizedState) return std::nullopt;
    if (freeformRestorationPending_.get().contains(record.id)) return std::nullopt;
    const auto& recoveries = displayState_.get().recoveryStates;
    // While a recovery target still has to be applied for this topology, the window's present
    // position is temporary and must not replace the intended one.
    if (std::ranges::any_of(recoveries, [&](const WindowDisplayRecoveryState& state) {
            return state.recordID == record.id && state.needsTargetApplication(key);
        }))
        return std::nullopt;
    if (!descriptor.frame) return std::nullopt;
    const CodableFrame observed = codableFrameOf(*descriptor.frame);
    if (!observed.validatedRect()) return std::nullopt;
    if (!ownWritesCount && matchesExpectedFrameWrite(descriptor.id, record.id, observed)) return std::nullopt;
    WindowAutomationMetadata metadata = automationMetadata(descriptor);
    metadata.isMinimized = false;
    metadata.visibility = descriptor.visibility;
    if (WindowEligibilityPolicy{processes_.ownPid()}.controlExclusion(metadata)) return std::nullopt;

    std::vector<TopologyDisplay> displays =
        drawableDisplays(displayCaptureTopology_.get()->signature.displays);
    if (displays.empty()) return std::nullopt;
    sortDisplaysByIdentity(displays);
    // With a single display there is nothing to choose, so the overlap test is skipped. The
    // containment check below still applies to it.
    const TopologyDisplay* chosen =
        displays.size() == 1 ? &displays.front() : displayWithLargestOverlap(displays, *descriptor.frame);
    if (chosen == nullptr) return std::nullopt;
    const auto identity = chosen->identity.identityID();
    // The whole frame must lie within the visible area; a window hanging over an edge or
    // straddling two displays is not recorded.
    if (!identity || !chosen->visibleFrame || !chosen->visibleFrame->contains(*descriptor.frame))
        return std::nullopt;
    const CodableFrame usable = codableFrameOf(*chosen->visibleFrame);
    if (!usable.validatedRect()) return std::nullopt;

    const auto& working = displayState_.get().workingPlacements;
    const auto existing = std::ranges::find_if(working, [&](const WorkingWindowDisplayPlacement& placement) {
        return placement.recordID == record.id && placement.checkpoint.topology == *key;
    });
    const ProjectLayoutConfiguration* configuration = layoutConfigurationOf(record);
    const bool floating = floatsInLayout(record, configuration);
    // With a layout, a window is tiled unless the preset is freeform or the window floats. Without
    // one, only a floating override on the record makes it untiled.
    const bool tiled = configuration != nullptr ? configuration->preset != LayoutPreset::freeform && !floating
                                                : record.layoutOverride != WindowLayoutOverride::floating;
    CodableFrame desired = observed;
    // A tiled window's frame comes from the layout, so it is not kept as the desired one. If the
    // stored freeform frame is 800 by 600 and tiling stretches the window to 1200 by 900, 800 by
    // 600 is kept. An earlier working placement takes precedence, and the observed frame is used
    // only when there is neither.
    if (tiled) {
        if (existing != working.end()) {
            desired = existing->checkpoint.placement.desiredFrame;
        } else if (record.freeformFrame) {
            desired = *record.freeformFrame;
        }
    }
    const DisplayPlacementCheckpoint checkpoint{
        *key, makePlacement(*identity, usable, desired, WindowDisplayPlacement::Provenance::inferred),
        existing != working.end() ? existing->checkpoint.arrangementID : std::nullopt};
    return WorkingWindowDisplayPlacement{record.id, record.membership.projectID, checkpoint};
}

// Records a window's new position, ignoring frames that match the store's own expected writes. If
// validation rejects the copy, the previous state stays.
void ProjectStore::captureWorkingPlacement(const WindowDescriptor& descriptor,
                                           const PersistedWindowRecord& record) {
    const auto placement = workingPlacementOf(descriptor, record, false);
    if (!placement) return;
    DisplayWorkspaceState state = displayState_.get();
    removeWorkingPlacements(state.workingPlacements, record.id, placement->checkpoint.topology);
    state.workingPlacements.push_back(*placement);
    // A window in recovery that is captured elsewhere takes that place as its new target. The
    // protected source is not touched.
    for (auto& recovery : state.recoveryStates) {
        if (recovery.recordID == record.id) {
            recovery.pendingTarget = placement->checkpoint;
            break;
        }
    }
    setDisplayState(std::move(state));
}

// Gives windows that have no working placement for the current topology one based on where they
// are. Returns true only if something was added and the state was accepted.
bool ProjectStore::keepWorkingPlacements(const std::vector<WindowDescriptor>& windows) {
    const auto key = captureKey();
    if (!key) return false;
    DisplayWorkspaceState state = displayState_.get();
    bool added = false;
    for (const WindowDescriptor& window : windows) {
        const auto record = recordID(window.id);
        if (!record) continue;
        // Searches the copy being built, so entries added earlier in this loop count too and a
        // record listed twice is added once.
        if (std::ranges::any_of(state.workingPlacements, [&](const auto& placement) {
                return placement.recordID == *record && placement.checkpoint.topology == *key;
            }))
            continue;
        const auto stored = this->record(*record);
        if (!stored) continue;
        // Called only where the frames held describe the capture topology: just after it was admitted,
        // and before a change of displays begins. A frame need not have been read since the last
        // admission: a window nothing moved was not read again. A window the system placed and the user
        // left alone is where it belongs.
        WindowDescriptor held = window;
        // Clearing the generation on the local copy lets the frame pass the staleness check in
        // workingPlacementOf().
        held.observationTopologyGeneration.reset();
        if (auto placement = workingPlacementOf(held, *stored, true)) {
            state.workingPlacements.push_back(std::move(*placement));
            added = true;
        }
    }
    // With nothing added, the state is not written at all.
    return added && !setDisplayState(std::move(state));
}

}  // namespace quorvane

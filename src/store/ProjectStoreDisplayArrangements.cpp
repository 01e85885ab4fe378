/*
 * Turns window positions and project layouts into named display arrangements, and turns a stored
 * arrangement back into live state. Observation converts window descriptors into placements;
 * saving checks such placements against a topology snapshot and bundles them with the project
 * layouts. Adopting goes the other way, writing layouts, project defaults, working placements and
 * recovery states in one step. The status text repeats the observation and compares it with what
 * was saved. All of this shares displayState_, which is edited as a copy and replaced only after
 * validation, so a rejected edit leaves the store as it was.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "display/DisplayIdentityLabel.h"
#include "model/CountText.h"
#include "store/ProjectStore.h"
#include "store/StoreGeometry.h"
#include "windows/WindowFrameTolerance.h"

namespace quorvane {

using namespace store_geometry;

namespace {

WorkspaceValidationError failure(WorkspaceValidationError::Kind kind) {
    return WorkspaceValidationError{kind};
}

// Returns a pointer into the arrangement passed in, or null when the record has no placement
// there. The pointer is good only while that arrangement lives and its placements vector is not
// modified.
const ArrangementWindowPlacement* placementOf(const SavedDisplayArrangement& arrangement,
                                              const WindowRecordID& record) {
    const auto found = std::ranges::find_if(
        arrangement.placements, [&](const auto& placement) { return placement.recordID == record; });
    return found == arrangement.placements.end() ? nullptr : &*found;
}

// Each edge may differ by up to and including 2 points, judged separately. A saved x of 100
// matches 102 but not 102.5, and one edge out of range is enough to fail.
bool withinTwoPoints(const CodableFrame& a, const CodableFrame& b) {
    return std::abs(a.x - b.x) <= 2.0 && std::abs(a.y - b.y) <= 2.0 && std::abs(a.width - b.width) <= 2.0 &&
           std::abs(a.height - b.height) <= 2.0;
}

}  // namespace

// Builds the form in which a project is stored in an arrangement. arrangementStatusText() runs the
// current layout through this same function, so both sides of its comparison are normalised alike.
SavedProjectDisplayConfiguration ProjectStore::savedProjectConfiguration(
    const ProjectLayoutConfiguration& layout) const {
    SavedProjectDisplayConfiguration saved;
    saved.layout = layout;
    // Window order is left out of the saved form: adoptDisplayArrangement() refills both fields
    // from the current layout, and reordering windows therefore does not count as an arrangement
    // change.
    saved.layout.memberOrder.clear();
    saved.layout.usesManualWindowOrder.reset();
    const auto& defaults = displayState_.get().projectDefaults;
    const auto found = std::ranges::find_if(
        defaults, [&](const auto& entry) { return entry.projectID == layout.projectID; });
    // A project without stored defaults gets an entry holding just its ID, so adopting the
    // arrangement later replaces any defaults set since then with empty ones.
    saved.displays = found != defaults.end() ? *found : ProjectDisplayDefaults{layout.projectID, {}, {}};
    return saved;
}

// An empty result has two meanings. With error untouched the window is simply not observable and
// the caller moves on; with error set the geometry was invalid and the caller gives up on the
// whole batch.
std::optional<ArrangementWindowPlacement> ProjectStore::observedArrangementPlacement(
    const WindowDescriptor& window, const DisplayTopologySnapshot& snapshot,
    const std::vector<TopologyDisplay>& sortedDisplays,
    std::optional<WorkspaceValidationError>& error) const {
    // A frame read under another topology generation describes a different display setup. A
    // descriptor carrying no generation is accepted as it is.
    if (window.observationTopologyGeneration &&
        *window.observationTopologyGeneration != topologyGeneration_.get())
        return std::nullopt;
    const auto bound = recordID(window.id);
    const auto stored = bound ? record(*bound) : std::nullopt;
    if (!stored || stored->membership.kind != WindowMembership::Kind::project) return std::nullopt;
    // Minimised windows, whether reported so by the descriptor or held so in the record, and
    // windows awaiting frame recovery have no frame worth saving.
    if (window.isMinimized || stored->quorvaneOwnedMinimizedState || isAwaitingFrameRecovery(window.id))
        return std::nullopt;
    WindowAutomationMetadata metadata = automationMetadata(window);
    // Minimised windows have already returned above, so the flag is cleared and visibility is
    // taken from the descriptor before the eligibility policy decides.
    metadata.isMinimized = false;
    metadata.visibility = window.visibility;
    if (WindowEligibilityPolicy{processes_.ownPid()}.controlExclusion(metadata)) return std::nullopt;
    if (!window.frame) return std::nullopt;
    const auto& recoveries = displayState_.get().recoveryStates;
    const auto recovery =
        std::ranges::find_if(recoveries, [&](const auto& state) { return state.recordID == stored->id; });
    // A window under recovery counts only when its pending target belongs to this topology and the
    // window has reached it. Otherwise a position it is merely passing through would be saved as
    // its intended one.
    if (recovery != recoveries.end()) {
        if (!snapshot.topologyKey || recovery->pendingTarget.topology != *snapshot.topologyKey)
            return std::nullopt;
        // targetApplied is optional, and unset is treated like false. A freshly adopted window is
        // therefore skipped until it is marked applied or its frame already matches the target
        // within tolerance.
        if (recovery->targetApplied != true &&
            !framesMatchWithinTolerance(*window.frame,
                                        rectOf(recovery->pendingTarget.placement.desiredFrame)))
            return std::nullopt;
    }
    // The window belongs to the display it overlaps most, so a window straddling two displays is
    // still observed. workingPlacementOf() is stricter and wants the frame fully inside the
    // visible area.
    const TopologyDisplay* chosen = displayWithLargestOverlap(sortedDisplays, *window.frame);
    if (chosen == nullptr) return std::nullopt;
    const auto identity = chosen->identity.identityID();
    if (!identity || !chosen->visibleFrame) return std::nullopt;
    const CodableFrame usable = codableFrameOf(*chosen->visibleFrame);
    const CodableFrame desired = codableFrameOf(*window.frame);
    // This is the one case reported as an error rather than a skip.
    if (!usable.validatedRect() || !desired.validatedRect()) {
        error = failure(WorkspaceValidationError::Kind::invalidFrame);
        return std::nullopt;
    }
    return ArrangementWindowPlacement{
        stored->id, stored->membership.projectID,
        makePlacement(*identity, usable, desired, WindowDisplayPlacement::Provenance::inferred)};
}

// Observes a list of windows against one extended topology. Windows that cannot be observed are
// left out, so the result may be shorter than the input or empty and still be a success.
Expected<std::vector<ArrangementWindowPlacement>, WorkspaceValidationError>
ProjectStore::observedArrangementPlacements(const DisplayTopologySnapshot& snapshot,
                                            const std::vector<WindowDescriptor>& windows) const {
    // Refuses to observe while geometry is paused, while the topology signature carries issues, or
    // when the displays are not in extended mode.
    if (geometryIsPaused_.get() || !snapshot.signature.issues.empty() || !snapshot.topologyKey ||
        snapshot.topologyKey->mode != DisplayTopologyKey::Mode::extended)
        return Unexpected{failure(WorkspaceValidationError::Kind::invalidDisplayTopology)};
    std::vector<TopologyDisplay> displays = drawableDisplays(snapshot.signature.displays);
    // Sorted once here and shared by every window, so the choice of display does not depend on the
    // order in which the snapshot lists them.
    sortDisplaysByIdentity(displays);
    std::vector<ArrangementWindowPlacement> placements;
    for (const auto& window : windows) {
        std::optional<WorkspaceValidationError> error;
        auto placement = observedArrangementPlacement(window, snapshot, displays, error);
        if (error) return Unexpected{*error};
        if (placement) placements.push_back(std::move(*placement));
    }
    return placements;
}

// Creates an arrangement when arrangementID is empty and updates that one otherwise, returning its
// ID. An update replaces placements for the windows given, keeps those of the other windows, and
// captures all project layouts afresh.
Expected<Uuid, WorkspaceValidationError> ProjectStore::saveDisplayArrangement(
    const std::optional<Uuid>& arrangementID, const std::string& name,
    const DisplayTopologySnapshot& snapshot, const std::vector<ArrangementWindowPlacement>& placements) {
    if (!snapshot.signature.issues.empty() || !snapshot.topologyKey ||
        snapshot.topologyKey->mode != DisplayTopologyKey::Mode::extended)
        return Unexpected{failure(WorkspaceValidationError::Kind::invalidDisplayTopology)};
    const DisplayTopologyKey topology{snapshot.topologyKey->identities, DisplayTopologyKey::Mode::extended};
    const auto& arrangements = displayState_.get().arrangements;
    const SavedDisplayArrangement* existing = nullptr;
    // An update must name an arrangement that exists and was saved for this same topology; an
    // arrangement cannot be moved to another set of displays. The pointer taken here refers into
    // displayState_ and is read before that state is replaced.
    if (arrangementID) {
        const auto found =
            std::ranges::find_if(arrangements, [&](const auto& entry) { return entry.id == *arrangementID; });
        if (found == arrangements.end() || found->topology != topology)
            return Unexpected{failure(WorkspaceValidationError::Kind::invalidDisplayArrangement)};
        existing = &*found;
    }
    // Rejects a list that places the same record twice. The set is used again below to tell which
    // old placements are superseded.
    RecordSet placedRecords;
    for (const auto& placement : placements) {
        if (!placedRecords.insert(placement.recordID).second)
            return Unexpected{failure(WorkspaceValidationError::Kind::invalidDisplayPlacement)};
    }
    // The intended display must be in the snapshot, and its usable area must equal the one the
    // placement was measured against. The comparison is exact, so placements observed before a
    // change in the visible frame are refused.
    for (const auto& placement : placements) {
        const auto& displays = snapshot.signature.displays;
        const auto display = std::ranges::find_if(displays, [&](const TopologyDisplay& candidate) {
            return candidate.identity.identityID() == placement.placement.intendedDisplayID;
        });
        if (display == displays.end() || !display->visibleFrame ||
            codableFrameOf(*display->visibleFrame) != placement.placement.sourceUsableFrame)
            return Unexpected{failure(WorkspaceValidationError::Kind::invalidDisplayPlacement)};
    }

    SavedDisplayArrangement arrangement;
    if (existing != nullptr) {
        // Windows not observed this time keep their earlier placement. With A, B and C saved and
        // only B passed in, the result is A, C, then the new B.
        for (const auto& kept : existing->placements) {
            if (!placedRecords.contains(kept.recordID)) arrangement.placements.push_back(kept);
        }
    }
    arrangement.placements.insert(arrangement.placements.end(), placements.begin(), placements.end());
    // Each layout in the store is captured, including those of projects with no window placed
    // here. Sorting a copy by project ID gives a stable order whatever the store's own order is.
    std::vector<ProjectLayoutConfiguration> layouts = projectLayouts_.get();
    std::stable_sort(layouts.begin(), layouts.end(), [](const auto& a, const auto& b) {
        return a.projectID.rawValue < b.projectID.rawValue;
    });
    for (const auto& layout : layouts) arrangement.projects.push_back(savedProjectConfiguration(layout));
    arrangement.id = arrangementID ? *arrangementID : uuids_.makeRandom();
    arrangement.name = name;
    arrangement.topology = topology;

    DisplayWorkspaceState state = displayState_.get();
    // Removing by ID and appending serves both cases: a new ID removes nothing, while an updated
    // arrangement moves to the end of the list.
    std::erase_if(state.arrangements, [&](const auto& entry) { return entry.id == arrangement.id; });
    // Copied out now because the arrangement is moved from on the next step.
    const Uuid id = arrangement.id;
    state.arrangements.push_back(std::move(arrangement));
    if (auto error = setDisplayState(std::move(state))) return Unexpected{*error};
    return id;
}

// Changes the name on a copy of the state; an unknown ID is an error, and setDisplayState()
// decides whether the new name is accepted.
std::optional<WorkspaceValidationError> ProjectStore::renameDisplayArrangement(const Uuid& arrangementID,
                                                                               const std::string& name) {
    DisplayWorkspaceState state = displayState_.get();
    const auto found = std::ranges::find_if(state.arrangements,
                                            [&](const auto& entry) { return entry.id == arrangementID; });
    if (found == state.arrangements.end())
        return failure(WorkspaceValidationError::Kind::invalidDisplayArrangement);
    found->name = name;
    return setDisplayState(std::move(state));
}

// Deletes an arrangement and clears the references other display state holds to it, all within one
// copy, so no intermediate state with a dangling ID is ever stored.
std::optional<WorkspaceValidationError> ProjectStore::deleteDisplayArrangement(const Uuid& arrangementID) {
    DisplayWorkspaceState state = displayState_.get();
    const auto isDeleted = [&](const SavedDisplayArrangement& entry) { return entry.id == arrangementID; };
    if (std::ranges::none_of(state.arrangements, isDeleted))
        return failure(WorkspaceValidationError::Kind::invalidDisplayArrangement);
    std::erase_if(state.arrangements, isDeleted);
    // The window keeps its working position; only the link to the arrangement goes.
    for (auto& placement : state.workingPlacements) {
        if (placement.checkpoint.arrangementID == arrangementID) placement.checkpoint.arrangementID.reset();
    }
    // A recovery whose protected source came from this arrangement is dropped entirely. That
    // includes windows adopted without a separate source, since their protected source is the
    // arrangement's own target.
    std::erase_if(state.recoveryStates, [&](const auto& recovery) {
        return recovery.protectedSource.arrangementID == arrangementID;
    });
    // The recoveries left have a protected source from elsewhere, so they stay and lose only the
    // link on the pending target.
    for (auto& recovery : state.recoveryStates) {
        if (recovery.pendingTarget.arrangementID == arrangementID)
            recovery.pendingTarget.arrangementID.reset();
    }
    return setDisplayState(std::move(state));
}

// Makes a saved arrangement the live configuration. The windows are not moved here: each placement
// becomes a working placement plus a recovery state whose target is still to be applied. The
// sources map gives, per window, the checkpoint to protect as its origin.
std::optional<ProjectStoreEditError> ProjectStore::adoptDisplayArrangement(
    const Uuid& arrangementID,
    const std::unordered_map<WindowRecordID, DisplayPlacementCheckpoint>& sources) {
    const auto& arrangements = displayState_.get().arrangements;
    const auto found =
        std::ranges::find_if(arrangements, [&](const auto& entry) { return entry.id == arrangementID; });
    if (found == arrangements.end())
        return failure(WorkspaceValidationError::Kind::invalidDisplayArrangement);
    // Works from its own copy, independent of the stored state that is replaced at the end.
    const SavedDisplayArrangement arrangement = *found;

    // Everything is built and validated on copies first: a failure leaves layouts and display state alone.
    std::vector<ProjectLayoutConfiguration> layouts = projectLayouts_.get();
    std::unordered_set<ProjectID> changedProjects;
    DisplayWorkspaceState state = displayState_.get();
    for (const auto& saved : arrangement.projects) {
        const ProjectID& project = saved.layout.projectID;
        // A project that was removed after the arrangement was saved stops the whole adoption, not
        // just its own part.
        if (auto missing = requireProject(project)) return *missing;
        ProjectLayoutConfiguration layout = saved.layout;
        const auto current =
            std::ranges::find_if(layouts, [&](const auto& entry) { return entry.projectID == project; });
        // Order was stripped when saving, so the current order is carried over. A project with no
        // current layout starts with an empty order.
        layout.memberOrder = current != layouts.end() ? current->memberOrder : std::vector<WindowRecordID>{};
        layout.usesManualWindowOrder =
            current != layouts.end() ? current->usesManualWindowOrder : std::nullopt;
        std::vector<ProjectLayoutConfiguration> updated = layouts;
        std::erase_if(updated, [&](const auto& entry) { return entry.projectID == project; });
        updated.push_back(std::move(layout));
        // Collects the projects whose write leases must be dropped at the end. The comparison
        // covers the whole list, order included.
        if (updated != layouts) changedProjects.insert(project);
        layouts = std::move(updated);
        std::erase_if(state.projectDefaults, [&](const auto& entry) { return entry.projectID == project; });
        state.projectDefaults.push_back(saved.displays);
    }

    // Only entries for this topology and for windows the arrangement places are replaced.
    // Positions remembered for other display setups, or for windows outside the arrangement,
    // survive.
    std::erase_if(state.workingPlacements, [&](const WorkingWindowDisplayPlacement& working) {
        return working.checkpoint.topology == arrangement.topology &&
               placementOf(arrangement, working.recordID);
    });
    for (const auto& placement : arrangement.placements) {
        state.workingPlacements.push_back({placement.recordID,
                                           placement.projectID,
                                           {arrangement.topology, placement.placement, arrangement.id}});
    }
    for (const auto& placement : arrangement.placements) {
        const DisplayPlacementCheckpoint target{arrangement.topology, placement.placement, arrangement.id};
        std::optional<DisplayPlacementCheckpoint> candidate;
        // A source counts only when it comes from another topology.
        if (const auto source = sources.find(placement.recordID);
            source != sources.end() && source->second.topology != arrangement.topology)
            candidate = source->second;
        const auto existing = std::ranges::find_if(state.recoveryStates, [&](const auto& recovery) {
            return recovery.recordID == placement.recordID;
        });
        // The earliest protected source wins. If a recovery already protects a checkpoint from
        // setup A and the caller offers one from B, A is kept; with no recovery, B is used; with
        // neither, the target protects itself. Taken by value because the erase below invalidates
        // the iterator.
        const DisplayPlacementCheckpoint protectedSource =
            existing != state.recoveryStates.end() ? existing->protectedSource : candidate.value_or(target);
        std::erase_if(state.recoveryStates,
                      [&](const auto& recovery) { return recovery.recordID == placement.recordID; });
        // The last field is targetApplied. Leaving it unset marks the target as pending, which is
        // what keeps observation from recording the window before it arrives.
        state.recoveryStates.push_back(
            {placement.recordID, placement.projectID, protectedSource, target, std::nullopt});
    }

    // Layouts and display state are validated together inside a full workspace, since both change
    // at once and must agree with each other.
    PersistedWorkspace workspace = workspaceSnapshot();
    workspace.projectLayouts = layouts;
    workspace.displayState = state;
    if (auto invalid = workspace.validate()) return *invalid;

    // Windows are gathered first and their leases dropped in a second loop, so the lease map is
    // not being iterated while leases are removed.
    std::vector<WindowIdentifier> stopped;
    for (const auto& [window, lease] : bindingWriteLeases_.get()) {
        const auto project = projectID(window);
        if (project && changedProjects.contains(*project)) stopped.push_back(window);
    }
    for (const auto& window : stopped) dropBindingWriteLease(window);
    // Both parts are set before the invariants are checked; a check between the two would see new
    // layouts beside old display state.
    projectLayouts_.set(std::move(layouts));
    displayState_.set(std::move(state));
    checkInvariants();
    return std::nullopt;
}

// Compares the arrangement with the present in four ways, any of which counts as a change: project
// settings, observed windows, working placements and recoveries still pending. Nothing is
// modified.
std::string ProjectStore::arrangementStatusText(const SavedDisplayArrangement& arrangement,
                                                const DisplayTopologySnapshot& snapshot,
                                                const std::vector<WindowDescriptor>& windows) const {
    static const std::string unavailable = "Changes unavailable until this exact display setup is ready.";
    // Observation also refuses to run while geometry is paused, but the topology must match this
    // arrangement exactly as well, or the frames would not be comparable.
    if (!snapshot.topologyKey || arrangement.topology != *snapshot.topologyKey || geometryIsPaused_.get())
        return unavailable;
    const auto observed = observedArrangementPlacements(snapshot, windows);
    if (!observed) return unavailable;

    const auto projectChanged = [&](const SavedProjectDisplayConfiguration& saved) {
        const auto& layouts = projectLayouts_.get();
        const auto current = std::ranges::find_if(
            layouts, [&](const auto& layout) { return layout.projectID == saved.layout.projectID; });
        // A project that was saved but no longer has a layout counts as changed.
        if (current == layouts.end()) return true;
        const SavedProjectDisplayConfiguration now = savedProjectConfiguration(*current);
        return now.layout != saved.layout || now.displays != saved.displays;
    };
    // An observed window the arrangement does not know is a change. Display and usable area must
    // match exactly, while the frame itself may drift by two points.
    const auto placementChanged = [&](const ArrangementWindowPlacement& placement) {
        const ArrangementWindowPlacement* saved = placementOf(arrangement, placement.recordID);
        return saved == nullptr ||
               saved->placement.intendedDisplayID != placement.placement.intendedDisplayID ||
               saved->placement.sourceUsableFrame != placement.placement.sourceUsableFrame ||
               !withinTwoPoints(saved->placement.desiredFrame, placement.placement.desiredFrame);
    };
    const auto& state = displayState_.get();
    // Looks only at which display a working placement names, not at its frame. It also covers
    // windows that could not be observed, which the previous check misses.
    const auto workingChanged = [&](const WorkingWindowDisplayPlacement& working) {
        if (working.checkpoint.topology != arrangement.topology) return false;
        return std::ranges::none_of(arrangement.placements, [&](const ArrangementWindowPlacement& saved) {
            return saved.recordID == working.recordID &&
                   saved.placement.intendedDisplayID == working.checkpoint.placement.intendedDisplayID;
        });
    };
    // A target not yet applied is compared with the saved placement, because such a window is
    // usually absent from the observed list. Windows without a saved placement are not counted
    // here.
    const auto recoveryChanged = [&](const WindowDisplayRecoveryState& recovery) {
        if (recovery.pendingTarget.topology != arrangement.topology || recovery.targetApplied == true)
            return false;
        const ArrangementWindowPlacement* saved = placementOf(arrangement, recovery.recordID);
        if (saved == nullptr) return false;
        return saved->placement.intendedDisplayID != recovery.pendingTarget.placement.intendedDisplayID ||
               !framesMatchWithinTolerance(rectOf(saved->placement.desiredFrame),
                                           rectOf(recovery.pendingTarget.placement.desiredFrame));
    };
    const bool changed = std::ranges::any_of(arrangement.projects, projectChanged) ||
                         std::ranges::any_of(*observed, placementChanged) ||
                         std::ranges::any_of(state.workingPlacements, workingChanged) ||
                         std::ranges::any_of(state.recoveryStates, recoveryChanged);

    // Retained placements are saved ones whose window was not observed. With A, B and C saved and
    // A and D observed, the text counts two observable placements and two retained.
    RecordSet observedRecords;
    for (const auto& placement : *observed) observedRecords.insert(placement.recordID);
    const auto retained = std::ranges::count_if(
        arrangement.placements, [&](const auto& saved) { return !observedRecords.contains(saved.recordID); });
    std::string text =
        changed ? "Unsaved arrangement changes. Update explicitly to replace the reconnect snapshot."
                : "No changes in observed windows or applied settings.";
    text += " " + countText(observed->size(), "observable placement", "observable placements") + "; " +
            countText(retained, "saved placement", "saved placements") + " retained without recapture.";
    return text;
}

// Picks the first description that applies: unassigned, in recovery, no settled snapshot, working
// placement for the current topology, and finally the fallback to defaults.
std::string ProjectStore::displayPlacementDescription(
    const WindowIdentifier& window, const std::optional<DisplayTopologySnapshot>& snapshot) const {
    const auto bound = recordID(window);
    if (!bound || !projectID(window)) return "Unassigned: no automatic display target.";
    const auto& state = displayState_.get();
    const auto recovery = std::ranges::find_if(state.recoveryStates,
                                               [&](const auto& entry) { return entry.recordID == *bound; });
    // Checked before the snapshot, so a window in recovery is described even while the displays
    // are unsettled. The protected source is shown as the intent and the pending target as the
    // temporary place.
    if (recovery != state.recoveryStates.end()) {
        return "Intended: " +
               displayIdentityLabel(recovery->protectedSource.placement.intendedDisplayID, snapshot) +
               ". Pending / temporary fallback: " +
               displayIdentityLabel(recovery->pendingTarget.placement.intendedDisplayID, snapshot) +
               "; saved source retained.";
    }
    if (!snapshot) return "Waiting for a settled display setup; placement is paused.";
    if (snapshot->topologyKey) {
        // A working placement made for another topology is ignored, since its display may not be
        // part of this one.
        const auto working = std::ranges::find_if(state.workingPlacements, [&](const auto& entry) {
            return entry.recordID == *bound && entry.checkpoint.topology == *snapshot->topologyKey;
        });
        if (working != state.workingPlacements.end()) {
            return "Intended: " +
                   displayIdentityLabel(working->checkpoint.placement.intendedDisplayID, snapshot) +
                   ". Working placement.";
        }
    }
    return "No explicit working destination; uses project default or current display.";
}

}  // namespace quorvane

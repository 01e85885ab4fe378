/*
 * Creates persisted window records and moves them between projects, keeping the record table, the
 * window bindings, the display state and the project member orders in step. Assigning goes through
 * assignRecord, which reuses a bound or held record before it makes a new one; assignWindow can
 * then place the window next to an anchor. Unassigning keeps the record bound but without a
 * project, while releasing cuts the binding first and then removes the record. Each route ends in
 * an invariant check once the tables agree again.
 */
#include <algorithm>
#include <string>

#include "store/ProjectStore.h"

namespace quorvane {

// Builds the record from what has been observed of the window but neither stores nor binds it. The
// caller must do both, and add the id to a member order if the membership names a project.
PersistedWindowRecord ProjectStore::newRecord(const WindowIdentifier& window, const WindowRecordID& id,
                                              WindowMembership membership, AssignmentOrigin origin) {
    PersistedWindowRecord created;
    created.id = id;
    created.membership = std::move(membership);
    created.assignmentOrigin = std::move(origin);
    created.layoutOverride = WindowLayoutOverride::automatic;
    const auto& frames = framesByWindowID_.get();
    const auto frame = frames.find(window);
    // Any known frame becomes the saved frame. It also becomes the freeform frame only when
    // geometry is not paused and the frame was taken under the current display topology: a frame
    // stamped 4 while the topology generation is 5 fills savedFrame alone.
    if (frame != frames.end()) {
        created.savedFrame = frame->second;
        const auto& generations = frameTopologyGenerations_.get();
        const auto generation = generations.find(window);
        if (!geometryIsPaused_.get() && generation != generations.end() &&
            generation->second == topologyGeneration_.get())
            created.freeformFrame = frame->second;
    }
    const auto& fingerprints = fingerprintsByWindowID_.get();
    if (const auto fingerprint = fingerprints.find(window); fingerprint != fingerprints.end()) {
        created.fingerprint = fingerprint->second;
    } else {
        // Without a fingerprint the process stands in for the application: process 512 gives
        // "unknown.512", the same form windowFingerprint uses for a blank bundle identifier.
        created.fingerprint.bundleIdentifier = "unknown." + std::to_string(window.processIdentifier);
    }
    created.lastSeenAt = now();
    return created;
}

// Both checks come before the first write, so an error returned here leaves the store as it was.
std::optional<ProjectStoreError> ProjectStore::assignRecord(const WindowIdentifier& window,
                                                            const ProjectID& project,
                                                            const AssignmentOrigin& origin) {
    if (!knownWindowIDs_.get().contains(window)) return ProjectStoreError::unknownWindow(window);
    if (auto failure = requireProject(project)) return failure;
    // Must run before the lookup below. A window that came back gets its held record again here;
    // otherwise it would be given a second one.
    bindHeldWindow(window);
    if (const auto bound = recordID(window)) {
        const Timestamp reading = now();
        // This is a working copy that storeRecord writes back at the end, so changes to the
        // membership, origin and focus fields belong on the copy.
        PersistedWindowRecord stored = recordsByID_.get().at(*bound);
        const std::optional<ProjectID> previous = stored.membership.kind == WindowMembership::Kind::project
                                                      ? std::optional<ProjectID>(stored.membership.projectID)
                                                      : std::nullopt;
        refreshRecordObservations(stored, window, reading);
        stored.assignmentOrigin = origin;
        // Only a real move resets focus, the pending minimize and the place in the order.
        // Assigning to the same project again just refreshes the observations and the origin. An
        // unassigned record has no previous project and therefore counts as moving.
        if (previous != project) {
            displayState_.modify(
                [&](DisplayWorkspaceState& state) { state.reassignRecord(*bound, project); });
            stored.membership = WindowMembership::project(project);
            stored.lastFocusedAt.reset();
            stored.pendingMinimize.reset();
            replaceLatestFocusOf(*bound);
            updateMemberOrder(*bound, project);
        }
        dropStaleRuleReference(stored);
        storeRecord(std::move(stored));
    } else {
        PersistedWindowRecord created = newRecord(window, WindowRecordID{uuids_.makeRandom()},
                                                  WindowMembership::project(project), origin);
        refreshRecordObservations(created, window, created.lastSeenAt);
        dropStaleRuleReference(created);
        takeUnrecordedFocus(window, created);
        // The id is copied out because the record is moved into the store on the next line.
        const WindowRecordID id = created.id;
        storeRecord(std::move(created));
        editBinding(window, id);
        // Bindings are kept in both directions, so the reverse entry must follow editBinding at
        // once.
        windowIDByRecordID_.modify([&](auto& map) { map[id] = window; });
        updateMemberOrder(id, project);
    }
    checkInvariants({{window}, {*recordID(window)}, true});
    return std::nullopt;
}

// With an anchor, the window lands directly before it in the project's order and takes over its
// display placements. The anchor is checked before anything changes.
std::optional<ProjectStoreError> ProjectStore::assignWindow(
    const WindowDescriptor& descriptor, const ProjectID& project, const AssignmentOrigin& origin,
    const std::optional<WindowIdentifier>& anchorWindowID,
    const std::vector<WindowRecordID>& displayedOrder) {
    const WindowIdentifier& window = descriptor.id;
    std::optional<PersistedWindowRecord> anchor;
    if (anchorWindowID) {
        // A window cannot be its own anchor; that case ends in the same error as an anchor without
        // a record in this project.
        const auto anchorRecord = *anchorWindowID == window ? std::nullopt : recordID(*anchorWindowID);
        anchor = anchorRecord ? record(*anchorRecord) : std::nullopt;
        if (!anchor || anchor->membership != WindowMembership::project(project))
            return ProjectStoreError::unknownWindow(*anchorWindowID);
    }
    dropBindingWriteLease(window);
    // An assignment settles a binding that the order made.
    boundByOrder_.erase(window);
    // Comes before assignRecord, which requires a known window and may build a new record from the
    // observed frame and fingerprint.
    recordObservedWindow(descriptor);
    if (auto failure = assignRecord(window, project, origin)) return failure;
    if (!anchor) return std::nullopt;
    const auto assigned = recordID(window);
    if (!assigned) return std::nullopt;

    auto& layouts = projectLayouts_.get();
    const auto position =
        std::ranges::find_if(layouts, [&](const auto& layout) { return layout.projectID == project; });
    if (position == layouts.end()) return std::nullopt;
    const auto index = static_cast<std::size_t>(position - layouts.begin());
    std::vector<WindowRecordID> order = position->memberOrder;

    // Collects the positions that displayed records hold in the full order, so that members not on
    // display keep their places.
    std::vector<std::size_t> slots;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (std::ranges::find(displayedOrder, order[i]) != displayedOrder.end()) slots.push_back(i);
    }
    // Refills those positions in displayed order: A B C D with D B A displayed has slots 0, 1 and
    // 3 and becomes D B C A. The sizes differ when a displayed id is repeated or is no member, and
    // then the stored order stays.
    if (!slots.empty() && slots.size() == displayedOrder.size()) {
        for (std::size_t i = 0; i < slots.size(); ++i) order[slots[i]] = displayedOrder[i];
    }
    // Erasing first prevents a duplicate. With D B C A, assigned A and anchor B, this leaves D B C
    // and then D A B C. If the anchor is not in the order, the window goes to the end.
    std::erase(order, *assigned);
    order.insert(std::ranges::find(order, anchor->id), *assigned);

    projectLayouts_.modify([&](std::vector<ProjectLayoutConfiguration>& edited) {
        edited[index].memberOrder = std::move(order);
        edited[index].usesManualWindowOrder = true;
    });
    editRecord(*assigned,
               [](PersistedWindowRecord& stored) { stored.layoutOverride = WindowLayoutOverride::tiled; });
    if (projectLayouts_.get()[index].preset == LayoutPreset::freeform) {
        // In a freeform layout the window takes the anchor's freeform frame, or its saved frame if
        // there is none. When both are empty, the window's own freeform frame is cleared too.
        const auto frame = anchor->freeformFrame ? anchor->freeformFrame : anchor->savedFrame;
        editRecord(*assigned, [&](PersistedWindowRecord& stored) { stored.freeformFrame = frame; });
        markFreeformRestorationPending({*assigned});
    }
    // The loop below erases from and appends to the live list, so it walks a copy.
    const std::vector<WorkingWindowDisplayPlacement> before = displayState_.get().workingPlacements;
    displayState_.modify([&](DisplayWorkspaceState& state) {
        for (const auto& placement : before) {
            if (placement.recordID != anchor->id) continue;
            // Replaces only the placement for the same topology, leaving one per topology;
            // placements under topologies where the anchor has none stay.
            std::erase_if(state.workingPlacements, [&](const auto& entry) {
                return entry.recordID == *assigned &&
                       entry.checkpoint.topology == placement.checkpoint.topology;
            });
            state.workingPlacements.push_back({*assigned, project, placement.checkpoint});
        }
    });
    checkInvariants({{window}, {*assigned, anchor->id}, true});
    return std::nullopt;
}

// Returns the project the window left, or none if it had none. The record stays bound and is
// marked as a manual decision.
Expected<std::optional<ProjectID>, ProjectStoreError> ProjectStore::unassignWindow(
    const WindowIdentifier& window) {
    dropBindingWriteLease(window);
    boundByOrder_.erase(window);
    if (!knownWindowIDs_.get().contains(window)) return Unexpected{ProjectStoreError::unknownWindow(window)};
    bindHeldWindow(window);
    if (ownsMinimizedState(window)) return Unexpected{ProjectStoreError::ownedMinimizedWindow(window)};
    const auto bound = recordID(window);
    // A fresh id matches no stored record, so the lookup below comes back empty and a new
    // unassigned record is built.
    const WindowRecordID id = bound ? *bound : WindowRecordID{uuids_.makeRandom()};
    const auto existing = record(id);
    PersistedWindowRecord stored =
        existing ? *existing
                 : newRecord(window, id, WindowMembership::unassigned(), AssignmentOrigin::manual());
    const std::optional<ProjectID> previous = stored.membership.kind == WindowMembership::Kind::project
                                                  ? std::optional<ProjectID>(stored.membership.projectID)
                                                  : std::nullopt;
    refreshRecordObservations(stored, window, now());
    displayState_.modify([&](DisplayWorkspaceState& state) { state.reassignRecord(id, std::nullopt); });
    stored.membership = WindowMembership::unassigned();
    stored.assignmentOrigin = AssignmentOrigin::manual();
    stored.lastFocusedAt.reset();
    stored.pendingMinimize.reset();
    storeRecord(std::move(stored));
    // For a window already bound this writes the same pair again, which lets old and new records
    // share one path.
    editBinding(window, id);
    windowIDByRecordID_.modify([&](auto& map) { map[id] = window; });
    // Only project members wait for frame recovery, as applyRecoveryMatches enters no others.
    recordsAwaitingFrameRecovery_.modify([&](auto& set) { set.erase(id); });
    replaceLatestFocusOf(id);
    updateMemberOrder(id, std::nullopt);
    checkInvariants({{window}, {id}, true});
    return previous;
}

// Succeeds without a change when the window has no record, but refuses while automatic routing is
// on or the store owns the window's minimized state.
std::optional<ProjectStoreError> ProjectStore::releaseWindow(const WindowIdentifier& window) {
    if (!knownWindowIDs_.get().contains(window)) return ProjectStoreError::unknownWindow(window);
    if (automaticRoutingEnabled_.get()) return ProjectStoreError::automaticRoutingRequiresResolution();
    if (ownsMinimizedState(window)) return ProjectStoreError::ownedMinimizedWindow(window);
    const auto bound = recordID(window);
    if (!bound) return std::nullopt;
    // Must come first, because removeRecord refuses a record that still has a window.
    unbindWindow(window);
    return removeRecord(*bound);
}

// Requires an unbound record, so that no binding is left pointing at a missing one. Entries for it
// in closedAt_ and lastBoundWindow_ are pruned by forgetProcess.
std::optional<ProjectStoreError> ProjectStore::removeRecord(const WindowRecordID& record) {
    if (auto failure = requireRecord(record)) return failure;
    if (const auto holder = windowID(record)) return ProjectStoreError::recordAlreadyBound(record, *holder);
    displayState_.modify([&](DisplayWorkspaceState& state) { state.reassignRecord(record, std::nullopt); });
    recordsByID_.modify([&](RecordMap& records) { records.erase(record); });
    recordsAwaitingFrameRecovery_.modify([&](auto& set) { set.erase(record); });
    // A removed record leaves no trace in the per-record tables either.
    freeformRestorationPending_.modify([&](auto& set) { set.erase(record); });
    minimizeRequestsInFlight_.modify([&](auto& map) { map.erase(record); });
    replaceLatestFocusOf(record);
    updateMemberOrder(record, std::nullopt);
    checkInvariants({{}, {record}, true});
    return std::nullopt;
}

}  // namespace quorvane

/*
 * Keeps what a window record says about minimising: an ownership flag and a pending minimise with
 * its project and time. A request opens with beginMinimizeRequest and closes with
 * endMinimizeRequest; in between, the record's entry in minimizeRequestsInFlight_ remembers
 * whether consumePendingMinimize saw the window minimise. The final outcome then goes through
 * recordOwnedMinimizedState. Separately, presentedRecordIDs works out which records a layout
 * shows.
 */
#include <algorithm>

#include "store/ProjectStore.h"

namespace quorvane {

std::optional<ProjectStoreError> ProjectStore::setOwnedMinimizedState(bool owned,
                                                                      const WindowIdentifier& window) {
    if (!knownWindowIDs_.get().contains(window)) return ProjectStoreError::unknownWindow(window);
    const auto bound = recordID(window);
    const auto stored = bound ? record(*bound) : std::nullopt;
    // Without a record there is nothing to clear, so clearing succeeds, while claiming ownership
    // is refused.
    if (!stored) {
        if (owned) return ProjectStoreError::unassignedWindow(window);
        return std::nullopt;
    }
    if (owned && stored->membership.kind == WindowMembership::Kind::unassigned)
        return ProjectStoreError::unassignedWindow(window);
    editRecord(*bound, [&](PersistedWindowRecord& edited) { edited.quorvaneOwnedMinimizedState = owned; });
    checkInvariants({{window}, {*bound}});
    return std::nullopt;
}

// Returns false when the record has left the project or either side is bound elsewhere. A missing
// binding is accepted, so a record whose window is no longer bound can still take the outcome.
bool ProjectStore::recordOwnedMinimizedState(bool owned, const WindowIdentifier& window,
                                             const WindowRecordID& record, const ProjectID& project) {
    const auto stored = this->record(record);
    if (!stored || stored->membership != WindowMembership::project(project)) return false;
    if (const auto bound = recordID(window); bound && *bound != record) return false;
    if (const auto holder = windowID(record); holder && *holder != window) return false;
    // Both values of `owned` also end the pending minimise, in the same edit.
    editRecord(record, [&](PersistedWindowRecord& edited) {
        edited.quorvaneOwnedMinimizedState = owned;
        edited.pendingMinimize.reset();
    });
    checkInvariants({{window}, {record}});
    return true;
}

bool ProjectStore::beginMinimizeRequest(const WindowRecordID& record, const ProjectID& project) {
    const auto stored = this->record(record);
    if (!stored || stored->membership != WindowMembership::project(project)) return false;
    // Read before the edit below, which overwrites the old pending minimise and would make the
    // answer true each time.
    const bool wasValid = isPendingMinimizeValid(record, now());
    const PendingMinimize pending{project, now()};
    editRecord(record, [&](PersistedWindowRecord& edited) { edited.pendingMinimize = pending; });
    // Assigning false also resets an observation left by an earlier entry.
    minimizeRequestsInFlight_.modify([&](auto& map) { map[record] = false; });
    return wasValid;
}

// True means this call placed the pending minimise, so the caller may drop it again. An existing
// one blocks the note even if it has lapsed.
bool ProjectStore::notePendingMinimize(const WindowRecordID& record, const ProjectID& project) {
    const auto stored = this->record(record);
    if (!stored || stored->pendingMinimize || stored->membership != WindowMembership::project(project))
        return false;
    const PendingMinimize pending{project, now()};
    editRecord(record, [&](PersistedWindowRecord& edited) { edited.pendingMinimize = pending; });
    return true;
}

void ProjectStore::dropNotedPendingMinimize(const WindowRecordID& record) {
    const auto stored = this->record(record);
    // Once a request is in flight, the pending minimise is its own to keep or clear.
    if (!stored || !stored->pendingMinimize || minimizeRequestsInFlight_.get().contains(record)) return;
    editRecord(record, [](PersistedWindowRecord& edited) { edited.pendingMinimize.reset(); });
}

// Gives nullopt when no request was open, otherwise whether the window was seen to minimise during
// it.
std::optional<bool> ProjectStore::endMinimizeRequest(const WindowRecordID& record, bool keepPending) {
    if (!keepPending)
        editRecord(record, [](PersistedWindowRecord& edited) { edited.pendingMinimize.reset(); });
    std::optional<bool> observed;
    minimizeRequestsInFlight_.modify([&](auto& map) {
        const auto found = map.find(record);
        if (found == map.end()) return;
        observed = found->second;
        map.erase(found);
    });
    return observed;
}

std::optional<std::pair<WindowRecordID, ProjectID>> ProjectStore::consumePendingMinimize(
    const WindowIdentifier& window) {
    const auto bound = recordID(window);
    const auto stored = bound ? record(*bound) : std::nullopt;
    if (!stored || !stored->pendingMinimize) return std::nullopt;
    // The running request decides the outcome, so the sighting is only noted for
    // endMinimizeRequest to return.
    if (minimizeRequestsInFlight_.get().contains(*bound)) {
        minimizeRequestsInFlight_.modify([&](auto& map) { map[*bound] = true; });
        return std::nullopt;
    }
    // A valid pending minimise stays on the record here; only a lapsed one is cleared, on the next
    // line.
    if (isPendingMinimizeValid(*bound, now())) return std::pair{*bound, stored->pendingMinimize->projectID};
    editRecord(*bound, [](PersistedWindowRecord& edited) { edited.pendingMinimize.reset(); });
    return std::nullopt;
}

void ProjectStore::clearPendingMinimize(const WindowIdentifier& window) {
    const auto bound = recordID(window);
    if (!bound || minimizeRequestsInFlight_.get().contains(*bound)) return;
    editRecord(*bound, [](PersistedWindowRecord& edited) { edited.pendingMinimize.reset(); });
}

// Outside the focus preset each window with a record counts as presented. Under focus, only the
// primaries of the planned displays and floating windows do: with A primary, B floating and C
// neither, the result is {A, B}.
ProjectStore::RecordSet ProjectStore::presentedRecordIDs(const std::vector<WindowDescriptor>& windows,
                                                         const ProjectLayoutConfiguration& configuration,
                                                         const LayoutPlanningInputs& inputs) const {
    std::vector<WindowRecordID> candidates;
    for (const auto& window : windows) {
        if (auto candidate = recordForDescriptor(window, configuration)) candidates.push_back(*candidate);
    }
    if (configuration.preset != LayoutPreset::focus || candidates.empty())
        return RecordSet(candidates.begin(), candidates.end());

    std::vector<LayoutMember> members;
    for (const auto& window : windows) {
        if (auto member = layoutMember(window, configuration)) members.push_back(std::move(*member));
    }
    const WindowEligibilityPolicy policy{inputs.ownProcessIdentifier};
    const LayoutPlan plan = LayoutPlan::make(members, configuration, inputs.displays,
                                             inputs.primariesByDisplayID, inputs.primariesByDisplayIdentity,
                                             LayoutApplicationIntent::reapply, inputs.focusHint, policy);
    // A failed plan names no primaries, so nothing is presented, floating windows included.
    if (plan.failure) return {};
    RecordSet shown;
    for (const auto& display : plan.displays) {
        if (display.primaryRecordID) shown.insert(*display.primaryRecordID);
    }
    RecordSet presented;
    for (const auto& candidate : candidates) {
        const auto member = std::ranges::find_if(
            members, [&](const LayoutMember& entry) { return entry.recordID == candidate; });
        if (member == members.end()) continue;
        const WindowLayoutDecision decision = policy.layoutDecision(
            member->window, member->layoutOverride, configuration.floatingApplicationBundleIdentifiers);
        if (decision.kind == WindowLayoutDecision::Kind::floating || shown.contains(candidate))
            presented.insert(candidate);
    }
    return presented;
}

}  // namespace quorvane

#include "store/ProjectStore.h"

// Each project's latest focus: the window a switch back to it focuses.
namespace quorvane {
namespace {

// Whether `candidate` is a later focus than `chosen`: focused later, or at the same instant with the
// greater identity text.
bool focusedAfter(const PersistedWindowRecord& candidate, const PersistedWindowRecord* chosen) {
    if (!candidate.lastFocusedAt) return false;
    if (chosen == nullptr) return true;
    return *candidate.lastFocusedAt > *chosen->lastFocusedAt ||
           (*candidate.lastFocusedAt == *chosen->lastFocusedAt &&
            compareRecordsByID(chosen->id, candidate.id));
}

// The project's record focused last among those `eligible` takes; none when none was focused.
template <class Records, class Eligible>
const PersistedWindowRecord* latestFocusedOf(const Records& records, const ProjectID& project,
                                             Eligible eligible) {
    const PersistedWindowRecord* latest = nullptr;
    for (const auto& [id, stored] : records)
        if (stored.membership == WindowMembership::project(project) && eligible(id) &&
            focusedAfter(stored, latest))
            latest = &stored;
    return latest;
}

}  // namespace

bool ProjectStore::recordFocus(const WindowIdentifier& window) {
    const auto bound = knownWindowIDs_.get().contains(window) ? recordID(window) : std::nullopt;
    // A focus before the window has a record (a new window's, as it opens) is recorded with the record.
    unrecordedFocus_ = bound ? std::nullopt : std::optional(window);
    const auto stored = bound ? record(*bound) : std::nullopt;
    if (!stored || stored->membership.kind != WindowMembership::Kind::project) return false;
    const Timestamp focusedAt = now();
    editRecord(*bound, [&](PersistedWindowRecord& edited) {
        edited.lastFocusedAt = focusedAt;
        edited.lastSeenAt = focusedAt;
    });
    latestFocusedRecordByProject_.modify([&](auto& map) { map[stored->membership.projectID] = *bound; });
    checkInvariants({{window}, {*bound}});
    return true;
}

void ProjectStore::noteFocusOnFirstSight(const WindowDescriptor& descriptor) {
    if (descriptor.isFocused && !recordID(descriptor.id)) unrecordedFocus_ = descriptor.id;
}

void ProjectStore::takeUnrecordedFocus(const WindowIdentifier& window, PersistedWindowRecord& created) {
    if (unrecordedFocus_ != window || created.membership.kind != WindowMembership::Kind::project) return;
    unrecordedFocus_.reset();
    created.lastFocusedAt = created.lastSeenAt;
    latestFocusedRecordByProject_.modify([&](auto& map) { map[created.membership.projectID] = created.id; });
}

std::optional<WindowIdentifier> ProjectStore::latestFocusedWindowID(const ProjectID& project) const {
    const auto& latest = latestFocusedRecordByProject_.get();
    const auto found = latest.find(project);
    if (found == latest.end()) return std::nullopt;
    if (auto window = windowID(found->second)) return window;
    // Its window is gone (closed, its record not removed yet, or its application quit): the latest focus
    // among the project's windows left.
    const PersistedWindowRecord* left = latestFocusedOf(
        recordsByID_.get(), project, [&](const WindowRecordID& id) { return windowID(id).has_value(); });
    return left != nullptr ? windowID(left->id) : std::nullopt;
}

void ProjectStore::installLatestFocus(const std::vector<PersistedWindowRecord>& windows) {
    for (const auto& project : projects_.get()) {
        const PersistedWindowRecord* latest = nullptr;
        for (const auto& record : windows)
            if (record.membership == WindowMembership::project(project.id) && focusedAfter(record, latest))
                latest = &record;
        latestFocusedRecordByProject_.modify([&](auto& map) {
            if (latest != nullptr) {
                map[project.id] = latest->id;
            } else {
                map.erase(project.id);
            }
        });
    }
}

void ProjectStore::replaceLatestFocusOf(const WindowRecordID& record) {
    std::vector<ProjectID> projects;
    for (const auto& [project, latest] : latestFocusedRecordByProject_.get())
        if (latest == record) projects.push_back(project);
    for (const ProjectID& project : projects) {
        const PersistedWindowRecord* next = latestFocusedOf(
            recordsByID_.get(), project, [&](const WindowRecordID& id) { return id != record; });
        latestFocusedRecordByProject_.modify([&](auto& map) {
            if (next != nullptr) {
                map[project] = next->id;
            } else {
                map.erase(project);
            }
        });
    }
}

}  // namespace quorvane

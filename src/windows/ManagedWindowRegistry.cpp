/*
 * Keeps a table of live windows and reports what each mutation did to it. The work centres on
 * replace, which compares the held descriptors with the incoming ones, fills a change record and
 * then brings the table up to date; replaceWindows narrows it to one process. The two removing
 * methods build their change straight from the table, and visibleWindows returns sorted copies. In
 * each mutation the change is worked out from the old descriptors before they are erased or
 * overwritten.
 */
#include "windows/ManagedWindowRegistry.h"

#include <algorithm>
#include <utility>

namespace quorvane {

const ManagedWindowRegistryChange ManagedWindowRegistry::emptyChange{};

bool ManagedWindowRegistryChange::isEmpty() const {
    return addedWindowIDs.empty() && removedWindowIDs.empty() && changedWindowIDs.empty() &&
           eligibilityChangedWindowIDs.empty() && affectedBundleIdentifiers.empty();
}

ManagedWindowRegistryChange ManagedWindowRegistry::replace(
    const std::unordered_set<WindowIdentifier>& previousIdentifiers,
    const std::vector<WindowDescriptor>& descriptors) {
    // Points into the caller's vector, so the descriptors are copied just once, into the table at
    // the end. Assigning through the key lets a later descriptor with the same identifier replace
    // an earlier one.
    std::unordered_map<WindowIdentifier, const WindowDescriptor*> incoming;
    for (const WindowDescriptor& descriptor : descriptors) incoming[descriptor.id] = &descriptor;

    ManagedWindowRegistryChange change;
    for (const auto& [id, descriptor] : incoming) {
        // Added is judged by the caller's scope, not by the table: a window that is held but
        // missing from the scope counts as added.
        if (!previousIdentifiers.contains(id)) {
            change.addedWindowIDs.insert(id);
            continue;
        }
        const auto held = windowsByID.find(id);
        // An identifier in the scope that the table does not hold has nothing to compare with, so
        // it is reported as neither added nor changed, yet its descriptor is still stored below.
        if (held == windowsByID.end() || descriptor->isEquivalent(held->second)) continue;
        change.changedWindowIDs.insert(id);
        if (!descriptor->automationMetadata().isLayoutEquivalent(held->second.automationMetadata()))
            change.eligibilityChangedWindowIDs.insert(id);
    }
    for (const WindowIdentifier& id : previousIdentifiers)
        if (!incoming.contains(id)) change.removedWindowIDs.insert(id);

    // Must run before the table is updated, because the old bundle identifier is read from the
    // held descriptor. A window whose bundle changed from A to B contributes both.
    const auto collectBundles = [&](const std::unordered_set<WindowIdentifier>& ids) {
        for (const WindowIdentifier& id : ids) {
            if (const auto held = windowsByID.find(id); held != windowsByID.end())
                change.affectedBundleIdentifiers.insert(held->second.bundleIdentifier);
            if (const auto fresh = incoming.find(id); fresh != incoming.end())
                change.affectedBundleIdentifiers.insert(fresh->second->bundleIdentifier);
        }
    };
    collectBundles(change.addedWindowIDs);
    collectBundles(change.removedWindowIDs);
    collectBundles(change.changedWindowIDs);

    // The removed and the incoming identifiers are disjoint, so the erasures cannot undo an
    // insertion.
    for (const WindowIdentifier& id : change.removedWindowIDs) windowsByID.erase(id);
    for (const auto& [id, descriptor] : incoming) windowsByID.insert_or_assign(id, *descriptor);
    return change;
}

ManagedWindowRegistryChange ManagedWindowRegistry::replaceWindows(
    std::int32_t processIdentifier, const std::vector<WindowDescriptor>& descriptors) {
    std::unordered_set<WindowIdentifier> previous;
    for (const auto& [id, descriptor] : windowsByID)
        if (descriptor.processIdentifier == processIdentifier) previous.insert(id);
    // Filtered by the same process as the scope; otherwise a descriptor of another process would
    // be reported as added and overwrite the held one.
    std::vector<WindowDescriptor> ofProcess;
    for (const WindowDescriptor& descriptor : descriptors)
        if (descriptor.processIdentifier == processIdentifier) ofProcess.push_back(descriptor);
    return replace(previous, ofProcess);
}

ManagedWindowRegistryChange ManagedWindowRegistry::remove(const WindowIdentifier& window) {
    const auto held = windowsByID.find(window);
    if (held == windowsByID.end()) return emptyChange;
    ManagedWindowRegistryChange change;
    // The change takes its copies before the erase, which destroys the descriptor that `held`
    // points to.
    change.removedWindowIDs.insert(window);
    change.affectedBundleIdentifiers.insert(held->second.bundleIdentifier);
    windowsByID.erase(held);
    return change;
}

ManagedWindowRegistryChange ManagedWindowRegistry::removeWindows(std::int32_t processIdentifier) {
    ManagedWindowRegistryChange change;
    for (auto it = windowsByID.begin(); it != windowsByID.end();) {
        if (it->second.processIdentifier != processIdentifier) {
            ++it;
            continue;
        }
        change.removedWindowIDs.insert(it->first);
        change.affectedBundleIdentifiers.insert(it->second.bundleIdentifier);
        // Erasing invalidates the iterator, so the loop goes on from the one that erase returns
        // and advances by itself only over windows it keeps.
        it = windowsByID.erase(it);
    }
    return change;
}

std::vector<WindowDescriptor> ManagedWindowRegistry::visibleWindows() const {
    std::vector<WindowDescriptor> visible;
    for (const auto& [id, descriptor] : windowsByID)
        if (descriptor.visibility == WindowVisibility::visibleCandidate) visible.push_back(descriptor);
    // Windows the order leaves side by side (names that differ only in case) come out by identifier
    // rather than in the table's arbitrary order.
    std::ranges::sort(visible, [](const WindowDescriptor& a, const WindowDescriptor& b) {
        // The process decides first, then the element hash: (100, 7) comes before (100, 9), and
        // both before (200, 1).
        return std::pair(a.id.processIdentifier, a.id.accessibilityElementHash) <
               std::pair(b.id.processIdentifier, b.id.accessibilityElementHash);
    });
    sortWindowDescriptors(visible);
    return visible;
}

}  // namespace quorvane

#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/WindowDescriptor.h"

namespace quorvane {

// What one registry mutation did.
struct ManagedWindowRegistryChange {
    std::unordered_set<WindowIdentifier> addedWindowIDs;
    std::unordered_set<WindowIdentifier> removedWindowIDs;
    // Present before and after, and no longer equivalent.
    std::unordered_set<WindowIdentifier> changedWindowIDs;
    // The changed windows whose automation metadata are no longer layout-equivalent.
    std::unordered_set<WindowIdentifier> eligibilityChangedWindowIDs;
    // Of the old and the new descriptor of every added, removed or changed window.
    std::unordered_set<std::string> affectedBundleIdentifiers;

    bool isEmpty() const;

    friend bool operator==(const ManagedWindowRegistryChange&, const ManagedWindowRegistryChange&) = default;
};

// The live windows discovery manages, one descriptor per window. Main thread.
struct ManagedWindowRegistry {
    std::unordered_map<WindowIdentifier, WindowDescriptor> windowsByID;

    static const ManagedWindowRegistryChange emptyChange;

    // Makes `descriptors` (the later of two with one identifier wins) the new state of the scope
    // `previousIdentifiers`; windows outside that scope are only overwritten, never removed.
    ManagedWindowRegistryChange replace(const std::unordered_set<WindowIdentifier>& previousIdentifiers,
                                        const std::vector<WindowDescriptor>& descriptors);
    // Replaces the windows of one process; descriptors of other processes are ignored.
    ManagedWindowRegistryChange replaceWindows(std::int32_t processIdentifier,
                                               const std::vector<WindowDescriptor>& descriptors);
    ManagedWindowRegistryChange remove(const WindowIdentifier& window);
    ManagedWindowRegistryChange removeWindows(std::int32_t processIdentifier);

    // The visible candidates in the descriptor order.
    std::vector<WindowDescriptor> visibleWindows() const;
};

}  // namespace quorvane

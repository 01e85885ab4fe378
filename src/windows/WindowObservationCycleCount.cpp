/*
 * Merges the four tallies into one list of rows, taking its keys from the created and destroyed
 * tallies alone, so a key found only in a reconciled tally gets no row.
 */
#include "windows/WindowObservationCycleCount.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace quorvane {

namespace {

std::int64_t countOf(const WindowObservationCycleTally& tally, const WindowObservationCycleKey& key) {
    // A key missing from a tally counts as 0, as when a window type was destroyed but never
    // created.
    auto found = tally.find(key);
    return found == tally.end() ? 0 : found->second;
}

}  // namespace

std::vector<WindowObservationCycleCount> windowObservationCycleCounts(
    const WindowObservationCycleTally& created, const WindowObservationCycleTally& destroyed,
    const WindowObservationCycleTally& reconciledCreations,
    const WindowObservationCycleTally& reconciledDestructions) {
    std::set<WindowObservationCycleKey> keys;
    for (const auto& [key, count] : created) keys.insert(key);
    for (const auto& [key, count] : destroyed) keys.insert(key);

    std::vector<WindowObservationCycleCount> counts;
    counts.reserve(keys.size());
    for (const WindowObservationCycleKey& key : keys) {
        counts.push_back({key.applicationName, key.bundleIdentifier, key.windowType, countOf(created, key),
                          countOf(destroyed, key), countOf(reconciledCreations, key),
                          countOf(reconciledDestructions, key)});
    }
    // The set yields keys by name, bundle, then type. Stability keeps bundle order among rows
    // equal in name and type: (A, b1, X), (A, b1, Y), (A, b2, X) becomes b1 X, b2 X, b1 Y.
    std::stable_sort(counts.begin(), counts.end(), [](const auto& left, const auto& right) {
        return std::tie(left.applicationName, left.windowType) <
               std::tie(right.applicationName, right.windowType);
    });
    return counts;
}

}  // namespace quorvane

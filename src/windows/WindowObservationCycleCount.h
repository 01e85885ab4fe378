#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorvane {

// The application and window type that window creations and destructions are counted under.
struct WindowObservationCycleKey {
    std::string applicationName;
    std::string bundleIdentifier;
    std::string windowType;

    friend bool operator==(const WindowObservationCycleKey&, const WindowObservationCycleKey&) = default;
    friend auto operator<=>(const WindowObservationCycleKey&, const WindowObservationCycleKey&) = default;
};

using WindowObservationCycleTally = std::map<WindowObservationCycleKey, std::int64_t>;

// The creations and destructions counted under one key, those found by reconciliation included.
struct WindowObservationCycleCount {
    std::string applicationName;
    std::string bundleIdentifier;
    std::string windowType;
    std::int64_t created = 0;
    std::int64_t destroyed = 0;
    std::int64_t createdByReconciliation = 0;
    std::int64_t destroyedByReconciliation = 0;

    // The bundle identifier, "|", the window type.
    std::string id() const { return bundleIdentifier + "|" + windowType; }

    friend bool operator==(const WindowObservationCycleCount&, const WindowObservationCycleCount&) = default;
};

// One entry for every key that has creations or destructions, by application name, then window type
// (plain string order).
std::vector<WindowObservationCycleCount> windowObservationCycleCounts(
    const WindowObservationCycleTally& created, const WindowObservationCycleTally& destroyed,
    const WindowObservationCycleTally& reconciledCreations,
    const WindowObservationCycleTally& reconciledDestructions);

}  // namespace quorvane

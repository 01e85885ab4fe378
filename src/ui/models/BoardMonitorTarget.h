#pragma once

#include <cstdint>
#include <functional>

#include "model/Hashing.h"
#include "model/ProjectID.h"

namespace quorvane {

// One display shape of one project's miniature on the board.
struct BoardMonitorTarget {
    ProjectID projectID;
    // The display's runtime number.
    std::uint32_t displayID = 0;

    friend bool operator==(const BoardMonitorTarget&, const BoardMonitorTarget&) = default;
};

}  // namespace quorvane

template <>
struct std::hash<quorvane::BoardMonitorTarget> {
    std::size_t operator()(const quorvane::BoardMonitorTarget& target) const noexcept {
        std::size_t seed = 0;
        quorvane::hashCombine(seed, target.projectID.rawValue);
        quorvane::hashCombine(seed, target.displayID);
        return seed;
    }
};

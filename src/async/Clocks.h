#pragma once

#include <chrono>

#include "async/Duration.h"
#include "async/WallTime.h"

namespace quorvane {

// Time since boot without suspended time (CLOCK_MONOTONIC): measures durations. A tag type: the clock is
// read through `ClockReading`, never directly, so tests control it.
struct UptimeClock {
    using duration = Duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<UptimeClock>;
    static constexpr bool is_steady = true;
};

// Time since boot including suspended time (CLOCK_BOOTTIME): delays and deadlines run on it.
struct ContinuousClock {
    using duration = Duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ContinuousClock>;
    static constexpr bool is_steady = true;
};

using UptimeInstant = UptimeClock::time_point;
using ContinuousInstant = ContinuousClock::time_point;

// Reads the three clocks. Thread safe.
class ClockReading {
public:
    virtual ~ClockReading() = default;

    virtual WallTime wallNow() const = 0;
    virtual UptimeInstant uptime() const = 0;
    virtual ContinuousInstant continuousNow() const = 0;
};

}  // namespace quorvane

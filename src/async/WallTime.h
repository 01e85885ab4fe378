#pragma once

#include <chrono>
#include <compare>

#include "async/Duration.h"

namespace quorvane {

// A date: seconds since 2001-01-01 00:00:00 UTC, the form dates are stored in.
struct WallTime {
    // 2001-01-01 00:00:00 UTC in seconds since 1970-01-01 00:00:00 UTC.
    static constexpr double unixOffsetSeconds = 978307200.0;

    double secondsSinceReferenceDate = 0;

    static WallTime fromSystemTime(std::chrono::system_clock::time_point time) {
        return {FractionalSeconds(time.time_since_epoch()).count() - unixOffsetSeconds};
    }

    WallTime operator+(Duration duration) const { return {secondsSinceReferenceDate + secondsOf(duration)}; }

    friend auto operator<=>(const WallTime&, const WallTime&) = default;
};

}  // namespace quorvane

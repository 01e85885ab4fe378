#pragma once

#include <chrono>

namespace quorvane {

// Time spans throughout the system: nanosecond resolution, 64-bit.
using Duration = std::chrono::nanoseconds;

// A span in seconds as a floating-point number, the form most intervals are written in.
using FractionalSeconds = std::chrono::duration<double>;

// 0.25 → 250 ms, rounded to the nearest nanosecond.
constexpr Duration durationFromSeconds(double seconds) {
    return std::chrono::round<Duration>(FractionalSeconds(seconds));
}

constexpr double secondsOf(Duration duration) {
    return FractionalSeconds(duration).count();
}

}  // namespace quorvane

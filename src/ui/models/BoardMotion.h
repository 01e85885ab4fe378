#pragma once

#include <chrono>

namespace quorvane {

// A damped spring from 0 to 1: `response` is the period of the undamped oscillation in seconds,
// `dampingFraction` 1 settles without overshoot, below 1 overshoots and swings back.
struct BoardSpring {
    double response = 0.5;
    double dampingFraction = 0.825;

    // The progress at `seconds` after the start.
    double progress(double seconds) const;
    // When the progress stays within 0.001 of 1.
    double settlingSeconds() const;

    friend bool operator==(const BoardSpring&, const BoardSpring&) = default;
};

// How a change of a control's look moves from the old value to the new one.
struct BoardAnimation {
    enum class Curve { none, linear, easeIn, easeOut, easeInOut, spring };

    Curve curve = Curve::none;
    double seconds = 0;  // the duration of the timed curves; a spring's settling time
    BoardSpring spring{};

    static BoardAnimation none() { return {}; }
    static BoardAnimation linear(double seconds) { return {Curve::linear, seconds}; }
    static BoardAnimation easeIn(double seconds) { return {Curve::easeIn, seconds}; }
    static BoardAnimation easeOut(double seconds) { return {Curve::easeOut, seconds}; }
    static BoardAnimation easeInOut(double seconds) { return {Curve::easeInOut, seconds}; }
    static BoardAnimation springy(double response, double dampingFraction);

    // The progress, 0 to 1 (a spring may overshoot), at `seconds` after the start; 1 from the end on.
    double progress(double seconds) const;
    bool isInstant() const { return curve == Curve::none || seconds <= 0; }

    friend bool operator==(const BoardAnimation&, const BoardAnimation&) = default;
};

// `value` moved from `from` to `to` by `progress`.
constexpr double interpolate(double from, double to, double progress) {
    return from + (to - from) * progress;
}

}  // namespace quorvane

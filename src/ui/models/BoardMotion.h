#pragma once

#include <chrono>

#include "ui/models/BoardPalette.h"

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

// Each channel of `from` moved towards `to` by `progress`.
constexpr BoardColor interpolate(const BoardColor& from, const BoardColor& to, double progress) {
    return {interpolate(from.red, to.red, progress), interpolate(from.green, to.green, progress),
            interpolate(from.blue, to.blue, progress), interpolate(from.alpha, to.alpha, progress)};
}

// A value on its way to the latest target: each retarget starts from where the value is at that moment,
// so a change during an animation carries on smoothly. Times are seconds since any fixed origin.
class BoardTween {
public:
    explicit BoardTween(double value = 0) : from_(value), to_(value) {}

    // Moves to `target` along `animation`, starting at `now`; an instant animation lands at once.
    void retarget(double target, const BoardAnimation& animation, double now);
    double value(double now) const;
    double target() const { return to_; }
    bool isSettled(double now) const { return animation_.isInstant() || now - start_ >= animation_.seconds; }

private:
    double from_;
    double to_;
    double start_ = 0;
    BoardAnimation animation_{};
};

}  // namespace quorvane

#pragma once

#include <chrono>
#include <utility>

#include "platform/Geometry.h"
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
    // Whether the animation is over `elapsed` seconds after its start; a nanosecond's rounding of the
    // clock counts as over.
    bool isOver(double elapsed) const { return isInstant() || elapsed >= seconds - 1e-9; }

    friend bool operator==(const BoardAnimation&, const BoardAnimation&) = default;
};

// `value` moved from `from` to `to` by `progress`; exactly `to` at the end.
constexpr double interpolate(double from, double to, double progress) {
    return progress == 1 ? to : from + (to - from) * progress;
}

// Each channel of `from` moved towards `to` by `progress`.
constexpr BoardColor interpolate(const BoardColor& from, const BoardColor& to, double progress) {
    return {interpolate(from.red, to.red, progress), interpolate(from.green, to.green, progress),
            interpolate(from.blue, to.blue, progress), interpolate(from.alpha, to.alpha, progress)};
}

// Each edge of `from` moved towards `to` by `progress`.
constexpr Rect interpolate(const Rect& from, const Rect& to, double progress) {
    return {interpolate(from.origin.x, to.origin.x, progress),
            interpolate(from.origin.y, to.origin.y, progress),
            interpolate(from.size.width, to.size.width, progress),
            interpolate(from.size.height, to.size.height, progress)};
}

// A value on its way to the latest target: each retarget starts from where the value is at that moment,
// so a change during an animation carries on smoothly. Times are seconds since any fixed origin. `Value`
// needs `interpolate(from, to, progress)` and `==`.
template <class Value>
class BoardTweenOf {
public:
    explicit BoardTweenOf(Value value = Value{}) : from_(value), to_(value) {}

    // Moves to `target` along `animation`, starting at `now`; an instant animation lands at once.
    void retarget(Value target, const BoardAnimation& animation, double now) {
        from_ = value(now);
        to_ = std::move(target);
        start_ = now;
        animation_ = animation;
    }
    Value value(double now) const { return interpolate(from_, to_, animation_.progress(now - start_)); }
    const Value& target() const { return to_; }
    bool isSettled(double now) const { return animation_.isOver(now - start_); }

private:
    Value from_;
    Value to_;
    double start_ = 0;
    BoardAnimation animation_{};
};

using BoardTween = BoardTweenOf<double>;

}  // namespace quorvane

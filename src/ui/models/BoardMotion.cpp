/*
 * Turns elapsed seconds into progress for the board's animations, by timing curve or by damped
 * spring. A springy animation takes its length from the spring's settling time, and from that
 * moment on its progress is exactly 1, which hides the small deviation still left.
 */
#include "ui/models/BoardMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvane {
namespace {

constexpr double settleTolerance = 0.001;

// A cubic Bézier timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1), solved for x by bisection.
double bezier(double x1, double y1, double x2, double y2, double x) {
    const auto at = [](double a, double b, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    double low = 0, high = 1, t = x;
    for (int i = 0; i < 60; ++i) {
        t = (low + high) / 2;
        // X rises with t while x1 and x2 lie in 0 to 1, so halving the interval closes in on the
        // one solution.
        if (at(x1, x2, t) < x) {
            low = t;
        } else {
            high = t;
        }
    }
    return at(y1, y2, t);
}

}  // namespace

double BoardSpring::progress(double seconds) const {
    if (seconds <= 0) return 0;
    const double omega = 2 * std::numbers::pi / std::max(response, 1e-6);
    const double zeta = std::clamp(dampingFraction, 0.0, 1.0);
    const double decay = std::exp(-zeta * omega * seconds);
    // Critical damping needs its own formula, because `damped` would be 0 here and the general one
    // divides by it.
    if (zeta >= 1) return 1 - decay * (1 + omega * seconds);
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    return 1 - decay * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

double BoardSpring::settlingSeconds() const {
    const double omega = 2 * std::numbers::pi / std::max(response, 1e-6);
    // The floor of 0.01 keeps the envelope shrinking; at 0 the loop below would never end. With
    // response 0.5 and damping 1 it stops near 0.735 s.
    const double zeta = std::clamp(dampingFraction, 0.01, 1.0);
    // The envelope of the deviation, (1 + ωt)·e^(−ζωt), bounds it for every damping fraction.
    double seconds = 0;
    while ((1 + omega * seconds) * std::exp(-zeta * omega * seconds) > settleTolerance) seconds += 0.001;
    return seconds;
}

BoardAnimation BoardAnimation::springy(double response, double dampingFraction) {
    const BoardSpring spring{response, dampingFraction};
    return {Curve::spring, spring.settlingSeconds(), spring};
}

double BoardAnimation::progress(double elapsed) const {
    if (isOver(elapsed)) return 1;
    if (elapsed <= 0) return 0;
    const double x = elapsed / seconds;
    switch (curve) {
        case Curve::none:
            return 1;
        case Curve::linear:
            return x;
        case Curve::easeIn:
            return bezier(0.42, 0, 1, 1, x);
        case Curve::easeOut:
            return bezier(0, 0, 0.58, 1, x);
        case Curve::easeInOut:
            return bezier(0.42, 0, 0.58, 1, x);
        case Curve::spring:
            return spring.progress(elapsed);
    }
    return 1;
}

}  // namespace quorvane

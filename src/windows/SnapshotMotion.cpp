/*
 * Computes how far a captured image has glided and the frame it has at a given time. The elapsed
 * time becomes a share of the duration, that share is inverted on the curve's x side to find the
 * parameter t, and the y side at t gives the eased share used to blend all four frame values.
 */
#include "windows/SnapshotMotion.h"

#include <cmath>

namespace quorvane {
namespace {

constexpr double kX1 = 0.23;
constexpr double kY1 = 1.0;
constexpr double kX2 = 0.32;
constexpr double kY2 = 1.0;

// One coordinate of the cubic Bézier from 0 to 1 with inner control values a and b.
double bezier(double t, double a, double b) {
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

double bezierSlope(double t, double a, double b) {
    const double u = 1 - t;
    return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
}

double lerp(double from, double to, double share) {
    return from + (to - from) * share;
}

}  // namespace

double SnapshotMotion::progress(double elapsed) {
    // The negated test also sends NaN to 0, which a plain elapsed <= 0 would let through.
    if (!(elapsed > 0)) return 0;
    if (elapsed >= duration) return 1;
    // At 0.14 s x is 0.5, which t of about 0.676 solves, so about 0.966 of the way is already
    // covered.
    const double x = elapsed / duration;
    // Solve bezier_x(t) = x: Newton steps, then bisection when the slope is too flat.
    double t = x;
    for (int step = 0; step < 8; ++step) {
        const double error = bezier(t, kX1, kX2) - x;
        if (std::abs(error) < 1e-7) return bezier(t, kY1, kY2);
        const double slope = bezierSlope(t, kX1, kX2);
        if (std::abs(slope) < 1e-6) break;
        t -= error / slope;
    }
    // x rises steadily with t here, so halving 0 to 1 closes in on the root.
    double low = 0;
    double high = 1;
    t = x;
    for (int step = 0; step < 50; ++step) {
        const double value = bezier(t, kX1, kX2);
        if (std::abs(value - x) < 1e-7) break;
        (value < x ? low : high) = t;
        t = (low + high) / 2;
    }
    return bezier(t, kY1, kY2);
}

Rect SnapshotMotion::frameAt(double time) const {
    const double share = progress(time - beginTime);
    return Rect(lerp(from.origin.x, to.origin.x, share), lerp(from.origin.y, to.origin.y, share),
                lerp(from.size.width, to.size.width, share), lerp(from.size.height, to.size.height, share));
}

}  // namespace quorvane

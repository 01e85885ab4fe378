/*
 * Builds the outlines that let the board grow out of the notch and shrink back into it. One
 * function lays out a collapsed and a full outline with the same sequence of elements, so the
 * reveal can blend them point by point. The retraction instead scales whatever outline is on
 * screen in two stages, so it can start from a half-finished reveal. Both are pure functions of
 * elapsed seconds, eased by a cubic timing curve.
 */
#include "ui/models/BoardNotchShape.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace quorvane {
namespace {

using PathKind = BoardPathElement::Kind;

// Builds a path element by element.
class PathBuilder {
public:
    PathBuilder& move(Point p) { return add(PathKind::move, {p}); }
    PathBuilder& line(Point p) { return add(PathKind::line, {p}); }
    PathBuilder& quad(Point c, Point p) { return add(PathKind::quad, {c, p}); }
    PathBuilder& cubic(Point c1, Point c2, Point p) { return add(PathKind::cubic, {c1, c2, p}); }
    // Moves the path out, so a builder yields one path and is then spent.
    BoardPath close() {
        add(PathKind::close, {});
        return std::move(path_);
    }

private:
    PathBuilder& add(PathKind kind, std::array<Point, 3> points) {
        path_.push_back({kind, points});
        return *this;
    }
    BoardPath path_;
};

// Moves control points along with end points; the scale-and-shift maps used here therefore carry
// each curve over exactly.
BoardPath mapped(const BoardPath& path, const std::function<Point(Point)>& map) {
    BoardPath out = path;
    for (auto& element : out)
        for (int i = 0; i < element.pointCount(); ++i) element.points[i] = map(element.points[i]);
    return out;
}

// x(t) of a cubic timing curve solved for t by bisection (monotonic for x1, x2 in [0, 1]).
double solveCurveT(double x1, double x2, double x) {
    const auto at = [](double a, double b, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    double low = 0;
    double high = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (at(x1, x2, mid) < x ? low : high) = mid;
    }
    return (low + high) / 2;
}

}  // namespace

int BoardPathElement::pointCount() const {
    switch (kind) {
        case PathKind::move:
        case PathKind::line:
            return 1;
        case PathKind::quad:
            return 2;
        case PathKind::cubic:
            return 3;
        case PathKind::close:
            return 0;
    }
    return 0;
}

// Control points count as well, so the box encloses the curves but can be larger than what is
// drawn. The first point seeds all four limits, which keeps the origin out of the box unless the
// path reaches it.
Rect boardPathBounds(const BoardPath& path) {
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const auto& element : path) {
        for (int i = 0; i < element.pointCount(); ++i) {
            const Point p = element.points[i];
            minX = any ? std::min(minX, p.x) : p.x;
            minY = any ? std::min(minY, p.y) : p.y;
            maxX = any ? std::max(maxX, p.x) : p.x;
            maxY = any ? std::max(maxY, p.y) : p.y;
            any = true;
        }
    }
    return any ? Rect(minX, minY, maxX - minX, maxY - minY) : Rect::null();
}

// Blending needs matching element kinds in matching order. On a mismatch the result is `to` as a
// whole, a jump rather than a broken outline.
BoardPath boardPathInterpolated(const BoardPath& from, const BoardPath& to, double progress) {
    if (from.size() != to.size() || progress >= 1) return to;
    if (progress <= 0) return from;
    BoardPath out = to;
    for (std::size_t e = 0; e < out.size(); ++e) {
        if (from[e].kind != to[e].kind) return to;
        for (int i = 0; i < out[e].pointCount(); ++i) {
            const Point a = from[e].points[i];
            const Point b = to[e].points[i];
            out[e].points[i] = {a.x + (b.x - a.x) * progress, a.y + (b.y - a.y) * progress};
        }
    }
    return out;
}

double boardTimingCurve(double x1, double y1, double x2, double y2, double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // The curve is parametric: first find the parameter at which x equals the elapsed fraction,
    // then read y there.
    const double s = solveCurveT(x1, x2, t);
    const double u = 1 - s;
    return 3 * u * u * s * y1 + 3 * u * s * s * y2 + s * s * s;
}

BoardNotchShape boardNotchShape(double notchWidth, double topInset, double width, double height) {
    const double W = width;
    const double H = height;
    // The notch is widened to the minimum first and then capped at the panel's width, so in a very
    // narrow panel the cap wins.
    const double n = std::min(std::max(notchWidth, BoardNotchShape::minimumNotchWidth), W);
    const double c = W / 2;
    // Each side is drawn in by 2 points: with n 200 in a panel 600 wide, L is 202 and R is 398.
    const double L = c - n / 2 + 2;
    const double R = c + n / 2 - 2;
    BoardNotchShape shape;
    // A sliver 2 points high. Its zero-length lines add nothing visible, but they keep its 14
    // elements paired with those of the panel outline; dropping one would make the reveal jump
    // straight to the full panel.
    shape.collapsed = PathBuilder()
                          .move({L, 0})
                          .line({R, 0})
                          .cubic({R, 0.325}, {R - 0.5, 0.5}, {R - 0.5, 0.5})
                          .line({R - 0.5, 0.5})
                          .quad({R, 0.5}, {R, 1})
                          .line({R, 1.5})
                          .quad({R, 2}, {R - 0.5, 2})
                          .line({L + 0.5, 2})
                          .quad({L, 2}, {L, 1.5})
                          .line({L, 1})
                          .quad({L, 0.5}, {L + 0.5, 0.5})
                          .line({L + 0.5, 0.5})
                          .cubic({L + 0.5, 0.5}, {L, 0.325}, {L, 0})
                          .close();
    const double T = 8 + topInset;
    // The shoulders flare 24 points outwards from the notch but stop where the 20-point corners
    // begin. For L 202 and R 398 in a width of 600 they end at 178 and 422.
    const double Rs = std::min(W - 20, R + 24);
    const double Ls = std::max(20.0, L - 24);
    shape.panel = PathBuilder()
                      .move({L, 0})
                      .line({R, 0})
                      .cubic({R, 0.65 * T}, {Rs - 12, T}, {Rs, T})
                      .line({W - 20, T})
                      .quad({W, T}, {W, T + 20})
                      .line({W, H - 20})
                      .quad({W, H}, {W - 20, H})
                      .line({20, H})
                      .quad({0, H}, {0, H - 20})
                      .line({0, T + 20})
                      .quad({0, T}, {20, T})
                      .line({Ls, T})
                      .cubic({Ls + 12, T}, {L, 0.65 * T}, {L, 0})
                      .close();
    // The body starts below the shoulders: a topInset of 16 puts it at 24, with gradient depths of
    // 19 and 28.
    shape.bodyTop = T;
    shape.gradientSolidDepth = topInset + 3;
    shape.gradientClearDepth = topInset + 12;
    return shape;
}

BoardPath boardNotchRevealPath(const BoardNotchShape& shape, double seconds) {
    const double progress = boardTimingCurve(0.18, 0.82, 0.22, 1.0, seconds / BoardNotchShape::revealSeconds);
    return boardPathInterpolated(shape.collapsed, shape.panel, progress);
}

// Takes the outline on screen to `middle`, no wider than the collapsed one and at most 24 high,
// then to `end`, slightly narrower and at most 1 high. An outline 600 by 400 over a collapsed
// width of 196 becomes 196 by 24, then about 188 by 1. The top edge of the collapsed outline stays
// the fixed line throughout.
BoardNotchRetract boardNotchRetract(const BoardPath& onScreen, const BoardPath& collapsed) {
    const BoardPath& start = onScreen.empty() ? collapsed : onScreen;
    const Rect C = boardPathBounds(start);
    const Rect K = boardPathBounds(collapsed);
    const double top = K.minY();
    // Scales are capped at 1, so a small outline is never enlarged, and sizes under 1 skip the
    // division, which would otherwise blow up near zero.
    const double sx =
        C.size.width >= 1 ? std::min(K.size.width / C.size.width, 1.0) : std::min(K.size.width, 1.0);
    const double sy = C.size.height >= 1 ? std::min(24 / C.size.height, 1.0) : 1.0;
    BoardNotchRetract retract;
    retract.start = start;
    retract.middle = mapped(start, [&](Point p) {
        // Measuring x from the outline's own centre and adding it to the collapsed centre also
        // slides an off-centre outline under the notch.
        return Point{K.midX() + sx * (p.x - C.midX()), top + sy * (p.y - top)};
    });
    const Rect M = boardPathBounds(retract.middle);
    const double s2 = M.size.height >= 1 ? std::min(1 / M.size.height, 1.0) : 1.0;
    retract.end = mapped(retract.middle, [&](Point p) {
        return Point{K.midX() + 0.96 * (p.x - K.midX()), top + s2 * (p.y - top)};
    });
    return retract;
}

BoardNotchFrame boardNotchRetractFrame(const BoardNotchRetract& retract, double seconds) {
    // Clamping holds the first frame before the start and the last one after the end.
    const double t = std::clamp(seconds / BoardNotchRetract::seconds, 0.0, 1.0);
    BoardNotchFrame frame;
    // The first 70 percent of the time covers start to middle and the rest middle to end, each
    // with its own easing; t 0.35 is halfway through the first stage's time.
    if (t < 0.7) {
        frame.path =
            boardPathInterpolated(retract.start, retract.middle, boardTimingCurve(0.3, 0, 0.2, 1, t / 0.7));
    } else {
        frame.path = boardPathInterpolated(retract.middle, retract.end,
                                           boardTimingCurve(0.42, 0, 0.58, 1, (t - 0.7) / 0.3));
    }
    // Fading waits until t 0.78, when the second stage is already under way, and reaches 0
    // together with the end of the shrinking.
    frame.opacity = t < 0.78 ? 1 : 1 - boardTimingCurve(0, 0, 0.58, 1, (t - 0.78) / 0.22);
    return frame;
}

}  // namespace quorvane

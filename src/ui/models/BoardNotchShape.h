#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/Geometry.h"

namespace quorvane {

// One element of an outline. Points are in the panel's own space: x from its left edge, y downwards from
// its top edge. `points` holds the control points, then the end point.
struct BoardPathElement {
    enum class Kind : std::uint8_t { move, line, quad, cubic, close };

    Kind kind = Kind::move;
    std::array<Point, 3> points{};

    // How many of `points` the kind uses.
    int pointCount() const;

    friend bool operator==(const BoardPathElement&, const BoardPathElement&) = default;
};
using BoardPath = std::vector<BoardPathElement>;

// The box around every point of the path, control points included; the null rectangle for none.
Rect boardPathBounds(const BoardPath& path);
// Both paths have the same elements: each point moved from `from` towards `to` by `progress`. Paths of
// different make-up give `to`.
BoardPath boardPathInterpolated(const BoardPath& from, const BoardPath& to, double progress);

// The progress of a cubic timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1) at time `t` (0–1).
double boardTimingCurve(double x1, double y1, double x2, double y2, double t);

// The panel's shape while it grows out of the top centre of a display and shrinks back into it.
struct BoardNotchShape {
    static constexpr double minimumNotchWidth = 24;
    static constexpr double revealSeconds = 0.56;
    static constexpr double fadeInSeconds = 0.16;

    // A 2-point-deep sliver 4 points narrower than the notch, at the top of the panel.
    BoardPath collapsed;
    // The board's body with 20-point corners from `bodyTop` down, and a neck at the top centre as wide
    // as the sliver that flares out over up to 24 points on each side into the body's top edge.
    BoardPath panel;
    // Where the body begins: 8 points below the top plus the top inset.
    double bodyTop = 0;
    // The black that joins the panel to the notch: solid down to `gradientSolidDepth`, clear from
    // `gradientClearDepth`.
    double gradientSolidDepth = 0;
    double gradientClearDepth = 0;

    friend bool operator==(const BoardNotchShape&, const BoardNotchShape&) = default;
};

// The shapes of a panel `width` × `height` under a notch `notchWidth` wide (at least 24, at most the
// panel's width) with the top inset `topInset`.
BoardNotchShape boardNotchShape(double notchWidth, double topInset, double width, double height);

// The outline at `seconds` into the reveal: collapsed to panel shape over 0.56 s.
BoardPath boardNotchRevealPath(const BoardNotchShape& shape, double seconds);

// The retract's keyframes: from the shape on screen, squeezed to the notch's width and at most 24 points
// of depth, then to 96 % of the notch's width and 1 point deep, fading out.
struct BoardNotchRetract {
    static constexpr double seconds = 0.44;

    BoardPath start;
    BoardPath middle;
    BoardPath end;

    friend bool operator==(const BoardNotchRetract&, const BoardNotchRetract&) = default;
};

BoardNotchRetract boardNotchRetract(const BoardPath& onScreen, const BoardPath& collapsed);

// One frame of the retract at `seconds`: its outline and its opacity.
struct BoardNotchFrame {
    BoardPath path;
    double opacity = 1;
};
BoardNotchFrame boardNotchRetractFrame(const BoardNotchRetract& retract, double seconds);

}  // namespace quorvane

/*
 * Turns a symbol into an ordered list of strokes with coordinates on the 16 × 16 grid. Small
 * builders fill in the stroke fields, while `arc` and `rays` compute points for curves and spokes.
 * Order matters: a clearing stroke cuts into what came before it, so a filled body is listed first
 * and its cut-out details after it. Nothing is drawn or remembered here; each call builds a new
 * list.
 */
#include "ui/models/BoardSymbolDrawing.h"

#include <cmath>
#include <numbers>

namespace quorvane {
namespace {

using Stroke = BoardSymbolStroke;
using StrokeKind = BoardSymbolStroke::Kind;

Stroke line(std::vector<Point> points) {
    return {.kind = StrokeKind::line, .points = std::move(points)};
}
// Polygons are filled unless told otherwise, unlike the ellipse and rectangle builders, so outline
// shapes must pass false.
Stroke polygon(std::vector<Point> points, bool filled = true) {
    return {.kind = StrokeKind::polygon, .points = std::move(points), .filled = filled};
}
Stroke ellipse(Rect box, bool filled = false) {
    return {.kind = StrokeKind::ellipse, .box = box, .filled = filled};
}
Stroke rectangle(Rect box, double radius, bool filled = false) {
    return {.kind = StrokeKind::rectangle, .box = box, .cornerRadius = radius, .filled = filled};
}
// Works on its own copy and changes only the flag, so the shape keeps its geometry, fill and line
// width.
Stroke cleared(Stroke stroke) {
    stroke.clears = true;
    return stroke;
}
Stroke dot(double x, double y, double radius = 1) {
    return ellipse(Rect(x - radius, y - radius, 2 * radius, 2 * radius), true);
}

// Points of the arc of the circle about (cx, cy) from `from` to `to` degrees (0 = right, clockwise on
// the top-left grid).
std::vector<Point> arc(double cx, double cy, double radius, double from, double to) {
    // Returns 17 points, both ends included. When `to` is smaller than `from` the points run
    // backwards, which the moon outline relies on.
    std::vector<Point> points;
    const int steps = 16;
    for (int i = 0; i <= steps; ++i) {
        const double angle = (from + (to - from) * i / steps) * std::numbers::pi / 180;
        points.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
    }
    return points;
}

// The first ray points right and the others follow at equal angles: a count of 8 puts them 45
// degrees apart. A count of zero gives no strokes.
std::vector<Stroke> rays(double cx, double cy, double inner, double outer, int count) {
    std::vector<Stroke> strokes;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * std::numbers::pi * i / count;
        strokes.push_back(line({{cx + inner * std::cos(angle), cy + inner * std::sin(angle)},
                                {cx + outer * std::cos(angle), cy + outer * std::sin(angle)}}));
    }
    return strokes;
}

std::vector<Stroke> join(std::vector<Stroke> a, const std::vector<Stroke>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Centred on (8, 8) with radius 6.5. Half of the default 1.5 line width brings the outer edge to
// 7.25, still inside the grid.
const Rect circle(1.5, 1.5, 13, 13);

}  // namespace

std::vector<BoardSymbolStroke> boardSymbolStrokes(BoardSymbol symbol) {
    using S = BoardSymbol;
    switch (symbol) {
        case S::graduationcap:
            return {polygon({{8, 3}, {15, 6.5}, {8, 10}, {1, 6.5}}),
                    line({{4, 8.5}, {4, 12}, {8, 13.5}, {12, 12}, {12, 8.5}}), line({{14.5, 7}, {14.5, 11}})};
        case S::hammer:
            return {polygon({{2, 4}, {9, 2}, {11, 4}, {10, 6}, {4, 6.5}}), line({{8, 6}, {13.5, 14}})};
        case S::house:
            return {polygon({{8, 1.5}, {15, 8}, {13, 8}, {13, 14.5}, {3, 14.5}, {3, 8}, {1, 8}})};
        case S::briefcase:
            return {rectangle(Rect(1.5, 5, 13, 9.5), 2, true), rectangle(Rect(5.5, 2, 5, 3.5), 1)};
        case S::book:
            return {polygon({{1.5, 3}, {7.5, 4}, {7.5, 14}, {1.5, 13}}),
                    polygon({{8.5, 4}, {14.5, 3}, {14.5, 13}, {8.5, 14}})};
        case S::desktopcomputer:
        case S::display:
            return {rectangle(Rect(1.5, 2, 13, 9), 1.5), line({{8, 11}, {8, 14}}), line({{5, 14}, {11, 14}})};
        case S::display2:
            return {rectangle(Rect(4.5, 1.5, 10, 7), 1), rectangle(Rect(1.5, 5.5, 10, 7), 1, true),
                    line({{4, 14.5}, {9, 14.5}})};
        case S::laptopcomputer:
            return {rectangle(Rect(3, 3, 10, 7.5), 1), line({{1, 12.5}, {15, 12.5}})};
        case S::folder:
            return {polygon({{1.5, 3}, {6, 3}, {7.5, 4.5}, {14.5, 4.5}, {14.5, 13.5}, {1.5, 13.5}})};
        case S::gamecontroller:
            // The body comes first; the two crossing lines then cut a plus centred on (5, 8.5),
            // and the dots cut two buttons.
            return {rectangle(Rect(1, 4.5, 14, 8), 4, true), cleared(line({{3.5, 8.5}, {6.5, 8.5}})),
                    cleared(line({{5, 7}, {5, 10}})), cleared(dot(11, 7.5)), cleared(dot(12, 9.75))};
        case S::heart:
            return {polygon({{8, 14},
                             {2, 8},
                             {1.5, 5},
                             {3, 2.8},
                             {5.5, 2.5},
                             {8, 4.5},
                             {10.5, 2.5},
                             {13, 2.8},
                             {14.5, 5},
                             {14, 8}})};
        case S::musicNote:
            // The stem starts at the height of the head's centre, just inside its right edge at x
            // 7.5, so the two join.
            return {ellipse(Rect(2.5, 10, 5, 4), true),
                    line({{7.3, 12}, {7.3, 2}, {13, 1.5}, {13, 4}, {7.3, 4.5}})};
        case S::paintpalette:
            return {ellipse(Rect(1.5, 2, 13, 12), true), cleared(dot(5, 6)), cleared(dot(8, 4.5)),
                    cleared(dot(11, 6)), cleared(dot(10.5, 10.5, 1.5))};
        case S::person:
            // The shoulders are the upper half of a circle, from (2, 14.5) over (8, 8.5) to (14,
            // 14.5); closing the polygon draws the flat base.
            return {ellipse(Rect(5, 1.5, 6, 6), true), polygon(arc(8, 14.5, 6, 180, 360))};
        case S::star: {
            std::vector<Point> points;
            for (int i = 0; i < 10; ++i) {
                // Even points are tips at radius 7 and odd ones notches at radius 3, 36 degrees
                // apart. Starting at -90 degrees puts the first tip at the top, (8, 1.5).
                const double radius = i % 2 == 0 ? 7 : 3;
                const double angle = -std::numbers::pi / 2 + std::numbers::pi * i / 5;
                points.push_back({8 + radius * std::cos(angle), 8.5 + radius * std::sin(angle)});
            }
            return {polygon(points)};
        }
        case S::terminal:
            return {rectangle(Rect(1.5, 2.5, 13, 11), 2, true), cleared(line({{4, 6}, {6.5, 8}, {4, 10}})),
                    cleared(line({{8, 10.5}, {11.5, 10.5}}))};
        case S::gearshape:
            // The teeth start at 4.5, exactly the radius of the outer ring, so they grow out of it
            // without a gap.
            return join({ellipse(Rect(3.5, 3.5, 9, 9)), ellipse(Rect(6, 6, 4, 4))}, rays(8, 8, 4.5, 7, 8));
        case S::squareGrid:
            return {rectangle(Rect(2, 2, 5, 5), 1.2), rectangle(Rect(9, 2, 5, 5), 1.2),
                    rectangle(Rect(2, 9, 5, 5), 1.2), rectangle(Rect(9, 9, 5, 5), 1.2)};
        case S::arrowTriangleBranch:
            return {line({{8, 15}, {8, 8}, {3, 3}}), line({{8, 8}, {13, 3}}), line({{3, 6}, {3, 3}, {6, 3}}),
                    line({{10, 3}, {13, 3}, {13, 6}})};
        case S::stethoscope:
            // The tube's last point, (12, 10), is the bottom of the small ellipse, so the two
            // meet.
            return {line({{4, 1.5}, {3, 2}, {3, 6}, {5.5, 9}, {8, 6}, {8, 2}, {7, 1.5}}),
                    line({{5.5, 9}, {5.5, 12}, {8, 14.5}, {11, 14}, {12, 10}}), ellipse(Rect(10.5, 7, 3, 3))};
        case S::pauseCircleFill:
            return {ellipse(circle, true), cleared(rectangle(Rect(5.5, 5, 1.8, 6), 0.5, true)),
                    cleared(rectangle(Rect(8.7, 5, 1.8, 6), 0.5, true))};
        case S::sunMax:
        case S::sunMaxFill:
            // The disc has radius 3 and the rays start at 5, which leaves a gap between them; the
            // two symbols differ only in the disc's fill.
            return join({ellipse(Rect(5, 5, 6, 6), symbol == S::sunMaxFill)}, rays(8, 8, 5, 7.5, 8));
        case S::moonFill:
            // The cut is a circle of radius 5.5 about (11.5, 4.5), up and to the right of the
            // moon's centre. The outlined moon uses the same two circles, so change both together.
            return {ellipse(Rect(1.5, 1.5, 13, 13), true), cleared(ellipse(Rect(6, -1, 11, 11), true))};
        case S::moon: {
            // The outline of the same crescent: the moon's edge, then the bite's edge back.
            auto crescent = arc(8, 8, 6.5, 10.44, 259.56);
            // Falling angles trace the bite from (6.82, 1.61) back to (14.39, 9.18) through the
            // moon's inside. Swapping them would make the outline cross itself.
            const auto bite = arc(11.5, 4.5, 5.5, 211.73, 58.27);
            crescent.insert(crescent.end(), bite.begin(), bite.end());
            return {polygon(crescent, false)};
        }
        case S::circleLeftHalfFilled: {
            // From the bottom through the left to the top; the closing edge is the vertical
            // diameter at x 8.
            auto half = arc(8, 8, 6.5, 90, 270);
            return {ellipse(circle), polygon(half)};
        }
        case S::arrowClockwise:
            // The arc leaves a 70 degree opening at the top. It starts at about (10.75, 3.74),
            // next to the arrowhead's corner at (11, 4).
            return {line(arc(8, 8.5, 5.5, -60, 230)), line({{11, 1.5}, {11, 4}, {13.5, 4.5}})};
        case S::arrowCounterclockwise:
            // The mirror image of the clockwise arrow about x 8: an angle a becomes 180 - a, so
            // -60 and 230 turn into 240 and -50.
            return {line(arc(8, 8.5, 5.5, -50, 240)), line({{5, 1.5}, {5, 4}, {2.5, 4.5}})};
        case S::arrowRight:
            return {line({{2, 8}, {14, 8}}), line({{9.5, 3.5}, {14, 8}, {9.5, 12.5}})};
        case S::arrowDownCircle:
            return {ellipse(circle), line({{8, 4}, {8, 12}}), line({{4.5, 8.5}, {8, 12}, {11.5, 8.5}})};
        case S::checkmark:
            return {line({{3, 8.5}, {6.5, 12}, {13, 4}})};
        case S::checkmarkCircleFill:
            return {ellipse(circle, true), cleared(line({{4.5, 8.5}, {7, 11}, {11.5, 5.5}}))};
        case S::xmark:
            return {line({{3.5, 3.5}, {12.5, 12.5}}), line({{12.5, 3.5}, {3.5, 12.5}})};
        case S::xmarkCircle:
            return {ellipse(circle), line({{5.5, 5.5}, {10.5, 10.5}}), line({{10.5, 5.5}, {5.5, 10.5}})};
        case S::xmarkCircleFill:
            return {ellipse(circle, true), cleared(line({{5.5, 5.5}, {10.5, 10.5}})),
                    cleared(line({{10.5, 5.5}, {5.5, 10.5}}))};
        case S::minusCircle:
            return {ellipse(circle), line({{4.5, 8}, {11.5, 8}})};
        case S::chevronLeft:
            return {line({{10.5, 2.5}, {5, 8}, {10.5, 13.5}})};
        case S::chevronRight:
            return {line({{5.5, 2.5}, {11, 8}, {5.5, 13.5}})};
        case S::chevronDown:
            return {line({{2.5, 5.5}, {8, 11}, {13.5, 5.5}})};
        case S::circleFill:
            return {ellipse(circle, true)};
        case S::circleDotted: {
            std::vector<Stroke> dots;
            // The arc includes both ends, so it stops short of 360 degrees to keep the last dot
            // off the first. The number of dots follows the step count in `arc`.
            for (const Point& p : arc(8, 8, 6.5, 0, 337.5)) dots.push_back(dot(p.x, p.y, 0.8));
            return dots;
        }
        case S::ellipsis:
            return {dot(3, 8, 1.3), dot(8, 8, 1.3), dot(13, 8, 1.3)};
        case S::exclamationmarkTriangle:
        case S::exclamationmarkTriangleFill: {
            const bool filled = symbol == S::exclamationmarkTriangleFill;
            Stroke mark = line({{8, 6}, {8, 10}});
            Stroke point = dot(8, 12.3, 0.9);
            // On a filled triangle the mark would not stand out, so it is cut away; on the
            // outlined one it is drawn.
            if (filled) {
                mark = cleared(mark);
                point = cleared(point);
            }
            return {polygon({{8, 1.5}, {15, 14}, {1, 14}}, filled), mark, point};
        }
        case S::questionmarkCircle:
            // 400 degrees is 40 past a full turn, so the hook ends near (9.76, 7.98), where the
            // tail begins at (9.8, 8).
            return {ellipse(circle), line(arc(8, 6.5, 2.3, 180, 400)), line({{9.8, 8}, {8, 9}, {8, 10}}),
                    dot(8, 11.8, 0.8)};
        case S::pencilCircle:
            // A line stays open, so the pencil's first point is repeated at the end to close its
            // outline.
            return {ellipse(circle), line({{5, 11}, {5.5, 9}, {10, 4.5}, {11.5, 6}, {7, 10.5}, {5, 11}})};
        case S::lockShield:
            // The shackle is the upper half of a circle centred on the lock body's top edge, y
            // 7.5, so both its ends rest on the body.
            return {polygon({{8, 1.5}, {14, 3.5}, {13, 10}, {8, 14.5}, {3, 10}, {2, 3.5}}, false),
                    rectangle(Rect(5.5, 7.5, 5, 4), 0.8, true), line(arc(8, 7.5, 1.8, 180, 360))};
        case S::linkBadgePlus:
            // The corner radius is half the height, which rounds the ends fully; the links overlap
            // between x 5.5 and 8.5.
            return {rectangle(Rect(1.5, 6, 7, 4), 2), rectangle(Rect(5.5, 6, 7, 4), 2),
                    line({{13, 1.5}, {13, 5.5}}), line({{11, 3.5}, {15, 3.5}})};
        case S::bubbleLeft:
            return {polygon({{1.5, 2.5}, {14.5, 2.5}, {14.5, 11}, {6, 11}, {3, 14}, {3.5, 11}, {1.5, 11}},
                            false)};
        case S::magnifyingglass:
            return {ellipse(Rect(1.5, 1.5, 9, 9)), line({{9, 9}, {14.5, 14.5}})};
        case S::hourglass:
            return {polygon({{3, 1.5}, {13, 1.5}, {8, 8}}, false),
                    polygon({{8, 8}, {13, 14.5}, {3, 14.5}}, true)};
        case S::power:
            // The opening spans 80 degrees centred on the top, and the vertical bar passes through
            // it.
            return {line(arc(8, 8.5, 6, -50, 230)), line({{8, 1}, {8, 8}})};
        case S::macwindow:
            return {rectangle(Rect(1.5, 2.5, 13, 11), 2), line({{1.5, 5.5}, {14.5, 5.5}})};
        case S::appFill:
            return {rectangle(Rect(1.5, 1.5, 13, 13), 3.5, true)};
        case S::trayRectangle:
            return {rectangle(Rect(1.5, 2.5, 13, 11), 1.5), rectangle(Rect(1.5, 2.5, 13, 2.5), 1, true)};
        case S::trayTaskbarRectangle:
            // Adds a bar 1 unit above the frame's bottom edge to the shapes of the plain tray
            // symbol.
            return {rectangle(Rect(1.5, 2.5, 13, 11), 1.5), rectangle(Rect(1.5, 2.5, 13, 2.5), 1, true),
                    rectangle(Rect(4, 11, 8, 1.5), 0.7, true)};
        case S::rectangleLeadingHalfInsetFilled:
            // The filled part is inset 1.5 from the frame's left, top and bottom and ends at x 8,
            // the middle.
            return {rectangle(Rect(1.5, 2.5, 13, 11), 2), rectangle(Rect(3, 4, 5, 8), 1, true)};
    }
    // A value matching no case gets a plain circle, so the result is not empty.
    return {ellipse(circle)};
}

}  // namespace quorvane

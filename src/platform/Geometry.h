#pragma once

#include <string>

namespace quorvane {

struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;

    friend bool operator==(const Size&, const Size&) = default;
};

// A rectangle in double precision. Sizes may be negative; the edge accessors and the set operations
// work on the standardised form (negative sizes made positive by moving the origin).
//
// Two special values exist: the null rectangle (origin at +infinity, size 0: "no rectangle", the result
// of intersecting disjoint rectangles) and the infinite rectangle (a fixed rectangle of finite numbers
// that covers every other one). Each has exactly one representation, so == (exact on the four fields)
// tells them apart from ordinary rectangles and from each other.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point origin, Size size) : origin(origin), size(size) {}
    constexpr Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    static Rect null();
    static Rect infinite();

    bool isNull() const;
    bool isInfinite() const;
    // True for the null rectangle and for a rectangle of zero width or height.
    bool isEmpty() const;

    Rect standardized() const;

    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;

    // The common part of both rectangles; the null rectangle when they are disjoint or either is null.
    // Rectangles that only touch give a rectangle of zero width or height.
    Rect intersection(const Rect& other) const;
    // True when the intersection has a positive area.
    bool intersects(const Rect& other) const;
    // True when `other` lies inside this rectangle, edges included; never for a null rectangle.
    bool contains(const Rect& other) const;
    bool contains(Point point) const;
    // Shrinks (positive insets) or grows (negative insets) each side; the null rectangle when the result
    // would have a negative size.
    Rect insetBy(double dx, double dy) const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// "{{x, y}, {width, height}}" with each number in its shortest exact text, e.g. "{{0, 25}, {1440, 875}}":
// the rectangle text of log lines.
std::string rectText(const Rect& rect);

}  // namespace quorvane

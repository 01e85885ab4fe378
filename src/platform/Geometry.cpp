/*
 * Does rectangle arithmetic on standardised copies, so a rectangle stored with negative sizes
 * gives the same edges and intersections as its positive form. The set operations and insetBy deal
 * with the null rectangle before any arithmetic, because its infinite origin would otherwise
 * spread into the results.
 */
#include "platform/Geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace quorvane {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kLargest = std::numeric_limits<double>::max();

}  // namespace

Rect Rect::null() {
    return Rect(kInfinity, kInfinity, 0, 0);
}

Rect Rect::infinite() {
    // The edges lie at plus and minus half the largest double, so maxX() adds up to a finite
    // number; real infinities would make it NaN.
    return Rect(-kLargest / 2, -kLargest / 2, kLargest, kLargest);
}

bool Rect::isNull() const {
    // One infinite coordinate is enough, and standardized() turns such a rectangle into the exact
    // null() value.
    return origin.x == kInfinity || origin.y == kInfinity;
}

bool Rect::isInfinite() const {
    return *this == infinite();
}

bool Rect::isEmpty() const {
    return isNull() || size.width == 0 || size.height == 0;
}

Rect Rect::standardized() const {
    if (isNull()) return null();
    Rect result = *this;
    // Moving the origin keeps the covered area: x 10 with width -4 becomes x 6 with width 4, edges
    // 6 and 10 both times.
    if (result.size.width < 0) {
        result.origin.x += result.size.width;
        result.size.width = -result.size.width;
    }
    if (result.size.height < 0) {
        result.origin.y += result.size.height;
        result.size.height = -result.size.height;
    }
    return result;
}

double Rect::minX() const {
    return standardized().origin.x;
}

double Rect::midX() const {
    const Rect r = standardized();
    return r.origin.x + r.size.width / 2;
}

double Rect::maxX() const {
    const Rect r = standardized();
    return r.origin.x + r.size.width;
}

double Rect::minY() const {
    return standardized().origin.y;
}

double Rect::midY() const {
    const Rect r = standardized();
    return r.origin.y + r.size.height / 2;
}

double Rect::maxY() const {
    const Rect r = standardized();
    return r.origin.y + r.size.height;
}

Rect Rect::intersection(const Rect& other) const {
    if (isNull() || other.isNull()) return null();
    // Returning the other rectangle directly keeps its size exact, where right minus left could
    // round.
    if (isInfinite()) return other.standardized();
    if (other.isInfinite()) return standardized();
    const double left = std::max(minX(), other.minX());
    const double right = std::min(maxX(), other.maxX());
    const double top = std::max(minY(), other.minY());
    const double bottom = std::min(maxY(), other.maxY());
    // The negated comparisons also turn a NaN edge left over from max and min into null.
    if (!(left <= right) || !(top <= bottom)) return null();
    return Rect(left, top, right - left, bottom - top);
}

bool Rect::intersects(const Rect& other) const {
    const Rect common = intersection(other);
    return !common.isNull() && common.size.width > 0 && common.size.height > 0;
}

bool Rect::contains(const Rect& other) const {
    if (isNull() || other.isNull()) return false;
    if (isInfinite()) return true;
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() &&
           other.maxY() <= maxY();
}

bool Rect::contains(Point point) const {
    if (isNull()) return false;
    // Half-open, so that a point on a shared edge belongs to exactly one of two adjacent rectangles.
    return point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY();
}

Rect Rect::insetBy(double dx, double dy) const {
    if (isNull()) return null();
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    // Both sides move, so width 10 with dx 3 leaves 4. With dx 6 it is -2, which must be caught
    // here, as a later standardisation would flip it into a width of 2.
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    if (r.size.width < 0 || r.size.height < 0) return null();
    return r;
}

namespace {

std::string numberText(double value) {
    // The shortest exact text of a double needs at most 24 characters, so the conversion always
    // fits.
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

}  // namespace

std::string rectText(const Rect& rect) {
    return "{{" + numberText(rect.origin.x) + ", " + numberText(rect.origin.y) + "}, {" +
           numberText(rect.size.width) + ", " + numberText(rect.size.height) + "}}";
}

}  // namespace quorvane

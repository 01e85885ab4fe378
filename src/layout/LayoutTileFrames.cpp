/*
 * Cuts a display's usable frame into tile rectangles, one per window. The preset selects a
 * builder, and the builders take their runs of columns or rows from splitLength, which passes each
 * segment through lengthWithinBound so that rounding cannot carry it past its end. A finished set
 * of tiles then faces one exact containment test and is accepted or dropped as a whole. The usable
 * frame itself is computed with the same length helper, so its far edges obey the same rounding
 * rule as the tiles inside it.
 */
#include "layout/LayoutTileFrames.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/DisplayPlacementGeometry.h"
#include "model/LayoutPlan.h"

namespace quorvane {
namespace {

constexpr double kTileNegativeInfinity = -std::numeric_limits<double>::infinity();

// Every frame valid and inside the usable frame (exact containment).
bool allInside(const std::vector<Rect>& frames, const Rect& usable) {
    for (const Rect& frame : frames) {
        // There is no tolerance in this test, so an excess of a single rounding step would reject
        // the whole layout. That is why the builders take their lengths from lengthWithinBound.
        if (!DisplayPlacementGeometry::isValidFrame(frame) || !usable.contains(frame)) return false;
    }
    return true;
}

std::optional<std::vector<Rect>> splitFrames(std::size_t count, const Rect& usable, double gap) {
    const auto columns = splitLength(count, usable.minX(), usable.size.width, gap);
    if (!columns) return std::nullopt;
    std::vector<Rect> frames;
    frames.reserve(count);
    for (const LengthSegment& column : *columns)
        frames.emplace_back(column.start, usable.minY(), column.length, usable.size.height);
    return frames;
}

std::optional<std::vector<Rect>> masterAndStackFrames(std::size_t count, const Rect& usable, double ratio,
                                                      double gap) {
    // The ratio applies to the width left after the one gap. With a width of 1010, a gap of 10 and
    // a ratio of 0.6, base is 1000: the main tile is 600 wide, and the stack starts 610 from the
    // left edge and is 400 wide.
    const double base = usable.size.width - gap;
    if (!(base > 0)) return std::nullopt;
    // The first window takes the main tile, so only the remaining ones share the stack's height.
    const auto rows = splitLength(count - 1, usable.minY(), usable.size.height, gap);
    if (!rows) return std::nullopt;
    const double mainRight = usable.minX() + ratio * base;
    const double stackLeft = mainRight + gap;
    std::vector<Rect> frames;
    frames.reserve(count);
    frames.emplace_back(usable.minX(), usable.minY(), lengthWithinBound(usable.minX(), mainRight),
                        usable.size.height);
    const double stackWidth = lengthWithinBound(stackLeft, usable.maxX());
    for (const LengthSegment& row : *rows) frames.emplace_back(stackLeft, row.start, stackWidth, row.length);
    return frames;
}

std::optional<std::vector<Rect>> gridFrames(std::size_t count, const Rect& usable, double gap) {
    // Five windows give ceil(2.24) = 3 columns and (5 + 2) / 3 = 2 rows. The window at index 4
    // lands in column 1 of row 1, and the last cell stays empty.
    const auto columnCount = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(count))));
    const std::size_t rowCount = (count + columnCount - 1) / columnCount;
    const auto columns = splitLength(columnCount, usable.minX(), usable.size.width, gap);
    const auto rows = splitLength(rowCount, usable.minY(), usable.size.height, gap);
    if (!columns || !rows) return std::nullopt;
    std::vector<Rect> frames;
    frames.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const LengthSegment& column = (*columns)[i % columnCount];
        const LengthSegment& row = (*rows)[i / columnCount];
        frames.emplace_back(column.start, row.start, column.length, row.length);
    }
    return frames;
}

}  // namespace

double lengthWithinBound(double start, double end) {
    // When end lies before start the length is negative, and the loop hands it back unchanged.
    double length = end - start;
    // One step suffices in practice; the loop guarantees the bound whatever the magnitudes.
    while (start + length > end && length > 0) length = std::nextafter(length, kTileNegativeInfinity);
    return length;
}

std::optional<std::vector<LengthSegment>> splitLength(std::size_t count, double origin, double length,
                                                      double gap) {
    const double n = static_cast<double>(count);
    // Three segments over a length of 320 with a gap of 10 share 300, so they start at 0, 110 and
    // 220 from the origin and are 100 long.
    const double available = length - (n - 1) * gap;
    // The negated comparison also turns away NaN, which a plain `<= 0` would let through.
    if (!(available > 0) || !std::isfinite(available)) return std::nullopt;
    std::vector<LengthSegment> segments;
    segments.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const double index = static_cast<double>(k);
        // Each start is computed from its index rather than by adding up earlier lengths, so
        // rounding errors do not build up along the run.
        const double start = ((index * available) / n + origin) + index * gap;
        const double end =
            k + 1 == count ? origin + length : (((index + 1) * available) / n + origin) + index * gap;
        segments.push_back({start, lengthWithinBound(start, end)});
    }
    return segments;
}

std::optional<std::vector<Rect>> tileFrames(std::size_t count, LayoutPreset preset, const Rect& usable,
                                            double ratio, double innerGap) {
    // The whole frame is handed out without the containment test below, since it is the bound
    // itself.
    if (count == 1 || preset == LayoutPreset::focus) return std::vector<Rect>(count, usable);
    std::optional<std::vector<Rect>> frames;
    switch (preset) {
        case LayoutPreset::freeform:
        case LayoutPreset::focus:
            return std::nullopt;
        case LayoutPreset::split:
            frames = splitFrames(count, usable, innerGap);
            break;
        case LayoutPreset::masterAndStack:
            frames = masterAndStackFrames(count, usable, ratio, innerGap);
            break;
        case LayoutPreset::grid:
            frames = gridFrames(count, usable, innerGap);
            break;
    }
    if (!frames || !allInside(*frames, usable)) return std::nullopt;
    return frames;
}

bool LayoutDisplay::planOrder(const LayoutDisplay& first, const LayoutDisplay& second) {
    // Displays with an identity come first. Past this line both have one or neither has, which
    // makes it valid to dereference the second identity below.
    if (first.identityID.has_value() != second.identityID.has_value()) return first.identityID.has_value();
    // Identity bytes order exactly as their upper-case UUID texts do.
    if (first.identityID) return *first.identityID < *second.identityID;
    return first.id < second.id;
}

Rect LayoutDisplay::usableFrame(const LayoutMargins& margins) const {
    // Measured from the work area, so that a side with a panel keeps its margin like the others.
    const double left = visibleFrame.minX() + margins.left * scale;
    // Margins are multiplied by the display's scale: a top margin of 8 at scale 2 moves the edge
    // down by 16.
    const double top = visibleFrame.minY() + margins.top * scale;
    const double right = visibleFrame.maxX() - margins.right * scale;
    const double bottom = visibleFrame.maxY() - margins.bottom * scale;
    return Rect(left, top, lengthWithinBound(left, right), lengthWithinBound(top, bottom));
}

}  // namespace quorvane

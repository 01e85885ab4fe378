/*
 * Converts between global display space and the small canvas of a project's miniature, and decides
 * which displays and windows take part. Callers first filter displays with
 * previewDrawableDisplays, then pass the result to the union, window and drop hint functions, two
 * of which dereference visibleFrame without checking it. The canvas derives one scale from the
 * union and uses it in both directions, so a mapped point can be mapped back. Unusable numbers end
 * as an empty optional or a skipped item.
 */
#include "ui/models/SpatialPreviewGeometry.h"

#include <cmath>

#include "model/DisplayPlacementGeometry.h"

namespace quorvane {
namespace {

bool isValid(const Rect& rect) {
    return DisplayPlacementGeometry::isValidFrame(rect);
}

// Frames that only share an edge do not count: one ending at x = 1000 and one starting there have
// no common width, so a window flush against a display is not on it.
bool overlapsWithArea(const Rect& a, const Rect& b) {
    const Rect common = a.intersection(b);
    return !common.isNull() && common.size.width > 0 && common.size.height > 0;
}

bool isUsableExtent(double value) {
    return std::isfinite(value) && value > 0;
}

}  // namespace

std::optional<double> SpatialPreviewCanvas::scale() const {
    if (!isValid(displayUnion) || !isUsableExtent(size.width) || !isUsableExtent(size.height)) {
        return std::nullopt;
    }
    // The smaller ratio makes the whole union fit. A 3000 x 1000 union in a 300 x 200 canvas gives
    // min(0.1, 0.2) = 0.1, so it is drawn 300 x 100 with 50 left above and below.
    const double s = std::min(size.width / displayUnion.size.width, size.height / displayUnion.size.height);
    // Two usable extents can still divide to zero or infinity, and globalPoint later divides by
    // this value.
    if (!isUsableExtent(s)) return std::nullopt;
    return s;
}

std::optional<Rect> SpatialPreviewCanvas::canvasRect(const Rect& global) const {
    if (!isValid(global)) return std::nullopt;
    const auto s = scale();
    if (!s) return std::nullopt;
    // Shifts to the union's corner, scales, then adds half the leftover space. With scale 0.1,
    // that 300 x 200 canvas and a union starting at (-1000, 0), the global origin (0, 0) lands at
    // (100, 50).
    const Rect mapped(
        (global.minX() - displayUnion.minX()) * *s + (size.width - displayUnion.size.width * *s) / 2,
        (global.minY() - displayUnion.minY()) * *s + (size.height - displayUnion.size.height * *s) / 2,
        global.size.width * *s, global.size.height * *s);
    if (!isValid(mapped)) return std::nullopt;
    return mapped;
}

// Undoes canvasRect's steps in reverse order. The result is not clamped, so a canvas point in the
// margin gives a global point outside the union.
std::optional<Point> SpatialPreviewCanvas::globalPoint(Point canvasPoint) const {
    if (!std::isfinite(canvasPoint.x) || !std::isfinite(canvasPoint.y)) return std::nullopt;
    const auto s = scale();
    if (!s) return std::nullopt;
    const Point global{
        (canvasPoint.x - (size.width - displayUnion.size.width * *s) / 2) / *s + displayUnion.minX(),
        (canvasPoint.y - (size.height - displayUnion.size.height * *s) / 2) / *s + displayUnion.minY()};
    if (!std::isfinite(global.x) || !std::isfinite(global.y)) return std::nullopt;
    return global;
}

std::vector<TopologyDisplay> previewDrawableDisplays(const std::vector<TopologyDisplay>& displays) {
    std::vector<TopologyDisplay> drawable;
    for (const auto& display : displays) {
        if (display.visibleFrame && isValid(*display.visibleFrame)) drawable.push_back(display);
    }
    return drawable;
}

// Every display passed in must have a visibleFrame; previewDrawableDisplays guarantees that.
Rect previewDisplayUnion(const std::vector<TopologyDisplay>& drawableDisplays) {
    Rect result = Rect::null();
    for (const auto& display : drawableDisplays) {
        const Rect& frame = *display.visibleFrame;
        // The first frame replaces the null rectangle, which keeps the null coordinates out of the
        // min and max below.
        if (result.isNull()) {
            result = frame.standardized();
            continue;
        }
        const double minX = std::min(result.minX(), frame.minX());
        const double minY = std::min(result.minY(), frame.minY());
        // Frames (0, 0, 1000, 800) and (1000, -200, 500, 600) give (0, -200, 1500, 1000).
        result = Rect(minX, minY, std::max(result.maxX(), frame.maxX()) - minX,
                      std::max(result.maxY(), frame.maxY()) - minY);
    }
    return result;
}

std::optional<Rect> previewCandidateFrame(const WindowDescriptor& window,
                                          const std::unordered_map<WindowIdentifier, Rect>& layoutFrames) {
    if (const auto found = layoutFrames.find(window.id); found != layoutFrames.end()) return found->second;
    return window.frame;
}

std::vector<WindowDescriptor> previewVisibleWindows(
    const std::vector<WindowDescriptor>& windows,
    const std::unordered_map<WindowIdentifier, Rect>& layoutFrames,
    const std::vector<TopologyDisplay>& drawableDisplays, bool active) {
    std::vector<WindowDescriptor> visible;
    for (const auto& window : windows) {
        const auto frame = previewCandidateFrame(window, layoutFrames);
        if (!frame || (active && window.isMinimized) || !isValid(*frame)) continue;
        for (const auto& display : drawableDisplays) {
            if (display.frame && overlapsWithArea(*frame, *display.frame)) {
                visible.push_back(window);
                // Stops at the first hit so that a window spanning two displays is listed once.
                break;
            }
        }
    }
    return visible;
}

std::vector<std::string> occupiedDisplayNames(const std::vector<WindowDescriptor>& windows,
                                              const std::vector<TopologyDisplay>& displays) {
    const auto drawable = previewDrawableDisplays(displays);
    std::vector<std::string> names;
    // Built-in displays count towards the two, so a laptop panel with one external display can
    // still yield that external name.
    if (drawable.size() < 2) return names;
    for (const auto& display : drawable) {
        if (display.probe.evidence.isBuiltIn || !display.frame) continue;
        for (const auto& window : windows) {
            if (window.frame && isValid(*window.frame) && overlapsWithArea(*window.frame, *display.frame)) {
                names.push_back(display.probe.name);
                break;
            }
        }
    }
    return names;
}

std::string windowDisplayText(const WindowDescriptor& window, const std::vector<TopologyDisplay>& displays) {
    std::string text;
    if (window.frame) {
        for (const auto& display : previewDrawableDisplays(displays)) {
            // Names come out in display order, and a window spanning two displays gets both.
            if (!display.frame || !overlapsWithArea(*window.frame, *display.frame)) continue;
            if (!text.empty()) text += ", ";
            text += display.probe.name;
        }
    }
    return text.empty() ? "Position unavailable" : text;
}

Rect previewDropHintRect(const SpatialPreviewCanvas& canvas,
                         const std::vector<TopologyDisplay>& drawableDisplays) {
    std::optional<Rect> best;
    for (const auto& display : drawableDisplays) {
        const auto rect = canvas.canvasRect(*display.visibleFrame);
        if (!rect) continue;
        // One scale applies to all displays, so the largest canvas rectangle belongs to the
        // largest visible frame. The strict comparison keeps the earlier of two equal areas.
        if (!best || rect->size.width * rect->size.height > best->size.width * best->size.height) best = rect;
    }
    return best.value_or(Rect());
}

}  // namespace quorvane

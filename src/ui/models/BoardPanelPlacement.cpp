/*
 * Works out where the board panel goes from an anchor rectangle and the list of screens. Screens
 * are first flipped from bottom-left to top-left space, then the one that belongs to the anchor is
 * chosen. `boardPanelFrame` sorts the anchor by the side of the visible frame it lies on and
 * places the panel from that side. Anchor, visible frame and geometry must share one space and
 * unit.
 */
#include "ui/models/BoardPanelPlacement.h"

#include <algorithm>

namespace quorvane {
namespace {

double overlapArea(const Rect& a, const Rect& b) {
    if (!a.intersects(b)) return 0;
    const Rect common = a.intersection(b);
    return common.size.width * common.size.height;
}

// `value` moved into [low, high], the high bound applied last.
double clampHighLast(double value, double low, double high) {
    // When the range is inverted, as for a panel wider than the visible frame, `high` wins: value
    // 0 in [8, -100] gives -100.
    return std::min(std::max(value, low), high);
}

}  // namespace

Rect topLeftRect(const Rect& bottomLeft, double primaryTop) {
    const Rect r = bottomLeft.standardized();
    // The lower-left origin becomes an upper-left one, so the new y is measured from the old top
    // edge: with `primaryTop` 1080, a rectangle from y 0 to 40 lands at y 1040.
    return Rect(r.origin.x, primaryTop - r.maxY(), r.size.width, r.size.height);
}

BoardPanelScreen boardPanelScreen(const PlatformScreen& screen, double primaryTop) {
    // A zero or negative scale becomes 1, so lengths multiplied by it do not collapse or turn
    // negative.
    return {topLeftRect(screen.frame, primaryTop), topLeftRect(screen.visibleFrame, primaryTop),
            screen.backingScale > 0 ? screen.backingScale : 1};
}

std::optional<BoardPanelScreen> boardPanelScreen(const Rect& anchor,
                                                 const std::vector<PlatformScreen>& screens) {
    if (screens.empty()) return std::nullopt;
    // The first screen counts as the primary one, and its top edge is the flip axis for all
    // screens, so the list order matters.
    const double primaryTop = screens.front().frame.maxY();
    std::vector<BoardPanelScreen> converted;
    for (const PlatformScreen& screen : screens) converted.push_back(boardPanelScreen(screen, primaryTop));
    const Point centre{anchor.midX(), anchor.midY()};
    for (const BoardPanelScreen& screen : converted) {
        // Max edges exclusive: a point on a shared edge belongs to the screen that starts there.
        const Rect& f = screen.frame;
        if (centre.x >= f.minX() && centre.x < f.maxX() && centre.y >= f.minY() && centre.y < f.maxY())
            return screen;
    }
    // Reached when the centre lies on no screen, for instance in a gap between two. Among equal
    // overlaps the earliest screen wins.
    const auto best = std::max_element(converted.begin(), converted.end(), [&](const auto& a, const auto& b) {
        return overlapArea(a.frame, anchor) < overlapArea(b.frame, anchor);
    });
    if (overlapArea(best->frame, anchor) > 0) return *best;
    return converted.front();
}

// Touching an edge counts as outside. The vertical tests come first, so an anchor beyond a corner
// is `top` or `bottom`, not `left` or `right`.
BoardAnchorEdge boardAnchorEdge(const Rect& anchor, const Rect& visible) {
    if (anchor.maxY() <= visible.minY()) return BoardAnchorEdge::top;
    if (anchor.minY() >= visible.maxY()) return BoardAnchorEdge::bottom;
    if (anchor.maxX() <= visible.minX()) return BoardAnchorEdge::left;
    if (anchor.minX() >= visible.maxX()) return BoardAnchorEdge::right;
    return BoardAnchorEdge::inside;
}

Rect boardPanelFrame(const Rect& anchor, const Rect& visible, const BoardPanelGeometry& g) {
    const double leftBound = visible.minX() + g.margin;
    // The bounds limit the panel's origin, so its size is taken off too: a visible frame ending at
    // 1920 with width 640 and margin 8 gives 1272.
    const double rightBound = visible.maxX() - g.width - g.margin;
    const double topBound = visible.minY() + g.margin;
    const double bottomBound = visible.maxY() - g.height - g.margin;
    const double centredX = clampHighLast(anchor.midX() - g.width / 2, leftBound, rightBound);
    // Hung below: the panel's top sits `gap` under the anchor, raised by the top inset.
    const double hungY = anchor.maxY() + g.gap - g.topInset;
    const bool point = anchor.size.width <= 1 && anchor.size.height <= 1;
    // A larger anchor or a notch board may sit above `topBound`. With anchor and visible top both
    // at 24, gap 6, margin 8 and no inset, an icon's panel starts at 30 and a point's at 32.
    const double belowY = point && !g.hangsFromNotch ? clampHighLast(hungY, topBound, bottomBound)
                                                     : std::min(hungY, bottomBound);
    switch (boardAnchorEdge(anchor, visible)) {
        case BoardAnchorEdge::top:
        case BoardAnchorEdge::inside:
            return Rect(centredX, belowY, g.width, g.height);
        case BoardAnchorEdge::bottom: {
            // A point lies somewhere on the panel, not at its top edge: standing above it alone would
            // reach down over the panel, so the board keeps `margin` above the visible frame's bottom.
            const double aboveY = anchor.minY() - g.gap - g.height;
            // With anchor top and visible bottom both at 1040, height 360, gap 6 and margin 8, an
            // icon's panel starts at 674 and a point's at 672.
            return Rect(centredX,
                        point ? clampHighLast(aboveY, topBound, bottomBound) : std::max(aboveY, topBound),
                        g.width, g.height);
        }
        case BoardAnchorEdge::left:
        case BoardAnchorEdge::right: {
            const double x = boardAnchorEdge(anchor, visible) == BoardAnchorEdge::left
                                 ? anchor.maxX() + g.gap
                                 : anchor.minX() - g.gap - g.width;
            return Rect(clampHighLast(x, leftBound, rightBound),
                        clampHighLast(anchor.minY(), topBound, bottomBound), g.width, g.height);
        }
    }
    return Rect(centredX, belowY, g.width, g.height);
}

}  // namespace quorvane

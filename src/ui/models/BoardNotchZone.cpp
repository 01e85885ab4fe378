/*
 * Derives from a screen's frame, visible frame and scale where a dragged window opens the board:
 * the inset deepens the zone, the overload with a list keeps or drops that zone, and the bridge
 * spans from it to the panel.
 */
#include "ui/models/BoardNotchZone.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

double boardNotchTopInset(const BoardPanelScreen& screen) {
    return std::max(boardNotchMinimumInset * screen.scale, screen.visibleFrame.minY() - screen.frame.minY());
}

Rect boardNotchDropZone(const BoardPanelScreen& screen) {
    const Rect& f = screen.frame;
    const double s = screen.scale;
    // At scale 2, a frame 3840 wide from (0, 0) with nothing reserved gives x 1672 to 2168 and y
    // -1 to 96; the 1 added above the edge is not scaled.
    return Rect(f.midX() - (boardNotchWidth / 2 + boardNotchZoneOverhang) * s, f.minY() - 1,
                (boardNotchWidth + 2 * boardNotchZoneOverhang) * s,
                boardNotchTopInset(screen) + boardNotchZoneDepth * s + 1);
}

std::optional<Rect> boardNotchDropZone(const BoardPanelScreen& screen,
                                       const std::vector<BoardPanelScreen>& screens) {
    const Rect zone = boardNotchDropZone(screen);
    const double top = screen.frame.minY();
    for (const BoardPanelScreen& other : screens) {
        const Rect& o = other.frame;
        const bool acrossZone = o.minX() < zone.maxX() && o.maxX() > zone.minX();
        // `screen` may itself be in the list: its top is not above its own, so it never drops its
        // own zone.
        if (o.minY() < top && acrossZone) return std::nullopt;
    }
    return zone;
}

Rect boardNotchBridge(const Rect& zone, const Rect& panelFrame) {
    return Rect(zone.minX(), std::min(zone.maxY(), panelFrame.minY()), zone.size.width,
                std::abs(zone.maxY() - panelFrame.minY()));
}

}  // namespace quorvane

#include "ui/models/BoardNotchZone.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

double boardNotchTopInset(const BoardPanelScreen& screen) {
    return std::max(0.0, screen.visibleFrame.minY() - screen.frame.minY());
}

std::optional<Rect> boardNotchDropZone(const BoardPanelScreen& screen) {
    const double inset = boardNotchTopInset(screen);
    if (!(inset > 0)) return std::nullopt;
    const Rect& f = screen.frame;
    return Rect(f.midX() - boardNotchWidth / 2 - boardNotchZoneOverhang, f.minY() - 1,
                boardNotchWidth + 2 * boardNotchZoneOverhang, inset + boardNotchZoneDepth + 1);
}

Rect boardNotchBridge(const Rect& zone, const Rect& panelFrame) {
    return Rect(zone.minX(), std::min(zone.maxY(), panelFrame.minY()), zone.size.width,
                std::abs(zone.maxY() - panelFrame.minY()));
}

}  // namespace quorvane

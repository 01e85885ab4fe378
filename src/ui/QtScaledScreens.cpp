/*
 * Replaces the backing scale of each listed screen with Qt's ratio at that screen's centre.
 */
#include "ui/QtScaledScreens.h"

#include "ui/QtDesktopCoordinates.h"
#include "ui/models/BoardPanelPlacement.h"

namespace quorvane {

std::vector<PlatformScreen> QtScaledScreens::screens() {
    std::vector<PlatformScreen> screens = screens_.screens();
    if (screens.empty()) return screens;
    const double primaryTop = screens.front().frame.maxY();
    for (PlatformScreen& screen : screens) {
        // The first screen's maxY is the top edge about which the bottom-up frames flip.
        const Rect frame = topLeftRect(screen.frame, primaryTop);
        screen.backingScale = qtPixelRatioAt({frame.midX(), frame.midY()});
    }
    return screens;
}

}  // namespace quorvane

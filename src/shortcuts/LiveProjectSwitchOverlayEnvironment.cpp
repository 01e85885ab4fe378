/*
 * Gathers one snapshot per call, taking the first listed screen as the primary one even if it
 * yields no descriptor.
 */
#include "shortcuts/LiveProjectSwitchOverlayEnvironment.h"

namespace quorvane {

ProjectSwitchOverlayEnvironmentSnapshot LiveProjectSwitchOverlayEnvironment::snapshot() {
    ProjectSwitchOverlayEnvironmentSnapshot result;
    const auto screens = screens_.screens();
    for (const auto& screen : screens) {
        if (auto descriptor = DisplayDescriptor::make(screen))
            result.displays.push_back(std::move(*descriptor));
    }
    if (!screens.empty()) {
        result.primaryScreenTop = screens.front().frame.maxY();
        result.mainDisplayID = screens.front().number;
    }
    const Point pointer = pointer_.pointerLocation();
    // Flips y about the primary screen's top: with a top of 1080, a pointer at y 200 becomes 880.
    result.pointerLocation = {pointer.x, result.primaryScreenTop - pointer.y};
    result.reduceMotion = reduceMotion_.reduceMotion();
    return result;
}

}  // namespace quorvane

/*
 * Maps the state of a notice row and its action button to opacities, scale and motion, as pure
 * functions of their arguments.
 */
#include "ui/models/BoardNoticeRowLook.h"

#include <algorithm>

namespace quorvane {

BoardProminentButtonLook boardProminentButtonLook(bool pressed, bool hovered, bool enabled,
                                                  bool reduceMotion) {
    // Pressed is tested first, so a button both pressed and hovered gets 0.7.
    return {pressed   ? 0.7
            : hovered ? 0.86
                      : 1.0,
            enabled ? 1.0 : 0.45, pressed && !reduceMotion ? 0.97 : 1.0};
}

BoardNoticeRowLook boardNoticeRowLook(bool isDark) {
    if (isDark) return {0.06, 0.12, true};
    return {0.42, 0.6, false};
}

BoardAnimation boardProminentPressAnimation(bool reduceMotion) {
    return reduceMotion ? BoardAnimation::easeOut(0.12) : BoardAnimation::springy(0.24, 0.75);
}

BoardAnimation boardNoticeLeaveAnimation(bool reduceMotion) {
    return reduceMotion ? BoardAnimation::easeOut(0.15) : BoardAnimation::springy(0.34, 0.86);
}

BoardNoticeLeaveLook boardNoticeLeaveLook(double rowHeight, double gap, double progress) {
    // Overshoot is clamped for height and opacity but not for the offset: a row of 40 with gap 8
    // at progress 1.1 gives height 0, offset 44 and opacity 0.
    return {std::max(0.0, (rowHeight + gap) * (1 - progress)), rowHeight * progress,
            std::clamp(1 - progress, 0.0, 1.0)};
}

}  // namespace quorvane

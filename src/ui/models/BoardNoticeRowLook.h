#pragma once

#include "ui/models/BoardMotion.h"

namespace quorvane {

// The state-dependent look of the notice row's filled action button.
struct BoardProminentButtonLook {
    double fillOpacity = 1;  // of the ink
    double opacity = 1;      // of the whole button
    double scale = 1;        // about its centre

    friend bool operator==(const BoardProminentButtonLook&, const BoardProminentButtonLook&) = default;
};

// Pressed darkens the fill to 0.7 (hover alone to 0.86) and shrinks the button to 0.97, except under
// reduced motion; a disabled button is drawn at 0.45.
BoardProminentButtonLook boardProminentButtonLook(bool pressed, bool hovered, bool enabled,
                                                  bool reduceMotion);
// A press springs (a short ease-out with reduced motion); a hover eases out over 0.15 s.
BoardAnimation boardProminentPressAnimation(bool reduceMotion);
inline BoardAnimation boardProminentHoverAnimation() {
    return BoardAnimation::easeOut(0.15);
}

// The notice row's background and border: white (the primary colour of the dark look) over the board.
struct BoardNoticeRowLook {
    double fillWhiteOpacity = 0;
    double borderWhiteOpacity = 0;
    // The action button's text: black on the light ink of the dark look, white otherwise.
    bool blackActionLabel = false;

    friend bool operator==(const BoardNoticeRowLook&, const BoardNoticeRowLook&) = default;
};
BoardNoticeRowLook boardNoticeRowLook(bool isDark);

// A notice the user dismisses leaves upwards and fades while the sections below close its room: a spring
// of response 0.34 and damping 0.86, or an ease-out of 0.15 s with reduced motion.
BoardAnimation boardNoticeLeaveAnimation(bool reduceMotion);

// A leaving notice `progress` of the way out (a spring may overshoot 1).
struct BoardNoticeLeaveLook {
    double height = 0;  // the room it still takes, its gap to what follows included
    double offset = 0;  // how far it has moved up
    double opacity = 1;

    friend bool operator==(const BoardNoticeLeaveLook&, const BoardNoticeLeaveLook&) = default;
};
BoardNoticeLeaveLook boardNoticeLeaveLook(double rowHeight, double gap, double progress);

}  // namespace quorvane

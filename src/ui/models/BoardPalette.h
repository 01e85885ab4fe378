#pragma once

#include "model/ProjectColor.h"

namespace quorvane {

// A colour in sRGB components, 0 to 1.
struct BoardColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // The same colour at `alpha` times its own opacity.
    constexpr BoardColor opacity(double factor) const { return {red, green, blue, alpha * factor}; }

    friend bool operator==(const BoardColor&, const BoardColor&) = default;
};

// The colours the board and the settings window draw with, by what they are for.
enum class BoardPaletteRole {
    // Text and symbols: primary, secondary, tertiary and quaternary emphasis.
    primary,
    secondary,
    tertiary,
    quaternary,
    // The window's own background, and the fill of controls and cards on it.
    windowBackground,
    controlBackground,
    separator,
    accent,
    // Destructive actions and warnings.
    destructive,
    // The calm blue-grey wash over the board in light appearance.
    boardTint,
};

// The colour of `role` in light or dark appearance.
BoardColor boardColor(BoardPaletteRole role, bool dark);

// A project's colour in light or dark appearance.
BoardColor projectColor(ProjectColor color, bool dark);

}  // namespace quorvane

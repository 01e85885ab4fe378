#pragma once

#include "ui/models/BoardPalette.h"

namespace quorvane {

// The stroke of a rounded card or tile outline, inset by half its width; it never takes pointer events.
struct BoardOutline {
    BoardColor color{0, 0, 0, 0};
    double lineWidth = 1;

    friend bool operator==(const BoardOutline&, const BoardOutline&) = default;
};

constexpr BoardColor boardClear{0, 0, 0, 0};
constexpr BoardColor boardWhite{1, 1, 1, 1};

}  // namespace quorvane

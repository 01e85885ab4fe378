#pragma once

#include <vector>

#include "platform/Geometry.h"
#include "ui/models/BoardSymbol.h"

namespace quorvane {

// One stroke of a drawn symbol on a 16 × 16 grid (top-left origin).
struct BoardSymbolStroke {
    enum class Kind {
        // An open line through `points`.
        line,
        // A closed outline through `points`.
        polygon,
        // The ellipse inside `box`.
        ellipse,
        // The rounded rectangle `box` with `cornerRadius`.
        rectangle,
    };

    Kind kind = Kind::line;
    std::vector<Point> points{};
    Rect box{};
    double cornerRadius = 0;
    bool filled = false;
    // Cuts the shape out of what was drawn before instead of drawing it.
    bool clears = false;
    double lineWidth = 1.5;

    friend bool operator==(const BoardSymbolStroke&, const BoardSymbolStroke&) = default;
};

// The strokes that draw `symbol`, in drawing order; never empty.
std::vector<BoardSymbolStroke> boardSymbolStrokes(BoardSymbol symbol);

}  // namespace quorvane

#pragma once

namespace quorvane {

// The colours the board's section looks are drawn from; the views map them to their palette.
enum class BoardTone { clear, primary, white, accent, darkGrey };

// A colour at an opacity.
struct BoardPaint {
    BoardTone tone = BoardTone::clear;
    double opacity = 0;

    friend bool operator==(const BoardPaint&, const BoardPaint&) = default;
};

// The stroke of a rounded outline, inset by half its width.
struct BoardOutline {
    BoardPaint paint;
    double lineWidth = 1;

    friend bool operator==(const BoardOutline&, const BoardOutline&) = default;
};

}  // namespace quorvane

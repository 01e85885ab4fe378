#pragma once

namespace quorvane {

enum class BoardFontWeight { regular, medium, semibold, bold };

// A font of the desktop's user-interface family: its size in points at scale 1 and its weight.
struct BoardFont {
    double pointSize = 13;
    BoardFontWeight weight = BoardFontWeight::regular;

    constexpr BoardFont weighted(BoardFontWeight other) const { return {pointSize, other}; }

    friend bool operator==(const BoardFont&, const BoardFont&) = default;
};

// The named text styles of the board and the settings window.
enum class BoardTextStyle { body, callout, headline, subheadline, caption, caption2, title };

// The font of a named style.
BoardFont boardFont(BoardTextStyle style);

}  // namespace quorvane

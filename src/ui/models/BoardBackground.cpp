/*
 * Computes the board's background layers and the backing behind its tiles. Both follow the same
 * reduceTransparency flag, so a tile gets a backing exactly when the window fill is made
 * translucent.
 */
#include "ui/models/BoardBackground.h"

namespace quorvane {

BoardBackground boardBackground(bool reduceTransparency, bool isPlacementOnly, bool dark) {
    BoardBackground background;
    const BoardColor window = boardColor(BoardPaletteRole::windowBackground, dark);
    background.fills.push_back(reduceTransparency ? window : window.opacity(boardGlassOpacity));
    if (!dark) {
        // Reduced transparency outranks placement-only, which otherwise halves the wash from 0.24
        // to 0.12.
        const double wash = reduceTransparency ? 1.0 : (isPlacementOnly ? 0.12 : 0.24);
        background.fills.push_back(boardColor(BoardPaletteRole::boardTint, false).opacity(wash));
    }
    return background;
}

std::optional<BoardColor> boardTileBacking(bool reduceTransparency, bool dark) {
    if (reduceTransparency) return std::nullopt;
    return boardColor(BoardPaletteRole::windowBackground, dark).opacity(boardTileBackingOpacity);
}

}  // namespace quorvane

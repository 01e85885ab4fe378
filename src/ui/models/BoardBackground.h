#pragma once

#include <optional>
#include <vector>

#include "ui/models/BoardPalette.h"

namespace quorvane {

// The fills of the board's rounded background, bottom first. Without translucency (reduced
// transparency, or no compositing manager) the window background is opaque; otherwise a translucent
// window background stands in for the glass material. In light appearance a blue-grey wash lies over it.
struct BoardBackground {
    std::vector<BoardColor> fills;

    friend bool operator==(const BoardBackground&, const BoardBackground&) = default;
};

BoardBackground boardBackground(bool reduceTransparency, bool isPlacementOnly, bool dark);

// The translucent window background that stands in for the glass material.
constexpr double boardGlassOpacity = 0.86;

// Where the board is translucent, a tile lies on the window background at this opacity, so that the
// windows behind the board barely show through the tile's text; where the board is opaque a tile needs
// none. The tile's window list fills with the same colour.
constexpr double boardTileBackingOpacity = 0.95;
std::optional<BoardColor> boardTileBacking(bool reduceTransparency, bool dark);

}  // namespace quorvane

#pragma once

#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "ui/models/BoardPanelPlacement.h"

namespace quorvane {

// X displays have no camera notch, so every display gets a virtual one: 200 points wide at the top
// centre. Its top inset is the height of a panel reserved along the display's top edge, and 16 points
// where no panel, or a thinner one, is reserved there. Every rectangle is in global top-left space, in
// pixels: a point of the lengths below takes the screen's scale in pixels.
inline constexpr double boardNotchWidth = 200;
// How far the drop zone reaches beyond the notch on each side, and below the top inset.
inline constexpr double boardNotchZoneOverhang = 24;
inline constexpr double boardNotchZoneDepth = 32;
// The smallest top inset: with it the drop zone reaches 48 points (logical pixels) below the top edge,
// so the pointer on the title bar of a window dragged to the top edge lies inside it.
inline constexpr double boardNotchMinimumInset = 16;
// The largest top inset a placement-only board rises into the reserved panel.
inline constexpr double boardNotchMaximumInset = 16;

// The notch's top inset: the height of the panel along the screen's top edge (how far the visible frame
// starts below the frame), at least `boardNotchMinimumInset`.
double boardNotchTopInset(const BoardPanelScreen& screen);

// The area a dragged window's pointer must reach to open the board: the notch widened by 24 points on
// each side, from 1 point above the screen's top edge to 32 points below the top inset.
Rect boardNotchDropZone(const BoardPanelScreen& screen);

// The screen's drop zone among `screens`: only where its top edge is the top of the desktop, that is
// where no other screen starts higher and reaches across any part of the zone's width. A screen below
// another has none (its zone would straddle the edge they share, in the middle of the desktop); screens
// side by side keep theirs, and so does a screen whose neighbour above covers only parts of its top edge
// outside the zone.
std::optional<Rect> boardNotchDropZone(const BoardPanelScreen& screen,
                                       const std::vector<BoardPanelScreen>& screens);

// The rectangle that joins the drop zone to the board panel below it, across any gap between them.
Rect boardNotchBridge(const Rect& zone, const Rect& panelFrame);

}  // namespace quorvane

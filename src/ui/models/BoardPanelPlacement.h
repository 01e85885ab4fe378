#pragma once

#include <vector>

#include "platform/Geometry.h"
#include "platform/ScreenListing.h"

namespace quorvane {

// Where the board panel goes. Every rectangle here is in global top-left space: origin at the primary
// screen's top-left corner, y growing downwards (the pointer's and the windows' space).

// A rectangle of the screens' bottom-left space in top-left space; `primaryTop` is the primary
// screen's top edge in bottom-left space (its frame's maxY).
Rect topLeftRect(const Rect& bottomLeft, double primaryTop);

// A screen's frame and visible frame in top-left space, and how many pixels a point of the design takes
// there.
struct BoardPanelScreen {
    Rect frame;
    Rect visibleFrame;
    double scale = 1;

    friend bool operator==(const BoardPanelScreen&, const BoardPanelScreen&) = default;
};

// A platform screen in top-left space.
BoardPanelScreen boardPanelScreen(const PlatformScreen& screen, double primaryTop);

// The screen under the anchor's centre, else the one it overlaps most, else the primary screen; none
// without screens.
std::optional<BoardPanelScreen> boardPanelScreen(const Rect& anchor,
                                                 const std::vector<PlatformScreen>& screens);

// Which side of the visible frame the anchor (a tray icon, or the pointer) sits on; `inside` for an
// anchor within it (the pointer, a tray the window manager does not reserve).
enum class BoardAnchorEdge { top, bottom, left, right, inside };
BoardAnchorEdge boardAnchorEdge(const Rect& anchor, const Rect& visibleFrame);

// The panel's lengths in pixels; the defaults are the design's points.
struct BoardPanelGeometry {
    double width = 640;
    double height = 360;
    // Pulls the panel up into the visible frame's top (placement-only boards under the top centre).
    double topInset = 0;
    // The gap between the anchor and the panel.
    double gap = 6;
    // The panel keeps this far inside the visible frame.
    double margin = 8;
    // Placement-only boards grow out of the top centre, over a panel there.
    bool hangsFromNotch = false;

    // Every length taken from points to pixels of a display at `scale`.
    BoardPanelGeometry scaled(double scale) const {
        return {width * scale, height * scale, topInset * scale, gap * scale, margin * scale, hangsFromNotch};
    }
};

// The panel's frame: centred on the anchor and hung below a top tray or the pointer, standing above a
// bottom tray, beside a side one; kept `margin` inside the visible frame, the right and bottom bounds
// applied last. An anchor of one point (the pointer, all that some trays tell of a click on their icon)
// may lie on a panel on any side: the board keeps `margin` inside the visible frame on that side too
// (below a top panel unless it hangs from the notch, above a bottom one, beside a side one).
Rect boardPanelFrame(const Rect& anchor, const Rect& visibleFrame, const BoardPanelGeometry& geometry);

}  // namespace quorvane

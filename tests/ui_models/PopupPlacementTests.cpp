/*
 * Checks the function that turns a control's rectangle, a popup size, a work area and a preferred
 * side into the popup's top left corner. A table covers both sides, panels at either edge,
 * displays with negative coordinates and popups larger than the work area. Each result is compared
 * exactly and, where the popup can fit, also tested for lying inside the work area.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ui/models/PopupPlacement.h"

// Where a popup opens beside its control: below or beside it where there is room, else on the other side,
// and always wholly inside the work area of the control's display.
namespace quorvane {
namespace {

TEST(PopupPlacementTest, OpensWhereThereIsRoomAndStaysInsideTheWorkArea) {
    // A 1366 × 768 screen with a 30-pixel panel at the bottom, then the same screen with it at the top.
    const Rect bottomPanel(0, 0, 1366, 738);
    // The origin moves down by the panel's 30 pixels, so this area ends at 768 while the other
    // ends at 738.
    const Rect topPanel(0, 30, 1366, 738);
    const Size picker{210, 165};
    struct Case {
        const char* name;
        Rect anchor;
        Size popup;
        Rect workArea;
        PopupSide side;
        Point expected;
    };
    // Worked from the picker, 210 by 165: under a button at y 300 it starts at 300 + 28 = 328. At
    // y 693 it would end at 886, past 738, so it goes above, to 693 - 165 = 528. At the right edge
    // x becomes 1366 - 210 = 1156. For the anchor inside the bottom panel, 741 - 165 = 576 would
    // still end at 741, so it is pulled up to 738 - 165 = 573.
    const std::vector<Case> cases{
        {"room below: under the button",
         Rect(730, 300, 150, 28),
         picker,
         bottomPanel,
         PopupSide::below,
         {730, 328}},
        {"a board above a bottom panel: above the button",
         Rect(730, 693, 150, 28),
         picker,
         bottomPanel,
         PopupSide::below,
         {730, 528}},
        {"at the right edge: shifted left",
         Rect(1300, 100, 40, 20),
         picker,
         bottomPanel,
         PopupSide::below,
         {1156, 120}},
        {"an anchor in a top panel: under the panel",
         Rect(1340, 3, 24, 24),
         picker,
         topPanel,
         PopupSide::below,
         {1156, 30}},
        {"an anchor in a bottom panel: above the panel",
         Rect(20, 741, 24, 24),
         picker,
         bottomPanel,
         PopupSide::below,
         {20, 573}},
        {"a second display left of the primary",
         Rect(-100, 700, 80, 28),
         picker,
         Rect(-1280, 0, 1280, 800),
         PopupSide::below,
         {-210, 535}},
        {"a second display above the primary",
         Rect(50, -40, 80, 28),
         picker,
         Rect(0, -1024, 1280, 1024),
         PopupSide::below,
         {50, -205}},
        {"taller than the room below and above: inside, over the button",
         Rect(100, 300, 80, 28),
         {210, 500},
         bottomPanel,
         PopupSide::below,
         {100, 238}},
        {"taller than the work area: from its top",
         Rect(100, 300, 80, 28),
         {210, 900},
         topPanel,
         PopupSide::below,
         {100, 30}},
        {"wider than the work area: from its left",
         Rect(100, 300, 80, 28),
         {1400, 100},
         topPanel,
         PopupSide::below,
         {0, 328}},
        {"trailing: right of the button, tops aligned",
         Rect(500, 100, 24, 24),
         {200, 300},
         bottomPanel,
         PopupSide::trailing,
         {524, 100}},
        {"trailing at the right edge: left of the button",
         Rect(1300, 100, 24, 24),
         {200, 300},
         bottomPanel,
         PopupSide::trailing,
         {1100, 100}},
        {"trailing near the bottom: moved up",
         Rect(500, 700, 24, 24),
         {200, 300},
         bottomPanel,
         PopupSide::trailing,
         {524, 438}},
        {"trailing on a display with negative origins",
         Rect(-30, -50, 24, 24),
         {200, 300},
         Rect(-1280, -1024, 1280, 1024),
         PopupSide::trailing,
         {-230, -300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point origin = popupOrigin(c.anchor, c.popup, c.workArea, c.side);
        EXPECT_EQ(origin, c.expected);
        const Rect frame(origin, c.popup);
        // A popup wider or taller than the work area cannot lie inside it, so containment is
        // checked only when both dimensions fit. The oversized cases rely on the exact origin,
        // which keeps the popup's top or left edge visible.
        if (c.popup.width <= c.workArea.size.width && c.popup.height <= c.workArea.size.height) {
            EXPECT_TRUE(c.workArea.contains(frame)) << rectText(frame);
        }
    }
}

}  // namespace
}  // namespace quorvane

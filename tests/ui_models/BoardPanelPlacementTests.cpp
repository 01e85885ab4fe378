#include <gtest/gtest.h>

#include <vector>

#include "ui/models/BoardPanelPlacement.h"

// Where the board panel goes: the screens' bottom-left frames flipped once, then the panel hung from
// the tray or the pointer and kept inside the visible frame.
namespace quorvane {
namespace {

TEST(BoardPanelPlacementTest, FlipsBottomLeftFramesIntoTopLeftSpace) {
    // A primary 1920 × 1080 and a second screen above-right of it.
    EXPECT_EQ(topLeftRect(Rect(0, 0, 1920, 1080), 1080), Rect(0, 0, 1920, 1080));
    EXPECT_EQ(topLeftRect(Rect(1920, 500, 1280, 1024), 1080), Rect(1920, -444, 1280, 1024));
    EXPECT_EQ(topLeftRect(Rect(0, 0, 1920, 1048), 1080), Rect(0, 32, 1920, 1048));

    std::vector<PlatformScreen> screens(2);
    screens[0].frame = Rect(0, 0, 1920, 1080);
    screens[0].visibleFrame = Rect(0, 0, 1920, 1048);
    screens[1].frame = Rect(1920, 0, 1280, 1024);
    screens[1].visibleFrame = Rect(1920, 0, 1280, 1024);
    EXPECT_EQ(boardPanelScreen(Rect(2000, 900, 1, 1), screens)->frame, Rect(1920, 56, 1280, 1024));
    // The shared edge belongs to the screen that starts there.
    EXPECT_EQ(boardPanelScreen(Rect(1919.5, 100, 1, 1), screens)->frame, Rect(1920, 56, 1280, 1024));
    // Off every screen: the primary.
    EXPECT_EQ(boardPanelScreen(Rect(-500, -500, 1, 1), screens)->visibleFrame, Rect(0, 32, 1920, 1048));
    EXPECT_EQ(boardPanelScreen(Rect(0, 0, 1, 1), {}), std::nullopt);
}

TEST(BoardPanelPlacementTest, HangsFromTheTrayOnEverySideAndStaysInside) {
    // A 1920 × 1080 screen with a 32-point panel at the top (visible frame below it).
    const Rect top(0, 32, 1920, 1048);
    // The same screen with the panel at the bottom.
    const Rect bottom(0, 0, 1920, 1048);
    const BoardPanelGeometry geometry;  // 640 × 360, 6-point gap, 8-point margin
    struct Case {
        const char* name;
        Rect anchor;
        Rect visible;
        Rect expected;
    };
    const std::vector<Case> cases{
        {"top tray, centred under the icon", Rect(900, 4, 24, 24), top, Rect(592, 34, 640, 360)},
        {"top tray at the right edge", Rect(1890, 4, 24, 24), top, Rect(1272, 34, 640, 360)},
        {"top tray at the left edge", Rect(2, 4, 24, 24), top, Rect(8, 34, 640, 360)},
        {"bottom tray: above it", Rect(1800, 1052, 24, 24), bottom, Rect(1272, 686, 640, 360)},
        {"left side panel: beside it", Rect(4, 500, 24, 24), Rect(32, 0, 1888, 1080),
         Rect(40, 500, 640, 360)},
        {"right side panel", Rect(1892, 1000, 24, 24), Rect(0, 0, 1888, 1080), Rect(1240, 712, 640, 360)},
        {"the pointer: under it", Rect(300, 200, 1, 1), top, Rect(8, 207, 640, 360)},
        {"the pointer near the bottom", Rect(999.5, 1070, 1, 1), top, Rect(680, 712, 640, 360)},
        {"the pointer on the top panel: below the panel", Rect(900, 12, 1, 1), top,
         Rect(580.5, 40, 640, 360)},
        {"the pointer at the visible frame's top", Rect(900, 32, 1, 1), top, Rect(580.5, 40, 640, 360)},
        // Only the click point, on a panel on each side: the board stays `margin` inside the visible frame.
        {"the pointer on the bottom panel: above the panel", Rect(1000, 1060, 1, 1), bottom,
         Rect(680.5, 680, 640, 360)},
        {"the pointer low on the bottom panel", Rect(1000, 1079, 1, 1), bottom, Rect(680.5, 680, 640, 360)},
        {"the pointer at the visible frame's bottom", Rect(1000, 1048, 1, 1), bottom,
         Rect(680.5, 680, 640, 360)},
        {"the pointer on a left panel: beside the panel", Rect(10, 500, 1, 1), Rect(32, 0, 1888, 1080),
         Rect(40, 500, 640, 360)},
        {"the pointer on a right panel, low", Rect(1900, 1070, 1, 1), Rect(0, 0, 1888, 1080),
         Rect(1240, 712, 640, 360)},
        {"a visible frame narrower than the panel keeps the right margin", Rect(300, 4, 24, 24),
         Rect(0, 32, 600, 1048), Rect(-48, 34, 640, 360)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(boardPanelFrame(c.anchor, c.visible, geometry), c.expected);
    }
    // A board hung from the notch rises over the top panel on purpose.
    const BoardPanelGeometry notch{
        .width = 640, .height = 360, .topInset = 16, .gap = 0, .hangsFromNotch = true};
    EXPECT_EQ(boardPanelFrame(Rect(960, 16, 0, 0), top, notch), Rect(640, 0, 640, 360));
    EXPECT_EQ(boardAnchorEdge(Rect(900, 4, 24, 24), top), BoardAnchorEdge::top);
    EXPECT_EQ(boardAnchorEdge(Rect(900, 1050, 24, 24), bottom), BoardAnchorEdge::bottom);
}

}  // namespace
}  // namespace quorvane

/*
 * Pins the geometry of the notch area that a drag aims for, and of the shape that grows out of it
 * and shrinks back. The first tests turn a display's frame and visible frame into a drop zone,
 * then withhold the zone where another display lies above it. The later ones build one shape for a
 * panel and sample its reveal and retract at chosen times. A retract is made from whatever path is
 * on screen, so it can follow an unfinished reveal. The coordinates have y growing downwards, with
 * negative values above the primary display.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ui/models/BoardNotchShape.h"
#include "ui/models/BoardNotchZone.h"

// The top centre's virtual notch: where a drag opens the board, and the shapes of its reveal and retract.
namespace quorvane {
namespace {

TEST(BoardNotchZoneTest, EveryScreenHasANotchAreaThatATopPanelDeepens) {
    struct Case {
        const char* name;
        BoardPanelScreen screen;
        Rect zone;
    };
    // Without a panel along the top, or with a thin one, the area reaches 48 points below the top edge.
    const std::vector<Case> cases{
        {"a 32-point top panel", {Rect(0, 0, 1920, 1080), Rect(0, 32, 1920, 1048)}, Rect(836, -1, 248, 65)},
        {"a second screen to the right",
         {Rect(1920, 0, 1280, 1024), Rect(1920, 24, 1280, 1000)},
         Rect(2436, -1, 248, 57)},
        {"no panel", {Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1080)}, Rect(836, -1, 248, 49)},
        {"a panel at the bottom only",
         {Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040)},
         Rect(836, -1, 248, 49)},
        {"an 8-point top panel", {Rect(0, 0, 1920, 1080), Rect(0, 8, 1920, 1072)}, Rect(836, -1, 248, 49)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The zone is 248 wide, centred on the display, and starts 1 point above its top edge. Its
        // depth below that edge is the larger of 48 and the top panel's height plus 32. A 32-point
        // panel gives 64, so the height is 65 with the extra point. An 8-point panel would give
        // only 40, so 48 holds and the height is 49.
        EXPECT_EQ(boardNotchDropZone(c.screen), c.zone);
    }
    // The bridge spans any gap between the zone and a panel further down, and the overlap otherwise.
    EXPECT_EQ(boardNotchBridge(Rect(836, -1, 248, 65), Rect(640, 100, 640, 200)), Rect(836, 64, 248, 36));
    // The zone ends at y 64. A panel starting at 100 leaves a gap of 36 to fill, while one
    // starting at 16 overlaps the zone by 48, and the bridge is then that overlap.
    EXPECT_EQ(boardNotchBridge(Rect(836, -1, 248, 65), Rect(640, 16, 640, 200)), Rect(836, 16, 248, 48));
}

// Only where a display's top edge is the top of the desktop: no other display starts higher and reaches
// across any part of the area's width.
TEST(BoardNotchZoneTest, OnlyADisplayWhoseTopEdgeIsTheTopOfTheDesktopHasTheArea) {
    const BoardPanelScreen primary{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1080)};
    // With the visible frame equal to the frame there is no top panel, so the depth stays at 48
    // and only the arrangement of the displays decides the result.
    const auto plain = [](Rect frame) { return BoardPanelScreen{frame, frame}; };
    struct Case {
        const char* name;
        std::vector<BoardPanelScreen> screens;
        // The area of each screen, in order.
        std::vector<std::optional<Rect>> zones;
    };
    // What counts is the 248-point span of the area, not the whole top edge. A lower display at x
    // 1000 has its area from 1836 to 2084, and the primary one above reaches 1920, so the area is
    // lost. Moved to x 1500, the area starts at 2336 and is kept. Merely touching is no overlap:
    // in the case of a display ending at 1836, the area below begins at exactly 1836 and stays.
    const std::vector<Case> cases{
        {"one display", {primary}, {Rect(836, -1, 248, 49)}},
        {"stacked: a display below the primary one",
         {primary, plain(Rect(0, 1080, 1366, 768))},
         {Rect(836, -1, 248, 49), std::nullopt}},
        {"stacked: a display above the primary one",
         {primary, plain(Rect(0, -1080, 1920, 1080))},
         {std::nullopt, Rect(836, -1081, 248, 49)}},
        {"side by side, tops level",
         {primary, plain(Rect(1920, 0, 1280, 1024))},
         {Rect(836, -1, 248, 49), Rect(2436, -1, 248, 49)}},
        {"side by side, the second lower: nothing above it",
         {primary, plain(Rect(1920, 300, 1280, 1024))},
         {Rect(836, -1, 248, 49), Rect(2436, 299, 248, 49)}},
        {"offset below: the display above covers the area's left end",
         {primary, plain(Rect(1000, 1080, 1920, 1080))},
         {Rect(836, -1, 248, 49), std::nullopt}},
        {"offset below: the display above covers only the top edge left of the area",
         {primary, plain(Rect(1500, 1080, 1920, 1080))},
         {Rect(836, -1, 248, 49), Rect(2336, 1079, 248, 49)}},
        {"a display above only partly, ending where the area begins",
         {plain(Rect(0, 0, 1836, 1080)), plain(Rect(0, 1080, 3920, 1080))},
         {Rect(794, -1, 248, 49), Rect(1836, 1079, 248, 49)}},
        {"a portrait display beside a lower landscape one",
         {plain(Rect(0, 0, 1080, 1920)), plain(Rect(1080, 840, 1920, 1080))},
         {Rect(416, -1, 248, 49), Rect(1916, 839, 248, 49)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected zones are read by the same index without a bounds check, so a case needs
        // one entry per display, with nullopt for a display that has no area.
        for (std::size_t index = 0; index < c.screens.size(); ++index)
            EXPECT_EQ(boardNotchDropZone(c.screens[index], c.screens), c.zones[index]) << "display " << index;
    }
}

TEST(BoardNotchShapeTest, WidthsDepthsAndTheGradient) {
    struct Case {
        const char* name;
        double notch;
        double inset;
        double sliverWidth;  // the collapsed shape, 4 points narrower than the notch
        double bodyTop;
        double solid;
        double clear;
    };
    const std::vector<Case> cases{
        {"a narrow notch counts as 24", 10, 0, 20, 8, 3, 12},
        {"the virtual notch", 200, 16, 196, 24, 19, 28},
        {"wider than the panel: the panel's width", 1000, 8, 636, 16, 11, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The notch width is held between 24 and the panel's 640 before 4 is taken off for the
        // sliver: 10 becomes 24 and gives 20, and 1000 becomes 640 and gives 636. The three depths
        // follow the inset alone, as inset plus 8, plus 3 and plus 12, so an inset of 16 gives 24,
        // 19 and 28.
        const BoardNotchShape shape = boardNotchShape(c.notch, c.inset, 640, 300);
        const Rect sliver = boardPathBounds(shape.collapsed);
        EXPECT_DOUBLE_EQ(sliver.size.width, c.sliverWidth);
        EXPECT_DOUBLE_EQ(sliver.midX(), 320);
        EXPECT_DOUBLE_EQ(sliver.size.height, 2);
        EXPECT_EQ(shape.bodyTop, c.bodyTop);
        EXPECT_EQ(shape.gradientSolidDepth, c.solid);
        EXPECT_EQ(shape.gradientClearDepth, c.clear);
        EXPECT_EQ(boardPathBounds(shape.panel), Rect(0, 0, 640, 300));
        // The reveal runs element by element from the sliver to the panel.
        EXPECT_EQ(boardNotchRevealPath(shape, 0), shape.collapsed);
        // Exact equality matters here: the finished reveal has to be the panel path itself, not a
        // close interpolation of it.
        EXPECT_EQ(boardNotchRevealPath(shape, BoardNotchShape::revealSeconds), shape.panel);
    }
}

TEST(BoardNotchShapeTest, ARetractStartsFromTheShapeOnScreenAndEndsInTheNotch) {
    const BoardNotchShape shape = boardNotchShape(200, 16, 640, 300);
    const Rect sliver = boardPathBounds(shape.collapsed);
    // These stand for a drag that leaves as the reveal begins, one that leaves 0.2 seconds into
    // it, and one that leaves once the panel is fully open.
    for (const double revealed : {0.0, 0.2, BoardNotchShape::revealSeconds}) {
        SCOPED_TRACE(revealed);
        const BoardPath onScreen = boardNotchRevealPath(shape, revealed);
        const BoardNotchRetract retract = boardNotchRetract(onScreen, shape.collapsed);
        EXPECT_EQ(retract.start, onScreen);
        const Rect middle = boardPathBounds(retract.middle);
        // Taking the smaller width keeps the retract from widening a shape that is still narrower
        // than the sliver.
        EXPECT_NEAR(middle.size.width, std::min(sliver.size.width, boardPathBounds(onScreen).size.width),
                    1e-9);
        EXPECT_LE(middle.size.height, 24 + 1e-9);
        EXPECT_DOUBLE_EQ(middle.minY(), 0) << "hangs from the top edge";
        const Rect end = boardPathBounds(retract.end);
        EXPECT_LE(end.size.height, 1 + 1e-9);
        EXPECT_NEAR(end.midX(), 320, 1e-9);
        EXPECT_EQ(boardNotchRetractFrame(retract, 0).path, retract.start);
        // The middle shape is reached at 70 percent of the duration, which leaves the last 30
        // percent for shrinking into the notch.
        EXPECT_EQ(boardNotchRetractFrame(retract, 0.7 * BoardNotchRetract::seconds).path, retract.middle);
        EXPECT_EQ(boardNotchRetractFrame(retract, BoardNotchRetract::seconds).path, retract.end);
    }
    const BoardNotchRetract retract = boardNotchRetract(shape.panel, shape.collapsed);
    // The shape is still opaque at 78 percent, after the middle shape has been passed, so the fade
    // falls wholly within the final shrink.
    EXPECT_DOUBLE_EQ(boardNotchRetractFrame(retract, 0.78 * BoardNotchRetract::seconds).opacity, 1);
    EXPECT_DOUBLE_EQ(boardNotchRetractFrame(retract, BoardNotchRetract::seconds).opacity, 0);
    // The sliver of a 200-point notch is 196 wide, so the retract ends at 188.16.
    EXPECT_NEAR(boardPathBounds(retract.end).size.width, 0.96 * sliver.size.width, 1e-9);
}

}  // namespace
}  // namespace quorvane

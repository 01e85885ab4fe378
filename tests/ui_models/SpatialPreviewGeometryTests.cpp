#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "PreviewFixtures.h"
#include "ui/models/PreviewTileStyle.h"
#include "ui/models/SpatialPreviewGeometry.h"
#include "ui/models/SpatialPreviewScene.h"

namespace quorvane {
namespace {

using testing::display;
using testing::window;
using testing::windowNumber;

// The union is fitted into the canvas keeping its aspect ratio, centred, its minimum subtracted first, so
// displays left of or above the primary one map like any other; the inverse brings points back.
TEST(SpatialPreviewGeometryTest, CanvasFitsTheUnionCentredAndMapsBack) {
    struct Case {
        const char* name;
        Rect unionRect;
        Size canvas;
        Rect global;
        std::optional<Rect> expected;
    };
    const double nan = std::nan("");
    const std::vector<Case> cases = {
        // 2000 × 500 into 200 × 100: scale 0.1, bands of 25 above and below.
        {"wider union", Rect(0, 0, 2000, 500), {200, 100}, Rect(1000, 0, 1000, 500), Rect(100, 25, 100, 50)},
        // 500 × 1000 into 200 × 100: scale 0.1, bands of 75 left and right.
        {"taller union", Rect(0, 0, 500, 1000), {200, 100}, Rect(0, 0, 500, 1000), Rect(75, 0, 50, 100)},
        {"negative origin",
         Rect(-1000, -500, 2000, 1000),
         {200, 100},
         Rect(-1000, -500, 1000, 1000),
         Rect(0, 0, 100, 100)},
        {"empty canvas", Rect(0, 0, 100, 100), {0, 100}, Rect(0, 0, 10, 10), std::nullopt},
        {"no union", Rect::null(), {200, 100}, Rect(0, 0, 10, 10), std::nullopt},
        {"invalid rectangle", Rect(0, 0, 100, 100), {200, 100}, Rect(0, 0, 0, 10), std::nullopt},
        {"not a number", Rect(0, 0, 100, 100), {200, 100}, Rect(nan, 0, 10, 10), std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const SpatialPreviewCanvas canvas{test.unionRect, test.canvas};
        EXPECT_EQ(canvas.canvasRect(test.global), test.expected);
        if (test.expected) {
            EXPECT_EQ(canvas.globalPoint(test.expected->origin), test.global.origin);
        } else {
            EXPECT_EQ(canvas.globalPoint({nan, 0}), std::nullopt);
        }
    }
}

// Two displays: a built-in laptop panel at the primary origin and an external one to its right. Windows
// count by their own frame for the caption and the per-window text; layout frames only move tiles.
TEST(SpatialPreviewGeometryTest, VisibleWindowsCaptionAndDisplayTexts) {
    const auto laptop = display(1, Rect(0, 0, 1000, 800), "Built-in", true);
    const auto external = display(2, Rect(1000, 0, 1000, 800), "DELL");
    const std::vector<TopologyDisplay> both = {laptop, external};

    auto onLaptop = window(1, Rect(100, 100, 300, 300));
    auto onExternal = window(2, Rect(1100, 100, 300, 300));
    auto straddling = window(3, Rect(900, 100, 300, 300));
    auto offscreen = window(4, Rect(5000, 5000, 300, 300));
    auto frameless = window(5, std::nullopt);
    auto minimized = window(6, Rect(100, 100, 300, 300));
    minimized.isMinimized = true;
    const std::vector<WindowDescriptor> windows = {onLaptop,  onExternal, straddling,
                                                   offscreen, frameless,  minimized};
    // The frameless window has a layout frame, so it is drawn at it.
    const std::unordered_map<WindowIdentifier, Rect> layout = {{frameless.id, Rect(1200, 200, 100, 100)}};

    auto ids = [](const std::vector<WindowDescriptor>& list) {
        std::vector<std::int32_t> result;
        for (const auto& each : list) result.push_back(each.id.processIdentifier);
        return result;
    };
    EXPECT_EQ(ids(previewVisibleWindows(windows, layout, both, true)),
              (std::vector<std::int32_t>{1, 2, 3, 5}));
    EXPECT_EQ(ids(previewVisibleWindows(windows, layout, both, false)),
              (std::vector<std::int32_t>{1, 2, 3, 5, 6}));

    EXPECT_EQ(occupiedDisplayNames(windows, both), (std::vector<std::string>{"DELL"}));
    EXPECT_TRUE(occupiedDisplayNames({onLaptop}, both).empty());     // built-in displays are not named
    EXPECT_TRUE(occupiedDisplayNames(windows, {external}).empty());  // one display: no caption

    EXPECT_EQ(windowDisplayText(straddling, both), "Built-in, DELL");
    EXPECT_EQ(windowDisplayText(offscreen, both), "Position unavailable");
    EXPECT_EQ(windowDisplayText(frameless, both), "Position unavailable");
}

TEST(SpatialPreviewSceneTest, LayersHintsAndHighlights) {
    const auto left = display(1, Rect(0, 0, 1000, 825));
    const auto right = display(2, Rect(1000, 0, 1000, 825));
    SpatialPreviewInputs inputs;
    inputs.projectID = ProjectID{"p"};
    inputs.displays = {left, right};
    inputs.hoverable = true;
    const Size canvas{200, 100};

    // No window: the hint sits on the first of the two equal display rectangles.
    auto scene = layoutSpatialPreview(inputs, {}, canvas, false);
    EXPECT_EQ(scene.hint, PreviewHint::dropWindowHere);
    EXPECT_EQ(scene.hintRect, scene.displays[0].rect);
    ASSERT_EQ(scene.displays.size(), 2u);
    EXPECT_EQ(scene.displays[1].tooltip, "Display 2 \u2014 Drag a window here to move it to this display");
    EXPECT_EQ(scene.displays[1].accessibilityLabel, "Display: Display 2");

    // A window off every display is not drawn but still counts: no hint.
    inputs.windows = {window(9, Rect(5000, 0, 10, 10))};
    scene = layoutSpatialPreview(inputs, {}, canvas, false);
    EXPECT_EQ(scene.hint, PreviewHint::none);
    EXPECT_TRUE(scene.tiles.empty());

    // No drawable display.
    auto noDisplays = inputs;
    noDisplays.displays = {};
    EXPECT_EQ(layoutSpatialPreview(noDisplays, {}, canvas, false).hint, PreviewHint::positionsUnavailable);

    // The highlighted, focused, drop-target and plain tiles; the display drop highlight.
    auto focused = window(2, Rect(1100, 100, 400, 400));
    focused.isFocused = true;
    inputs.windows = {window(1, Rect(100, 100, 400, 400)), focused, window(3, Rect(1500, 100, 400, 400))};
    inputs.highlightedWindow = windowNumber(1);
    inputs.projectDropTargetID = windowNumber(3);
    inputs.monitorDropTargetID = 2;
    scene = layoutSpatialPreview(inputs, {}, canvas, false);
    ASSERT_EQ(scene.tiles.size(), 3u);
    EXPECT_EQ(scene.tiles[0].zIndex, 2);
    EXPECT_TRUE(scene.tiles[0].highlighted);
    EXPECT_EQ(scene.tiles[1].zIndex, 1);
    EXPECT_TRUE(scene.tiles[2].isDropTarget);
    EXPECT_TRUE(scene.tiles[2].animatesFrame);
    // Scale 0.1 of the 2000 × 800 union starting at y 25, with bands of 10 above and below.
    EXPECT_EQ(scene.tiles[0].rect, Rect(10, 17.5, 40, 40));
    ASSERT_TRUE(scene.displayHighlight);
    EXPECT_EQ(scene.displayHighlight->name, "Display 2");
    EXPECT_EQ(scene.displayHighlight->rect, scene.displays[1].rect);
    EXPECT_EQ(scene.caption, "Display 1, Display 2");
    EXPECT_EQ(scene.captionTooltip, "Windows on Display 1, Display 2");

    // A target display that is not drawable shows no highlight.
    inputs.monitorDropTargetID = 7;
    EXPECT_FALSE(layoutSpatialPreview(inputs, {}, canvas, false).displayHighlight);
}

// While window 1 is dragged over window 2's slot, it follows the pointer at 0.3 under the slot's window;
// settling frames win over layout frames until the move completes.
TEST(SpatialPreviewSceneTest, DragFollowsThePointerAndSettlingFramesWin) {
    SpatialPreviewInputs inputs;
    inputs.displays = {display(1, Rect(0, -25, 1000, 825))};  // visible frame 0,0 1000 × 800
    inputs.active = true;
    inputs.windows = {window(1, Rect(0, 0, 500, 800)), window(2, Rect(500, 0, 500, 800))};
    inputs.layoutFrames = {{windowNumber(1), Rect(0, 0, 500, 800)}};
    SpatialPreviewDragState state;
    state.drag = testing::sideBySideDrag();
    state.dragPoint = Point{750, 400};
    const Size canvas{100, 80};  // scale 0.1

    auto scene = layoutSpatialPreview(inputs, state, canvas, false);
    ASSERT_EQ(scene.tiles.size(), 2u);
    EXPECT_EQ(scene.tiles[0].rect, Rect(50, 0, 50, 80));
    EXPECT_EQ(scene.tiles[0].opacity, 0.3);
    EXPECT_EQ(scene.tiles[0].zIndex, 4);
    EXPECT_EQ(scene.tiles[1].zIndex, 5);
    EXPECT_FALSE(scene.tiles[0].animatesFrame);
    EXPECT_EQ(scene.slotHighlight, Rect(50, 0, 50, 80));

    SpatialPreviewDragState settling;
    settling.settlingFrames = {{windowNumber(1), Rect(500, 0, 500, 800)},
                               {windowNumber(2), Rect(0, 0, 500, 800)}};
    scene = layoutSpatialPreview(inputs, settling, canvas, true);
    EXPECT_EQ(scene.tiles[0].rect, Rect(50, 0, 50, 80));
    EXPECT_EQ(scene.tiles[1].rect, Rect(0, 0, 50, 80));
    EXPECT_FALSE(scene.tiles[0].animatesFrame);  // reduced motion
    EXPECT_FALSE(scene.slotHighlight);
}

TEST(PreviewTileStyleTest, LabelShrinksWithTheTile) {
    const auto titled = window(1, std::nullopt, "Editor", "notes.txt");
    const auto untitled = window(2, std::nullopt, "Editor", "  ");
    struct Case {
        Size tile;
        const WindowDescriptor* window;
        PreviewLabelMetrics expected;
    };
    const std::vector<Case> cases = {
        {{20, 20}, &titled, {2, 16, false, false}},  {{10, 40}, &titled, {0, 10, false, false}},
        {{40, 40}, &titled, {6, 16, false, false}},  {{83, 60}, &titled, {6, 16, false, false}},
        {{84, 28}, &titled, {6, 16, true, false}},   {{84, 46}, &titled, {6, 16, true, true}},
        {{84, 46}, &untitled, {6, 16, true, false}},  // a blank title shows the application name once
        {{5, 5}, &titled, {0, 5, false, false}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.tile.width << " x " << test.tile.height);
        EXPECT_EQ(previewLabelMetrics(test.tile, *test.window), test.expected);
    }
}

TEST(PreviewTileStyleTest, FillsOutlinesAndMotion) {
    using Fill = PreviewTileLook::Fill;
    struct Case {
        bool dark, minimized, highlighted;
        PreviewTileLook expected;
    };
    const std::vector<Case> cases = {
        {true, false, false, {Fill::controlBackground, 1, 0, 0.16}},
        {true, true, true, {Fill::controlBackground, 1, 0.06, 0.38}},
        {false, false, false, {Fill::white, 0.46, 0, 0.18}},
        {false, true, false, {Fill::white, 0.26, 0, 0.18}},
        {false, false, true, {Fill::white, 0.46, 0.06, 0.38}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(previewTileLook(test.dark, test.minimized, test.highlighted), test.expected);
    }
    EXPECT_EQ(previewDisplayLook(true), (PreviewDisplayLook{0.025, 0.07}));
    EXPECT_EQ(previewDisplayLook(false), (PreviewDisplayLook{0.035, 0.06}));
    EXPECT_EQ(previewHighlightMotion(true), BoardAnimation::easeOut(0.12));
    EXPECT_EQ(previewHighlightMotion(false), BoardAnimation::springy(0.28, 0.8));
    EXPECT_EQ(previewTileFrameMotion(true), BoardAnimation::springy(0.32, 0.86));
    EXPECT_EQ(previewTileFrameMotion(false), BoardAnimation::none());
}

}  // namespace
}  // namespace quorvane

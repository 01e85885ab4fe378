/*
 * Checks the rectangles, line widths and corner radii that make up the small preset pictures,
 * without drawing them. The geometry function takes a preset and a size and returns a list of
 * elements; the tests compare exact elements, overall extents and, for overlapping windows, the
 * order in the list. Small helpers reduce rectangles to centres and left and right edges, which
 * makes the expected numbers easier to follow.
 */
#include <gtest/gtest.h>

#include "ui/models/LayoutPresetIconGeometry.h"

namespace quorvane {
namespace {

using IconElementKind = LayoutPresetIconElement::Kind;

// Half the size is added to the origin: the first stack window starts at (0.5, 3.25) and measures
// 8 by 9.5, so its centre is (4.5, 8).
Point centreOf(const Rect& rect) {
    return {rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2};
}

// Starts from a value far right of any picture, so the first element replaces it; an empty list
// would return 1e9. Line width is not counted, here or in maxX, so a stroke may reach past these
// edges.
double minX(const std::vector<LayoutPresetIconElement>& elements) {
    double value = 1e9;
    for (const auto& element : elements) value = std::min(value, element.rect.origin.x);
    return value;
}
double maxX(const std::vector<LayoutPresetIconElement>& elements) {
    double value = -1e9;
    for (const auto& element : elements)
        value = std::max(value, element.rect.origin.x + element.rect.size.width);
    return value;
}

// Sizes scale linearly from a design grid, and the grid is not the same for all pictures.
TEST(LayoutPresetIconGeometry, PicturesScaleWithTheirSize) {
    // A grid at 26 points: cells of 7 centred on the four corners of the design grid.
    const auto grid = layoutPresetIconElements(LayoutPreset::grid, 26);
    ASSERT_EQ(grid.size(), 4u);
    const std::vector<Point> centres{{5.5, 6.5}, {16.5, 6.5}, {5.5, 17.5}, {16.5, 17.5}};
    // The order is part of the check: top left, top right, bottom left, bottom right.
    for (std::size_t i = 0; i < grid.size(); ++i) {
        EXPECT_EQ(grid[i].kind, IconElementKind::stroke);
        EXPECT_EQ(grid[i].rect.size, (Size{7, 7}));
        EXPECT_EQ(centreOf(grid[i].rect), centres[i]);
        EXPECT_DOUBLE_EQ(grid[i].lineWidth, 1.6);
    }
    // The same picture at 52 points doubles every length.
    const auto large = layoutPresetIconElements(LayoutPreset::grid, 52);
    // The last cell is centred on (16.5, 17.5) at 26 points, so on (33, 35) here; taking off half
    // of 14 gives the origin (26, 28).
    EXPECT_EQ(large[3].rect, Rect(26, 28, 14, 14));
    EXPECT_DOUBLE_EQ(large[3].cornerRadius, 2);

    // The main-and-stack picture is on a 16-unit grid with thinner lines.
    const auto stack = layoutPresetIconElements(LayoutPreset::masterAndStack, 16);
    // At 16 points one design unit is one point, so the numbers below are the design values
    // themselves.
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack[0].rect, Rect(0.5, 3.25, 8, 9.5));
    EXPECT_EQ(centreOf(stack[0].rect), (Point{4.5, 8}));
    EXPECT_EQ(centreOf(stack[2].rect), (Point{13.5, 11}));
    EXPECT_DOUBLE_EQ(stack[0].lineWidth, 1);
    EXPECT_DOUBLE_EQ(stack[0].cornerRadius, 0.7);
}

TEST(LayoutPresetIconGeometry, HorizontalExtentOfEachPicture) {
    struct Case {
        LayoutPreset preset;
        double from;
        double to;
    };
    // The grid ends at 20 rather than 24: its right-hand cells are centred on 16.5 and reach 3.5
    // further.
    for (const Case& c : {Case{LayoutPreset::grid, 2, 20}, Case{LayoutPreset::split, 2, 24},
                          Case{LayoutPreset::freeform, 2, 24}, Case{LayoutPreset::focus, 2, 24}}) {
        SCOPED_TRACE(static_cast<int>(c.preset));
        const auto elements = layoutPresetIconElements(c.preset, 26);
        EXPECT_DOUBLE_EQ(minX(elements), c.from);
        EXPECT_DOUBLE_EQ(maxX(elements), c.to);
    }
}

// Elements are painted in list order, so the position of the erase matters as much as its shape.
TEST(LayoutPresetIconGeometry, FreeformErasesTheBackWindowUnderTheFrontOne) {
    const auto elements = layoutPresetIconElements(LayoutPreset::freeform, 26);
    ASSERT_EQ(elements.size(), 6u);
    EXPECT_EQ(elements[0], (LayoutPresetIconElement{IconElementKind::stroke, Rect(2, 3, 17, 13), 2, 1.6}));
    // The erase covers exactly the front window and comes before it is drawn.
    EXPECT_EQ(elements[1].kind, IconElementKind::erase);
    EXPECT_EQ(elements[1].rect, elements[2].rect);
    EXPECT_EQ(elements[2], (LayoutPresetIconElement{IconElementKind::stroke, Rect(7, 8, 17, 13), 2, 1.6}));
    // The remaining three elements are dots on one row, at y 12, inside the front window that
    // spans 8 to 21.
    for (std::size_t i = 3; i < 6; ++i) {
        EXPECT_EQ(elements[i].kind, IconElementKind::dot);
        EXPECT_DOUBLE_EQ(elements[i].rect.origin.y, 12);
        EXPECT_DOUBLE_EQ(elements[i].lineWidth, 1.6);
    }
    // Focus: the screen outlined, the focused window filled inside it.
    const auto focus = layoutPresetIconElements(LayoutPreset::focus, 26);
    ASSERT_EQ(focus.size(), 2u);
    EXPECT_EQ(focus[1].kind, IconElementKind::fill);
    EXPECT_TRUE(focus[0].rect.contains(focus[1].rect));
}

}  // namespace
}  // namespace quorvane

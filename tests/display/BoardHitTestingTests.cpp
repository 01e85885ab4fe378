#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "display/BoardHitTesting.h"
#include "display/DisplayDescriptor.h"
#include "display/DominantDisplay.h"

namespace quorvane {
namespace {

ProjectID project(const char* id) {
    return ProjectID{id};
}

// Two project columns side by side inside a viewport that shows x 0–400: "a" at 0–200, "b" at 208–408
// (its last 8 points scrolled out), "c" wholly scrolled out at 416–616.
TEST(BoardHitTestingTest, ProjectTilesAreHitOnlyInsideTheViewport) {
    const Rect viewport(0, 0, 400, 300);
    const std::vector<std::pair<ProjectID, Rect>> frames = {{project("a"), Rect(0, 0, 200, 300)},
                                                            {project("b"), Rect(208, 0, 200, 300)},
                                                            {project("c"), Rect(416, 0, 200, 300)}};
    struct Case {
        Point point;
        std::optional<ProjectID> expected;
    };
    const std::vector<Case> cases = {
        {{0, 0}, project("a")},          // minimum edges are inside
        {{199.9, 299.9}, project("a")},  //
        {{200, 10}, std::nullopt},       // a's maximum x edge is outside; the gap holds nothing
        {{204, 10}, std::nullopt},       //
        {{399.9, 10}, project("b")},     // b's visible part
        {{400, 10}, std::nullopt},       // the viewport's maximum x edge
        {{405, 10}, std::nullopt},       // b's frame, scrolled out
        {{500, 10}, std::nullopt},       // c, wholly scrolled out
        {{10, 300}, std::nullopt},       // the viewport's maximum y edge
        {{-0.1, 10}, std::nullopt},      //
        {{std::nan(""), 10}, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.point.x << ", " << test.point.y);
        EXPECT_EQ(boardProjectTileAtPoint(frames, test.point, viewport), test.expected);
    }
    // Empty maps and empty or null viewports hit nothing.
    EXPECT_EQ(boardProjectTileAtPoint(std::vector<std::pair<ProjectID, Rect>>{}, Point{10, 10}, viewport),
              std::nullopt);
    EXPECT_EQ(boardProjectTileAtPoint(frames, Point{0, 0}, Rect(0, 0, 0, 300)), std::nullopt);
    EXPECT_EQ(boardProjectTileAtPoint(frames, Point{0, 0}, Rect::null()), std::nullopt);
}

// The same lookup over the monitor shapes and window tiles, with the maps the board keeps.
TEST(BoardHitTestingTest, MonitorShapesAndWindowTilesShareTheLookup) {
    const Rect viewport(0, 0, 400, 300);
    // Monitor shapes keyed by display number (the board keys them by project and display).
    const std::map<std::uint32_t, Rect> monitors = {{1, Rect(10, 10, 90, 50)}, {2, Rect(100, 10, 90, 50)}};
    EXPECT_EQ(boardMonitorAtPoint(monitors, Point{100, 20}, viewport), 2u);
    EXPECT_EQ(boardMonitorAtPoint(monitors, Point{99.5, 20}, viewport), 1u);
    EXPECT_EQ(boardMonitorAtPoint(monitors, Point{190, 20}, viewport), std::nullopt);

    const WindowIdentifier window{42, 7};
    const std::unordered_map<WindowIdentifier, Rect> tiles = {{window, Rect(380, 20, 40, 20)}};
    EXPECT_EQ(boardWindowTileAtPoint(tiles, Point{390, 25}, viewport), window);
    EXPECT_EQ(boardWindowTileAtPoint(tiles, Point{410, 25}, viewport), std::nullopt);
}

// Two rules name the display a rectangle mostly lies on; they differ only when overlaps are equal.
TEST(DominantDisplayTest, LargestOverlapWinsAndEachRuleBreaksTiesItsOwnWay) {
    const double inf = std::numeric_limits<double>::infinity();
    // Display 2 at x 0–1000 and display 1 at x 1000–2000 (the map orders them by number anyway).
    const std::map<std::uint32_t, Rect> frames = {{2, Rect(0, 0, 1000, 1000)},
                                                  {1, Rect(1000, 0, 1000, 1000)}};
    struct Case {
        const char* name;
        std::optional<Rect> rect;
        std::optional<std::uint32_t> expected;
    };
    const std::vector<Case> cases = {
        {"300 000 on 2, 200 000 on 1", Rect(700, 0, 500, 1000), 2u},
        {"200 000 on 2, 300 000 on 1", Rect(800, 0, 500, 1000), 1u},
        {"equal overlaps: the lower number", Rect(900, 0, 200, 1000), 1u},
        {"touches display 1 along an edge only", Rect(900, 0, 100, 1000), 2u},
        {"touches nothing but a corner", Rect(2000, 1000, 10, 10), std::nullopt},
        {"zero width", Rect(10, 10, 0, 10), std::nullopt},
        {"null", Rect::null(), std::nullopt},
        {"infinite", Rect::infinite(), std::nullopt},
        {"non-finite edge", Rect(0, 0, inf, 10), std::nullopt},
        {"absent", std::nullopt, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(dominantDisplayID(test.rect, frames), test.expected);
    }

    // The store's rule on the same tie keeps the earlier display of its list, whatever its number.
    TopologyDisplay two;
    two.probe.runtimeID = 2;
    two.frame = Rect(0, 0, 1000, 1000);
    TopologyDisplay one;
    one.probe.runtimeID = 1;
    one.frame = Rect(1000, 0, 1000, 1000);
    TopologyDisplay frameless;
    frameless.probe.runtimeID = 0;
    const std::vector<TopologyDisplay> list = {frameless, two, one};
    EXPECT_EQ(displayWithLargestOverlap(list, Rect(900, 0, 200, 1000))->probe.runtimeID, 2u);
    EXPECT_EQ(displayWithLargestOverlap(list, Rect(800, 0, 500, 1000))->probe.runtimeID, 1u);
    EXPECT_EQ(displayWithLargestOverlap(list, Rect(5000, 0, 10, 10)), nullptr);
}

TEST(DominantDisplayTest, RankingOrdersByScoreThenLowerNumber) {
    std::vector<DisplayRankingEntry> ranking = {{7, 10}, {3, 50}, {5, 50}, {1, 10}, {9, 80}};
    sortDisplayRanking(ranking);
    EXPECT_EQ(ranking, (std::vector<DisplayRankingEntry>{{9, 80}, {3, 50}, {5, 50}, {1, 10}, {7, 10}}));
}

TEST(DisplayDescriptorTest, MadeOnlyForNumberedScreensAndComparedOnEveryField) {
    const PlatformScreen numbered{7u, "DP-1", Rect(0, 0, 1920, 1080), Rect(0, 40, 1920, 1040), 2, 60};
    PlatformScreen unnumbered = numbered;
    unnumbered.number.reset();
    EXPECT_EQ(DisplayDescriptor::make(unnumbered), std::nullopt);
    const auto descriptor = DisplayDescriptor::make(numbered);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(*descriptor,
              (DisplayDescriptor{7, "DP-1", Rect(0, 0, 1920, 1080), Rect(0, 40, 1920, 1040), 2}));

    DisplayDescriptor rescaled = *descriptor;
    rescaled.backingScaleFactor = 1;
    EXPECT_NE(rescaled, *descriptor);
    DisplayDescriptor taskbarMoved = *descriptor;
    taskbarMoved.visibleFrame = Rect(40, 0, 1880, 1080);
    EXPECT_NE(taskbarMoved, *descriptor);
    EXPECT_EQ(taskbarMoved.id, descriptor->id);

    // Equal descriptors hash alike, a scale of -0 included.
    DisplayDescriptor zero = *descriptor;
    zero.backingScaleFactor = 0;
    DisplayDescriptor negativeZero = zero;
    negativeZero.backingScaleFactor = -0.0;
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(std::hash<DisplayDescriptor>{}(zero), std::hash<DisplayDescriptor>{}(negativeZero));
}

}  // namespace
}  // namespace quorvane

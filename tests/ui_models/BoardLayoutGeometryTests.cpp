#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BoardSimFixture.h"
#include "ui/models/WindowCardModel.h"

// School laid out as a grid of four windows by the running application on the simulated desktop, whose
// windows land on whole pixels as an X server keeps them, seen where the user meets the outcome: the
// switch's failure count, the board's window rows and the windows' places on the display.
namespace quorvane::testing {
namespace {

constexpr double kScreenWidth = 1920;
constexpr double kScreenHeight = 1080;

class BoardLayoutGeometryTest : public BoardSim {
protected:
    // The one display at `scale`, its work area `top` pixels short at the top and `left` at the left.
    void useDisplay(double scale, double top, double left) {
        SimDisplay display = simDisplay(1, Rect(0, 0, kScreenWidth, kScreenHeight), 1);
        display.screen->backingScale = scale;
        display.screen->visibleFrame = Rect(left, 0, kScreenWidth - left, kScreenHeight - top);
        displays.setDisplays({display});
    }

    // Four windows in School, its grid `margin` points from the work area's edges and `gap` points between
    // tiles, laid out by a switch away and back; the first window no narrower than `minimumWidth`.
    void layOutGrid(double margin, double gap, double minimumWidth = 0) {
        launchReady();
        ProjectStore& store = runtime->projectStore();
        for (ProjectLayoutConfiguration configuration : std::vector(store.projectLayouts().get()))
            if (configuration.projectID == school) {
                configuration.preset = LayoutPreset::grid;
                configuration.innerGap = gap;
                configuration.outerMargins = {margin, margin, margin, margin};
                EXPECT_EQ(store.updateProjectLayout(configuration), std::nullopt);
            }
        for (const char* title : {"One", "Two", "Three", "Four"}) {
            SimWindow window{.frame = Rect(100, 100, 700, 500), .wholePixels = true};
            if (windows.empty()) window.minimumSize = Size(minimumWidth, 0);
            windows.push_back(addListedWindow(title, window));
        }
        for (const WindowDescriptor& window : windows) assign(window, school);
        advance(5s);
        switchTo(development);
        switchTo(school);
    }
    void switchTo(const ProjectID& project) {
        run(runtime->workspace().switchProject(project, std::nullopt,
                                               std::make_shared<GeometryWriteLease>()));
        advance(20s);
    }

    const ProjectSwitchResult& lastSwitch() const {
        return runtime->workspace().state().results.get().back();
    }
    Rect frameOf(const WindowDescriptor& window) {
        return desktop.window(window.accessibilityElement.rawValue)->frame;
    }
    // The window's row on the board, as the active project's tile shows it.
    WindowRowContent rowOf(const WindowDescriptor& window) {
        const auto board = makeBoard();
        WindowCardContext context;
        context.layoutFailures = board->layoutFailures();
        return windowRowContent(listed(*window.title), true, {}, context);
    }

    std::vector<WindowDescriptor> windows;
};

struct ScaledGrid {
    double scale;
    double margin;  // and gap, in points: half a pixel at the scale
};

class BoardLayoutAtScaleTest : public BoardLayoutGeometryTest,
                               public ::testing::WithParamInterface<ScaledGrid> {};

TEST_P(BoardLayoutAtScaleTest, AGridOnWholePixelsIsLaidOutWithoutFailures) {
    const auto [scale, margin] = GetParam();
    useDisplay(scale, 25, 0);
    layOutGrid(margin, margin);

    EXPECT_EQ(lastSwitch().windowFailureCount(), 0);
    ASSERT_TRUE(lastSwitch().layoutResult.has_value());
    EXPECT_TRUE(lastSwitch().layoutResult->geometryFailures.empty());
    // Each window fills its tile, to the pixel the server rounded its edges to.
    const double inset = margin * scale;
    const double tileWidth = (kScreenWidth - 2 * inset - inset) / 2;
    const double tileHeight = (kScreenHeight - 25 - 2 * inset - inset) / 2;
    std::vector<Rect> frames;
    for (const WindowDescriptor& window : windows) {
        EXPECT_NE(rowOf(window).symbol, WindowRowSymbol::notLaidOut) << *window.title;
        const Rect frame = frameOf(window);
        EXPECT_NEAR(frame.size.width, tileWidth, 1) << *window.title;
        EXPECT_NEAR(frame.size.height, tileHeight, 1) << *window.title;
        frames.push_back(frame);
    }
    const auto leftmost = std::ranges::min(frames, {}, &Rect::minX);
    const auto topmost = std::ranges::min(frames, {}, &Rect::minY);
    EXPECT_NEAR(leftmost.minX(), inset, 0.5);
    EXPECT_NEAR(topmost.minY(), 25 + inset, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Scales, BoardLayoutAtScaleTest,
                         ::testing::Values(ScaledGrid{1, 10.5}, ScaledGrid{1.25, 10}, ScaledGrid{1.5, 11},
                                           ScaledGrid{1.75, 10}, ScaledGrid{2, 10.25}),
                         [](const auto& info) {
                             return "Scale" + std::to_string(static_cast<int>(info.param.scale * 100));
                         });

TEST_F(BoardLayoutGeometryTest, MarginsAreMeasuredFromTheWorkArea) {
    // A panel of 25 pixels along the top and a dock of 48 along the left, at a scale of 1.5.
    useDisplay(1.5, 25, 48);
    layOutGrid(10, 10);

    EXPECT_EQ(lastSwitch().windowFailureCount(), 0);
    double left = kScreenWidth, top = kScreenHeight, right = 0, bottom = 0;
    for (const WindowDescriptor& window : windows) {
        const Rect frame = frameOf(window);
        left = std::min(left, frame.minX());
        top = std::min(top, frame.minY());
        right = std::max(right, frame.maxX());
        bottom = std::max(bottom, frame.maxY());
    }
    EXPECT_EQ(left, 48 + 15) << "the dock's side";
    EXPECT_EQ(top, 25 + 15) << "the panel's side";
    EXPECT_EQ(right, kScreenWidth - 15);
    EXPECT_EQ(bottom, kScreenHeight - 15);
}

TEST_F(BoardLayoutGeometryTest, ARowWhoseWindowMissesItsTileNeverSaysVerified) {
    // The first window keeps two pixels more than its tile's width: within the frame tolerance of its
    // write, but closer to its neighbour than the gap.
    const double tileWidth = (kScreenWidth - 20 - 10) / 2;
    useDisplay(1, 25, 0);
    layOutGrid(10, 10, tileWidth + 2);

    ASSERT_TRUE(lastSwitch().layoutResult.has_value());
    const auto record = runtime->projectStore().recordID(windows.front().id);
    ASSERT_TRUE(record.has_value());
    ASSERT_TRUE(lastSwitch().layoutResult->geometryFailures.contains(*record));
    const WindowRowContent row = rowOf(windows.front());
    EXPECT_EQ(row.symbol, WindowRowSymbol::notLaidOut);
    EXPECT_EQ(row.hint, "Frame failed the layout\u2019s geometric verification. Reapply to retry.");
}

}  // namespace
}  // namespace quorvane::testing

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <chrono>

#include "GrabSaving.h"
#include "async/VirtualClock.h"
#include "platform/sim/SimOverlayStacking.h"
#include "settings/SettingsWidgetTestSupport.h"
#include "ui/SnapshotCanvasWidget.h"
#include "ui/WindowSnapGhostPanelWidget.h"

// The ghost panel and the snapshot canvas drawn offscreen; the grabs are saved as PNG files for a person
// to look at, never compared.
namespace quorvane {
namespace {

using namespace std::chrono_literals;

TEST(WindowSnapGhostPanelWidgetTest, DrawsPlainHighlightedAndOutlineOnlyGhosts) {
    settingsTestApplication();
    SimOverlayStacking stacking;
    struct Case {
        const char* name;
        WindowSnapGhostLook look;
        bool highlighted;
        int border;
        bool filled;
    };
    const Case cases[] = {
        {"ghost-plain", {true, false, false}, false, 0, true},
        {"ghost-highlighted", {true, false, true}, true, 1, true},
        {"ghost-contrast", {true, true, false}, true, 3, true},
        {"ghost-without-compositing", {false, false, false}, false, 2, false},
        {"ghost-without-compositing-highlighted", {false, false, false}, true, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowSnapGhostPanelWidget ghost(&stacking, [look = c.look] { return look; });
        ghost.setFrame(Rect(40, 30, 320, 200));
        ghost.setHighlighted(c.highlighted);
        EXPECT_EQ(ghost.borderWidth(), c.border);
        EXPECT_EQ(ghost.isFilled(), c.filled);
        EXPECT_EQ(ghost.size(), QSize(320, 200));
        // Outline only: the middle lets the windows below show through.
        EXPECT_EQ(ghost.mask().contains(QPoint(160, 100)), false) << "no mask or a ring";
        EXPECT_EQ(ghost.mask().isEmpty(), c.filled);
        ghost.order({0, 42, false});
        EXPECT_TRUE(ghost.isVisible());
        EXPECT_TRUE(ghost.testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_TRUE(ghost.windowFlags().testFlag(Qt::WindowTransparentForInput));
        EXPECT_TRUE(ghost.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        EXPECT_TRUE(ghost.windowFlags().testFlag(Qt::BypassWindowManagerHint));
        ASSERT_FALSE(stacking.orders.empty());
        EXPECT_EQ(stacking.orders.back().relativeTo, 42u);
        EXPECT_FALSE(stacking.orders.back().above);
        saveGrab(ghost, c.name);
        ghost.orderOut();
        EXPECT_FALSE(ghost.isVisible());
    }
}

TEST(SnapshotCanvasWidgetTest, DrawsTheImagesAlongTheirMotion) {
    settingsTestApplication();
    VirtualClock clock;
    SnapshotCanvasWidget canvas(clock);
    canvas.setArea(Rect(0, 0, 600, 300));
    WindowImage background{60, 30, std::vector<std::uint32_t>(60 * 30, 0xFF304050)};
    canvas.setBackground(std::make_shared<const WindowImage>(background));
    WindowImage window{20, 10, std::vector<std::uint32_t>(20 * 10, 0xFFE0A020)};
    canvas.addLayer(std::make_shared<const WindowImage>(window), Rect(0, 0, 200, 100));
    int paints = 0;
    canvas.mapAndPaint([&paints] { ++paints; });
    EXPECT_TRUE(canvas.isVisible());
    QApplication::processEvents();
    EXPECT_EQ(paints, 1) << "the first paint is reported once";
    const double start = secondsOf(clock.uptime().time_since_epoch());
    canvas.setMotion(0, {Rect(0, 0, 200, 100), Rect(400, 200, 200, 100), start});
    const struct {
        const char* name;
        std::chrono::milliseconds at;
    } moments[] = {{"canvas-0ms", 0ms}, {"canvas-140ms", 140ms}, {"canvas-280ms", 280ms}};
    std::chrono::milliseconds elapsed{};
    for (const auto& moment : moments) {
        clock.advance(moment.at - elapsed);
        elapsed = moment.at;
        const Rect frame = canvas.layerFramesAt(secondsOf(clock.uptime().time_since_epoch()))[0];
        EXPECT_NEAR(frame.origin.x,
                    400 * SnapshotMotion::progress(std::chrono::duration<double>(moment.at).count()), 1e-6);
        saveGrab(canvas, moment.name);
    }
    const QImage last = canvas.grab().toImage();
    EXPECT_EQ(last.pixelColor(500, 250), QColor(0xE0, 0xA0, 0x20)) << "the image arrived at its target";
    EXPECT_EQ(paints, 1) << "later paints are not reported";
    EXPECT_EQ(last.pixelColor(100, 50), QColor(0x30, 0x40, 0x50)) << "the background shows where it left";
    canvas.discard();
    EXPECT_FALSE(canvas.isVisible());
}

}  // namespace
}  // namespace quorvane

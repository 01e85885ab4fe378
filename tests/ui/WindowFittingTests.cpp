#include "ui/WindowFitting.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "ui/QtTestApplication.h"

// Where a window of ours opens: its frame inside the work area, as large as fits down to its minimum, at
// its own place moved only as far as it must, else centred; and, offscreen, windows and dialogs fitted as
// they are shown, below their own minimum where the screen is smaller.
namespace quorvane::testing {
namespace {

TEST(WindowFittingRuleTest, TheFrameLiesInsideTheWorkAreaDownToTheMinimum) {
    // A work area below a 24 pixel panel on a 1280 x 720 screen; a frame of 1 pixel with a 24 pixel title.
    const QRect area(0, 24, 1280, 666);
    const QMargins frame(1, 24, 1, 1);
    struct Case {
        std::string name;
        QSize size;
        QSize minimum;
        std::optional<QPoint> position;
        QRect expected;
    };
    const std::vector<Case> cases{
        {"fits: centred", {900, 600}, {0, 0}, std::nullopt, {190, 68, 900, 600}},
        {"too tall and wide: as large as the area leaves",
         {1400, 820},
         {980, 640},
         std::nullopt,
         {1, 48, 1278, 641}},
        {"kept where it was", {600, 400}, {0, 0}, QPoint(100, 200), {100, 200, 600, 400}},
        {"past the right and bottom edges: moved in",
         {600, 400},
         {0, 0},
         QPoint(1000, 600),
         {679, 289, 600, 400}},
        {"above the area: moved below the panel", {600, 400}, {0, 0}, QPoint(100, 0), {100, 48, 600, 400}},
        {"a minimum taller than the area: kept, from the area's top",
         {900, 800},
         {900, 700},
         QPoint(300, 100),
         {300, 48, 900, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fittedClientRect(c.size, c.minimum, c.position, frame, area), c.expected);
    }
}

TEST(WindowFittingFilterTest, AWindowAndADialogOpenInsideTheScreen) {
    qtTestApplication();
    WindowFitting fitting;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();

    QWidget window;
    window.resize(area.width() + 300, area.height() + 200);
    window.show();
    // Fitted as it is shown, and again once the platform tells its frame.
    EXPECT_TRUE(turnUntil([&] { return area.contains(window.frameGeometry()); }))
        << "the window is larger than the screen";

    // A window whose own minimum is larger than the screen goes below that minimum.
    QWidget large;
    const QSize own = area.size() + QSize(200, 100);
    large.setMinimumSize(own);
    large.show();
    EXPECT_TRUE(turnUntil([&] { return area.contains(large.frameGeometry()); }))
        << "the window is larger than the screen";
    EXPECT_LT(large.minimumWidth(), own.width());

    QDialog dialog(&window);
    dialog.resize(200, 100);
    dialog.move(area.right() - 50, area.bottom() - 20);
    dialog.show();
    EXPECT_TRUE(turnUntil([&] { return area.contains(dialog.frameGeometry()); }))
        << "the dialog is past the screen's corner";
}

}  // namespace
}  // namespace quorvane::testing

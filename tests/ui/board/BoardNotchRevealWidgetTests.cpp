#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "ui/QtTestApplication.h"
#include "ui/board/QtBoardNotchMask.h"

// The placement-only board's window shaped by the notch reveal, offscreen: the mask at the start, the
// middle and the end of the reveal, saved as pictures under grabs/.
namespace quorvane::testing {
namespace {

// The panel as the mask shows it: its own picture inside the mask, transparent outside.
QImage shaped(QWidget& panel) {
    QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setClipRegion(panel.mask());
    panel.render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

TEST(BoardNotchRevealWidgetTest, TheMaskOpensFromTheSliverToThePanel) {
    qtTestApplication();
    QWidget panel;
    panel.resize(640, 200);
    panel.setAutoFillBackground(true);
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, QColor(40, 90, 200));
    panel.setPalette(palette);
    QtBoardNotchMask mask(panel);
    mask.reveal(boardNotchShape(200, 16, 640, 200), true);
    QDir().mkpath(QStringLiteral("grabs"));

    struct Case {
        const char* name;
        double fraction;
        bool bodyShown;    // the middle of the body, 100 points down
        bool cornerShown;  // the top-left corner, outside the body's rounded corner
    };
    const Case cases[] = {{"0", 0, false, false}, {"0.5", 0.5, true, false}, {"1", 1, true, false}};
    int previous = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mask.showRevealAt(c.fraction * BoardNotchShape::revealSeconds);
        const QImage image = shaped(panel);
        image.save(QStringLiteral("grabs/board-notch-reveal-") + QString::fromLatin1(c.name) +
                   QStringLiteral(".png"));
        EXPECT_TRUE(panel.mask().contains(QPoint(320, 0))) << "the neck always meets the top centre";
        EXPECT_EQ(panel.mask().contains(QPoint(320, 100)), c.bodyShown);
        EXPECT_EQ(panel.mask().contains(QPoint(1, 1)), c.cornerShown);
        const int opaque = opaquePixels(image);
        EXPECT_GT(opaque, previous) << "the shape only grows";
        previous = opaque;
    }
    EXPECT_EQ(mask.pathOnScreen(), boardNotchShape(200, 16, 640, 200).panel);
    mask.clear();
    EXPECT_TRUE(panel.mask().isEmpty()) << "back to the whole window";
}

}  // namespace
}  // namespace quorvane::testing

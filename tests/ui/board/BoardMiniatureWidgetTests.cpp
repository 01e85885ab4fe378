#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolTip>
#include <cmath>
#include <string>
#include <vector>

#include "async/ManualExecutor.h"
#include "ui/ManualTweenClock.h"
#include "ui/QtTestApplication.h"
#include "ui/board/BoardPointerSurface.h"
#include "ui/board/BoardViewportMeasurement.h"
#include "ui/board/ProjectSpatialPreviewWidget.h"
#include "ui_models/PreviewFixtures.h"

// The miniature and the pointer surface on the offscreen platform, driven by mouse events.
namespace quorvane::testing {
namespace {

void send(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons = Qt::LeftButton) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Two displays side by side (2000 × 800 in all) on a canvas of 200 × 80, plus the caption row: window 1
// on the left display, window 2 on the right one.
class BoardMiniatureWidgetTest : public ::testing::Test {
protected:
    BoardMiniatureWidgetTest() {
        SpatialPreviewInputs inputs;
        inputs.projectID = ProjectID{"p"};
        inputs.windows = {window(1, Rect(100, 100, 800, 600), "Editor", "notes.txt"),
                          window(2, Rect(1100, 100, 800, 600), "Terminal", "build")};
        inputs.displays = {display(1, Rect(0, -25, 1000, 825)), display(2, Rect(1000, -25, 1000, 825))};
        inputs.enabled = inputs.hoverable = true;
        preview.interaction().setInputs(inputs);
        SpatialPreviewActions actions;
        actions.focus = [this](const WindowIdentifier& w) {
            events.push_back("focus " + std::to_string(w.processIdentifier));
        };
        actions.moveBetweenProjects = [this](const WindowIdentifier& w, Point p, bool ended) {
            events.push_back((ended ? "drop " : "drag ") + std::to_string(w.processIdentifier) + " at " +
                             std::to_string(static_cast<int>(p.x)));
            return true;
        };
        actions.setHighlightedWindow = [this](std::optional<WindowIdentifier> w) {
            auto next = preview.interaction().inputs();
            next.highlightedWindow = w;
            preview.interaction().setInputs(next);
            preview.refresh();  // as the board's tile does on every change
        };
        preview.interaction().setActions(actions);
        preview.resize(200, 80 + ProjectSpatialPreviewWidget::captionHeight);
        preview.refresh();
    }

    QApplication& application = qtTestApplication();
    ManualExecutor main;
    ProjectSpatialPreviewWidget preview{main};
    std::vector<std::string> events;
};

TEST_F(BoardMiniatureWidgetTest, ClickHoverAndTileDragsReachTheModel) {
    EXPECT_EQ(preview.accessibleName().toStdString(), "Last known window positions across displays");
    EXPECT_EQ(preview.interaction().snapFrames().at(windowNumber(1)), Rect(10, 10, 80, 60));

    // Hover highlights; a press released in place focuses.
    send(preview, QEvent::MouseMove, {50, 40}, Qt::NoButton);
    EXPECT_EQ(preview.interaction().inputs().highlightedWindow, windowNumber(1));
    send(preview, QEvent::MouseButtonPress, {50, 40});
    send(preview, QEvent::MouseMove, {52, 40});
    send(preview, QEvent::MouseButtonRelease, {52, 40});
    // A press moved 3 points is a drag, which the board takes here.
    send(preview, QEvent::MouseButtonPress, {150, 40});
    send(preview, QEvent::MouseMove, {153, 40});
    send(preview, QEvent::MouseButtonRelease, {20, 40});
    EXPECT_EQ(events, (std::vector<std::string>{"focus 1", "drag 2 at 153", "drop 2 at 20"}));

    for (const bool dark : {false, true}) {
        preview.setAppearance(dark, false);
        preview.grab().save(QString("board-miniature-%1.png").arg(dark ? "dark" : "light"));
    }
}

// A hovered tile's highlight springs in and settles; a tile whose window moved springs to its new place,
// and a tile under a drag follows at once.
TEST_F(BoardMiniatureWidgetTest, TileHighlightAndFrameAnimateAndSettle) {
    ManualTweenClock clock;
    const QtBoardTween* highlight = preview.tileHighlight(windowNumber(1));
    ASSERT_NE(highlight, nullptr);
    send(preview, QEvent::MouseMove, {50, 40}, Qt::NoButton);
    EXPECT_EQ(highlight->target(), 1);
    EXPECT_EQ(highlight->value(), 0);
    EXPECT_TRUE(highlight->isMoving());
    clock.advance(1);
    EXPECT_EQ(highlight->value(), 1);
    EXPECT_TRUE(highlight->isSettled());

    auto inputs = preview.interaction().inputs();
    inputs.windows[0].frame = Rect(100, 100, 400, 300);
    preview.interaction().setInputs(inputs);
    preview.refresh();
    const QtTween<Rect>* frame = preview.tileFrame(windowNumber(1));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->target(), Rect(10, 10, 40, 30));
    EXPECT_EQ(frame->value(), Rect(10, 10, 80, 60)) << "the tile starts where it was";
    clock.advance(0.05);
    EXPECT_LT(frame->value().size.width, 80);
    EXPECT_GT(frame->value().size.width, 40);
    clock.advance(2);
    EXPECT_EQ(frame->value(), Rect(10, 10, 40, 30));

    // Reduced motion: the frame lands at once, the highlight eases out over 0.12 s.
    preview.setAppearance(false, true);
    inputs.windows[0].frame = Rect(100, 100, 800, 600);
    preview.interaction().setInputs(inputs);
    preview.refresh();
    EXPECT_EQ(frame->value(), Rect(10, 10, 80, 60));
    send(preview, QEvent::MouseMove, {150, 40}, Qt::NoButton);
    EXPECT_EQ(highlight->target(), 0);
    clock.advance(0.12);
    EXPECT_EQ(highlight->value(), 0);
}

TEST(BoardPointerSurfaceTest, FourPointsClickFivePointsDragAndDrop) {
    qtTestApplication();
    struct Case {
        int distance;
        std::vector<std::string> expected;
    };
    for (const Case& test : std::vector<Case>{{4, {"click"}}, {5, {"drag 15", "drop 10"}}}) {
        SCOPED_TRACE(test.distance);
        BoardPointerSurface surface;
        surface.resize(100, 30);
        std::vector<std::string> events;
        surface.tracker().onClick = [&] { events.push_back("click"); };
        surface.tracker().onDrag = [&](Point p) {
            events.push_back("drag " + std::to_string(static_cast<int>(p.x)));
        };
        surface.tracker().onDrop = [&](Point p) {
            events.push_back("drop " + std::to_string(static_cast<int>(p.x)));
        };
        send(surface, QEvent::MouseButtonPress, {10, 10});
        send(surface, QEvent::MouseMove, {10.0 + test.distance, 10});
        send(surface, QEvent::MouseButtonRelease, {10, 10});
        EXPECT_EQ(events, test.expected);
    }
}

// A window's tooltip in the miniature (its application, title and what the pointer does with it) runs
// over lines of a readable width, its words whole, where it was one line 1347 pixels wide: as many lines
// as the text's width in the tooltip's font needs at that width, whatever fonts the machine has.
TEST_F(BoardMiniatureWidgetTest, AWindowsTooltipIsWrappedAtAReadableWidth) {
    preview.show();
    QHelpEvent help(QEvent::ToolTip, QPoint(50, 40), preview.mapToGlobal(QPoint(50, 40)));
    QApplication::sendEvent(&preview, &help);
    QLabel* tip = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("qtooltip_label") && widget->isVisible())
            tip = qobject_cast<QLabel*>(widget);
    ASSERT_NE(tip, nullptr);
    const QFontMetricsF metrics(tip->font());
    const qreal readable = metrics.averageCharWidth() * 64;
    EXPECT_LE(tip->width(), readable) << "the tooltip is " << tip->width() << " pixels wide";
    const QStringList lines = tip->text().split(QLatin1Char('\n'));
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), readable) << line.toStdString();
    QString words = tip->text();
    words.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // At least as many lines as the whole text's width needs at the readable width.
    const auto needed = static_cast<qsizetype>(std::ceil(metrics.horizontalAdvance(words) / readable));
    EXPECT_GE(lines.size(), needed) << tip->text().toStdString();
    EXPECT_EQ(words.toStdString(),
              SpatialPreviewInteraction::tileTooltip(preview.interaction().inputs().windows.front()));
    QToolTip::hideText();
}

}  // namespace
}  // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// The strip's viewport is measured against the board's root whenever it or an ancestor moves or resizes.
TEST(BoardViewportMeasurementTest, ReportsTheFrameInTheBoardsSpaceOnChange) {
    qtTestApplication();
    QWidget root;
    auto* section = new QWidget(&root);
    section->setGeometry(12, 40, 400, 300);
    auto* viewport = new QWidget(section);
    viewport->setGeometry(0, 8, 200, 100);
    root.show();
    std::vector<Rect> reported;
    new BoardViewportMeasurement(*viewport, root, [&](const Rect& frame) { reported.push_back(frame); });
    viewport->resize(250, 100);
    section->move(12, 60);
    section->move(12, 60);  // unchanged: nothing new
    EXPECT_EQ(reported,
              (std::vector<Rect>{Rect(12, 48, 200, 100), Rect(12, 48, 250, 100), Rect(12, 68, 250, 100)}));
}

}  // namespace
}  // namespace quorvane::testing

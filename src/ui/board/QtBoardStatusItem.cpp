#include "ui/board/QtBoardStatusItem.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <numbers>

#include "ui/LiteralText.h"
#include "ui/QtDesktopCoordinates.h"
#include "ui/board/QtBoardDesign.h"

namespace quorvane {

QIcon boardStatusItemIcon(const BoardStatusItemLook& look, int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Panels are light or dark: a dark glyph inside a light outline stands out on either.
    const QColor glyph(28, 28, 32);
    const QColor outline(250, 250, 252);
    const double unit = side / 16.0;
    const double ring = 1.25 * unit;
    const QIcon themed = look.paused ? QIcon::fromTheme("media-playback-pause") : QIcon();
    if (!themed.isNull()) {
        themed.paint(&painter, QRect(0, 0, side, side));
    } else {
        const BoardSymbol symbol = look.paused ? BoardSymbol::pauseCircleFill : BoardSymbol::squareGrid;
        const QRectF box(ring, ring, side - 2 * ring, side - 2 * ring);
        // The outline: the glyph in the light colour, stamped all around at the outline's width.
        for (int step = 0; step < 16; ++step) {
            const double angle = step * std::numbers::pi / 8;
            paintBoardSymbol(painter, symbol, box.translated(ring * std::cos(angle), ring * std::sin(angle)),
                             outline);
        }
        paintBoardSymbol(painter, symbol, box, glyph);
    }
    if (look.showsDot) {
        // A dot at the top-right corner inside a light ring.
        const QRectF dot(side - 7 * unit, 0, 7 * unit, 7 * unit);
        painter.setPen(Qt::NoPen);
        painter.setBrush(outline);
        painter.drawEllipse(dot.adjusted(-1.5 * unit, -1.5 * unit, 1.5 * unit, 1.5 * unit));
        painter.setBrush(glyph);
        painter.drawEllipse(dot);
    }
    painter.end();
    return QIcon(pixmap);
}

QtBoardStatusItem::QtBoardStatusItem(std::function<void()> activated) : activated_(std::move(activated)) {}

QtBoardStatusItem::~QtBoardStatusItem() = default;

void QtBoardStatusItem::makeIcon() {
    if (tray_) return;
    tray_ = std::make_unique<QSystemTrayIcon>();
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                     [activated = activated_](QSystemTrayIcon::ActivationReason reason) {
                         // Every button opens or closes the board: the icon is the only way into it. A
                         // double click follows the click it began with, which already answered.
                         const bool click = reason == QSystemTrayIcon::Trigger ||
                                            reason == QSystemTrayIcon::Context ||
                                            reason == QSystemTrayIcon::MiddleClick;
                         if (click && activated) activated();
                     });
    if (shown_) apply();
}

void QtBoardStatusItem::show(const BoardStatusItemLook& look) {
    look_ = look;
    shown_ = true;
    if (tray_) apply();
}

void QtBoardStatusItem::apply() {
    tray_->setIcon(boardStatusItemIcon(look_));
    tray_->setToolTip(literalToolTip(QString::fromStdString(look_.tooltip)));
    if (!tray_->isVisible()) tray_->show();
}

std::optional<Rect> QtBoardStatusItem::iconRectangle() {
    if (!tray_) return std::nullopt;
    const QRect geometry = tray_->geometry();
    if (!geometry.isValid() || geometry.isEmpty()) return std::nullopt;
    return globalRect(geometry);
}

}  // namespace quorvane

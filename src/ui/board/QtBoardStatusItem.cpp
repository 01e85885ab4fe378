#include "ui/board/QtBoardStatusItem.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ui/LiteralText.h"
#include "ui/board/QtBoardCoordinates.h"
#include "ui/board/QtBoardDesign.h"

namespace quorvane {

QIcon boardStatusItemIcon(const BoardStatusItemLook& look, int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Trays draw on dark and light panels alike: a light glyph with a dark outline reads on both.
    const QColor glyph(235, 235, 240);
    const QIcon themed = look.paused ? QIcon::fromTheme("media-playback-pause") : QIcon();
    if (!themed.isNull()) {
        themed.paint(&painter, QRect(0, 0, side, side));
    } else {
        paintBoardSymbol(painter, look.paused ? BoardSymbol::pauseCircleFill : BoardSymbol::squareGrid,
                         QRectF(0, 0, side, side), glyph);
    }
    if (look.showsDot) {
        // A dot at the top-right corner with a clear ring around it.
        const double unit = side / 16.0;
        const QRectF dot(side - 7 * unit, 0, 7 * unit, 7 * unit);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setBrush(Qt::black);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(dot.adjusted(-1.5 * unit, -1.5 * unit, 1.5 * unit, 1.5 * unit));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setBrush(glyph);
        painter.drawEllipse(dot);
    }
    painter.end();
    return QIcon(pixmap);
}

QtBoardStatusItem::QtBoardStatusItem(std::function<void()> activated)
    : tray_(std::make_unique<QSystemTrayIcon>()) {
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                     [activated = std::move(activated)](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger && activated) activated();
                     });
}

QtBoardStatusItem::~QtBoardStatusItem() = default;

void QtBoardStatusItem::show(const BoardStatusItemLook& look) {
    look_ = look;
    tray_->setIcon(boardStatusItemIcon(look));
    tray_->setToolTip(literalToolTip(QString::fromStdString(look.tooltip)));
    if (!tray_->isVisible()) tray_->show();
}

std::optional<Rect> QtBoardStatusItem::iconRectangle() {
    const QRect geometry = tray_->geometry();
    if (!geometry.isValid() || geometry.isEmpty()) return std::nullopt;
    return globalRect(geometry);
}

}  // namespace quorvane

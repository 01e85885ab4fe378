/*
 * Renders the embedded SVG into an icon with one transparent pixmap per size, or an empty icon
 * when it cannot be loaded.
 */
#include "ui/ApplicationIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace quorvane {

QIcon applicationIcon() {
    QSvgRenderer renderer(QStringLiteral(":/com.ulvek.quorvane.svg"));
    QIcon icon;
    if (!renderer.isValid()) return icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(0, 0, side, side));
        // Painting must end before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace quorvane

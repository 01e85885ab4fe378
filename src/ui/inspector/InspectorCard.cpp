#include "ui/inspector/InspectorCard.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace quorvane {

void paintInspectorCard(QPainter& painter, const QWidget& widget) {
    QColor fill = widget.palette().color(QPalette::WindowText);
    // The quaternary fill (about 5 % of the text colour), at half opacity.
    fill.setAlphaF(0.05 * 0.5);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget.rect()), 12, 12);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, fill);
}

}  // namespace quorvane

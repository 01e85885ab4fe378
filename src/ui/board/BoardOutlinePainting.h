#pragma once

#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include "ui/board/QtBoardDesign.h"
#include "ui/models/BoardOutline.h"

namespace quorvane {

// Fills a rounded card or tile and strokes its outline inset by half the line width (miter limit 10).
inline void paintRoundedCard(QPainter& painter, const QRectF& rect, double radius, const BoardColor& fill,
                             const BoardOutline& outline) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, qtColor(fill));
    if (outline.color.alpha <= 0) return;
    const double inset = outline.lineWidth / 2;
    QPen pen(qtColor(outline.color), outline.lineWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
}

}  // namespace quorvane

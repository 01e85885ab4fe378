#include "ui/projects/ProjectVisuals.h"

#include <QLabel>
#include <QPainter>

namespace quorvane {

QColor projectQColor(ProjectColor color) {
    switch (color) {
        case ProjectColor::blue:
            return {0x00, 0x7a, 0xff};
        case ProjectColor::indigo:
            return {0x58, 0x56, 0xd6};
        case ProjectColor::orange:
            return {0xff, 0x95, 0x00};
        case ProjectColor::green:
            return {0x34, 0xc7, 0x59};
        case ProjectColor::mint:
            return {0x00, 0xc7, 0xbe};
        case ProjectColor::purple:
            return {0xaf, 0x52, 0xde};
        case ProjectColor::pink:
            return {0xff, 0x2d, 0x55};
        case ProjectColor::red:
            return {0xff, 0x3b, 0x30};
    }
    return Qt::gray;
}

QLabel* makePlainLabel(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromStdString(text));
    return label;
}

QString withoutMnemonics(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

void paintProjectSymbol(QPainter& painter, const QRectF& bounds, const std::string&, const QColor& color) {
    // A disc in the project's colour stands for the symbol until the drawn symbol set exists.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const qreal side = std::min(bounds.width(), bounds.height()) * 0.8;
    painter.drawEllipse(QRectF(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side));
    painter.restore();
}

}  // namespace quorvane

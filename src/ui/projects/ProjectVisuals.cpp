#include "ui/projects/ProjectVisuals.h"

#include <QLabel>
#include <QPainter>
#include <QPalette>

#include "ui/models/BoardPalette.h"

namespace quorvane {

QColor projectQColor(ProjectColor color, bool dark) {
    const BoardColor value = projectColor(color, dark);
    return QColor::fromRgbF(static_cast<float>(value.red), static_cast<float>(value.green),
                            static_cast<float>(value.blue), static_cast<float>(value.alpha));
}

bool isDarkPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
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

/*
 * Turns a project's stored colour and symbol name into Qt colours, painting and icons, and
 * prepares stored text for widgets that would otherwise interpret it. The icon function draws
 * through the same symbol painter as direct painting, so both share the fallback for unknown
 * names. The functions keep no state between calls.
 */
#include "ui/projects/ProjectVisuals.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <algorithm>

#include "ui/board/QtBoardDesign.h"
#include "ui/models/BoardPalette.h"
#include "ui/models/BoardSymbol.h"

namespace quorvane {

QColor projectQColor(ProjectColor color, bool dark) {
    const BoardColor value = projectColor(color, dark);
    return QColor::fromRgbF(static_cast<float>(value.red), static_cast<float>(value.green),
                            static_cast<float>(value.blue), static_cast<float>(value.alpha));
}

bool isDarkPalette(const QPalette& palette) {
    // Lightness runs from 0 to 255: a window colour of 127 counts as dark, 128 as light.
    return palette.color(QPalette::Window).lightness() < 128;
}

QLabel* makePlainLabel(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    // QLabel's default format guesses markup from the content, so plain text is fixed before the
    // text goes in.
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromStdString(text));
    return label;
}

QString withoutMnemonics(const std::string& text) {
    // "R&D" becomes "R&&D", which a button shows as "R&D".
    return QString::fromStdString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

void paintProjectSymbol(QPainter& painter, const QRectF& bounds, const std::string& symbolName,
                        const QColor& color) {
    const qreal side = std::min(bounds.width(), bounds.height());
    // The largest centred square: bounds of 40 × 20 at the origin give a side of 20 starting at x
    // 10, y 0.
    const QRectF square(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side);
    if (const auto symbol = boardSymbolNamed(symbolName)) {
        paintBoardSymbol(painter, *symbol, square, color);
        return;
    }
    // A name outside the symbol set (a hand-edited file): a disc in the project's colour.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Inset by a tenth on each edge: a side of 20 gives a disc 16 wide.
    painter.drawEllipse(square.adjusted(side * 0.1, side * 0.1, -side * 0.1, -side * 0.1));
    painter.restore();
}

QIcon projectSymbolIcon(const std::string& symbolName, const QColor& color, int side) {
    const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
    // Sized in device pixels, painted in points: side 16 at ratio 2 makes 32 × 32 pixels, and the
    // painter still works in 0 to 16.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintProjectSymbol(painter, QRectF(0, 0, side, side), symbolName, color);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace quorvane

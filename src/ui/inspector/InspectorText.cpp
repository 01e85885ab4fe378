/*
 * Builds the inspector's labels, symbol icons and fixed-width font from explicit sizes. Tones
 * become colours in inspectorToneColor, and setInspectorTone writes them into a label's own
 * palette.
 */
#include "ui/inspector/InspectorText.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <algorithm>

#include "ui/settings/SettingsPainting.h"

namespace quorvane {

QColor inspectorToneColor(InspectorTone tone, const QWidget& widget) {
    switch (tone) {
        case InspectorTone::primary:
            return widget.palette().color(QPalette::WindowText);
        case InspectorTone::secondary:
            return widget.palette().color(QPalette::PlaceholderText);
        case InspectorTone::green:
            return QColor(52, 199, 89);
        case InspectorTone::orange:
            return QColor(255, 149, 0);
        case InspectorTone::red:
            return QColor(255, 59, 48);
    }
    return {};
}

void setInspectorTone(QLabel& label, InspectorTone tone) {
    QPalette palette = label.palette();
    // The label keeps drawing with its usual WindowText role; for secondary, the placeholder
    // colour is copied into that role.
    palette.setColor(QPalette::WindowText, inspectorToneColor(tone, label));
    label.setPalette(palette);
}

QLabel* makeInspectorLabel(const QString& text, double size, InspectorTone tone, QFont::Weight weight,
                           QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(settingsFont(size, weight));
    label->setWordWrap(true);
    setInspectorTone(*label, tone);
    return label;
}

QIcon inspectorSymbolIcon(const QString& symbolName, const QColor& color, int side) {
    // Two pixels per unit: a side of 20 gives a 40 by 40 pixmap, still drawn in coordinates 0 to
    // 20.
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(settingsFont(side * 0.8));
    paintSettingsSymbol(painter, symbolName, QRectF(0, 0, side, side), color);
    // Painting must end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

QFont inspectorMonospacedFont(double size) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Pixel sizes must be whole and above zero. 10.4 becomes 10, and 0.3 would round to 0 but is
    // raised to 1.
    font.setPixelSize(std::max(1, qRound(size)));
    return font;
}

}  // namespace quorvane

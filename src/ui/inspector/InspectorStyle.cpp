/*
 * Turns the inspector's text styles and tones into fonts, palettes, labels, icons and card
 * backgrounds. makeInspectorLabel combines inspectorFont and setInspectorTone, and
 * setInspectorTone can be called again later to recolour the same label. Primary and secondary
 * follow the palette, while orange, red and green are fixed colours from inspectorToneColor.
 */
#include "ui/inspector/InspectorStyle.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ui/LiteralText.h"
#include "ui/settings/SettingsPainting.h"

namespace quorvane {

QFont inspectorFont(InspectorTextStyle style) {
    switch (style) {
        case InspectorTextStyle::title2:
            return settingsFont(17, QFont::DemiBold);
        case InspectorTextStyle::headline:
            return settingsFont(13, QFont::DemiBold);
        case InspectorTextStyle::body:
            return settingsFont(13);
        case InspectorTextStyle::callout:
            return settingsFont(12);
        case InspectorTextStyle::caption:
            return settingsFont(10);
        case InspectorTextStyle::caption2:
            return settingsFont(9);
        case InspectorTextStyle::monospacedCaption: {
            // Uses the system's fixed-width font so that characters line up in columns.
            QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            font.setPointSizeF(10);
            return font;
        }
    }
    // Reached only by a value outside the enumerators; it falls back to the body font.
    return settingsFont(13);
}

QLabel* makeInspectorLabel(const QString& text, InspectorTextStyle style, InspectorTone tone,
                           QWidget* parent) {
    // Inspector rows quote titles, classes, project and file names: never markup.
    auto* label = makeLiteralLabel(text, parent);
    label->setFont(inspectorFont(style));
    // Monospaced text stays on one line, as wrapping would break up its columns; every other style
    // wraps.
    label->setWordWrap(style != InspectorTextStyle::monospacedCaption);
    setInspectorTone(*label, tone);
    return label;
}

void setInspectorTone(QLabel& label, InspectorTone tone) {
    QPalette palette = label.palette();
    switch (tone) {
        case InspectorTone::primary:
            // An empty palette removes a colour left by an earlier orange, red or green call, and
            // the label inherits its colours again. A later theme change then reaches it without
            // another call.
            label.setPalette(QPalette());
            label.setForegroundRole(QPalette::WindowText);
            return;
        case InspectorTone::secondary:
            label.setPalette(QPalette());
            // Secondary text is muted by choosing another palette role, not by copying a colour,
            // so it too follows the theme.
            label.setForegroundRole(QPalette::PlaceholderText);
            return;
        case InspectorTone::orange:
        case InspectorTone::red:
        case InspectorTone::green:
            palette.setColor(QPalette::WindowText, inspectorToneColor(tone, label));
            break;
    }
    // An earlier secondary call leaves the label on PlaceholderText, where the colour just put
    // into WindowText would not show. The role is therefore set back.
    label.setForegroundRole(QPalette::WindowText);
    label.setPalette(palette);
}

QColor inspectorToneColor(InspectorTone tone, const QWidget& widget) {
    switch (tone) {
        case InspectorTone::primary:
            return widget.palette().color(QPalette::WindowText);
        case InspectorTone::secondary:
            return widget.palette().color(QPalette::PlaceholderText);
        case InspectorTone::orange:
            return QColor(255, 149, 0);
        case InspectorTone::red:
            return QColor(255, 59, 48);
        case InspectorTone::green:
            return QColor(52, 199, 89);
    }
    return {};
}

QIcon inspectorSymbolIcon(const QString& symbolName, const QColor& color, int side) {
    // Drawn at double density for sharp edges on scaled displays. For a side of 16 the pixmap has
    // 32 by 32 pixels, but with the ratio of 2 the painter still works in 0 to 16, and the font
    // size is 12.8.
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap has undefined content, so it is cleared before the symbol is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(settingsFont(side * 0.8));
    paintSettingsSymbol(painter, symbolName, QRectF(0, 0, side, side), color);
    // The painter has to let go of the pixmap before the icon takes a copy of it.
    painter.end();
    return QIcon(pixmap);
}

QString inspectorSymbolText(const QString& symbolName, const QString& text) {
    // A symbol without a glyph leaves no blank before the text.
    const QString glyph = settingsSymbolGlyph(symbolName);
    return glyph.isEmpty() ? text : glyph + QStringLiteral("  ") + text;
}

InspectorCard::InspectorCard(QWidget* parent) : QFrame(parent) {
    setContentsMargins(16, 16, 16, 16);
}

void InspectorCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    // A trace of the text colour darkens a light theme and lightens a dark one. The fill covers
    // the whole widget, margins included.
    fill.setAlphaF(0.04);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, fill);
}

}  // namespace quorvane

/*
 * Turns the kit's look descriptions into pixels for a given widget. The widget's palette and
 * inherited properties give the environment and control state from which looks are chosen. A
 * look's symbolic colours are then resolved into a SettingsSurfacePaint, which is drawn together
 * with the look's geometry. Keeping the resolved values apart from the geometry lets a caller draw
 * an in-between state of an animation. Fonts and symbols for the settings controls are produced
 * here as well.
 */
#include "ui/settings/SettingsPainting.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>
#include <algorithm>

#include "ui/board/QtBoardDesign.h"
#include "ui/models/BoardSymbol.h"

namespace quorvane {

namespace {

// Walks from the widget up through its parents and takes the first one that has the property set,
// so an explicit false on an inner widget overrides a true on the window. When it is set nowhere
// the answer is false.
bool windowFlag(const QWidget& widget, const char* name) {
    for (const QWidget* w = &widget; w != nullptr; w = w->parentWidget()) {
        const QVariant value = w->property(name);
        if (value.isValid()) return value.toBool();
    }
    return false;
}

// For a circle the ellipse fills the whole rectangle and the corner radius is ignored, so the
// caller must pass a square to get a true circle.
QPainterPath surfacePath(const QRectF& rect, const SettingsSurfaceLook& look) {
    QPainterPath path;
    if (look.circle)
        path.addEllipse(rect);
    else
        path.addRoundedRect(rect, look.cornerRadius, look.cornerRadius);
    return path;
}

}  // namespace

// The scheme is judged by the lightness of the window colour: a window of RGB 30, 30, 30 has a
// lightness of about 0.12 and counts as dark, one of 240, 240, 240 about 0.94 and counts as light.
// Exactly 0.5 is light.
SettingsEnvironment settingsEnvironment(const QWidget& widget) {
    SettingsEnvironment environment;
    environment.scheme = widget.palette().color(QPalette::Window).lightnessF() < 0.5
                             ? SettingsColorScheme::dark
                             : SettingsColorScheme::light;
    environment.reduceMotion = windowFlag(widget, settingsReduceMotionProperty);
    environment.increasedContrast = windowFlag(widget, settingsIncreasedContrastProperty);
    return environment;
}

// Combines the inherited environment with the widget's own state. Pressed and hovered come from
// the caller; enabled is read from the widget, so it is also false when a parent is disabled.
SettingsControlState settingsControlState(const QWidget& widget, bool pressed, bool hovered) {
    const SettingsEnvironment environment = settingsEnvironment(widget);
    SettingsControlState state;
    state.scheme = environment.scheme;
    state.enabled = widget.isEnabled();
    state.pressed = pressed;
    state.hovered = hovered;
    state.reduceMotion = environment.reduceMotion;
    state.increasedContrast = environment.increasedContrast;
    return state;
}

QColor resolveSettingsColor(const SettingsColor& color, const QWidget& widget) {
    // The kit dims a disabled control itself (its look's opacity): the palette's disabled colours would dim
    // it twice, down to a label the colour of its fill.
    const QPalette& palette = widget.palette();
    // An enabled widget uses its palette's current group, which depends on whether its window is
    // active; a disabled one is read from the Active group to avoid the double dimming.
    const auto role = [&](QPalette::ColorRole colorRole) {
        return palette.color(widget.isEnabled() ? palette.currentColorGroup() : QPalette::Active, colorRole);
    };
    QColor resolved;
    // For most kinds the value is an opacity: kind primary with 0.07 gives the text colour at 7
    // percent. White is the exception: there the value is the grey level and the result is opaque.
    double alpha = color.value;
    switch (color.kind) {
        case SettingsColor::Kind::clear:
            return Qt::transparent;
        case SettingsColor::Kind::white:
            resolved = QColor::fromRgbF(color.value, color.value, color.value);
            alpha = 1;
            break;
        case SettingsColor::Kind::primary:
            resolved = role(QPalette::WindowText);
            break;
        case SettingsColor::Kind::black:
            resolved = Qt::black;
            break;
        case SettingsColor::Kind::systemRed:
            resolved = QColor(255, 59, 48);
            break;
        case SettingsColor::Kind::windowBackground:
            resolved = role(QPalette::Window);
            break;
        case SettingsColor::Kind::accent:
            // The settings window tints its controls through its own highlight; the accent is the
            // application's.
            resolved = QApplication::palette().color(QPalette::Highlight);
            break;
        case SettingsColor::Kind::textBackground:
            resolved = role(QPalette::Base);
            break;
    }
    // Multiplied rather than assigned, so a palette colour that is already translucent stays so:
    // alpha 0.5 with a value of 0.07 ends at 0.035.
    resolved.setAlphaF(static_cast<float>(resolved.alphaF() * alpha));
    return resolved;
}

// For surfaces that don't animate: the colours are resolved afresh for the widget at each call and
// drawn at their final values.
void paintSettingsSurface(QPainter& painter, const QWidget& widget, const QRectF& rect,
                          const SettingsSurfaceLook& look) {
    paintSettingsSurface(painter, rect, look, settingsSurfacePaint(look, widget));
}

void paintSettingsSurface(QPainter& painter, const QRectF& rect, const SettingsSurfaceLook& look,
                          const SettingsSurfacePaint& shown) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplying keeps an opacity the caller has already set on the painter; the surface's own
    // share is limited to the range 0 to 1.
    painter.setOpacity(painter.opacity() * std::clamp(shown.opacity, 0.0, 1.0));
    if (shown.scale != 1.0) {
        // Moving the origin to the centre and back makes the surface shrink or grow evenly on all
        // sides. At a scale of 0.98, a rectangle 100 wide loses 1 pixel on the left and 1 on the
        // right.
        const QPointF centre = rect.center();
        painter.translate(centre);
        painter.scale(shown.scale, shown.scale);
        painter.translate(-centre);
    }
    // The offset and radius exist only in the look, so a shadow needs both a look that has one and
    // a visible colour in `shown`.
    if (look.shadow && shown.shadow.alpha > 0) {
        // A soft shadow: a few widening, fading copies of the shape under it.
        const QColor shadow = qtColor(shown.shadow);
        // A radius of 3 gives 6 layers, each with a sixth of the shadow's alpha. The widest is
        // grown by 3 in total, 1.5 per side, and the narrowest by 0.5, so the overlap is densest
        // near the shape. The minimum of 1 keeps the divisions by `steps` valid for a tiny or zero
        // radius.
        const int steps = std::max(1, static_cast<int>(look.shadow->radius * 2));
        for (int step = steps; step >= 1; --step) {
            QColor layer = shadow;
            layer.setAlphaF(shadow.alphaF() / static_cast<float>(steps));
            const double grow = look.shadow->radius * step / steps;
            painter.fillPath(surfacePath(rect.translated(look.shadow->offsetX, look.shadow->offsetY)
                                             .adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2),
                                         look),
                             layer);
        }
    }
    if (shown.fill.alpha > 0) painter.fillPath(surfacePath(rect, look), qtColor(shown.fill));
    if (shown.border.alpha > 0) {
        // A stroke is centred on its path, so moving the path in by half the pen width keeps the
        // border inside the rectangle. With a width of 1 and a corner radius of 10, the path is
        // inset by 0.5 and its radius becomes 9.5, which keeps the outer edge of the stroke on the
        // fill's curve.
        const double inset = look.borderWidth / 2;
        QPen pen(qtColor(shown.border), look.borderWidth);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        SettingsSurfaceLook inner = look;
        inner.cornerRadius = std::max(0.0, look.cornerRadius - inset);
        painter.drawPath(surfacePath(rect.adjusted(inset, inset, -inset, -inset), inner));
    }
    painter.restore();
}

// Reduces the look to plain numbers: colour channels, opacity and scale, the form
// SettingsHoverable hands to its tween. Without a shadow in the look, the paint's shadow keeps its
// default value.
SettingsSurfacePaint settingsSurfacePaint(const SettingsSurfaceLook& look, const QWidget& widget) {
    const auto board = [&](const SettingsColor& color) {
        const QColor resolved = resolveSettingsColor(color, widget);
        return BoardColor{resolved.redF(), resolved.greenF(), resolved.blueF(), resolved.alphaF()};
    };
    SettingsSurfacePaint paint;
    paint.fill = board(look.fill);
    paint.border = board(look.border);
    if (look.shadow) paint.shadow = board(look.shadow->color);
    paint.opacity = look.opacity;
    paint.scale = look.scale;
    return paint;
}

QFont settingsFont(double pointSize, QFont::Weight weight) {
    // The kit's sizes are in logical pixels (one point of the tables is one device-independent pixel).
    QFont font = QApplication::font();
    // QFont accepts only pixel sizes above zero, hence the minimum of 1. Fractions are rounded, so
    // 12.5 becomes 13.
    font.setPixelSize(std::max(1, qRound(pointSize)));
    font.setWeight(weight);
    return font;
}

void paintSettingsSymbol(QPainter& painter, const QString& symbolName, const QRectF& box,
                         const QColor& color) {
    // A drawn symbol gets the largest square centred in the box: in a box 20 by 14 it is 14 by 14,
    // starting 3 from the left.
    if (const auto symbol = boardSymbolNamed(symbolName.toStdString())) {
        const double side = std::min(box.width(), box.height());
        paintBoardSymbol(painter, *symbol,
                         QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), color);
        return;
    }
    painter.save();
    painter.setPen(color);
    // The glyph takes its size from the font set on the painter, not from the box. An unknown name
    // gives an empty string, so nothing is drawn.
    painter.drawText(box, Qt::AlignCenter, settingsSymbolGlyph(symbolName));
    painter.restore();
}

QString settingsSymbolGlyph(const QString& symbolName) {
    // Built once, on the first call, and shared afterwards. Several names may map to the same
    // glyph, so a name can't be recovered from its glyph.
    static const QHash<QString, QString> glyphs = {
        {"gearshape", QString::fromUtf8("⚙")},
        {"square.grid.2x2", QString::fromUtf8("▦")},
        {"arrow.triangle.branch", QString::fromUtf8("⇉")},
        {"stethoscope", QString::fromUtf8("⚕")},
        {"magnifyingglass", QString::fromUtf8("⌕")},
        {"xmark", QString::fromUtf8("✕")},
        {"bubble.left", QString::fromUtf8("✉")},
        {"questionmark.circle", QString::fromUtf8("?")},
        {"pencil.circle", QString::fromUtf8("✎")},
        {"arrow.clockwise", QString::fromUtf8("↻")},
        {"arrow.down.circle", QString::fromUtf8("⬇")},
        {"checkmark.circle", QString::fromUtf8("✓")},
        {"checkmark.circle.fill", QString::fromUtf8("✔")},
        {"exclamationmark.triangle.fill", QString::fromUtf8("⚠")},
        {"chevron.down", QString::fromUtf8("⌄")},
        {"chevron.right", QString::fromUtf8("›")},
        {"circle.dotted", QString::fromUtf8("◌")},
        {"circle.lefthalf.filled", QString::fromUtf8("◐")},
        {"sun.max", QString::fromUtf8("☼")},
        {"sun.max.fill", QString::fromUtf8("☀")},
        {"moon", QString::fromUtf8("☾")},
        {"moon.fill", QString::fromUtf8("☾")},
        {"menubar.rectangle", QString::fromUtf8("▭")},
        {"menubar.dock.rectangle", QString::fromUtf8("▣")},
        {"app.fill", QString::fromUtf8("■")},
        {"rectangle.split.3x1", QString::fromUtf8("◫")},
        {"arrow.right", QString::fromUtf8("→")},
        {"bubble.left.and.bubble.right", QString::fromUtf8("✉")},
        {"arrow.up.circle", QString::fromUtf8("⇑")},
        {"exclamationmark.triangle", QString::fromUtf8("⚠")},
        {"internaldrive", QString::fromUtf8("⛁")},
        {"xmark.circle.fill", QString::fromUtf8("✖")},
        {"arrow.up.left.and.arrow.down.right", QString::fromUtf8("⤡")},
        {"macwindow.badge.plus", QString::fromUtf8("⊞")},
        {"display.2", QString::fromUtf8("⧉")},
        {"minus.circle", QString::fromUtf8("⊖")},
        {"checkmark", QString::fromUtf8("✓")},
        {"minus", QString::fromUtf8("−")},
        {"checkmark.shield.fill", QString::fromUtf8("✔")},
        {"exclamationmark.shield.fill", QString::fromUtf8("⚠")},
        {"dot.radiowaves.left.and.right", QString::fromUtf8("◉")},
        {"keyboard.badge.checkmark", QString::fromUtf8("⌨")},
        {"keyboard.badge.ellipsis", QString::fromUtf8("⌨")},
        {"keyboard.badge.exclamationmark", QString::fromUtf8("⌨")},
        {"macwindow", QString::fromUtf8("❐")},
    };
    return glyphs.value(symbolName);
}

}  // namespace quorvane

#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include "ui/models/SettingsControlLook.h"

class QPainter;
class QWidget;

namespace quorvane {

// What the kit's tables need to know about where a control is shown. The scheme follows the widget's
// palette; reduced motion and increased contrast are properties that the settings window sets on
// itself (`settingsReduceMotionProperty`, `settingsIncreasedContrastProperty`).
struct SettingsEnvironment {
    SettingsColorScheme scheme = SettingsColorScheme::light;
    bool reduceMotion = false;
    bool increasedContrast = false;
};

inline constexpr const char* settingsReduceMotionProperty = "quorvaneReduceMotion";
inline constexpr const char* settingsIncreasedContrastProperty = "quorvaneIncreasedContrast";

SettingsEnvironment settingsEnvironment(const QWidget& widget);
SettingsControlState settingsControlState(const QWidget& widget, bool pressed, bool hovered);

QColor resolveSettingsColor(const SettingsColor& color, const QWidget& widget);

// Draws `look` into `rect` (before its scale is applied): shadow, fill, then the inner border.
void paintSettingsSurface(QPainter& painter, const QWidget& widget, const QRectF& rect,
                          const SettingsSurfaceLook& look);
// The same with the colours, opacity and scale of `shown` (a look on its way to the next one); the shape,
// border width and shadow geometry come from `look`.
void paintSettingsSurface(QPainter& painter, const QRectF& rect, const SettingsSurfaceLook& look,
                          const SettingsSurfacePaint& shown);
// `look` with its colours resolved for `widget`.
SettingsSurfacePaint settingsSurfacePaint(const SettingsSurfaceLook& look, const QWidget& widget);

// The system font at `pointSize` logical pixels and `weight`.
QFont settingsFont(double pointSize, QFont::Weight weight = QFont::Normal);

// Draws the symbol of a name of the kit's tables into `box`: the board's drawn symbol when it has one,
// else its glyph.
void paintSettingsSymbol(QPainter& painter, const QString& symbolName, const QRectF& box,
                         const QColor& color);

// A drawable stand-in for a symbol name of the kit's tables (a Unicode glyph); empty when unknown.
QString settingsSymbolGlyph(const QString& symbolName);

}  // namespace quorvane

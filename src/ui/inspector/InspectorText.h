#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

#include "ui/models/InspectorTone.h"

class QLabel;
class QWidget;

namespace quorvane {

// The inspector's text sizes, after the platform's text styles.
namespace inspectorFont {
inline constexpr double title2 = 17;
inline constexpr double title3 = 15;
inline constexpr double headline = 13;
inline constexpr double subheadline = 11;
inline constexpr double callout = 12;
inline constexpr double caption = 10;
inline constexpr double caption2 = 10;
}  // namespace inspectorFont

QColor inspectorToneColor(InspectorTone tone, const QWidget& widget);
void setInspectorTone(QLabel& label, InspectorTone tone);

// A wrapping label in `size` and `weight`.
QLabel* makeInspectorLabel(const QString& text, double size, InspectorTone tone = InspectorTone::primary,
                           QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);
// A symbol of the kit's tables or a project's symbol, drawn in `color` at `side` pixels.
QIcon inspectorSymbolIcon(const QString& symbolName, const QColor& color, int side = 16);

// The monospaced font of log lines at `size`.
QFont inspectorMonospacedFont(double size);

}  // namespace quorvane

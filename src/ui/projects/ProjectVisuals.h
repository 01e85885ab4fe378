#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <string>

#include "model/ProjectColor.h"

class QLabel;
class QPalette;
class QPainter;
class QRectF;
class QWidget;

namespace quorvane {

// The colour a project is drawn in, in light or dark appearance.
QColor projectQColor(ProjectColor color, bool dark);
// The palette is a dark one.
bool isDarkPalette(const QPalette& palette);

// A label that shows its text exactly as given: never as markup, never loading what markup names.
QLabel* makePlainLabel(const std::string& text, QWidget* parent = nullptr);

// A text for button and item labels, whose `&` would otherwise mark a mnemonic: doubled.
QString withoutMnemonics(const std::string& text);

// Draws a project's symbol filling `bounds` in `color`.
void paintProjectSymbol(QPainter& painter, const QRectF& bounds, const std::string& symbolName,
                        const QColor& color);
// A project's symbol in `color` as an icon `side` points square, at the screen's pixel density.
QIcon projectSymbolIcon(const std::string& symbolName, const QColor& color, int side);

}  // namespace quorvane

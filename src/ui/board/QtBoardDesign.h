#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>

#include "ui/models/BoardPalette.h"
#include "ui/models/BoardSymbol.h"
#include "ui/models/BoardTextStyle.h"

class QPainter;

namespace quorvane {

QColor qtColor(const BoardColor& color);
// The desktop's interface font at the style's size and weight.
QFont qtFont(const BoardFont& font);

// Draws `symbol` filling `box` in `color`.
void paintBoardSymbol(QPainter& painter, BoardSymbol symbol, const QRectF& box, const QColor& color);
// An icon of the symbol at `side` pixels.
QIcon boardSymbolIcon(BoardSymbol symbol, const QColor& color, int side = 32);

}  // namespace quorvane

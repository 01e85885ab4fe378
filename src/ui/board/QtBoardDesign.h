#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>
#include <functional>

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
// An icon `side` points square drawn by `paint` into a box of that side, once for each device pixel
// ratio the screens have (and 1 and 2), so that the window showing it takes the drawing of its own ratio.
QIcon drawnIcon(int side, const std::function<void(QPainter&, const QRectF&)>& paint);
// An icon of the symbol at `side` points.
QIcon boardSymbolIcon(BoardSymbol symbol, const QColor& color, int side = 32);

}  // namespace quorvane

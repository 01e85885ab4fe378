#pragma once

#include <QComboBox>
#include <QPoint>
#include <QRect>

#include "ui/models/PopupPlacement.h"

class QMenu;

namespace quorvane {

// Every popup, menu and drop-down list of the board and the settings opens through these: beside the
// control that opens it and wholly inside the work area of the display that control is on (the screen
// less the panels the window manager reserves).

// The top-left corner of a popup of `size` opened from `anchor` (global).
QPoint popupPosition(const QRect& anchor, const QSize& size, PopupSide side = PopupSide::below);
// Sizes `popup` (a top-level popup window) to its contents, places it beside `anchor` and shows it.
void showPopupBeside(QWidget& popup, const QWidget& anchor, PopupSide side = PopupSide::below);
// Opens a menu below `anchor`, or above it where the room below is too short.
void popupMenuBeside(QMenu& menu, const QWidget& anchor);
// Opens a context menu at a global point: below and right of it where there is room.
void popupMenuAt(QMenu& menu, const QPoint& point);

// A drop-down whose list opens below the box, or above it, inside the work area.
class PlacedComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    void showPopup() override;
};

}  // namespace quorvane

#include "ui/QtPopupPlacement.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace quorvane {
namespace {

// The work area of the display under the anchor's centre, else of the primary display; Qt keeps it
// current from the window manager's _NET_WORKAREA.
QRect popupWorkArea(const QRect& anchor) {
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

Rect modelRect(const QRect& rect) {
    return Rect(rect.x(), rect.y(), rect.width(), rect.height());
}

}  // namespace

QRect globalRect(const QWidget& widget) {
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

QPoint popupPosition(const QRect& anchor, const QSize& size, PopupSide side) {
    const QRect workArea = popupWorkArea(anchor);
    if (workArea.isEmpty()) return anchor.bottomLeft() + QPoint(0, 1);
    const Point origin = popupOrigin(modelRect(anchor), Size{double(size.width()), double(size.height())},
                                     modelRect(workArea), side);
    return QPoint(static_cast<int>(std::lround(origin.x)), static_cast<int>(std::lround(origin.y)));
}

void showPopupBeside(QWidget& popup, const QWidget& anchor, PopupSide side) {
    popup.adjustSize();
    popup.move(popupPosition(globalRect(anchor), popup.size(), side));
    popup.show();
}

void popupMenuBeside(QMenu& menu, const QWidget& anchor) {
    menu.popup(popupPosition(globalRect(anchor), menu.sizeHint()));
}

void popupMenuAt(QMenu& menu, const QPoint& point) {
    menu.popup(popupPosition(QRect(point, QSize(0, 0)), menu.sizeHint()));
}

void PlacedComboBox::showPopup() {
    QComboBox::showPopup();
    // Qt has sized the list and shown it over the box; it moves below or above the box instead.
    QWidget* list = view()->window();
    list->move(popupPosition(globalRect(*this), list->size()));
}

}  // namespace quorvane

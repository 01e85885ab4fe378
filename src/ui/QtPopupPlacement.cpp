#include "ui/QtPopupPlacement.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

#include "ui/QtDesktopCoordinates.h"

namespace quorvane {
namespace {

// The work area of the display under the anchor's centre, else of the primary display; Qt keeps it
// current from the window manager's _NET_WORKAREA.
QRect popupWorkArea(const QRect& anchor) {
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

QRect rootRectOf(const QWidget& widget) {
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

}  // namespace

QPoint popupPosition(const QRect& anchor, const QSize& size, PopupSide side) {
    const QRect workArea = popupWorkArea(anchor);
    if (workArea.isEmpty()) return anchor.bottomLeft() + QPoint(0, 1);
    // The popup's size in X pixels, as the screen under the anchor shows it.
    const Size pixels = globalRect(QRect(anchor.center(), size)).size;
    return qtRootPoint(popupOrigin(globalRect(anchor), pixels, globalRect(workArea), side));
}

void showPopupBeside(QWidget& popup, const QWidget& anchor, PopupSide side) {
    popup.adjustSize();
    popup.move(popupPosition(rootRectOf(anchor), popup.size(), side));
    popup.show();
}

void popupMenuBeside(QMenu& menu, const QWidget& anchor) {
    menu.popup(popupPosition(rootRectOf(anchor), menu.sizeHint()));
}

void popupMenuAt(QMenu& menu, const QPoint& point) {
    menu.popup(popupPosition(QRect(point, QSize(0, 0)), menu.sizeHint()));
}

void PlacedComboBox::showPopup() {
    QComboBox::showPopup();
    // Qt has sized the list and shown it over the box; it moves below or above the box instead.
    QWidget* list = view()->window();
    list->move(popupPosition(rootRectOf(*this), list->size()));
}

}  // namespace quorvane

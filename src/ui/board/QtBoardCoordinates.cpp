/*
 * Shifts points and rectangles by the primary screen's top-left corner, added on the way to Qt and
 * subtracted on the way back. The corner is read anew on each call. With it at (1920, 0), model
 * point (10.5, 20) becomes (1931, 20) and returns as (11, 20).
 */
#include "ui/board/QtBoardCoordinates.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace quorvane {
namespace {

QPoint primaryOrigin() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary != nullptr ? primary->geometry().topLeft() : QPoint(0, 0);
}

}  // namespace

QPoint qtRootPoint(Point point) {
    return QPoint(static_cast<int>(std::lround(point.x)), static_cast<int>(std::lround(point.y))) +
           primaryOrigin();
}

QRect qtRootRect(const Rect& rect) {
    return QRect(qtRootPoint(rect.origin), QSize(static_cast<int>(std::lround(rect.size.width)),
                                                 static_cast<int>(std::lround(rect.size.height))));
}

Point globalPoint(const QPoint& root) {
    const QPoint p = root - primaryOrigin();
    return {static_cast<double>(p.x()), static_cast<double>(p.y())};
}

Rect globalRect(const QRect& root) {
    // Width and height carry over unshifted; QRect's right() and bottom() would come out one less
    // than the far edge.
    const Point origin = globalPoint(root.topLeft());
    return Rect(origin.x, origin.y, root.width(), root.height());
}

}  // namespace quorvane

#pragma once

#include <QPoint>
#include <QRect>

#include "platform/Geometry.h"

namespace quorvane {

// The one conversion between the global top-left space of the models (origin at the primary screen's
// top-left corner) and Qt's root-window coordinates, where the primary screen need not start at 0, 0.
QPoint qtRootPoint(Point point);
QRect qtRootRect(const Rect& rect);
Point globalPoint(const QPoint& root);
Rect globalRect(const QRect& root);

}  // namespace quorvane

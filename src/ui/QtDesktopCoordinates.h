#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>

#include "platform/Geometry.h"

namespace quorvane {

// The one conversion between the models' coordinates and Qt's. The models and the platform speak X
// pixels in global top-left space (origin at the primary screen's top-left corner); Qt speaks
// device-independent units in root coordinates, where each screen keeps its top-left corner where the X
// server has it and divides the rest by its device pixel ratio (1.5 at 144 dpi, 2 at 192). Every frame,
// point and size that goes to Qt or comes from it passes through here, converted by the ratio of the
// screen it lies on.
QPointF qtRootPointF(Point point);
QPoint qtRootPoint(Point point);
QRect qtRootRect(const Rect& rect);
Point globalPoint(const QPointF& root);
Point globalPoint(const QPoint& root);
Rect globalRect(const QRect& root);

// The device pixel ratio of the screen under a point of global top-left space: how many X pixels one of
// Qt's units (one point of the design) takes there.
double qtPixelRatioAt(Point point);

}  // namespace quorvane

#include "ui/QtDesktopCoordinates.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <limits>

namespace quorvane {
namespace {

// Where a screen starts (the same in X pixels and in Qt's units) and its device pixel ratio.
struct ScreenScale {
    QPointF origin;
    qreal ratio = 1;
};

ScreenScale scaleOf(const QScreen* screen) {
    if (screen == nullptr) return {};
    const qreal ratio = screen->devicePixelRatio();
    return {QPointF(screen->geometry().topLeft()), ratio > 0 ? ratio : 1};
}

// The screen's rectangle in X pixels.
QRectF pixelGeometry(const QScreen& screen) {
    const QRect g = screen.geometry();
    return QRectF(QPointF(g.topLeft()), QSizeF(g.size()) * screen.devicePixelRatio());
}

double distanceSquared(const QRectF& rect, const QPointF& point) {
    const double dx = std::max({rect.left() - point.x(), 0.0, point.x() - rect.right()});
    const double dy = std::max({rect.top() - point.y(), 0.0, point.y() - rect.bottom()});
    return dx * dx + dy * dy;
}

// The screen a point lies on, else the nearest one; `inPixels` tells the point's units.
ScreenScale screenScaleAt(const QPointF& point, bool inPixels) {
    const QScreen* nearest = QGuiApplication::primaryScreen();
    double best = std::numeric_limits<double>::infinity();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRectF area = inPixels ? pixelGeometry(*screen) : QRectF(screen->geometry());
        if (point.x() >= area.left() && point.x() < area.right() && point.y() >= area.top() &&
            point.y() < area.bottom())
            return scaleOf(screen);
        if (const double d = distanceSquared(area, point); d < best) {
            best = d;
            nearest = screen;
        }
    }
    return scaleOf(nearest);
}

QPointF primaryOrigin() {
    return scaleOf(QGuiApplication::primaryScreen()).origin;
}

QPointF rootPixel(Point point) {
    return QPointF(point.x, point.y) + primaryOrigin();
}

QPointF toQt(const QPointF& pixel, const ScreenScale& s) {
    return s.origin + (pixel - s.origin) / s.ratio;
}

QPointF toPixels(const QPointF& root, const ScreenScale& s) {
    return s.origin + (root - s.origin) * s.ratio;
}

QPoint rounded(const QPointF& p) {
    return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
}

}  // namespace

QPointF qtRootPointF(Point point) {
    const QPointF pixel = rootPixel(point);
    return toQt(pixel, screenScaleAt(pixel, true));
}

QPoint qtRootPoint(Point point) {
    return rounded(qtRootPointF(point));
}

QRect qtRootRect(const Rect& rect) {
    // The whole rectangle by the ratio of the screen under its centre, so that its size scales as one.
    const ScreenScale s = screenScaleAt(rootPixel({rect.midX(), rect.midY()}), true);
    const QPointF topLeft = toQt(rootPixel(rect.origin), s);
    return QRect(rounded(topLeft), QSize(static_cast<int>(std::lround(rect.size.width / s.ratio)),
                                         static_cast<int>(std::lround(rect.size.height / s.ratio))));
}

Point globalPoint(const QPointF& root) {
    const QPointF pixel = toPixels(root, screenScaleAt(root, false)) - primaryOrigin();
    return {pixel.x(), pixel.y()};
}

Point globalPoint(const QPoint& root) {
    return globalPoint(QPointF(root));
}

Rect globalRect(const QRect& root) {
    const QRectF r(root);
    const ScreenScale s = screenScaleAt(r.center(), false);
    const QPointF topLeft = toPixels(r.topLeft(), s) - primaryOrigin();
    return Rect(topLeft.x(), topLeft.y(), r.width() * s.ratio, r.height() * s.ratio);
}

double qtPixelRatioAt(Point point) {
    return screenScaleAt(rootPixel(point), true).ratio;
}

}  // namespace quorvane

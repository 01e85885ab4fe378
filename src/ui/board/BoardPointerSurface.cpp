/*
 * Forwards left-button presses and releases, and pointer moves, to the tracker in the widget's own
 * coordinates; the tracker decides what they amount to.
 */
#include "ui/board/BoardPointerSurface.h"

#include <QMouseEvent>

namespace quorvane {
namespace {

Point pointOf(const QMouseEvent& event) {
    return {event.position().x(), event.position().y()};
}

}  // namespace

BoardPointerSurface::BoardPointerSurface(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
}

void BoardPointerSurface::mousePressEvent(QMouseEvent* event) {
    // Other buttons take the base class's path, which ignores the event so that the parent can
    // handle it.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    tracker_.press(pointOf(*event));
    event->accept();
}

void BoardPointerSurface::mouseMoveEvent(QMouseEvent* event) {
    // Without mouse tracking, Qt sends moves only while a button is held.
    tracker_.move(pointOf(*event));
    event->accept();
}

void BoardPointerSurface::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // The tracker also learns whether the release fell inside: at a width of 100, x = 99.5 is
    // inside and x = 100 is not.
    const Point point = pointOf(*event);
    // The bounds hold their minimum edges, not their maximum ones.
    tracker_.release(point, Rect(0, 0, width(), height()).contains(point));
    event->accept();
}

}  // namespace quorvane

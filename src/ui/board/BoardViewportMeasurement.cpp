/*
 * Watches a widget and its ancestors below the root through event filters and reports the widget's
 * frame in root coordinates, once at construction and then on each change.
 */
#include "ui/board/BoardViewportMeasurement.h"

#include <QEvent>
#include <QWidget>

namespace quorvane {

BoardViewportMeasurement::BoardViewportMeasurement(QWidget& measured, QWidget& root,
                                                   std::function<void(const Rect&)> onChange)
    : QObject(&measured), measured_(measured), root_(root), onChange_(std::move(onChange)) {
    // The frame moves with the widget and with every ancestor up to the root.
    for (QWidget* widget = &measured_; widget != nullptr && widget != &root_;
         widget = widget->parentWidget()) {
        // The root itself is left out, since moving it doesn't change a frame relative to it.
        widget->installEventFilter(this);
    }
    measure();
}

void BoardViewportMeasurement::measure() {
    const QPoint origin = measured_.mapTo(&root_, QPoint(0, 0));
    const Rect frame(origin.x(), origin.y(), measured_.width(), measured_.height());
    if (frame == reported_) return;
    // Stored before the callback runs, so a measurement the callback sets off finds the same frame
    // and stops.
    reported_ = frame;
    if (onChange_) onChange_(frame);
}

bool BoardViewportMeasurement::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) measure();
    return QObject::eventFilter(watched, event);
}

}  // namespace quorvane

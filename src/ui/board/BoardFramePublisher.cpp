/*
 * Watches a widget's show and hide events and reports its place on the board through two
 * callbacks. The first show inside a board finds the root and starts the measurement, whose
 * changes also publish.
 */
#include "ui/board/BoardFramePublisher.h"

#include <QEvent>
#include <QWidget>

#include "ui/board/BoardViewportMeasurement.h"
#include "ui/board/ProjectBoardWidget.h"

namespace quorvane {

BoardFramePublisher::BoardFramePublisher(QWidget& widget, Publish publish, std::function<void()> withdraw)
    : QObject(&widget), widget_(widget), publish_(std::move(publish)), withdraw_(std::move(withdraw)) {
    widget_.installEventFilter(this);
}

void BoardFramePublisher::publish() {
    // Measurement changes and outside calls can come while the widget is hidden; publishing then
    // would undo the withdrawal made on hide.
    if (root_ == nullptr || !widget_.isVisible()) return;
    publish_(*root_);
}

bool BoardFramePublisher::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &widget_ && event->type() == QEvent::Show) {
        // The widget sits in its final place once it shows; the measurement then follows every move.
        if (root_ == nullptr) root_ = ProjectBoardWidget::containing(&widget_);
        // Created once and kept across later hides and shows, so repeated shows do not stack up
        // measurements.
        if (root_ != nullptr && measurement_ == nullptr) {
            measurement_ = new BoardViewportMeasurement(widget_, *root_, [this](const Rect&) { publish(); });
        }
        publish();
    } else if (watched == &widget_ && event->type() == QEvent::Hide) {
        if (withdraw_) withdraw_();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quorvane

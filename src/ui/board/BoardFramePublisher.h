#pragma once

#include <QObject>
#include <functional>

#include "platform/Geometry.h"

class QWidget;

namespace quorvane {

class BoardViewportMeasurement;

// Keeps a widget's share of the board's frame maps while it shows: `publish` gets the widget's frame in
// the board's space (relative to the board's root widget) when it shows and whenever it or an ancestor
// moves or resizes; `withdraw` runs when it hides. Nothing is published outside a board.
class BoardFramePublisher final : public QObject {
public:
    using Publish = std::function<void(QWidget& root, const Rect& frame)>;

    BoardFramePublisher(QWidget& widget, Publish publish, std::function<void()> withdraw);

    // The board's root widget once the widget has shown inside one.
    QWidget* root() const { return root_; }
    // Publishes the frame now (the published content changed, not the frame).
    void publish();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& widget_;
    Publish publish_;
    std::function<void()> withdraw_;
    QWidget* root_ = nullptr;
    BoardViewportMeasurement* measurement_ = nullptr;
};

}  // namespace quorvane

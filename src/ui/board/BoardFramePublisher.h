#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace quorvane {

class BoardViewportMeasurement;

// Keeps a widget's share of the board's frame maps while it shows: `publish` runs with the board's root
// widget (the origin of the board's space) when the widget shows and whenever it or an ancestor moves or
// resizes; `withdraw` runs when it hides. Nothing is published outside a board.
class BoardFramePublisher final : public QObject {
public:
    using Publish = std::function<void(QWidget& root)>;

    BoardFramePublisher(QWidget& widget, Publish publish, std::function<void()> withdraw);

    // The board's root widget once the widget has shown inside one.
    QWidget* root() const { return root_; }
    // Publishes now (what is published changed, not the widget's place).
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

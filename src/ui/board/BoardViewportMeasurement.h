#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include "platform/Geometry.h"

class QWidget;

namespace quorvane {

// Reports a widget's frame in the board's space (relative to `root`) whenever it changes: the board keeps
// the strip's visible viewport this way, and every hit test is clipped to it.
class BoardViewportMeasurement final : public QObject {
public:
    BoardViewportMeasurement(QWidget& measured, QWidget& root, std::function<void(const Rect&)> onChange);

    // The frame now, reported when it differs from the last one.
    void measure();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& measured_;
    QWidget& root_;
    std::function<void(const Rect&)> onChange_;
    std::optional<Rect> reported_;
};

}  // namespace quorvane

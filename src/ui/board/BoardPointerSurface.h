#pragma once

#include <QWidget>

#include "ui/models/BoardPointerTracker.h"

namespace quorvane {

// A transparent surface over a window row that turns left-button presses into a click, or a drag and a
// drop (the board's own pointer tracking, not the toolkit's drag and drop). Points are in its own
// coordinates.
class BoardPointerSurface final : public QWidget {
public:
    explicit BoardPointerSurface(QWidget* parent = nullptr);

    BoardPointerTracker& tracker() { return tracker_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    BoardPointerTracker tracker_;
};

}  // namespace quorvane

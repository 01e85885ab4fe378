#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

#include "ui/models/BoardMotion.h"

namespace quorvane {

// A BoardTween run by the event loop: while it moves, `changed` runs about sixty times a second (the
// owner repaints). Owned by its widget as a child object.
class QtBoardTween final : public QObject {
public:
    QtBoardTween(QObject* owner, double value, std::function<void()> changed);

    // Moves to `target` unless it is already the target.
    void animateTo(double target, const BoardAnimation& animation);
    double value() const { return tween_.value(now()); }
    double target() const { return tween_.target(); }
    bool isMoving() const { return timer_.isActive(); }

private:
    double now() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }
    void tick();

    BoardTween tween_;
    QElapsedTimer clock_;
    QTimer timer_;
    std::function<void()> changed_;
};

}  // namespace quorvane

#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

#include "ui/models/BoardMotion.h"

namespace quorvane {

// What every tween of the views shares: the clock they read and the event-loop timer that runs while one
// moves (about sixty times a second, `changed` runs and the owner repaints). Owned by its widget as a
// child object.
class QtTweenDriver : public QObject {
public:
    // Seconds on the monotonic clock, or on the manual clock while one is set.
    static double now();
    // Tests move time by hand: every tween reads `seconds` until the clock is set back to none.
    static void setManualClock(std::optional<double> seconds);

    bool isMoving() const { return timer_.isActive(); }

protected:
    QtTweenDriver(QObject* owner, std::function<void()> changed);

    // After a retarget: runs the timer until the tween has settled, and reports the change at once.
    void retargeted();
    virtual bool settledNow() const = 0;

private:
    void tick();

    QTimer timer_;
    std::function<void()> changed_;
};

// A BoardTweenOf run by the event loop.
template <class Value>
class QtTween : public QtTweenDriver {
public:
    QtTween(QObject* owner, Value value, std::function<void()> changed)
        : QtTweenDriver(owner, std::move(changed)), tween_(std::move(value)) {}

    // Moves to `target` unless it is already the target; an instant animation lands at once.
    void animateTo(Value target, const BoardAnimation& animation) {
        if (target == tween_.target()) return;
        tween_.retarget(std::move(target), animation, now());
        retargeted();
    }
    Value value() const { return tween_.value(now()); }
    const Value& target() const { return tween_.target(); }
    bool isSettled() const { return tween_.isSettled(now()); }

protected:
    bool settledNow() const override { return isSettled(); }

private:
    BoardTweenOf<Value> tween_;
};

// The common case: one number, usually 0 at rest and 1 in the other state.
class QtBoardTween final : public QtTween<double> {
public:
    using QtTween<double>::QtTween;
};

}  // namespace quorvane

#include "ui/board/QtBoardTween.h"

namespace quorvane {

QtBoardTween::QtBoardTween(QObject* owner, double value, std::function<void()> changed)
    : QObject(owner), tween_(value), changed_(std::move(changed)) {
    clock_.start();
    timer_.setInterval(16);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

void QtBoardTween::animateTo(double target, const BoardAnimation& animation) {
    if (target == tween_.target()) return;
    tween_.retarget(target, animation, now());
    if (tween_.isSettled(now())) {
        timer_.stop();
    } else {
        timer_.start();
    }
    changed_();
}

void QtBoardTween::tick() {
    if (tween_.isSettled(now())) timer_.stop();
    changed_();
}

}  // namespace quorvane

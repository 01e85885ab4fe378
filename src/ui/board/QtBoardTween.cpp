/*
 * Gives tweens a shared clock in seconds and a 16 ms timer that runs only while a value is moving.
 * A retarget starts the timer, and each tick tells the owner to read the value again.
 */
#include "ui/board/QtBoardTween.h"

#include <chrono>

namespace quorvane {
namespace {

std::optional<double>& manualClock() {
    static std::optional<double> seconds;
    return seconds;
}

}  // namespace

double QtTweenDriver::now() {
    if (manualClock()) return *manualClock();
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

void QtTweenDriver::setManualClock(std::optional<double> seconds) {
    manualClock() = seconds;
}

QtTweenDriver::QtTweenDriver(QObject* owner, std::function<void()> changed)
    : QObject(owner), changed_(std::move(changed)) {
    timer_.setInterval(16);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

void QtTweenDriver::retargeted() {
    if (settledNow()) {
        timer_.stop();
    } else {
        timer_.start();
    }
    changed_();
}

void QtTweenDriver::tick() {
    // The timer stops before the report, so `changed_` still runs once more with the settled
    // value.
    if (settledNow()) timer_.stop();
    changed_();
}

}  // namespace quorvane

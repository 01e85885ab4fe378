#pragma once

#include <optional>

#include "ui/board/QtBoardTween.h"

namespace quorvane::testing {

// Holds every view tween on a manual clock while it lives: time moves only when the test says so.
class ManualTweenClock {
public:
    ManualTweenClock() { QtTweenDriver::setManualClock(seconds_); }
    ~ManualTweenClock() { QtTweenDriver::setManualClock(std::nullopt); }
    ManualTweenClock(const ManualTweenClock&) = delete;
    ManualTweenClock& operator=(const ManualTweenClock&) = delete;

    void advance(double seconds) {
        seconds_ += seconds;
        QtTweenDriver::setManualClock(seconds_);
    }

private:
    double seconds_ = 100;
};

}  // namespace quorvane::testing

#pragma once

#include <chrono>

#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"

namespace quorvane::virtual_time {

// Runs what is due, then moves virtual time on a millisecond at a time, running the jobs each step makes
// due: timers fire in order and every task resumed by one runs before the next step.
inline void advanceInMillisecondSteps(ManualExecutor& main, VirtualClock& clock,
                                      std::chrono::milliseconds span) {
    main.runUntilIdle();
    for (auto step = std::chrono::milliseconds(0); step < span; ++step) {
        clock.advance(std::chrono::milliseconds(1));
        main.runUntilIdle();
    }
}

}  // namespace quorvane::virtual_time

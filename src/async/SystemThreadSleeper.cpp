#include "async/SystemThreadSleeper.h"

#include <time.h>

#include <cerrno>

namespace quorvane {

void SystemThreadSleeper::sleep(Duration duration) {
    if (duration <= Duration::zero()) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto count = duration.count();
    timespec wake{now.tv_sec + static_cast<time_t>(count / 1'000'000'000),
                  now.tv_nsec + static_cast<long>(count % 1'000'000'000)};
    if (wake.tv_nsec >= 1'000'000'000) {
        wake.tv_sec += 1;
        wake.tv_nsec -= 1'000'000'000;
    }
    // An absolute deadline: a sleep interrupted by a signal resumes without drifting.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
}

}  // namespace quorvane

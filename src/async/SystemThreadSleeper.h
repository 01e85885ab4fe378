#pragma once

#include "async/ThreadSleeping.h"

namespace quorvane {

// Sleeps on CLOCK_MONOTONIC, resuming after signals until the whole duration has passed.
class SystemThreadSleeper final : public ThreadSleeping {
public:
    void sleep(Duration duration) override;
};

}  // namespace quorvane

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "async/Clocks.h"
#include "async/TimerScheduling.h"

namespace quorvane {

// The real clocks, and timers on CLOCK_BOOTTIME served by one timer thread that posts each due job to
// its executor. Executors must outlive the timers scheduled on them. Destroying the clock cancels the
// timers that have not fired.
class SystemClock final : public ClockReading, public TimerScheduling {
public:
    // Throws std::system_error when the timer cannot be created.
    SystemClock();
    ~SystemClock() override;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;

    WallTime wallNow() const override;
    UptimeInstant uptime() const override;
    ContinuousInstant continuousNow() const override;

    TimerToken scheduleAfter(Duration delay, Executor& executor, Job job) override;

private:
    using Key = std::pair<ContinuousInstant, std::uint64_t>;

    void serveTimers();
    void armLocked(ContinuousInstant deadline);

    int timerFd_ = -1;
    std::mutex mutex_;
    bool stopping_ = false;
    std::uint64_t nextSequence_ = 0;
    std::map<Key, std::shared_ptr<detail::TimerState>> timers_;
    std::thread thread_;
};

}  // namespace quorvane

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "async/Clocks.h"
#include "async/TimerScheduling.h"

namespace quorvane {

// Clocks and timers under a test's control. Time stands still until the test moves it; the three clocks
// move together. A timer fires when time reaches its deadline: its job is posted to the executor it was
// scheduled for and runs when that executor runs it, so a test can act between a timer firing and its
// job running. Thread safe.
class VirtualClock final : public ClockReading, public TimerScheduling {
public:
    VirtualClock() = default;
    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    WallTime wallNow() const override;
    UptimeInstant uptime() const override;
    ContinuousInstant continuousNow() const override;

    // Due timers (zero or negative delay) fire at once, as jobs.
    TimerToken scheduleAfter(Duration delay, Executor& executor, Job job) override;

    // Moves time forward by `delta` and fires the timers that fall due, in deadline order (ties in the
    // order they were scheduled). Throws std::invalid_argument for a negative delta.
    void advance(Duration delta);

    // Moves time forward to `instant`; throws std::invalid_argument when that lies in the past.
    void advanceTo(ContinuousInstant instant);

    // Sets the date without moving the other clocks or firing timers (a wall-clock change).
    void setWallNow(WallTime time);

    // The deadline of the earliest timer still pending, if any.
    std::optional<ContinuousInstant> nextDeadline() const;

private:
    using Key = std::pair<ContinuousInstant, std::uint64_t>;

    mutable std::mutex mutex_;
    WallTime wall_;
    UptimeInstant uptime_;
    ContinuousInstant continuous_;
    std::uint64_t nextSequence_ = 0;
    std::map<Key, std::shared_ptr<detail::TimerState>> timers_;
};

}  // namespace quorvane

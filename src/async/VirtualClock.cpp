/*
 * Holds three time readings and a map of pending timers under one mutex, and moves them only on
 * request. scheduleAfter files a timer under its deadline, and advanceTo shifts the readings and
 * takes out what has fallen due. Timers fire after the mutex is released, so a job that an
 * executor runs inline may call back into the clock.
 */
#include "async/VirtualClock.h"

#include <limits>
#include <stdexcept>
#include <vector>

namespace quorvane {

VirtualClock::~VirtualClock() {
    detail::cancelPendingTimers(mutex_, timers_);
}

WallTime VirtualClock::wallNow() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

UptimeInstant VirtualClock::uptime() const {
    std::lock_guard lock(mutex_);
    return uptime_;
}

ContinuousInstant VirtualClock::continuousNow() const {
    std::lock_guard lock(mutex_);
    return continuous_;
}

TimerToken VirtualClock::scheduleAfter(Duration delay, Executor& executor, Job job) {
    auto timer = std::make_shared<detail::TimerState>(executor, std::move(job));
    bool due = false;
    {
        std::lock_guard lock(mutex_);
        due = delay <= Duration::zero();
        // The sequence number keeps keys unique; without it, emplace would drop the second of two
        // timers that share a deadline.
        if (!due) timers_.emplace(Key{continuous_ + delay, nextSequence_++}, timer);
    }
    if (due) timer->fire();
    return TimerToken(timer);
}

void VirtualClock::advance(Duration delta) {
    if (delta < Duration::zero()) throw std::invalid_argument("VirtualClock cannot move backwards");
    advanceTo(continuousNow() + delta);
}

void VirtualClock::advanceTo(ContinuousInstant instant) {
    std::vector<std::shared_ptr<detail::TimerState>> due;
    {
        std::lock_guard lock(mutex_);
        if (instant < continuous_) throw std::invalid_argument("VirtualClock cannot move backwards");
        const Duration delta = instant - continuous_;
        continuous_ = instant;
        uptime_ += delta;
        wall_ = wall_ + delta;
        // The largest sequence number puts the bound behind every timer due exactly at `instant`:
        // for 5 s, both (5 s, 0) and (5 s, 7) are taken.
        auto end = timers_.upper_bound(Key{instant, std::numeric_limits<std::uint64_t>::max()});
        for (auto it = timers_.begin(); it != end; ++it) due.push_back(std::move(it->second));
        timers_.erase(timers_.begin(), end);
    }
    for (auto& timer : due) timer->fire();
}

void VirtualClock::setWallNow(WallTime time) {
    std::lock_guard lock(mutex_);
    wall_ = time;
}

std::optional<ContinuousInstant> VirtualClock::nextDeadline() const {
    std::lock_guard lock(mutex_);
    // Cancelled timers stay in the map until time passes them, so they are skipped here.
    for (const auto& [key, timer] : timers_) {
        if (!timer->isCancelled()) return key.first;
    }
    return std::nullopt;
}

}  // namespace quorvane

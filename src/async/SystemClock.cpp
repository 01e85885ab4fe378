/*
 * Reads the clocks and fires delayed jobs from one thread that blocks on a timerfd.
 * `scheduleAfter` files a timer under its deadline and arms the descriptor if that deadline is now
 * the earliest; the thread then takes out what is due, re-arms for the next deadline and fires
 * outside the lock.
 */
#include "async/SystemClock.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <system_error>
#include <vector>

namespace quorvane {
namespace {

Duration readClock(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

// A timerfd on CLOCK_BOOTTIME keeps counting through suspend, which a condition variable (monotonic
// clock) would not. The thread blocks reading it; re-arming it from any thread wakes the thread.
SystemClock::SystemClock() : timerFd_(timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC)) {
    if (timerFd_ < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
    thread_ = std::thread([this] { serveTimers(); });
}

SystemClock::~SystemClock() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        armLocked(ContinuousInstant{});
    }
    // Joining comes first, so the thread no longer fires timers or reads the descriptor when the
    // rest is cancelled and closed.
    thread_.join();
    detail::cancelPendingTimers(mutex_, timers_);
    close(timerFd_);
}

WallTime SystemClock::wallNow() const {
    return WallTime::fromSystemTime(std::chrono::system_clock::now());
}

UptimeInstant SystemClock::uptime() const {
    return UptimeInstant(readClock(CLOCK_MONOTONIC));
}

ContinuousInstant SystemClock::continuousNow() const {
    return ContinuousInstant(readClock(CLOCK_BOOTTIME));
}

TimerToken SystemClock::scheduleAfter(Duration delay, Executor& executor, Job job) {
    auto timer = std::make_shared<detail::TimerState>(executor, std::move(job));
    const ContinuousInstant deadline = continuousNow() + std::max(delay, Duration::zero());
    std::lock_guard lock(mutex_);
    // The sequence number keeps timers with equal deadlines apart, in the order they were filed.
    const auto it = timers_.emplace(Key{deadline, nextSequence_++}, timer).first;
    if (it == timers_.begin()) armLocked(deadline);
    return TimerToken(timer);
}

void SystemClock::armLocked(ContinuousInstant deadline) {
    // An all-zero value would disarm the timer; the earliest representable instant fires at once.
    const auto sinceBoot = std::max(deadline.time_since_epoch(), Duration(1));
    itimerspec expiry{};
    // For example, 2.5 s since boot gives tv_sec 2 and tv_nsec 500,000,000.
    expiry.it_value.tv_sec = static_cast<time_t>(sinceBoot.count() / 1'000'000'000);
    expiry.it_value.tv_nsec = static_cast<long>(sinceBoot.count() % 1'000'000'000);
    timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &expiry, nullptr);
}

void SystemClock::serveTimers() {
    for (;;) {
        std::uint64_t expirations = 0;
        // An interrupted read falls through to a normal pass, which takes whatever is due and
        // re-arms.
        if (read(timerFd_, &expirations, sizeof expirations) < 0 && errno != EINTR) return;
        std::vector<std::shared_ptr<detail::TimerState>> due;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            // The largest sequence number makes the range include every timer whose deadline is
            // exactly now.
            const auto end =
                timers_.upper_bound(Key{continuousNow(), std::numeric_limits<std::uint64_t>::max()});
            for (auto it = timers_.begin(); it != end; ++it) due.push_back(std::move(it->second));
            timers_.erase(timers_.begin(), end);
            // The expiry is one-shot and covers only the earliest deadline; without re-arming, the
            // remaining timers would wait for an unrelated wake-up.
            if (!timers_.empty()) armLocked(timers_.begin()->first.first);
        }
        for (auto& timer : due) timer->fire();
    }
}

}  // namespace quorvane

#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "async/Duration.h"
#include "async/Executor.h"
#include "async/Task.h"

namespace quorvane {
namespace detail {

// One scheduled job. Firing and cancelling race through one atomic status; only the winner touches the
// job.
class TimerState {
public:
    TimerState(Executor& executor, Job job) noexcept : executor_(executor), job_(std::move(job)) {}

    // Posts the job to its executor unless the timer was cancelled.
    void fire();

    // True when the timer had not fired yet; its job is then dropped.
    bool cancel() noexcept;

    bool isCancelled() const noexcept { return status_.load(std::memory_order_acquire) == Status::cancelled; }

private:
    enum class Status : std::uint8_t { pending, fired, cancelled };

    bool claim(Status to) noexcept;

    std::atomic<Status> status_{Status::pending};
    Executor& executor_;
    Job job_;
};

// Cancels every timer a clock holds in `timers` under `mutex`, also those scheduled meanwhile: a sleeping
// task's frame holds its timer, so only dropping the job lets the task go. Outside the lock, since a dropped
// job may destroy a task whose frames still use the clock. For a clock's destructor.
template <class Timers>
void cancelPendingTimers(std::mutex& mutex, Timers& timers) {
    for (;;) {
        Timers pending;
        {
            std::lock_guard lock(mutex);
            if (timers.empty()) return;
            pending.swap(timers);
        }
        for (auto& [key, timer] : pending) timer->cancel();
    }
}

}  // namespace detail

// Names a scheduled timer. Copies refer to the same timer; dropping every copy does not cancel it.
class TimerToken {
public:
    TimerToken() noexcept = default;
    explicit TimerToken(std::shared_ptr<detail::TimerState> state) noexcept : state_(std::move(state)) {}

    // Cancels a timer that has not fired yet: its job never runs and true is returned. A timer that has
    // fired has already posted its job, which still runs (jobs must check their own state when they
    // run); false is returned then, and for a second cancel.
    bool cancel() const noexcept { return state_ != nullptr && state_->cancel(); }

private:
    std::shared_ptr<detail::TimerState> state_;
};

// One-shot timers on the continuous clock. Destroying an implementation cancels the timers that have not
// fired: their jobs are dropped unrun, and a task sleeping on one of them is destroyed.
class TimerScheduling {
public:
    virtual ~TimerScheduling() = default;

    // After `delay`, posts `job` to `executor`. A zero or negative delay never runs the job inside this
    // call: it fires as a job too. Thread safe.
    virtual TimerToken scheduleAfter(Duration delay, Executor& executor, Job job) = 0;

    // Suspends the current task for `delay`. True when the delay ran out; false when the task was
    // cancelled first (cancellation wakes it at once) or was already cancelled. A cancellation that
    // arrives after the delay ran out but before the task resumed also gives false.
    Task<bool> sleep(Duration delay);
};

}  // namespace quorvane

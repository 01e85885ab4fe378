#include "async/TimerScheduling.h"

#include <coroutine>
#include <utility>

#include "async/CancellationToken.h"
#include "async/TaskContext.h"

namespace quorvane {
namespace detail {

bool TimerState::claim(Status to) noexcept {
    Status expected = Status::pending;
    return status_.compare_exchange_strong(expected, to, std::memory_order_acq_rel);
}

void TimerState::fire() {
    if (claim(Status::fired)) executor_.post(std::move(job_));
}

bool TimerState::cancel() noexcept {
    if (!claim(Status::cancelled)) return false;
    Job dropped = std::move(job_);
    return true;
}

}  // namespace detail

namespace {

// Whichever comes first, the timer's job or the cancellation, claims the resumption.
struct SleepState {
    std::atomic<bool> claimed{false};
    bool completed = false;
    TaskContext* context = nullptr;
    std::coroutine_handle<> handle;

    bool claim() noexcept { return !claimed.exchange(true, std::memory_order_acq_rel); }
};

class SleepAwaiter {
public:
    SleepAwaiter(TimerScheduling& timers, Duration delay)
        : timers_(timers), delay_(delay), state_(std::make_shared<SleepState>()) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle) {
        TaskContext& context = detail::requireTaskContext();
        state_->context = &context;
        state_->handle = handle;
        // The job runs on the task's executor, so it resumes the task in place.
        timer_ = timers_.scheduleAfter(delay_, context.executor, [state = state_] {
            if (!state->claim()) return;
            state->completed = true;
            detail::resumeHere(*state->context, state->handle);
        });
        cancellation_ = context.token.onCancel([this] {
            if (!state_->claim()) return;
            timer_.cancel();
            detail::postResume(*state_->context, state_->handle);
        });
    }

    bool await_resume() {
        cancellation_.reset();
        return state_->completed;
    }

private:
    TimerScheduling& timers_;
    Duration delay_;
    std::shared_ptr<SleepState> state_;
    TimerToken timer_;
    CancellationRegistration cancellation_;
};

}  // namespace

Task<bool> TimerScheduling::sleep(Duration delay) {
    if (CancellationToken::current().isCancelled()) co_return false;
    co_return co_await SleepAwaiter(*this, delay);
}

}  // namespace quorvane

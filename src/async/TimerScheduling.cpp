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
    detail::Resumption resumption() const noexcept { return {*context, handle}; }
};

// The timer's job. It runs on the task's executor, so it resumes the task in place. Dropped unrun and
// unclaimed (the clock or the executor went away), it destroys the task, which nothing else can resume.
class SleepWake {
public:
    explicit SleepWake(std::shared_ptr<SleepState> state) noexcept : state_(std::move(state)) {}
    SleepWake(SleepWake&&) noexcept = default;
    ~SleepWake() {
        if (state_ && state_->claim()) detail::destroyTask(*state_->context);
    }

    void operator()() {
        const std::shared_ptr<SleepState> state = std::move(state_);
        if (!state->claim()) return;
        state->completed = true;
        state->resumption().resumeHere();
    }

private:
    std::shared_ptr<SleepState> state_;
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
        timer_ = timers_.scheduleAfter(delay_, context.executor, SleepWake(state_));
        cancellation_ = context.token.onCancel([this] {
            if (!state_->claim()) return;
            timer_.cancel();
            state_->resumption().post();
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

#pragma once

#include <coroutine>
#include <memory>
#include <mutex>
#include <utility>

#include "async/CancellationToken.h"
#include "async/TaskContext.h"

namespace quorvane::detail {

// A task suspended in a wait queue. It lives in the task's frame; the queue links it in place.
struct Waiter {
    TaskContext* context = nullptr;
    std::coroutine_handle<> handle;
    bool granted = false;
    bool queued = false;
    Waiter* previous = nullptr;
    Waiter* next = nullptr;
};

// A FIFO of suspended tasks behind one mutex, the common part of the gate and the event. Every waiter
// leaves it exactly once: granted by the owner, or failed by cancellation or by `close`, and is then
// resumed on its own executor. The owner keeps its own state under the same mutex.
class WaitQueue {
public:
    // Removes a waiter that is still queued and resumes it ungranted; nothing once it has left.
    void cancel(Waiter& waiter);

    // Fails every queued waiter and every later wait.
    void close();

protected:
    template <class State>
    friend class QueuedAwaiter;

    void pushLocked(Waiter& waiter);
    Waiter* popLocked();
    // Detaches the whole queue and returns its first waiter.
    Waiter* takeAllLocked();
    // Resumes a detached chain of waiters.
    static void resumeAll(Waiter* first, bool granted);
    static void resume(Waiter& waiter, bool granted);

    std::mutex mutex_;
    bool closed_ = false;

private:
    Waiter* head_ = nullptr;
    Waiter* tail_ = nullptr;
};

// Awaits a place in a wait queue: goes on at once when `State::tryProceedLocked()` allows it, else waits
// until granted, cancelled or closed. `await_resume` tells whether it was granted.
template <class State>
class QueuedAwaiter {
public:
    explicit QueuedAwaiter(std::shared_ptr<State> state) noexcept : state_(std::move(state)) {}
    QueuedAwaiter(QueuedAwaiter&&) = delete;

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> awaiting) {
        TaskContext& context = requireTaskContext();
        {
            std::lock_guard lock(state_->mutex_);
            if (state_->closed_) return false;
            if (state_->tryProceedLocked()) {
                waiter_.granted = true;
                return false;
            }
            waiter_.context = &context;
            waiter_.handle = awaiting;
            state_->pushLocked(waiter_);
        }
        // Registered after queueing: a cancellation already requested removes the waiter at once. Any
        // resumption posted meanwhile runs only after this job returns (executors are serial).
        cancellation_ = context.token.onCancel([this] { state_->cancel(waiter_); });
        return true;
    }

    bool await_resume() noexcept {
        cancellation_.reset();
        return waiter_.granted;
    }

protected:
    std::shared_ptr<State> state_;

private:
    Waiter waiter_;
    CancellationRegistration cancellation_;
};

}  // namespace quorvane::detail

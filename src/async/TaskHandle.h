#pragma once

#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "async/CancellationToken.h"
#include "async/Executor.h"
#include "async/Task.h"
#include "async/TaskContext.h"

namespace quorvane {
namespace detail {

struct NoValue {};

template <class T>
class SpawnState {
public:
    using Stored = std::conditional_t<std::is_void_v<T>, NoValue, T>;

    explicit SpawnState(Executor& executor) : context{executor, source.token()} {}

    template <class... V>
    void finish(std::exception_ptr error, V&&... value) {
        std::vector<Resumption> joiners;
        {
            std::lock_guard lock(mutex_);
            error_ = std::move(error);
            if (!error_) value_.emplace(std::forward<V>(value)...);
            done.store(true, std::memory_order_release);
            joiners.swap(joiners_);
        }
        for (Resumption& joiner : joiners) std::move(joiner).post();
    }

    // The task was destroyed before it ended, so it never will: the tasks that join it can never resume
    // either, and are destroyed too.
    void abandon() noexcept {
        std::vector<Resumption> joiners;
        {
            std::lock_guard lock(mutex_);
            if (done.load(std::memory_order_relaxed)) return;
            joiners.swap(joiners_);
        }
        // Dropped here, outside the lock: each destroys its task.
    }

    // False when the task already ended: the joiner goes on without suspending.
    bool addJoiner(TaskContext& context, std::coroutine_handle<> handle) {
        std::lock_guard lock(mutex_);
        if (done.load(std::memory_order_relaxed)) return false;
        joiners_.emplace_back(context, handle);
        return true;
    }

    T result() const {
        if (error_) std::rethrow_exception(error_);
        if constexpr (!std::is_void_v<T>) return *value_;
    }

    CancellationSource source;
    TaskContext context;
    std::atomic<bool> done{false};

private:
    std::mutex mutex_;
    std::vector<Resumption> joiners_;
    std::optional<Stored> value_;
    std::exception_ptr error_;
};

// The coroutine at the root of a spawned task: it awaits the task, records the outcome and frees its
// own frame (and with it the task's frames) when it ends.
struct SpawnedRoot {
    struct promise_type {
        SpawnedRoot get_return_object() noexcept {
            return {std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

// The root's hold on its task's state. Destroyed with the root frame: when the task ends, or when the
// task is destroyed before it ends (never started, or left waiting on what went away), which abandons it.
template <class T>
class RootHold {
public:
    explicit RootHold(std::shared_ptr<SpawnState<T>> state) noexcept : state_(std::move(state)) {}
    RootHold(RootHold&&) noexcept = default;
    ~RootHold() {
        if (state_) state_->abandon();
    }
    SpawnState<T>* operator->() const noexcept { return state_.get(); }

private:
    std::shared_ptr<SpawnState<T>> state_;
};

template <class T>
SpawnedRoot runSpawned(RootHold<T> state, Task<T> task) {
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            T value = co_await std::move(task);
            state->finish(nullptr, std::move(value));
            co_return;
        }
    } catch (...) {
        error = std::current_exception();
    }
    state->finish(std::move(error));
}

}  // namespace detail

// Shared handle of a spawned task. Copies refer to the same task. Dropping every handle does not cancel
// the task: it runs to its end and then frees its frames.
template <class T>
class TaskHandle {
public:
    // Requests cooperative cancellation of the task (its own token only). Thread safe.
    void cancel() const noexcept { state_->source.cancel(); }

    bool isDone() const noexcept { return state_->done.load(std::memory_order_acquire); }

    // `co_await handle.join()` waits for the task's end and gives its value (a copy) or rethrows its
    // exception. Any number of tasks may join at once; each resumes on its own executor. Joining is not
    // cancellable: a joiner that is cancelled keeps waiting, and the joined task is never cancelled by
    // it. A task destroyed before it ends (left waiting on what went away) takes its joiners with it.
    auto join() const {
        struct Awaiter {
            std::shared_ptr<detail::SpawnState<T>> state;
            bool await_ready() const noexcept { return state->done.load(std::memory_order_acquire); }
            bool await_suspend(std::coroutine_handle<> awaiting) const {
                return state->addJoiner(detail::requireTaskContext(), awaiting);
            }
            T await_resume() const { return state->result(); }
        };
        return Awaiter{state_};
    }
    auto operator co_await() const { return join(); }

private:
    template <class U>
    friend TaskHandle<U> spawn(Executor& executor, Task<U> task);

    explicit TaskHandle(std::shared_ptr<detail::SpawnState<T>> state) noexcept : state_(std::move(state)) {}

    std::shared_ptr<detail::SpawnState<T>> state_;
};

// Starts `task` as a job on `executor` (never inside this call), with a cancellation token of its own.
template <class T>
TaskHandle<T> spawn(Executor& executor, Task<T> task) {
    auto state = std::make_shared<detail::SpawnState<T>>(executor);
    detail::SpawnedRoot root = detail::runSpawned<T>(detail::RootHold<T>(state), std::move(task));
    state->context.root = root.handle;
    // Starts the task when run; dropped unrun, it destroys the unstarted frame.
    detail::Resumption(state->context, root.handle).post();
    return TaskHandle<T>(std::move(state));
}

}  // namespace quorvane

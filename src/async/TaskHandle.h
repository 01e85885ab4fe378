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
        std::vector<Joiner> joiners;
        {
            std::lock_guard lock(mutex_);
            error_ = std::move(error);
            if (!error_) value_.emplace(std::forward<V>(value)...);
            done.store(true, std::memory_order_release);
            joiners.swap(joiners_);
        }
        for (auto [context, handle] : joiners) postResume(*context, handle);
    }

    // False when the task already ended: the joiner goes on without suspending.
    bool addJoiner(TaskContext& context, std::coroutine_handle<> handle) {
        std::lock_guard lock(mutex_);
        if (done.load(std::memory_order_relaxed)) return false;
        joiners_.push_back({&context, handle});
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
    struct Joiner {
        TaskContext* context;
        std::coroutine_handle<> handle;
    };

    std::mutex mutex_;
    std::vector<Joiner> joiners_;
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

template <class T>
SpawnedRoot runSpawned(std::shared_ptr<SpawnState<T>> state, Task<T> task) {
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

// Starts a spawned root when run; destroys the unstarted frame when dropped without running.
class StartJob {
public:
    StartJob(TaskContext& context, std::coroutine_handle<> root) noexcept : context_(&context), root_(root) {}
    StartJob(StartJob&& other) noexcept : context_(other.context_), root_(std::exchange(other.root_, {})) {}
    StartJob& operator=(StartJob&&) = delete;
    ~StartJob() {
        if (root_) root_.destroy();
    }
    void operator()() { resumeHere(*context_, std::exchange(root_, {})); }

private:
    TaskContext* context_;
    std::coroutine_handle<> root_;
};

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
    // it.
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
    detail::SpawnedRoot root = detail::runSpawned<T>(state, std::move(task));
    executor.post(detail::StartJob(state->context, root.handle));
    return TaskHandle<T>(std::move(state));
}

}  // namespace quorvane

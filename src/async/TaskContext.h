#pragma once

#include <coroutine>

#include "async/CancellationToken.h"
#include "async/Executor.h"

namespace quorvane {

// What a spawned task carries: the executor it runs on and its own cancellation token. Tasks awaited
// from a spawned task share it.
struct TaskContext {
    Executor& executor;
    CancellationToken token;
};

namespace detail {

// The context of the spawned task whose code is running on this thread, or null.
TaskContext* currentTaskContext() noexcept;

// As above; throws std::logic_error outside a spawned task (a primitive awaited from foreign code).
TaskContext& requireTaskContext();

// Makes `context` current on this thread for its lifetime.
class CurrentTaskScope {
public:
    explicit CurrentTaskScope(TaskContext* context) noexcept;
    ~CurrentTaskScope();
    CurrentTaskScope(const CurrentTaskScope&) = delete;
    CurrentTaskScope& operator=(const CurrentTaskScope&) = delete;

private:
    TaskContext* previous_;
};

// Resumes a suspended task here, with its context current. Call it from a job on the task's executor.
void resumeHere(TaskContext& context, std::coroutine_handle<> handle);

// Posts a job that resumes a suspended task on its own executor.
void postResume(TaskContext& context, std::coroutine_handle<> handle);

}  // namespace detail

// `co_await currentCancellationToken()`: the current task's token (never suspends).
struct CurrentCancellationToken {
    bool await_ready() const noexcept { return true; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    CancellationToken await_resume() const noexcept { return CancellationToken::current(); }
};
inline CurrentCancellationToken currentCancellationToken() noexcept {
    return {};
}

// `co_await isTaskCancelled()`: whether the current task was asked to cancel (never suspends).
struct TaskCancelledQuery {
    bool await_ready() const noexcept { return true; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    bool await_resume() const noexcept { return CancellationToken::current().isCancelled(); }
};
inline TaskCancelledQuery isTaskCancelled() noexcept {
    return {};
}

}  // namespace quorvane

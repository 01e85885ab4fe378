#pragma once

#include <coroutine>
#include <utility>

#include "async/CancellationToken.h"
#include "async/Executor.h"

namespace quorvane {

// What a spawned task carries: the executor it runs on, its own cancellation token and its root frame.
// Tasks awaited from a spawned task share it.
struct TaskContext {
    Executor& executor;
    CancellationToken token;
    // The frame at the root of the task; destroying it destroys every frame of the task.
    std::coroutine_handle<> root{};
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

// Ends a suspended task that nothing can resume any more: destroys its frames from the root down, with
// all they hold. The context may be gone when this returns.
void destroyTask(TaskContext& context) noexcept;

// The right to resume one suspended task: whoever holds it is the only one that can. Whoever would
// resume the task holds it, so that a task never outlives what it waits on: when it is dropped without
// resuming (its job was never run because the executor, pool or clock holding it went away), the task is
// destroyed. Move-only.
class Resumption {
public:
    Resumption() noexcept = default;
    Resumption(TaskContext& context, std::coroutine_handle<> handle) noexcept
        : context_(&context), handle_(handle) {}
    Resumption(Resumption&& other) noexcept
        : context_(other.context_), handle_(std::exchange(other.handle_, {})) {}
    Resumption& operator=(Resumption&& other) noexcept {
        if (this != &other) {
            drop();
            context_ = other.context_;
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Resumption() { drop(); }

    // Resumes the task here, with its context current. Call it from a job on the task's executor.
    void resumeHere() &&;

    // Posts a job that resumes the task on its own executor; the job holds the right.
    void post() &&;

private:
    void drop() noexcept {
        if (std::exchange(handle_, {})) destroyTask(*context_);
    }

    TaskContext* context_ = nullptr;
    std::coroutine_handle<> handle_;
};

// Resumes a suspended task here, with its context current. Call it from a job on the task's executor.
void resumeHere(TaskContext& context, std::coroutine_handle<> handle);

// Posts a job that resumes a suspended task on its own executor. Dropped unrun, the job destroys the task.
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

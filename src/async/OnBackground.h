#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "async/BackgroundPool.h"
#include "async/TaskContext.h"

namespace quorvane {

// Awaitable of `onBackground`.
template <class Fn>
class BackgroundCall {
public:
    using Result = std::invoke_result_t<Fn&>;
    static_assert(!std::is_reference_v<Result>, "background work returns values, not references");

    BackgroundCall(BackgroundPool& pool, Fn fn) : pool_(pool), fn_(std::move(fn)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting) {
        // The job holds the task's resumption: a pool that drops it unrun destroys the task.
        pool_.submit(
            [this, resumption = detail::Resumption(detail::requireTaskContext(), awaiting)]() mutable {
                try {
                    if constexpr (std::is_void_v<Result>) {
                        std::invoke(fn_);
                    } else {
                        value_.emplace(std::invoke(fn_));
                    }
                } catch (...) {
                    error_ = std::current_exception();
                }
                std::move(resumption).post();
            });
    }

    Result await_resume() {
        if (error_) std::rethrow_exception(error_);
        if constexpr (!std::is_void_v<Result>) return std::move(*value_);
    }

private:
    using Stored = std::conditional_t<std::is_void_v<Result>, bool, Result>;

    BackgroundPool& pool_;
    Fn fn_;
    std::optional<Stored> value_;
    std::exception_ptr error_;
};

// `co_await onBackground(pool, fn)` runs `fn` on `pool` and resumes the awaiting task on its own
// executor with fn's value, or rethrows its exception there. Not cancellable: a blocking call cannot be
// interrupted, so the task waits for it and checks its own state afterwards.
template <class Fn>
[[nodiscard]] BackgroundCall<std::decay_t<Fn>> onBackground(BackgroundPool& pool, Fn&& fn) {
    return BackgroundCall<std::decay_t<Fn>>(pool, std::forward<Fn>(fn));
}

}  // namespace quorvane

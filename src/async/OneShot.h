#pragma once

#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "async/TaskContext.h"

namespace quorvane {

// A value delivered once, from any thread, to one awaiting task: the bridge from callback code to a
// task. Copies share one state, so a callback can hold a copy while the task awaits another.
//
// Only the first `resume` counts; later ones are ignored and return false. The awaiting task always
// resumes through a job on its own executor, also when the value was there before it awaited. A OneShot
// may be awaited once; a second await throws std::logic_error. Awaiting is not cancellable: to end the
// wait on cancellation, resume it from a cancellation handler.
template <class T>
class OneShot {
public:
    OneShot() : state_(std::make_shared<State>()) {}

    // Thread safe.
    bool resume(T value) const {
        TaskContext* context = nullptr;
        std::coroutine_handle<> handle;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->value) return false;
            state_->value.emplace(std::move(value));
            context = std::exchange(state_->context, nullptr);
            handle = state_->handle;
        }
        if (context != nullptr) detail::postResume(*context, handle);
        return true;
    }

    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> awaiting) const {
                TaskContext& context = detail::requireTaskContext();
                {
                    std::lock_guard lock(state->mutex);
                    if (state->awaited) throw std::logic_error("a OneShot is awaited once");
                    state->awaited = true;
                    if (!state->value) {
                        state->context = &context;
                        state->handle = awaiting;
                        return;
                    }
                }
                detail::postResume(context, awaiting);
            }
            T await_resume() const { return std::move(*state->value); }
        };
        return Awaiter{state_};
    }

private:
    struct State {
        std::mutex mutex;
        std::optional<T> value;
        bool awaited = false;
        TaskContext* context = nullptr;
        std::coroutine_handle<> handle;
    };

    std::shared_ptr<State> state_;
};

}  // namespace quorvane

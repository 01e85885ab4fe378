#pragma once

#include <memory>
#include <optional>

#include "async/WaitQueue.h"

namespace quorvane {
namespace detail {

class GateState final : public WaitQueue {
public:
    bool tryProceedLocked() noexcept;
    void release();

private:
    bool held_ = false;
};

}  // namespace detail

// A first-in-first-out asynchronous mutex. Release hands the gate straight to the oldest waiter, so no
// later arrival can overtake it. Thread safe.
//
//     auto guard = co_await gate.acquire();
//     if (!guard) co_return;  // cancelled while waiting, or the gate is gone
//
// An acquire that finds the gate free goes on at once. A waiting acquire ends empty when its task is
// cancelled (the task leaves the queue) or when the gate is destroyed; otherwise it ends with a guard
// that holds the gate until it is released or destroyed. Waiters resume on their own executors.
class AsyncGate {
public:
    // Holds the gate. Movable; destroying it or calling `release` lets the oldest waiter in.
    class Guard {
    public:
        Guard(Guard&&) noexcept = default;
        Guard& operator=(Guard&& other) noexcept {
            if (this != &other) {
                release();
                state_ = std::move(other.state_);
            }
            return *this;
        }
        ~Guard() { release(); }

        void release() {
            if (auto state = std::move(state_)) state->release();
        }

    private:
        friend class AsyncGate;
        explicit Guard(std::shared_ptr<detail::GateState> state) noexcept : state_(std::move(state)) {}

        std::shared_ptr<detail::GateState> state_;
    };

    AsyncGate() : state_(std::make_shared<detail::GateState>()) {}
    // Fails every waiter: each resumes with an empty result.
    ~AsyncGate() { state_->close(); }
    AsyncGate(const AsyncGate&) = delete;
    AsyncGate& operator=(const AsyncGate&) = delete;

    [[nodiscard]] auto acquire() {
        struct Awaiter : detail::QueuedAwaiter<detail::GateState> {
            using QueuedAwaiter::QueuedAwaiter;
            std::optional<Guard> await_resume() noexcept {
                if (!QueuedAwaiter::await_resume()) return std::nullopt;
                return Guard(state_);
            }
        };
        return Awaiter(state_);
    }

private:
    std::shared_ptr<detail::GateState> state_;
};

}  // namespace quorvane

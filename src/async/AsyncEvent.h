#pragma once

#include <memory>

#include "async/WaitQueue.h"

namespace quorvane {
namespace detail {

class EventState final : public WaitQueue {
public:
    bool tryProceedLocked() const noexcept { return set_; }
    void set();
    void reset();
    bool isSet();

private:
    bool set_ = false;
};

}  // namespace detail

// A manual-reset event. `set` wakes every waiter and lets later waits through until `reset`. Thread safe.
class AsyncEvent {
public:
    AsyncEvent() : state_(std::make_shared<detail::EventState>()) {}
    // Fails every waiter: each resumes with false.
    ~AsyncEvent() { state_->close(); }
    AsyncEvent(const AsyncEvent&) = delete;
    AsyncEvent& operator=(const AsyncEvent&) = delete;

    void set() { state_->set(); }
    void reset() { state_->reset(); }
    bool isSet() const { return state_->isSet(); }

    // `co_await event.wait()`: true once the event is set (at once when it already is); false when the
    // task is cancelled while waiting or the event is destroyed. Waiters resume on their own executors.
    [[nodiscard]] detail::QueuedAwaiter<detail::EventState> wait() {
        return detail::QueuedAwaiter<detail::EventState>(state_);
    }

private:
    std::shared_ptr<detail::EventState> state_;
};

}  // namespace quorvane

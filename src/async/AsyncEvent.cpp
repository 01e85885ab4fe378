/*
 * Sets and clears the event's flag under the wait queue's mutex; `set` detaches the waiters under
 * that lock but resumes them after releasing it.
 */
#include "async/AsyncEvent.h"

namespace quorvane::detail {

void EventState::set() {
    Waiter* first = nullptr;
    {
        std::lock_guard lock(mutex_);
        set_ = true;
        first = takeAllLocked();
    }
    resumeAll(first, true);
}

void EventState::reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool EventState::isSet() {
    std::lock_guard lock(mutex_);
    return set_;
}

}  // namespace quorvane::detail

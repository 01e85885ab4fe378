/*
 * Links waiters in arrival order and hands them back by posting their coroutine handles. Unlinking
 * happens under the mutex and clears `queued`, which settles races: whichever of cancel, close or
 * a pop unlinks a waiter first decides its result. Both cancel and close resume only after
 * unlocking.
 */
#include "async/WaitQueue.h"

namespace quorvane::detail {

void WaitQueue::cancel(Waiter& waiter) {
    {
        std::lock_guard lock(mutex_);
        if (!waiter.queued) return;
        if (waiter.previous != nullptr)
            waiter.previous->next = waiter.next;
        else
            head_ = waiter.next;
        if (waiter.next != nullptr)
            waiter.next->previous = waiter.previous;
        else
            tail_ = waiter.previous;
        waiter.queued = false;
    }
    resume(waiter, false);
}

void WaitQueue::close() {
    Waiter* first = nullptr;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        first = takeAllLocked();
    }
    resumeAll(first, false);
}

void WaitQueue::pushLocked(Waiter& waiter) {
    waiter.queued = true;
    waiter.previous = tail_;
    waiter.next = nullptr;
    if (tail_ != nullptr)
        tail_->next = &waiter;
    else
        head_ = &waiter;
    tail_ = &waiter;
}

Waiter* WaitQueue::popLocked() {
    Waiter* first = head_;
    if (first == nullptr) return nullptr;
    head_ = first->next;
    if (head_ != nullptr)
        head_->previous = nullptr;
    else
        tail_ = nullptr;
    first->queued = false;
    return first;
}

Waiter* WaitQueue::takeAllLocked() {
    Waiter* first = head_;
    // Clearing `queued` makes a later cancel return without touching the links. The `next` links
    // stay intact because resumeAll walks them.
    for (Waiter* waiter = first; waiter != nullptr; waiter = waiter->next) waiter->queued = false;
    head_ = tail_ = nullptr;
    return first;
}

void WaitQueue::resumeAll(Waiter* first, bool granted) {
    while (first != nullptr) {
        // Read the link first: once resumed, the waiter's frame may be gone.
        Waiter* next = first->next;
        resume(*first, granted);
        first = next;
    }
}

void WaitQueue::resume(Waiter& waiter, bool granted) {
    // Written before posting: once posted, the waiter may run on another thread, read the result
    // and end its frame.
    waiter.granted = granted;
    postResume(*waiter.context, waiter.handle);
}

}  // namespace quorvane::detail

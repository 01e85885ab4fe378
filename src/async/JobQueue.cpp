/*
 * Guards a deque with one mutex and runs or destroys jobs only outside it, so a job may push to
 * the same queue without deadlocking.
 */
#include "async/JobQueue.h"

#include <utility>

namespace quorvane {

JobQueue::~JobQueue() {
    for (;;) {
        std::deque<Job> left;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) return;
            // The swapped-out jobs die at the end of this pass, after unlocking; the next pass
            // collects what they pushed.
            left.swap(jobs_);
        }
    }
}

void JobQueue::push(Job job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

bool JobQueue::runOne() {
    Job job;
    {
        std::lock_guard lock(mutex_);
        if (jobs_.empty()) return false;
        job = std::move(jobs_.front());
        jobs_.pop_front();
    }
    job();
    return true;
}

std::size_t JobQueue::runAll() {
    std::size_t count = 0;
    while (runOne()) ++count;
    return count;
}

std::size_t JobQueue::size() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

}  // namespace quorvane

#pragma once

#include <cstddef>
#include <deque>
#include <mutex>

#include "async/Executor.h"

namespace quorvane {

// A thread-safe FIFO of jobs that someone runs by hand; the core of the manual executor and pool.
class JobQueue {
public:
    JobQueue() = default;
    // Drops the jobs left unrun, and those that dropping them pushes (a dropped job may end a task, and
    // its frames may post on their way out).
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    void push(Job job);

    // Runs the oldest job outside the lock; false when there was none.
    bool runOne();

    // Runs jobs, including those pushed meanwhile, until none is left; returns how many ran.
    std::size_t runAll();

    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::deque<Job> jobs_;
};

}  // namespace quorvane

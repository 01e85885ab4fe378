/*
 * Worker threads take jobs from one shared queue, oldest first, and sleep on a condition variable
 * while it is empty. Stopping sets flags under the queue's mutex, wakes every worker and joins
 * them.
 */
#include "async/ThreadBackgroundPool.h"

#include <stdexcept>
#include <utility>

namespace quorvane {

ThreadBackgroundPool::ThreadBackgroundPool(std::size_t threadCount) {
    if (threadCount == 0) throw std::invalid_argument("ThreadBackgroundPool needs at least one thread");
    threads_.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) threads_.emplace_back([this] { work(); });
}

ThreadBackgroundPool::~ThreadBackgroundPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
}

void ThreadBackgroundPool::abandonQueuedJobs() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        abandoned_ = true;
    }
    wake_.notify_all();
    // Joined threads stop being joinable, so the destructor can still run after this call.
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
}

void ThreadBackgroundPool::submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void ThreadBackgroundPool::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // With only stopping_ set, three queued jobs are all still run before the workers
            // leave; abandoned_ makes them leave at once.
            if (jobs_.empty() || abandoned_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Run outside the lock, so a job can submit more jobs and other workers are not held up.
        job();
    }
}

}  // namespace quorvane

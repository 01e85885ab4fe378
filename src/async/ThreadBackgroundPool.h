#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "async/BackgroundPool.h"

namespace quorvane {

// A fixed set of worker threads. Destruction runs every job already submitted, then joins the threads.
class ThreadBackgroundPool final : public BackgroundPool {
public:
    // Throws std::invalid_argument for zero threads.
    explicit ThreadBackgroundPool(std::size_t threadCount);
    ~ThreadBackgroundPool() override;
    ThreadBackgroundPool(const ThreadBackgroundPool&) = delete;
    ThreadBackgroundPool& operator=(const ThreadBackgroundPool&) = delete;

    void submit(Job job) override;

    // Stops at once, for a process about to end without returning to its event loop: the jobs running
    // end and the threads are joined; the jobs queued or submitted from now on never run (they are only
    // dropped with the pool). Main thread.
    void abandonQueuedJobs();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    bool abandoned_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace quorvane

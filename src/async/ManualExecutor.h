#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <utility>

#include "async/Executor.h"
#include "async/JobQueue.h"

namespace quorvane {

// A main executor driven by hand, for tests. `post` may be called from any thread; the thread that
// calls `runOne` or `runUntilIdle` becomes the executor's current thread (initially the creating one).
class ManualExecutor final : public MainExecutor {
public:
    ManualExecutor() : owner_(std::this_thread::get_id()) {}

    void post(Job job) override { jobs_.push(std::move(job)); }
    bool isCurrentThread() const override { return owner_.load() == std::this_thread::get_id(); }

    // Runs the oldest queued job; false when there was none.
    bool runOne() {
        owner_.store(std::this_thread::get_id());
        return jobs_.runOne();
    }

    // Runs jobs, including those posted meanwhile, until the queue is empty; returns how many ran.
    std::size_t runUntilIdle() {
        owner_.store(std::this_thread::get_id());
        return jobs_.runAll();
    }

    std::size_t pendingCount() const { return jobs_.size(); }

private:
    JobQueue jobs_;
    std::atomic<std::thread::id> owner_;
};

}  // namespace quorvane

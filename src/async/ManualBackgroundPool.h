#pragma once

#include <cstddef>
#include <utility>

#include "async/BackgroundPool.h"
#include "async/JobQueue.h"

namespace quorvane {

// Queues jobs until the test runs them, so a blocking call can be held pending. For tests. `submit` may
// be called from any thread.
class ManualBackgroundPool final : public BackgroundPool {
public:
    void submit(Job job) override { jobs_.push(std::move(job)); }

    // Runs the oldest queued job; false when there was none.
    bool runOne() { return jobs_.runOne(); }

    // Runs jobs, including those submitted meanwhile, until none is left; returns how many ran.
    std::size_t runAll() { return jobs_.runAll(); }

    std::size_t pendingCount() const { return jobs_.size(); }

private:
    JobQueue jobs_;
};

}  // namespace quorvane

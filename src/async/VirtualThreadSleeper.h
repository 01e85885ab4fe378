#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "async/Executor.h"
#include "async/ThreadSleeping.h"
#include "async/VirtualClock.h"

namespace quorvane {

// Blocking sleeps in virtual time, for tests: a sleeping thread waits until the test has moved the clock
// past its wake-up time. Each sleep is a timer of the clock, so `VirtualClock::nextDeadline` names the next
// wake-up and `advanceTo` it wakes exactly the sleepers due then.
//
// The test moves time once every announced piece of work is asleep (`waitUntilQuiet`).
class VirtualThreadSleeper final : public ThreadSleeping {
public:
    explicit VirtualThreadSleeper(VirtualClock& clock) : clock_(clock) {}
    VirtualThreadSleeper(const VirtualThreadSleeper&) = delete;
    VirtualThreadSleeper& operator=(const VirtualThreadSleeper&) = delete;

    void sleep(Duration duration) override;
    void enterWork() override;
    void leaveWork() override;
    void waitForWork(const std::function<void()>& wait) override;

    // Blocks the test's thread until at least as many threads sleep as pieces of work are announced (none
    // announced: at once). False when that did not happen within `patience` of real time.
    bool waitUntilQuiet(std::chrono::milliseconds patience = std::chrono::seconds(20));

    std::size_t sleepingCount() const;
    std::size_t workCount() const;
    // Sleeps begun in all.
    std::size_t sleepCount() const;

private:
    // Runs timer jobs inside `VirtualClock::advance`, on the advancing thread.
    class InlineExecutor final : public Executor {
    public:
        void post(Job job) override { job(); }
    };

    VirtualClock& clock_;
    InlineExecutor wakeExecutor_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t work_ = 0;
    std::size_t sleeping_ = 0;
    std::size_t sleeps_ = 0;
};

}  // namespace quorvane

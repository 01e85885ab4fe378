/*
 * Tests a single-use value channel between a resumer and one awaiting task. The first case lets
 * several threads compete to deliver a value to a task on the main thread's executor; the second
 * delivers before the task awaits and steps the executor job by job.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AsyncTestSupport.h"
#include "async/ManualExecutor.h"
#include "async/OneShot.h"
#include "async/TaskHandle.h"

namespace quorvane {
namespace {

using testing::runToEnd;

TEST(OneShot, ManyThreadsRaceToResumeItAndExactlyOneValueArrivesOnTheMainThread) {
    constexpr int threadCount = 8;
    testing::WaitingExecutor executor;
    OneShot<int> shot;
    bool awaited = false;
    int received = -1;
    std::thread::id resumedOn;
    // The coroutine takes parameters instead of captures because the lambda object dies at the end
    // of this statement, before the body has to run.
    spawn(executor,
          [](OneShot<int> shot, bool* awaited, int* received, std::thread::id* resumedOn) -> Task<void> {
              *received = co_await shot;
              *resumedOn = std::this_thread::get_id();
              *awaited = true;
          }(shot, &awaited, &received, &resumedOn));

    // The extra place is for the main thread, which releases all the racers together.
    std::latch start(threadCount + 1);
    std::atomic<int> winner = -1;
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            if (shot.resume(i)) {
                int expected = -1;
                // Only the first exchange finds -1, so a second successful resume is reported
                // here.
                EXPECT_TRUE(winner.compare_exchange_strong(expected, i)) << "a second resume succeeded";
            }
        });
    }
    start.arrive_and_wait();  // the task may start before or after the threads resume it
    executor.runUntil([&] { return awaited; });
    for (auto& thread : threads) thread.join();

    // A thread records itself as winner after resume returns, possibly later than the task
    // finishes, so the joins must come before this comparison.
    EXPECT_EQ(received, winner.load());
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
    EXPECT_FALSE(shot.resume(99));
}

TEST(OneShot, AwaitingAfterTheValueArrivedStillResumesThroughAJob) {
    ManualExecutor executor;
    OneShot<std::string> shot;
    EXPECT_TRUE(shot.resume("ready"));
    EXPECT_FALSE(shot.resume("ignored"));

    std::vector<std::string> log;
    auto task = spawn(executor, [](OneShot<std::string> shot, std::vector<std::string>* log) -> Task<void> {
        log->push_back("before");
        log->push_back(co_await shot);
    }(shot, &log));
    executor.runOne();
    EXPECT_EQ(log, std::vector<std::string>{"before"});
    // The first job stopped at the await although the value was there; this second job delivers
    // it.
    executor.runOne();
    EXPECT_EQ(log, (std::vector<std::string>{"before", "ready"}));

    auto second = spawn(
        executor, [](OneShot<std::string> shot) -> Task<std::string> { co_return co_await shot; }(shot));
    // The value was already consumed, so a second await fails and its exception surfaces through
    // the handle.
    EXPECT_THROW(runToEnd(executor, second), std::logic_error);
}

}  // namespace
}  // namespace quorvane

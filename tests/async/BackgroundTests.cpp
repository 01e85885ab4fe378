/*
 * Checks how blocking work leaves an executor and comes back: onBackground runs a function on a
 * pool and resumes the awaiting coroutine through its executor with the value or exception, and
 * SerialActor runs functions on a pool one after another. Tests with real threads use
 * WaitingExecutor, which blocks the test thread until a resumption is posted. The inline and
 * manual pools fix the moment the function runs, so the order can be checked step by step.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "AsyncTestSupport.h"
#include "async/InlineBackgroundPool.h"
#include "async/ManualBackgroundPool.h"
#include "async/ManualExecutor.h"
#include "async/OnBackground.h"
#include "async/SerialActor.h"
#include "async/TaskHandle.h"
#include "async/ThreadBackgroundPool.h"

namespace quorvane {
namespace {

using testing::runToEnd;

struct Threads {
    std::thread::id work;
    std::thread::id resumed;
    std::thread::id failureResumed;
    bool done = false;
};

// Writes to threads only from the coroutine, after each resumption; the pool's functions just
// return or throw. done is set last because the test's executor loop ends on it.
Task<void> workOnBackground(BackgroundPool* pool, Threads* threads) {
    threads->work = co_await onBackground(*pool, [] { return std::this_thread::get_id(); });
    threads->resumed = std::this_thread::get_id();
    try {
        co_await onBackground(*pool, [] { throw std::runtime_error("blocking call failed"); });
        ADD_FAILURE() << "the exception was lost";
    } catch (const std::runtime_error&) {
        threads->failureResumed = std::this_thread::get_id();
    }
    threads->done = true;
}

TEST(OnBackground, RunsOnAPoolThreadAndResumesOnTheMainExecutorWithValueOrException) {
    // Declared before the pool and so destroyed after it, as the pool's jobs post resumptions
    // here.
    testing::WaitingExecutor executor;
    ThreadBackgroundPool pool(2);
    Threads threads;
    spawn(executor, workOnBackground(&pool, &threads));
    executor.runUntil([&] { return threads.done; });
    EXPECT_NE(threads.work, std::this_thread::get_id());
    EXPECT_EQ(threads.resumed, std::this_thread::get_id());
    EXPECT_EQ(threads.failureResumed, std::this_thread::get_id());
}

Task<int> fortyTwoOnBackground(BackgroundPool* pool) {
    co_return co_await onBackground(*pool, [] { return 42; });
}

TEST(OnBackground, ResumesThroughTheExecutorEvenWhenThePoolRunsInline) {
    ManualExecutor executor;
    InlineBackgroundPool pool;
    auto task = spawn(executor, fortyTwoOnBackground(&pool));
    // Runs the coroutine up to its await. The inline pool calls the function within that step, but
    // the resumption is a further job, so the task is not done yet.
    executor.runOne();
    EXPECT_FALSE(task.isDone()) << "resumed inside the pool's submit";
    EXPECT_EQ(runToEnd(executor, task), 42);
}

TEST(OnBackground, AManualPoolHoldsTheCallPendingEvenThroughCancellation) {
    ManualExecutor executor;
    ManualBackgroundPool pool;
    auto task = spawn(executor, fortyTwoOnBackground(&pool));
    executor.runUntilIdle();
    // Cancelling does not cut the await short: the coroutine stays suspended until its function
    // has run, and then still gets the 42.
    task.cancel();
    executor.runUntilIdle();
    EXPECT_FALSE(task.isDone());
    EXPECT_EQ(pool.pendingCount(), 1u);

    EXPECT_EQ(pool.runAll(), 1u);
    EXPECT_EQ(runToEnd(executor, task), 42);
}

// A process ending at once stops its pool: what ran before stays done, and nothing submitted afterwards
// runs, not even when the pool is destroyed (which otherwise runs every job still queued).
TEST(ThreadBackgroundPool, AbandonedPoolRunsNothingMoreEvenWhenDestroyed) {
    std::atomic<int> before = 0;
    std::atomic<int> after = 0;
    {
        // Scoped in a block so that the destructor has finished before the counters are read.
        ThreadBackgroundPool pool(2);
        std::promise<void> ran;
        pool.submit([&] {
            ++before;
            ran.set_value();
        });
        // Without this wait the first job might still be queued when the pool is abandoned, and
        // before could stay 0.
        ran.get_future().wait();
        pool.abandonQueuedJobs();
        pool.submit([&] { ++after; });
        pool.abandonQueuedJobs();  // a second call finds the threads joined
    }
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 0);
}

TEST(SerialActor, RunsOneFunctionAtATimeInStartOrderOnThePool) {
    constexpr int runs = 64;
    testing::WaitingExecutor executor;
    ThreadBackgroundPool pool(4);
    SerialActor actor(pool);
    std::vector<int> order;  // unguarded on purpose: only the strand's serial order protects it
    std::atomic<int> active = 0;
    std::atomic<bool> overlapped = false;
    int finished = 0;
    for (int i = 0; i < runs; ++i) {
        // The coroutine lambda captures nothing and takes pointers instead, because the closure is
        // gone once spawn returns while the task is still running.
        spawn(executor,
              [](SerialActor* actor, int i, std::vector<int>* order, std::atomic<int>* active,
                 std::atomic<bool>* overlapped, int* finished) -> Task<void> {
                  const int echoed = co_await actor->run([=] {
                      // fetch_add gives the count before the addition: 0 when this function is
                      // alone, more when another is still inside.
                      if (active->fetch_add(1) != 0) overlapped->store(true);
                      order->push_back(i);
                      active->fetch_sub(1);
                      return i;
                  });
                  // Returning i ties each result to its caller, so swapped results would show.
                  EXPECT_EQ(echoed, i);
                  ++*finished;
              }(&actor, i, &order, &active, &overlapped, &finished));
    }
    // finished is a plain int because the coroutines resume on this thread, inside runUntil.
    executor.runUntil([&] { return finished == runs; });
    EXPECT_FALSE(overlapped.load());
    ASSERT_EQ(order.size(), static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) EXPECT_EQ(order[i], i);
}

}  // namespace
}  // namespace quorvane

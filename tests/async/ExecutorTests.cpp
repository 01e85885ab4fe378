/*
 * Checks an executor that runs queued jobs when told to, and a move-only callable wrapper. The
 * executor tests compare job order and counts, then let another thread run the queue to see which
 * thread it reports as current. The wrapper test pushes a callable with unique state through
 * moves, clearing and replacement, counting owners of a shared pointer to prove each copy is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "async/ManualExecutor.h"
#include "async/UniqueFunction.h"

namespace quorvane {
namespace {

TEST(ManualExecutor, RunsJobsInPostOrderIncludingJobsPostedWhileRunning) {
    ManualExecutor executor;
    std::vector<int> order;
    executor.post([&] {
        order.push_back(1);
        // Posted from inside job 1, this goes behind the job already queued, so 3 comes after 2
        // and runUntilIdle counts three jobs although two were pending.
        executor.post([&] { order.push_back(3); });
    });
    executor.post([&] { order.push_back(2); });
    EXPECT_EQ(executor.pendingCount(), 2u);
    EXPECT_EQ(executor.runUntilIdle(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(executor.runOne());
}

TEST(ManualExecutor, TheThreadThatRunsItIsCurrent) {
    ManualExecutor executor;
    EXPECT_TRUE(executor.isCurrentThread());
    std::thread([&] {
        EXPECT_FALSE(executor.isCurrentThread());
        executor.post([] {});
        executor.runUntilIdle();
        EXPECT_TRUE(executor.isCurrentThread());
    }).join();
    EXPECT_FALSE(executor.isCurrentThread());
}

// A move-only capture padded to `Padding` bytes: small ones are stored inline, large ones on the heap.
template <std::size_t Padding>
struct Counted {
    std::unique_ptr<int> calls = std::make_unique<int>(0);
    std::shared_ptr<int> alive;
    std::array<char, Padding> padding{};
    // Each call adds a growing count: f(10) gives 11, and h(10) gives 12 only if the counter moved
    // along.
    int operator()(int x) { return x + ++*calls; }
};

template <class Callable>
void checkSurvivesMovesAndIsDestroyedOnce() {
    auto alive = std::make_shared<int>(0);
    {
        Callable callable;
        callable.alive = alive;
        UniqueFunction<int(int)> f(std::move(callable));
        EXPECT_EQ(f(10), 11);
        UniqueFunction<int(int)> g(std::move(f));
        EXPECT_FALSE(f);
        UniqueFunction<int(int)> h;
        h = std::move(g);
        EXPECT_EQ(h(10), 12) << "state must travel with the callable";
        // Two owners are the local pointer and the callable now in h; a moved-from wrapper still
        // holding one would raise this.
        EXPECT_EQ(alive.use_count(), 2);
        h = nullptr;
        EXPECT_EQ(alive.use_count(), 1);
        h = Callable{};
    }
    EXPECT_EQ(alive.use_count(), 1);
}

TEST(UniqueFunction, KeepsMoveOnlyStateAcrossMovesInlineAndOnTheHeap) {
    checkSurvivesMovesAndIsDestroyedOnce<Counted<1>>();
    checkSurvivesMovesAndIsDestroyedOnce<Counted<256>>();
    UniqueFunction<void()> empty;
    EXPECT_THROW(empty(), std::bad_function_call);
}

}  // namespace
}  // namespace quorvane

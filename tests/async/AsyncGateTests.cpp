/*
 * Checks a gate that one coroutine holds at a time and passes on in arrival order. The tests spawn
 * enter tasks, which write their name to a log once they own the gate, so the log shows the order
 * of ownership. An event keeps the first holder inside until the queue behind it is built, and the
 * manual executor runs jobs in posting order, which makes each hand-over repeatable. The rest
 * covers exceptions, cancellation and a gate destroyed before its users.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AsyncTestSupport.h"
#include "async/AsyncEvent.h"
#include "async/AsyncGate.h"
#include "async/ManualExecutor.h"
#include "async/TaskHandle.h"

namespace quorvane {
namespace {

using testing::runToEnd;

// Acquires the gate, logs it, and holds it until `release` is set (when given).
Task<bool> enter(AsyncGate* gate, std::vector<std::string>* log, std::string name,
                 AsyncEvent* release = nullptr) {
    // The guard lives in the coroutine frame, so the gate is freed when the coroutine ends, after
    // the wait below. An empty guard means the wait for the gate failed, and then nothing is
    // logged.
    auto guard = co_await gate->acquire();
    if (!guard) co_return false;
    log->push_back(name);
    if (release != nullptr) co_await release->wait();
    co_return true;
}

class GateTest : public ::testing::Test {
protected:
    // Spawns the first holder, who keeps the gate until `release` is set.
    TaskHandle<bool> hold() {
        auto holder = spawn(executor, enter(&gate, &log, "holder", &release));
        executor.runUntilIdle();
        return holder;
    }

    ManualExecutor executor;
    AsyncGate gate;
    AsyncEvent release;
    std::vector<std::string> log;
};

TEST_F(GateTest, HandsOverInArrivalOrderWithoutBarging) {
    // Dropping the returned handle does not end the task: the holder keeps the gate until release
    // is set.
    hold();
    for (const char* name : {"a", "b", "c", "d"}) spawn(executor, enter(&gate, &log, name));
    executor.runUntilIdle();
    EXPECT_EQ(log, std::vector<std::string>{"holder"});

    // The newcomer starts after the holder releases but before "a" resumes: the gate is already a's.
    release.set();
    // Setting release only queues the holder's resumption, and the newcomer's first step is queued
    // behind it. By the time the newcomer asks, the gate has passed to "a", so it lines up after
    // "d".
    spawn(executor, enter(&gate, &log, "newcomer"));
    executor.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"holder", "a", "b", "c", "d", "newcomer"}));
}

TEST_F(GateTest, IsReleasedOnEveryPathOutOfTheHolder) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing: captures live in the closure,
        // not in the coroutine frame, while parameters are copied into the frame.
        Task<void> (*body)(AsyncGate*, AsyncEvent*);
        bool cancelHolder;
    };
    const Case cases[] = {
        {"exception while holding",
         [](AsyncGate* gate, AsyncEvent* proceed) -> Task<void> {
             auto guard = co_await gate->acquire();
             co_await proceed->wait();
             throw std::runtime_error("fails while holding");
         },
         false},
        {"cancelled while holding",
         [](AsyncGate* gate, AsyncEvent* proceed) -> Task<void> {
             auto guard = co_await gate->acquire();
             if (co_await proceed->wait()) ADD_FAILURE() << "the wait should end by cancellation";
         },
         true},
        {"released early, still running",
         [](AsyncGate* gate, AsyncEvent* proceed) -> Task<void> {
             auto guard = co_await gate->acquire();
             co_await proceed->wait();
             // The guard is destroyed later, when the gate has already been passed on, so its
             // destructor must not release a second time.
             guard->release();
             co_await proceed->wait();  // set already: goes on
         },
         false},
        {"guard moved away and dropped",
         [](AsyncGate* gate, AsyncEvent* proceed) -> Task<void> {
             auto guard = co_await gate->acquire();
             co_await proceed->wait();
             { auto moved = std::move(*guard); }
             // The gate was freed when the moved-to guard went out of scope; the emptied one left
             // in the frame must release nothing.
             co_return;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These hide the fixture's members, giving each case a free gate and an unset event.
        ManualExecutor executor;
        AsyncGate gate;
        AsyncEvent proceed;
        std::vector<std::string> log;
        auto holder = spawn(executor, c.body(&gate, &proceed));
        // Spawned second, so it queues behind the holder; the empty log below confirms that it is
        // still waiting.
        auto next = spawn(executor, enter(&gate, &log, "next"));
        executor.runUntilIdle();
        ASSERT_TRUE(log.empty());

        if (c.cancelHolder)
            holder.cancel();
        else
            proceed.set();
        executor.runUntilIdle();
        // A task ended by an exception is done too. Joining it with runToEnd would rethrow, so
        // only "next" is joined.
        EXPECT_TRUE(holder.isDone());
        EXPECT_EQ(runToEnd(executor, next), true);
    }
}

TEST_F(GateTest, ACancelledWaiterLeavesTheQueueAndTheOthersKeepTheirOrder) {
    auto holder = hold();
    auto a = spawn(executor, enter(&gate, &log, "a"));
    auto b = spawn(executor, enter(&gate, &log, "b"));
    auto c = spawn(executor, enter(&gate, &log, "c"));
    executor.runUntilIdle();

    b.cancel();
    EXPECT_EQ(runToEnd(executor, b), false) << "the waiter resumes at once, while the gate is still held";
    // Cancelled before its first step, so it reaches acquire with the cancellation already
    // requested and must get no guard.
    auto lateCancelled = spawn(executor, enter(&gate, &log, "already cancelled"));
    lateCancelled.cancel();
    EXPECT_EQ(runToEnd(executor, lateCancelled), false);

    release.set();
    executor.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"holder", "a", "c"}));
    // Had the gate been handed to a cancelled waiter, nobody would release it and this task would
    // end up without a value instead of true.
    EXPECT_EQ(runToEnd(executor, spawn(executor, enter(&gate, &log, "after"))), true) << "gate leaked";
}

TEST_F(GateTest, AWaiterCancelledAfterTheHandOffStillOwnsAndReleasesTheGate) {
    hold();
    auto a = spawn(executor, enter(&gate, &log, "a"));
    auto b = spawn(executor, enter(&gate, &log, "b"));
    executor.runUntilIdle();

    release.set();
    executor.runOne();  // the holder resumes and hands the gate to a, whose resumption is now queued
    // Too late to refuse: the gate already belongs to "a". If it resumed without a guard, nobody
    // would free the gate and "b" would wait for good.
    a.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"holder", "a", "b"}));
    EXPECT_TRUE(a.isDone());
    EXPECT_TRUE(b.isDone());
}

TEST(AsyncGate, DestroyingItFailsItsWaitersInsteadOfLeakingThem) {
    ManualExecutor executor;
    auto gate = std::make_unique<AsyncGate>();
    AsyncEvent release;
    std::vector<std::string> log;
    auto holder = spawn(executor, enter(gate.get(), &log, "holder", &release));
    auto a = spawn(executor, enter(gate.get(), &log, "a"));
    auto b = spawn(executor, enter(gate.get(), &log, "b"));
    executor.runUntilIdle();

    // The tasks hold raw pointers to the gate but use them only to acquire, so none of them
    // touches it after this line.
    gate.reset();
    executor.runUntilIdle();
    EXPECT_TRUE(a.isDone());
    EXPECT_TRUE(b.isDone());
    EXPECT_EQ(runToEnd(executor, a), false);
    EXPECT_EQ(runToEnd(executor, b), false);

    release.set();  // the holder's guard outlives the gate and releases harmlessly
    EXPECT_EQ(runToEnd(executor, holder), true);
    EXPECT_EQ(log, std::vector<std::string>{"holder"});
}

}  // namespace
}  // namespace quorvane

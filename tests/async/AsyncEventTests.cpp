/*
 * Checks an event that coroutines wait on: set wakes its waiters and lets later waits pass until
 * reset, while cancellation or destruction ends a wait with false. waitFor turns the outcome of a
 * wait into a task's value, and the manual executors let a test decide when a woken waiter goes
 * on.
 */
#include <gtest/gtest.h>

#include <memory>

#include "AsyncTestSupport.h"
#include "async/AsyncEvent.h"
#include "async/ManualExecutor.h"
#include "async/TaskHandle.h"

namespace quorvane {
namespace {

using testing::runToEnd;

Task<bool> waitFor(AsyncEvent* event) {
    co_return co_await event->wait();
}

TEST(AsyncEvent, SetWakesEveryWaiterOnItsExecutorAndStaysSetUntilReset) {
    ManualExecutor main;
    ManualExecutor other;
    AsyncEvent event;
    auto first = spawn(main, waitFor(&event));
    auto elsewhere = spawn(other, waitFor(&event));
    main.runUntilIdle();
    other.runUntilIdle();

    event.set();
    EXPECT_TRUE(event.isSet());
    EXPECT_EQ(runToEnd(main, first), true);
    // Only main has run since set; this waiter's resumption lies queued on its own executor.
    EXPECT_FALSE(elsewhere.isDone());
    other.runUntilIdle();
    EXPECT_TRUE(elsewhere.isDone());

    auto passes = spawn(main, waitFor(&event));
    EXPECT_EQ(runToEnd(main, passes), true);

    event.reset();
    auto blocked = spawn(main, waitFor(&event));
    main.runUntilIdle();
    EXPECT_FALSE(blocked.isDone());
    event.set();
    EXPECT_EQ(runToEnd(main, blocked), true);
}

TEST(AsyncEvent, WaitEndsWithFalseWhenCancelledOrWhenTheEventIsDestroyed) {
    ManualExecutor executor;
    auto event = std::make_unique<AsyncEvent>();
    auto cancelled = spawn(executor, waitFor(event.get()));
    auto orphaned = spawn(executor, waitFor(event.get()));
    executor.runUntilIdle();

    cancelled.cancel();
    EXPECT_EQ(runToEnd(executor, cancelled), false);
    EXPECT_FALSE(orphaned.isDone());

    // The waiter has just a raw pointer to the event, so destruction itself must end the wait, or
    // the task would stay suspended.
    event = nullptr;
    EXPECT_EQ(runToEnd(executor, orphaned), false);
}

}  // namespace
}  // namespace quorvane

/*
 * Checks that callbacks and tasks bound to an owner through a weak pointer do nothing once the
 * owner is gone, and that a task whose body has started holds the owner until that body ends.
 */
#include <gtest/gtest.h>

#include <memory>

#include "AsyncTestSupport.h"
#include "async/AsyncEvent.h"
#include "async/ManualExecutor.h"
#include "async/TaskHandle.h"
#include "async/WeakCapture.h"

namespace quorvane {
namespace {

struct Owner : std::enable_shared_from_this<Owner> {
    int total = 0;
    void add(int amount) { total += amount; }
};

TEST(WeakCallback, CallsTheOwnerWhileItLivesAndNothingAfterwards) {
    auto owner = std::make_shared<Owner>();
    auto viaMember = weakCallback(owner, &Owner::add);
    auto viaLambda =
        weakCallback(owner->weak_from_this(), [](Owner& self, int amount) { self.add(amount * 10); });
    viaMember(1);
    viaLambda(2);
    // 1 from viaMember plus 2 * 10 from viaLambda.
    EXPECT_EQ(owner->total, 21);
    EXPECT_EQ(owner.use_count(), 1) << "the callbacks must not keep the owner alive";

    owner.reset();
    viaMember(1);
    viaLambda(2);
}

TEST(WeakTask, SkipsTheBodyWhenTheOwnerIsGoneAndKeepsItAliveWhileTheBodyRuns) {
    ManualExecutor executor;
    AsyncEvent event;
    auto body = [&event](Owner& self) -> Task<void> {
        co_await event.wait();
        self.add(1);
    };

    auto owner = std::make_shared<Owner>();
    std::weak_ptr<Owner> weak = owner;
    auto skipped = spawn(executor, weakTask(weak, body));
    // Had the body started, it would still be waiting for the unset event, so isDone() shows that
    // it was skipped.
    owner.reset();
    executor.runUntilIdle();
    EXPECT_TRUE(skipped.isDone());

    owner = std::make_shared<Owner>();
    weak = owner;
    auto running = spawn(executor, weakTask(weak, body));
    executor.runUntilIdle();
    // The body is suspended at event.wait(), so the task's own strong reference is the one that
    // keeps the owner alive.
    owner.reset();
    EXPECT_FALSE(weak.expired());
    event.set();
    executor.runUntilIdle();
    EXPECT_TRUE(running.isDone());
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace quorvane

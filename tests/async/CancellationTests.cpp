/*
 * Checks cancellation handlers: a registered one runs once when the source is cancelled, one added
 * later runs at once, and one whose registration is gone does not run. The second test uses real
 * threads and latches to catch a handler in the middle of its run.
 */
#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <optional>
#include <thread>

#include "async/CancellationToken.h"

namespace quorvane {
namespace {

TEST(Cancellation, HandlersRunOnceOnCancelOrAtOnceWhenAlreadyCancelled) {
    CancellationSource source;
    CancellationToken token = source.token();
    int early = 0;
    int dropped = 0;
    auto registration = token.onCancel([&] { ++early; });
    {
        auto droppedRegistration = token.onCancel([&] { ++dropped; });
    }
    EXPECT_FALSE(token.isCancelled());
    EXPECT_EQ(early, 0);

    EXPECT_TRUE(source.cancel());
    EXPECT_FALSE(source.cancel());
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(early, 1);
    EXPECT_EQ(dropped, 0);

    int late = 0;
    auto lateRegistration = token.onCancel([&] { ++late; });
    EXPECT_EQ(late, 1);

    // A default-made token belongs to no source, so its handler has nothing to trigger it.
    CancellationToken never;
    int neverRan = 0;
    auto none = never.onCancel([&] { ++neverRan; });
    EXPECT_FALSE(never.isCancelled());
    EXPECT_EQ(neverRan, 0);
}

TEST(Cancellation, DeregisteringWaitsForAHandlerRunningOnAnotherThread) {
    CancellationSource source;
    std::latch entered(1);
    std::latch proceed(1);
    bool finished = false;  // plain on purpose: a missing wait is also a data race for TSan
    std::optional<CancellationRegistration> registration = source.token().onCancel([&] {
        entered.count_down();
        proceed.wait();
        finished = true;
    });
    std::thread canceller([&] { source.cancel(); });
    entered.wait();
    // A third thread has to let the handler go on, since this one is about to block in reset until
    // the handler returns. entered.wait above makes sure the handler is already running.
    std::thread releaser([&] { proceed.count_down(); });
    registration.reset();
    EXPECT_TRUE(finished);
    canceller.join();
    releaser.join();
}

}  // namespace
}  // namespace quorvane

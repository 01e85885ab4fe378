/*
 * Exercises a shared validity flag that tells frame writers when to stop. A writer coroutine tests
 * the lease, counts a frame and sleeps on a virtual clock; the fixture moves that clock frame by
 * frame and drains the executor, so frame counts are exact. Around it the tests close the lease
 * directly, through a holder that replaces it, through task cancellation and from another thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "AsyncTestSupport.h"
#include "async/AsyncEvent.h"
#include "async/GeometryWriteLease.h"
#include "async/ManualExecutor.h"
#include "async/TaskHandle.h"
#include "async/VirtualClock.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::runToEnd;

constexpr auto frameInterval = 16ms;

// An animated frame writer following the writer's rule: test the lease before every write, sleep
// between frames. Returns how many frames it wrote before it stopped.
Task<int> writeFrames(std::shared_ptr<GeometryWriteLease> lease, VirtualClock* clock, int frames) {
    int written = 0;
    for (int i = 0; i < frames; ++i) {
        if (!lease->isValid()) co_return written;
        // Counted before the sleep, so a writer suspended below has already included its current
        // frame in the result, whichever exit it takes.
        ++written;
        if (!co_await clock->sleep(frameInterval)) co_return written;
    }
    co_return written;
}

// A holder that renews its admission by replacing its lease, opening the new one only when allowed.
struct Holder {
    std::shared_ptr<GeometryWriteLease> lease = std::make_shared<GeometryWriteLease>();
    void renew(bool admitted) {
        // The old lease is closed before it is replaced, because writers keep their own shared
        // pointer to it and would otherwise go on writing beside the new lease's writers.
        lease->invalidate();
        lease = std::make_shared<GeometryWriteLease>();
        if (!admitted) lease->invalidate();
    }
};

class LeaseTest : public ::testing::Test {
protected:
    void advanceFrames(int count) {
        for (int i = 0; i < count; ++i) {
            clock.advance(frameInterval);
            // Advancing the clock only makes sleepers due; draining the executor lets them resume
            // and start their next sleep before time moves again.
            executor.runUntilIdle();
        }
    }

    ManualExecutor executor;
    VirtualClock clock;
};

TEST_F(LeaseTest, AWriterSuspendedWhenTheLeaseClosesStopsAtItsNextTest) {
    auto lease = std::make_shared<GeometryWriteLease>();
    auto writer = spawn(executor, writeFrames(lease, &clock, 100));
    executor.runUntilIdle();
    advanceFrames(2);

    lease->invalidate();
    advanceFrames(5);
    // One frame is written at the start and one after each of two advances. The next wake-up finds
    // the lease closed, so the other advances add nothing.
    EXPECT_EQ(runToEnd(executor, writer), 3);
}

TEST_F(LeaseTest, RenewalNeverReopensTheLeaseAnOldWriterCaptured) {
    Holder holder;
    auto oldLease = holder.lease;
    auto oldWriter = spawn(executor, writeFrames(oldLease, &clock, 100));
    executor.runUntilIdle();

    holder.renew(true);
    EXPECT_NE(holder.lease, oldLease);
    EXPECT_TRUE(holder.lease->isValid());
    EXPECT_FALSE(oldLease->isValid());
    auto newWriter = spawn(executor, writeFrames(holder.lease, &clock, 3));
    executor.runUntilIdle();
    // The first advance wakes both writers: the old one stops with its single frame while the new
    // one writes its second. The third advance ends the sleep after the new writer's last frame.
    advanceFrames(3);
    EXPECT_EQ(runToEnd(executor, oldWriter), 1);
    EXPECT_EQ(runToEnd(executor, newWriter), 3);

    holder.renew(false);  // e.g. Accessibility is missing: the new lease is created closed
    auto refused = spawn(executor, writeFrames(holder.lease, &clock, 3));
    EXPECT_EQ(runToEnd(executor, refused), 0);
}

TEST_F(LeaseTest, HoldersSharingOneLeaseSeeItCloseTogether) {
    auto shared = std::make_shared<GeometryWriteLease>();
    auto first = spawn(executor, writeFrames(shared, &clock, 100));
    auto second = spawn(executor, writeFrames(shared, &clock, 100));
    executor.runUntilIdle();
    advanceFrames(1);
    shared->invalidate();
    // Closing an already closed lease must change nothing.
    shared->invalidate();
    advanceFrames(1);
    EXPECT_EQ(runToEnd(executor, first), 2);
    EXPECT_EQ(runToEnd(executor, second), 2);
}

TEST_F(LeaseTest, CancellingTheTaskThatOwnsALeaseClosesIt) {
    AsyncEvent switchDone;
    auto lease = std::make_shared<GeometryWriteLease>();
    auto requester =
        spawn(executor, [](std::shared_ptr<GeometryWriteLease> lease, AsyncEvent* done) -> Task<void> {
            // Held in a local so that the registration stays in the coroutine frame while the task
            // is suspended on the event.
            auto closeOnCancel = invalidateOnCancel(co_await currentCancellationToken(), lease);
            co_await done->wait();
        }(lease, &switchDone));
    executor.runUntilIdle();
    EXPECT_TRUE(lease->isValid());

    requester.cancel();
    // Checked before the executor runs again: cancel() itself closes the lease, without waiting
    // for the task to resume.
    EXPECT_FALSE(lease->isValid());
    executor.runUntilIdle();

    CancellationSource alreadyCancelled;
    alreadyCancelled.cancel();
    auto other = std::make_shared<GeometryWriteLease>();
    // With a token cancelled beforehand no later cancellation will come, so registering has to
    // close the lease right away.
    auto registration = invalidateOnCancel(alreadyCancelled.token(), other);
    EXPECT_FALSE(other->isValid());
}

TEST(GeometryWriteLease, ThreadsTestingItAllSeeItClose) {
    constexpr int readers = 4;
    auto lease = std::make_shared<GeometryWriteLease>();
    std::latch started(readers);
    std::vector<std::thread> threads;
    for (int i = 0; i < readers; ++i) {
        threads.emplace_back([&] {
            started.count_down();
            // Spins until the close becomes visible; a reader that never saw it would hang the
            // join below.
            while (lease->isValid()) {
            }
        });
    }
    started.wait();
    std::thread([&] { lease->invalidate(); }).join();
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(lease->isValid());
}

}  // namespace
}  // namespace quorvane

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "async/SystemThreadSleeper.h"
#include "async/VirtualClock.h"
#include "async/VirtualThreadSleeper.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

TEST(VirtualThreadSleeper, ASleepingThreadWakesWhenTheTestMovesTheClockPastItsDeadline) {
    VirtualClock clock;
    VirtualThreadSleeper sleeper(clock);
    std::atomic<int> wakes{0};
    // Holds the worker between its two sleeps, so the count read after the first wake-up cannot already
    // include the second sleep.
    std::latch checked(1);
    sleeper.enterWork();
    std::thread worker([&] {
        sleeper.sleep(80ms);
        wakes = 1;
        checked.wait();
        sleeper.sleep(80ms);
        wakes = 2;
        sleeper.leaveWork();
    });
    ASSERT_TRUE(sleeper.waitUntilQuiet());
    EXPECT_EQ(clock.nextDeadline(), ContinuousInstant(80ms));
    clock.advance(79ms);
    EXPECT_EQ(sleeper.sleepingCount(), 1u);
    clock.advance(1ms);
    // Counted awake at once: the test cannot mistake it for asleep before it sleeps again.
    EXPECT_EQ(sleeper.sleepingCount(), 0u);
    checked.count_down();
    ASSERT_TRUE(sleeper.waitUntilQuiet());
    EXPECT_EQ(wakes.load(), 1);
    clock.advanceTo(*clock.nextDeadline());
    worker.join();
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_EQ(sleeper.sleepCount(), 2u);
    EXPECT_EQ(sleeper.workCount(), 0u);
}

TEST(VirtualThreadSleeper, AThreadJoiningSleepingWorkCountsAsAsleep) {
    VirtualClock clock;
    VirtualThreadSleeper sleeper(clock);
    std::atomic<bool> joined{false};
    sleeper.enterWork();
    std::thread joiner([&] {
        sleeper.enterWork();
        std::thread child([&] {
            sleeper.sleep(50ms);
            sleeper.leaveWork();
        });
        sleeper.waitForWork([&] { child.join(); });
        joined = true;
        sleeper.leaveWork();
    });
    // The joiner blocks without sleeping; time must still be able to move for the child it waits for.
    ASSERT_TRUE(sleeper.waitUntilQuiet(10s));
    EXPECT_FALSE(joined.load());
    clock.advanceTo(*clock.nextDeadline());
    joiner.join();
    EXPECT_TRUE(joined.load());
    EXPECT_EQ(sleeper.sleepingCount(), 0u);
    EXPECT_EQ(sleeper.workCount(), 0u);
}

TEST(SystemThreadSleeper, NothingToSleepReturnsAtOnce) {
    SystemThreadSleeper sleeper;
    sleeper.sleep(Duration::zero());
    sleeper.sleep(-1s);
    SUCCEED();
}

}  // namespace
}  // namespace quorvane

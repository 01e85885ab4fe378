#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
    sleeper.enterWork();
    std::thread worker([&] {
        sleeper.sleep(80ms);
        wakes = 1;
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
    ASSERT_TRUE(sleeper.waitUntilQuiet());
    EXPECT_EQ(wakes.load(), 1);
    clock.advanceTo(*clock.nextDeadline());
    worker.join();
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_EQ(sleeper.sleepCount(), 2u);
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

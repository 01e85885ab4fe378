/*
 * Runs the scheduler on a virtual clock and a manual executor, which split a deadline into two
 * steps: advancing the clock makes it due, and running the executor performs its action. One test
 * cancels between those steps to show from when a cancel comes too late. Another destroys the
 * scheduler first and still expects the action.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "display/RecoveryDeadlineScheduler.h"
#include "platform/sim/SimUuidGenerator.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

class RecoveryDeadlineSchedulerTest : public ::testing::Test {
protected:
    RecoveryDeadlineScheduling::Action note(std::string text) {
        return [this, text = std::move(text)] { ran.push_back(text); };
    }

    ManualExecutor main;
    VirtualClock clock;
    SimUuidGenerator uuids{1};
    // Held by pointer so that a test can destroy it while a deadline is pending.
    std::unique_ptr<RecoveryDeadlineScheduler> scheduler =
        std::make_unique<RecoveryDeadlineScheduler>(clock, main, uuids);
    std::vector<std::string> ran;
};

TEST_F(RecoveryDeadlineSchedulerTest, ZeroDelayRunsOnALaterTurn) {
    scheduler->schedule(0s, note("now"));
    EXPECT_TRUE(ran.empty());
    main.runUntilIdle();
    EXPECT_EQ(ran, std::vector<std::string>{"now"});
    EXPECT_EQ(scheduler->pendingCount(), 0u);
}

// The deadlines lie at 1, 2 and 3 seconds. The clock goes to 1 and then by 2 more to 3, so second
// would have run in that last step had its cancel failed.
TEST_F(RecoveryDeadlineSchedulerTest, CancelStopsOnlyPendingDeadlines) {
    const Uuid first = scheduler->schedule(1s, note("first"));
    const Uuid second = scheduler->schedule(2s, note("second"));
    const Uuid third = scheduler->schedule(3s, note("third"));
    scheduler->cancel(second);
    scheduler->cancel(second);              // a second time
    scheduler->cancel(uuids.makeRandom());  // never issued
    clock.advance(1s);
    main.runUntilIdle();
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
    scheduler->cancel(first);                  // already fired: nothing
    EXPECT_EQ(scheduler->pendingCount(), 1u);  // firing removed only its own token

    // Due, but its job has not run yet: cancelling comes too late and the action still runs.
    clock.advance(2s);
    scheduler->cancel(third);
    main.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "third"}));
}

TEST_F(RecoveryDeadlineSchedulerTest, ActionsRunAfterTheSchedulerIsGone) {
    scheduler->schedule(1s, note("late"));
    scheduler.reset();
    clock.advance(1s);
    main.runUntilIdle();
    EXPECT_EQ(ran, std::vector<std::string>{"late"});
}

}  // namespace
}  // namespace quorvane

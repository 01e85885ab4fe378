/*
 * Checks timers, sleeps and time conversion. The virtual clock moves only when a test advances it,
 * and a due timer posts its job to the executor it was scheduled with, so tests alternate between
 * moving time and running jobs. This separates the moment a timer fires from the moment its job
 * runs, which the cancellation tests depend on. The system clock gets one test with a real thread,
 * built so that it need not wait for a long delay.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "AsyncTestSupport.h"
#include "async/ManualExecutor.h"
#include "async/SystemClock.h"
#include "async/TaskHandle.h"
#include "async/VirtualClock.h"
#include "async/WallTime.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::runToEnd;

class VirtualTimers : public ::testing::Test {
protected:
    // Names end up in the log when the job runs, not when the timer fires.
    Job record(std::string name) {
        return [this, name = std::move(name)] { log.push_back(name); };
    }

    ManualExecutor executor;
    VirtualClock clock;
    std::vector<std::string> log;
};

TEST_F(VirtualTimers, FireInDeadlineOrderWithTiesInSchedulingOrderEachAsAJob) {
    ManualExecutor other;
    // The returned token is dropped, which does not cancel the timer.
    clock.scheduleAfter(30ms, executor, record("30"));
    clock.scheduleAfter(10ms, executor, record("10a"));
    clock.scheduleAfter(20ms, other, record("20 elsewhere"));
    clock.scheduleAfter(10ms, executor, record("10b"));
    EXPECT_EQ(clock.nextDeadline(), ContinuousInstant(10ms));

    // At 25 ms the timers for 10 and 20 ms are due and the one for 30 ms is not. The 20 ms job
    // went to the other executor, so running the first yields just "10a" and "10b".
    clock.advance(25ms);
    EXPECT_TRUE(log.empty()) << "firing posts jobs; it runs none";
    executor.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"10a", "10b"}));
    other.runUntilIdle();
    EXPECT_EQ(log.back(), "20 elsewhere");

    // Reaches 29 ms, 1 ms short of the last timer, so the log still has three entries.
    clock.advance(4ms);
    executor.runUntilIdle();
    EXPECT_EQ(log.size(), 3u);
    clock.advance(1ms);
    executor.runUntilIdle();
    EXPECT_EQ(log.back(), "30");
    EXPECT_EQ(clock.nextDeadline(), std::nullopt);
}

TEST_F(VirtualTimers, ZeroOrNegativeDelaysNeverRunInsideTheCall) {
    for (Duration delay : {Duration(0), Duration(-5ms)}) {
        log.clear();
        clock.scheduleAfter(delay, executor, record("due"));
        EXPECT_TRUE(log.empty());
        executor.runUntilIdle();
        EXPECT_EQ(log, std::vector<std::string>{"due"}) << "a due timer fires without time moving";

        bool resumed = false;
        auto sleeper = spawn(executor, [](VirtualClock* clock, Duration delay, bool* resumed) -> Task<bool> {
            const bool completed = co_await clock->sleep(delay);
            *resumed = true;
            co_return completed;
        }(&clock, delay, &resumed));
        // Takes the task into its sleep. Even with a delay of 0 or -5 ms the resumption must be a
        // separate job, so resumed is still false.
        executor.runOne();
        EXPECT_FALSE(resumed) << "sleep(" << delay.count() << "ns) resumed synchronously";
        EXPECT_EQ(runToEnd(executor, sleeper), true);
    }
}

// cancel returns true only if it stopped the timer. A second call finds nothing left to stop, and
// a fired timer's job is out of its reach, so "queued" still runs.
TEST_F(VirtualTimers, CancelStopsAPendingTimerButNotOneWhoseJobIsQueued) {
    TimerToken pending = clock.scheduleAfter(10ms, executor, record("pending"));
    TimerToken queued = clock.scheduleAfter(5ms, executor, record("queued"));
    clock.advance(5ms);

    EXPECT_TRUE(pending.cancel());
    EXPECT_FALSE(pending.cancel());
    EXPECT_FALSE(queued.cancel()) << "the timer fired already";
    EXPECT_EQ(clock.nextDeadline(), std::nullopt);

    clock.advance(1s);
    executor.runUntilIdle();
    EXPECT_EQ(log, std::vector<std::string>{"queued"});
}

Task<bool> sleepFor(VirtualClock* clock, Duration delay) {
    co_return co_await clock->sleep(delay);
}

TEST_F(VirtualTimers, SleepCompletesExactlyAtItsDeadline) {
    auto sleeper = spawn(executor, sleepFor(&clock, 1s));
    executor.runUntilIdle();
    clock.advance(999ms);
    executor.runUntilIdle();
    EXPECT_FALSE(sleeper.isDone());
    clock.advance(1ms);
    EXPECT_EQ(runToEnd(executor, sleeper), true);
}

TEST_F(VirtualTimers, CancelledSleepReportsNotCompleted) {
    struct Case {
        const char* name;
        bool cancelBeforeStart;
        Duration advanceBeforeCancel;
    };
    const Case cases[] = {
        {"cancelled while sleeping", false, 500ms},
        {"cancelled before sleeping", true, 0ms},
        {"cancelled after the deadline, before resuming", false, 1s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the fixture's clock, so each case starts at time 0 with no timers.
        VirtualClock clock;
        auto sleeper = spawn(executor, sleepFor(&clock, 1s));
        if (c.cancelBeforeStart) sleeper.cancel();
        executor.runUntilIdle();
        clock.advance(c.advanceBeforeCancel);
        // In the last case the 1 s deadline has fired and the resumption is queued, yet the sleep
        // must report false: a cancellation seen before resuming outweighs the reached deadline.
        // For the task cancelled before its start this is a harmless repeat.
        sleeper.cancel();
        EXPECT_EQ(runToEnd(executor, sleeper), false);
        // No timer may stay behind, whichever way the sleep ended.
        EXPECT_EQ(clock.nextDeadline(), std::nullopt);
    }
}

TEST(VirtualClock, MovesAllClocksTogetherAndTheDateAlone) {
    VirtualClock clock;
    const WallTime startDate = clock.wallNow();
    const UptimeInstant startUptime = clock.uptime();
    clock.advance(1500ms);
    EXPECT_EQ(clock.continuousNow(), ContinuousInstant(1500ms));
    EXPECT_EQ(clock.uptime() - startUptime, 1500ms);
    EXPECT_DOUBLE_EQ(clock.wallNow().secondsSinceReferenceDate - startDate.secondsSinceReferenceDate, 1.5);

    // Setting the date leaves the continuous clock at 1500 ms, so deadlines do not shift with it.
    clock.setWallNow(WallTime{700000000.0});
    EXPECT_EQ(clock.wallNow(), WallTime{700000000.0});
    EXPECT_EQ(clock.continuousNow(), ContinuousInstant(1500ms));

    EXPECT_THROW(clock.advance(-1ms), std::invalid_argument);
    // The clock stands at 1.5 s, so 1 s lies in the past and is refused, just like a negative
    // step.
    EXPECT_THROW(clock.advanceTo(ContinuousInstant(1s)), std::invalid_argument);
}

TEST(WallTime, CountsSecondsSinceTheStartOf2001Utc) {
    using std::chrono::January;
    using std::chrono::sys_days;
    using std::chrono::year;
    struct Case {
        std::chrono::system_clock::time_point time;
        double expected;
    };
    // Days times 86400: 1970 lies 11323 days before the reference date, giving -978307200, and
    // 2024 lies 8400 days after it, giving 725760000. The 1500 ms case shows that fractions are
    // kept.
    const Case cases[] = {
        {sys_days{year(2001) / January / 1}, 0.0},
        {sys_days{year(2001) / January / 1} + 1500ms, 1.5},
        {sys_days{year(1970) / January / 1}, -978307200.0},
        {sys_days{year(2024) / January / 1}, 725760000.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(WallTime::fromSystemTime(c.time).secondsSinceReferenceDate, c.expected);
    }
}

TEST(SystemClock, FiresDueTimersThroughItsThreadAndCancelsPendingOnes) {
    // Outlives the clock, whose thread posts to it, because it is declared first.
    testing::WaitingExecutor executor;
    SystemClock clock;
    bool fired = false;
    TimerToken far = clock.scheduleAfter(1h, executor, [] { FAIL() << "a cancelled timer ran"; });
    clock.scheduleAfter(0ms, executor, [&] { fired = true; });
    // Holds even if the clock's thread has already posted the job, since jobs run only inside
    // runUntil on this thread. That is also why fired can be a plain bool.
    EXPECT_FALSE(fired);
    executor.runUntil([&] { return fired; });
    // True means the one-hour timer was still pending, so its job will not run.
    EXPECT_TRUE(far.cancel());

    // CLOCK_BOOTTIME also counts suspended time, so it never lags CLOCK_MONOTONIC.
    EXPECT_GE(clock.continuousNow().time_since_epoch(), clock.uptime().time_since_epoch());
    const double now = WallTime::fromSystemTime(std::chrono::system_clock::now()).secondsSinceReferenceDate;
    // The two readings are taken at different moments, so the check is loose: it catches a wrong
    // epoch or unit, not small drift.
    EXPECT_NEAR(clock.wallNow().secondsSinceReferenceDate, now, 60.0);
}

}  // namespace
}  // namespace quorvane

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "async/AsyncEvent.h"
#include "async/ManualBackgroundPool.h"
#include "async/ManualExecutor.h"
#include "async/OnBackground.h"
#include "async/SystemClock.h"
#include "async/Task.h"
#include "async/TaskHandle.h"
#include "async/VirtualClock.h"

// A task left waiting on an executor, a clock or a pool that goes away can never resume: it is destroyed
// then, with every frame and all they hold, so that nothing is lost (or reported by LeakSanitizer).
namespace quorvane {
namespace {

using namespace std::chrono_literals;

// Counts its destruction; each lives in a frame of the task under test.
struct TeardownProbe {
    explicit TeardownProbe(int* destroyed) : destroyed(destroyed) {}
    TeardownProbe(const TeardownProbe&) = delete;
    ~TeardownProbe() { ++*destroyed; }
    int* destroyed;
};

// A root frame holding a probe, awaiting a child that holds one too.
Task<void> probed(int* destroyed, Task<void> inner) {
    TeardownProbe probe(destroyed);
    co_await std::move(inner);
}

Task<void> sleepFor(int* destroyed, TimerScheduling* timers, Duration delay) {
    TeardownProbe probe(destroyed);
    co_await timers->sleep(delay);
}

Task<void> waitFor(int* destroyed, AsyncEvent* event) {
    TeardownProbe probe(destroyed);
    co_await event->wait();
}

Task<void> callOnPool(int* destroyed, BackgroundPool* pool) {
    TeardownProbe probe(destroyed);
    co_await onBackground(*pool, [] { return 1; });
}

Task<void> joinTask(int* destroyed, TaskHandle<void> joined) {
    TeardownProbe probe(destroyed);
    co_await joined;
}

// What a task waits on; each part goes away when the test says, the executor last unless told otherwise.
struct World {
    std::optional<ManualExecutor> executor{std::in_place};
    std::optional<VirtualClock> virtualClock{std::in_place};
    std::optional<SystemClock> systemClock{std::in_place};
    std::optional<ManualBackgroundPool> pool{std::in_place};
    AsyncEvent event;
};

struct TeardownCase {
    std::string name;
    // Spawns the tasks and brings them to their wait; returns how many probes they hold.
    std::function<int(World&, int* destroyed)> start;
    // Takes away what they wait on.
    std::function<void(World&)> goAway;

    friend void PrintTo(const TeardownCase& c, std::ostream* out) { *out << c.name; }
};

class TaskTeardown : public ::testing::TestWithParam<TeardownCase> {};

TEST_P(TaskTeardown, ATaskLeftWaitingIsDestroyedWithWhatItWaitsOn) {
    const TeardownCase& c = GetParam();
    int destroyed = 0;
    World world;
    const int probes = c.start(world, &destroyed);
    world.executor->runUntilIdle();
    ASSERT_EQ(destroyed, 0) << "the task must be waiting, not ended";

    c.goAway(world);
    EXPECT_EQ(destroyed, probes) << "every frame of the waiting task is destroyed";

    // What is left goes away without touching the destroyed frames (AddressSanitizer watches).
    world.pool.reset();
    world.systemClock.reset();
    world.virtualClock.reset();
    world.executor.reset();
    EXPECT_EQ(destroyed, probes);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, TaskTeardown,
    ::testing::Values(TeardownCase{"SleepingOnAVirtualClock",
                                   [](World& w, int* d) {
                                       spawn(*w.executor, probed(d, sleepFor(d, &*w.virtualClock, 50ms)));
                                       return 2;
                                   },
                                   [](World& w) { w.virtualClock.reset(); }},
                      TeardownCase{"SleepingOnTheSystemClock",
                                   [](World& w, int* d) {
                                       spawn(*w.executor, probed(d, sleepFor(d, &*w.systemClock, 1h)));
                                       return 2;
                                   },
                                   [](World& w) { w.systemClock.reset(); }},
                      TeardownCase{"ASleepWhoseTimerFiredIntoAnExecutorThatGoes",
                                   [](World& w, int* d) {
                                       spawn(*w.executor, probed(d, sleepFor(d, &*w.virtualClock, 50ms)));
                                       return 2;
                                   },
                                   [](World& w) {
                                       w.virtualClock->advance(50ms);
                                       w.executor.reset();
                                   }},
                      TeardownCase{"AResumptionQueuedOnAnExecutorThatGoes",
                                   [](World& w, int* d) {
                                       spawn(*w.executor, probed(d, waitFor(d, &w.event)));
                                       return 2;
                                   },
                                   [](World& w) {
                                       w.event.set();
                                       w.executor.reset();
                                   }},
                      TeardownCase{"ABackgroundCallDroppedByItsPool",
                                   [](World& w, int* d) {
                                       spawn(*w.executor, probed(d, callOnPool(d, &*w.pool)));
                                       return 2;
                                   },
                                   [](World& w) { w.pool.reset(); }},
                      TeardownCase{"AJoinerOfATaskThatWasDestroyed",
                                   [](World& w, int* d) {
                                       const TaskHandle<void> sleeper =
                                           spawn(*w.executor, probed(d, sleepFor(d, &*w.virtualClock, 50ms)));
                                       spawn(*w.executor, probed(d, joinTask(d, sleeper)));
                                       return 4;
                                   },
                                   [](World& w) { w.virtualClock.reset(); }}),
    [](const ::testing::TestParamInfo<TeardownCase>& info) { return info.param.name; });

// A task whose wait still can end is left alone: only what can never resume is destroyed.
TEST(TaskTeardownKeeps, AWaitThatCanStillEndRunsToItsEnd) {
    ManualExecutor executor;
    int destroyed = 0;
    bool ended = false;
    {
        VirtualClock clock;
        spawn(executor, [](int* d, TimerScheduling* timers, bool* ended) -> Task<void> {
            TeardownProbe probe(d);
            co_await timers->sleep(10ms);
            *ended = true;
        }(&destroyed, &clock, &ended));
        executor.runUntilIdle();
        clock.advance(10ms);
    }
    // The timer fired before the clock went: its job is queued and resumes the task.
    EXPECT_EQ(destroyed, 0);
    executor.runUntilIdle();
    EXPECT_TRUE(ended);
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace quorvane

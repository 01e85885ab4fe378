/*
 * Covers coroutine tasks from spawn to result: values and exceptions passing through nested
 * awaits, the lifetime of their frames, joining through handles, and cancellation. Helper
 * coroutines wait on an event, which lets a test drain the executor, check that tasks are
 * suspended, then set the event or cancel and drain again. Probes and logs held by the test
 * outlive the frames that write to them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AsyncTestSupport.h"
#include "async/AsyncEvent.h"
#include "async/ManualExecutor.h"
#include "async/Task.h"
#include "async/TaskContext.h"
#include "async/TaskHandle.h"

namespace quorvane {
namespace {

using testing::runToEnd;

// Awaits itself n levels deep, so sumTo(200) keeps a chain of 201 frames suspended and returns 200
// * 201 / 2 = 20100.
Task<int> sumTo(int n) {
    if (n == 0) co_return 0;
    co_return n + co_await sumTo(n - 1);
}

// The exception starts in the innermost frame and is rethrown at each co_await on the way up;
// failAt(3) passes it through three awaiting frames.
Task<int> failAt(int n) {
    if (n == 0) throw std::runtime_error("failed at the bottom");
    co_return co_await failAt(n - 1);
}

TEST(Task, ValuesAndExceptionsReachTheAwaiter) {
    ManualExecutor executor;
    EXPECT_EQ(runToEnd(executor, spawn(executor, sumTo(200))), 20100);

    auto recovered = spawn(executor, []() -> Task<std::string> {
        try {
            co_await failAt(5);
        } catch (const std::runtime_error& error) {
            co_return error.what();
        }
        co_return "no exception";
    }());
    EXPECT_EQ(runToEnd(executor, recovered), "failed at the bottom");

    EXPECT_THROW(runToEnd(executor, spawn(executor, failAt(3))), std::runtime_error);
}

TEST(Spawn, StartsTheTaskAsAJobNeverInsideSpawn) {
    ManualExecutor executor;
    bool started = false;
    auto handle = spawn(executor, [](bool* started) -> Task<void> {
        *started = true;
        co_return;
    }(&started));
    // The body has not run yet: spawn only queued a job, and runOne below executes it to the end.
    EXPECT_FALSE(started);
    EXPECT_FALSE(handle.isDone());
    EXPECT_TRUE(executor.runOne());
    EXPECT_TRUE(started);
    EXPECT_TRUE(handle.isDone());
}

// Counts how many of its instances were destroyed: each lives in a coroutine frame.
struct FrameProbe {
    explicit FrameProbe(int* destroyed) : destroyed(destroyed) {}
    // Not copyable, so one probe in a frame adds exactly one to the count.
    FrameProbe(const FrameProbe&) = delete;
    ~FrameProbe() { ++*destroyed; }
    int* destroyed;
};

Task<void> childHoldingProbe(int* destroyed, AsyncEvent* event) {
    FrameProbe probe(destroyed);
    co_await event->wait();
}

Task<void> rootHoldingProbe(int* destroyed, AsyncEvent* event) {
    FrameProbe probe(destroyed);
    co_await childHoldingProbe(destroyed, event);
}

TEST(Spawn, FramesAreFreedWhenTheTaskEndsEvenWithoutHandles) {
    ManualExecutor executor;
    AsyncEvent event;
    int destroyed = 0;
    { auto dropped = spawn(executor, rootHoldingProbe(&destroyed, &event)); }
    executor.runUntilIdle();
    EXPECT_EQ(destroyed, 0) << "dropping the handle must neither cancel nor free a running task";

    event.set();
    executor.runUntilIdle();
    // One probe is in the root frame and one in the child it awaits, so both frames must be gone.
    EXPECT_EQ(destroyed, 2);
}

TEST(Spawn, AnUnstartedTaskIsFreedWithItsExecutor) {
    int destroyed = 0;
    AsyncEvent event;
    {
        ManualExecutor executor;
        // The handle is destroyed before the executor, leaving the queued start job as what
        // remains of the task. No probe was constructed, so the count cannot show whether the
        // frame was freed.
        auto handle = spawn(executor, rootHoldingProbe(&destroyed, &event));
    }
    EXPECT_EQ(destroyed, 0) << "the task never started, so its body never ran";
    // LeakSanitizer reports the frame if the start job leaked it.
}

Task<int> valueWhenSet(AsyncEvent* event, int value) {
    // The result of the wait is ignored, so the value is returned however the wait ends.
    co_await event->wait();
    co_return value;
}

Task<void> join(TaskHandle<int> handle, ManualExecutor* executor, std::vector<std::string>* log,
                std::string name) {
    const int value = co_await handle;
    EXPECT_TRUE(executor->isCurrentThread());
    log->push_back(name + "=" + std::to_string(value));
}

TEST(TaskHandle, SeveralJoinersEachGetTheValueOnTheirOwnExecutor) {
    ManualExecutor main;
    ManualExecutor other;
    AsyncEvent event;
    std::vector<std::string> log;
    auto handle = spawn(main, valueWhenSet(&event, 7));
    spawn(main, join(handle, &main, &log, "first"));
    spawn(other, join(handle, &other, &log, "elsewhere"));
    spawn(main, join(handle, &main, &log, "second"));
    main.runUntilIdle();
    other.runUntilIdle();
    EXPECT_TRUE(log.empty());

    event.set();
    // Setting the event lets the joined task finish on main, which also resumes main's two joiners
    // in the order they joined. The third waits for its own executor to be run.
    main.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"first=7", "second=7"}));
    other.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"first=7", "second=7", "elsewhere=7"}));

    // Joining a task that has already finished still yields its stored value.
    spawn(main, join(handle, &main, &log, "late"));
    main.runUntilIdle();
    EXPECT_EQ(log.back(), "late=7");
}

TEST(TaskHandle, EveryJoinerReceivesTheException) {
    ManualExecutor executor;
    // Spawned first, so with jobs run in post order it has already failed when the joiners start;
    // each must get the stored exception.
    auto failing = spawn(executor, failAt(0));
    int caught = 0;
    for (int i = 0; i < 3; ++i) {
        spawn(executor, [](TaskHandle<int> handle, int* caught) -> Task<void> {
            try {
                co_await handle;
            } catch (const std::runtime_error&) {
                ++*caught;
            }
        }(failing, &caught));
    }
    executor.runUntilIdle();
    EXPECT_EQ(caught, 3);
}

// The joined task waits cancellably: had the joiner's cancellation reached it, it would end with 0.
Task<int> oneIfNotCancelled(AsyncEvent* event) {
    // The wait yields true when the event is set and false when cancellation ends it, giving 1 or
    // 0.
    co_return co_await event->wait() ? 1 : 0;
}

TEST(TaskHandle, CancellingAJoinerNeitherCancelsTheJoinedTaskNorStopsTheJoin) {
    ManualExecutor executor;
    AsyncEvent event;
    auto joined = spawn(executor, oneIfNotCancelled(&event));
    auto joiner =
        spawn(executor, [](TaskHandle<int> joined) -> Task<int> { co_return co_await joined; }(joined));
    executor.runUntilIdle();

    joiner.cancel();
    executor.runUntilIdle();
    // The joiner stays suspended too: its cancellation does not cut the join short, and it later
    // receives 1 from the finished task.
    EXPECT_FALSE(joined.isDone());
    EXPECT_FALSE(joiner.isDone());

    event.set();
    EXPECT_EQ(runToEnd(executor, joiner), 1);
    EXPECT_EQ(runToEnd(executor, joined), 1);
}

Task<bool> nestedSeesCancellation(AsyncEvent* event) {
    co_await event->wait();
    const CancellationToken viaAwait = co_await currentCancellationToken();
    // Both ways of getting the token must agree while the task is running, even after it has been
    // suspended and resumed.
    EXPECT_EQ(viaAwait, CancellationToken::current());
    co_return co_await isTaskCancelled();
}

TEST(TaskHandle, EachSpawnedTaskHasItsOwnTokenSharedWithTheTasksItAwaits) {
    ManualExecutor executor;
    AsyncEvent event;
    auto outer = spawn(executor, nestedSeesCancellation(&event));
    auto sibling = spawn(executor, nestedSeesCancellation(&event));
    executor.runUntilIdle();

    // Event waits are cancellable; the cancelled task's wait ends at once, the sibling's keeps waiting.
    outer.cancel();
    // The event is still unset, so only the cancellation can have ended this wait.
    EXPECT_EQ(runToEnd(executor, outer), true);
    EXPECT_FALSE(sibling.isDone());
    event.set();
    // The sibling resumes through the event and reports false, showing that the cancellation
    // stayed with the other task's token.
    EXPECT_EQ(runToEnd(executor, sibling), false);
    EXPECT_FALSE(CancellationToken::current().isCancelled()) << "outside tasks the token is never cancelled";
}

}  // namespace
}  // namespace quorvane

#pragma once

#include <optional>
#include <utility>

#include "async/ManualExecutor.h"
#include "async/Task.h"
#include "async/TaskHandle.h"
#include "async/VirtualClock.h"
#include "async/VirtualThreadSleeper.h"

// Driving the workspace controller on the simulated desktop for the workspace benchmarks.
namespace quorvane {

// Runs `task` on the main executor to its end, moving virtual time whenever all background work sleeps, so
// settle and verification waits cost no wall time.
inline void runInVirtualTime(ManualExecutor& main, VirtualThreadSleeper& sleeper, VirtualClock& clock,
                             Task<void> task) {
    bool done = false;
    auto finish = [](Task<void> inner, bool& flag) -> Task<void> {
        co_await std::move(inner);
        flag = true;
    };
    spawn(main, finish(std::move(task), done));
    for (;;) {
        main.runUntilIdle();
        sleeper.waitUntilQuiet();
        main.runUntilIdle();
        if (done) return;
        if (main.pendingCount() > 0) continue;
        const std::size_t work = sleeper.workCount();
        if (work > 0 && sleeper.sleepingCount() < work) continue;
        if (const auto next = clock.nextDeadline()) clock.advanceTo(*next);
    }
}

template <class T>
std::optional<T> runInVirtualTime(ManualExecutor& main, VirtualThreadSleeper& sleeper, VirtualClock& clock,
                                  Task<T> task) {
    std::optional<T> out;
    auto keep = [](Task<T> inner, std::optional<T>& into) -> Task<void> { into = co_await std::move(inner); };
    runInVirtualTime(main, sleeper, clock, keep(std::move(task), out));
    return out;
}

}  // namespace quorvane

/*
 * Runs workspace tasks to completion on a simulated desktop without waiting in real time. A task
 * is started on the main executor, and the drive loop alternates between main-thread and
 * background work until the task has set its flag. When both are stuck waiting for time, the loop
 * jumps the clock to the next deadline.
 */
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "BenchTasks.h"
#include "async/ManualExecutor.h"
#include "async/TaskHandle.h"
#include "async/VirtualClock.h"
#include "async/VirtualThreadSleeper.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimScreenListing.h"
#include "platform/sim/SimUuidGenerator.h"
#include "support/AnnouncedPool.h"
#include "workspace/WorkspaceRig.h"

namespace quorvane::bench {

// The workspace rig over the simulated desktop in virtual time, on one 1920x1080 screen, saving nothing to
// disk; tasks run to their end with `run`.
struct SimWorkspaceDesk {
    SimWorkspaceDesk() {
        clock.setWallNow(WallTime{800'000'000});
        screens.setScreens({PlatformScreen{.number = std::nullopt,
                                           .name = "Main",
                                           .frame = Rect(0, 0, 1920, 1080),
                                           .visibleFrame = Rect(0, 0, 1920, 1080),
                                           .maximumRefreshRate = 60}});
    }

    void run(Task<void> task) {
        bool done = false;
        spawn(main, finish(std::move(task), done));
        drive([&] { return done; });
    }
    // Wraps the task so that its result lands in `out`, then uses the overload above, which a
    // Task<void> prefers. That call returns only after the wrapper has ended, so `out` is filled
    // by then.
    template <class T>
    T run(Task<T> task) {
        std::optional<T> out;
        run(keep(std::move(task), out));
        return std::move(*out);
    }
    // Runs main-thread jobs and moves virtual time whenever all background work sleeps.
    void drive(const std::function<bool()>& done) {
        for (;;) {
            main.runUntilIdle();
            sleeper.waitUntilQuiet();
            // A second pass, for what the background work posted while it was waited for.
            main.runUntilIdle();
            if (done()) return;
            if (main.pendingCount() > 0) continue;
            const std::size_t work = sleeper.workCount();
            // With three pieces of work and two asleep, one is still running and may post or sleep
            // sooner, so the clock must not move yet.
            if (work > 0 && sleeper.sleepingCount() < work) continue;
            // Jumps straight to the nearest deadline, so no earlier timer is skipped.
            if (const auto next = clock.nextDeadline()) clock.advanceTo(*next);
        }
    }

    // The rig comes last because its initialiser takes the members above.
    ManualExecutor main;
    VirtualClock clock;
    SimDesktop desktop{main, clock};
    SimUuidGenerator uuids;
    VirtualThreadSleeper sleeper{clock};
    testing::AnnouncedPool pool{sleeper};
    SimScreenListing screens;
    testing::WorkspaceRig rig{{main, clock, clock, pool, sleeper, uuids, desktop.accessibility(),
                               desktop.applications(), desktop.processes(), screens},
                              std::nullopt,
                              desktop.processes().ownPid()};
};

}  // namespace quorvane::bench

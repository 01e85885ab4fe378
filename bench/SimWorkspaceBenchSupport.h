#pragma once

#include <optional>
#include <utility>

#include "async/ManualExecutor.h"
#include "async/Task.h"
#include "async/TaskHandle.h"
#include "async/VirtualClock.h"
#include "async/VirtualThreadSleeper.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimScreenListing.h"
#include "platform/sim/SimUuidGenerator.h"
#include "support/AnnouncedPool.h"
#include "workspace/WorkspaceRig.h"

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

// The simulated desktop in virtual time, one 1920x1080 screen, and the workspace controller wired over it as
// the composition root wires it; nothing is saved to disk.
struct SimWorkspaceBenchDesktop {
    SimWorkspaceBenchDesktop() {
        clock.setWallNow(WallTime{800'000'000});
        screens.setScreens({PlatformScreen{.number = std::nullopt,
                                           .name = "Main",
                                           .frame = Rect(0, 0, 1920, 1080),
                                           .visibleFrame = Rect(0, 0, 1920, 1080),
                                           .maximumRefreshRate = 60}});
    }

    void run(Task<void> task) { runInVirtualTime(main, sleeper, clock, std::move(task)); }
    template <class T>
    std::optional<T> run(Task<T> task) {
        return runInVirtualTime(main, sleeper, clock, std::move(task));
    }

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

}  // namespace quorvane

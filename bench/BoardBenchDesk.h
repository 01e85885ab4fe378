/*
 * Builds a whole application over simulated parts and brings it up inside the constructor, so a
 * benchmark starts from a settled desk. The constructor fills the simulated desktop, gathers the
 * parts into a platform, starts the runtime on it, steps the virtual clock while waiting for
 * readiness, and then puts the projects in the store. Work passes between the main executor and
 * the background pool, and settling alternates between the two. Virtual time moves only when the
 * clock is advanced, so a benchmark that waits for a timer has to advance it and settle again.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppPlatform.h"
#include "app/AppRuntimeController.h"
#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "async/VirtualThreadSleeper.h"
#include "display/DisplayFixtures.h"
#include "model/VirtualProject.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimDisplays.h"
#include "platform/sim/SimHotKeys.h"
#include "platform/sim/SimReduceMotion.h"
#include "platform/sim/SimScreenCaptureAccess.h"
#include "platform/sim/SimUserDefaults.h"
#include "platform/sim/SimUuidGenerator.h"
#include "store/ProjectStore.h"
#include "support/AnnouncedPool.h"
#include "ui/models/ProjectBoardView.h"
#include "ui/models/SettingsRouter.h"

namespace quorvane::bench {

// The application as the composition root builds it, on the simulated desktop in virtual time, started
// and ready, with `windows` windows of ten applications and `projects` projects; `more` adds its own
// applications before the start.
struct BoardDesk {
    BoardDesk(int projects, int windows, const std::function<void(SimDesktop&)>& more = {}) {
        clock.setWallNow(WallTime{800'000'000});
        // A writable array, because mkdtemp replaces the X's in place with the name of the folder
        // it creates.
        char folderTemplate[] = "/tmp/board-bench.XXXXXX";
        folder = ::mkdtemp(folderTemplate);
        displays.setDisplays({testing::simDisplay(1, Rect(0, 0, 1920, 1080), 1)});
        for (int app = 0; app < 10; ++app) {
            auto builder = desktop.addApplication({.identifier = "org.example.app" + std::to_string(app),
                                                   .name = "App " + std::to_string(app)});
            // Windows are dealt out in turn: with 25 windows, application 3 gets numbers 3, 13 and
            // 23. The position follows the number, so window 45 sits at x 20 × 5 = 100 and y 20 ×
            // 15 = 300.
            for (int w = app; w < windows; w += 10)
                builder.addWindow({.title = "Window " + std::to_string(w),
                                   .frame = Rect(20.0 * (w % 40), 20.0 * (w % 30), 800, 600)});
        }
        // Runs before the runtime exists, so what it adds is already on the desktop when the
        // application starts.
        if (more) more(desktop);
        platform = std::make_unique<AppPlatform>(AppPlatform{main,
                                                             clock,
                                                             clock,
                                                             pool,
                                                             sleeper,
                                                             uuids,
                                                             desktop.accessibility(),
                                                             desktop.trust(),
                                                             desktop.applications(),
                                                             desktop.processes(),
                                                             displays.screenListing(),
                                                             displays,
                                                             displays,
                                                             displays,
                                                             hotKeys,
                                                             defaults,
                                                             reduceMotion,
                                                             screenCapture,
                                                             folder / "workspace-v1.json",
                                                             desktop.processes().ownPid(),
                                                             [](const std::string&) {},
                                                             nullptr});
        runtime = AppRuntimeController::live(*platform);
        runtime->start();
        // Waits at most 6000 steps of 10 ms, one minute of virtual time. Settling after each step
        // lets the work woken by the new time run before readiness is read again.
        for (int step = 0; step < 6000 && runtime->readiness().get() != AppRuntimeReadiness::ready();
             ++step) {
            clock.advance(std::chrono::milliseconds(10));
            settle();
        }
        // There must be at least one project: the first becomes the active one, and front() of an
        // empty list is undefined.
        std::vector<VirtualProject> list;
        for (int p = 0; p < projects; ++p)
            list.push_back({ProjectID{"project" + std::to_string(p)}, "Project " + std::to_string(p),
                            "folder.fill", ProjectColor::blue, std::nullopt, p});
        runtime->projectStore().setProjects(list);
        runtime->projectStore().setActiveProjectID(list.front().id);
        settle();
    }
    // The board is dropped first, while the runtime, the router and the simulated parts still
    // exist.
    ~BoardDesk() {
        board.reset();
        std::filesystem::remove_all(folder);
    }
    // Runs main-thread work, then waits for the background work, which may have posted more to the
    // main executor; a round that ends with nothing pending there finishes the job. It leaves the
    // clock alone and gives up after 1000 rounds.
    void settle() {
        for (int round = 0; round < 1000; ++round) {
            main.runUntilIdle();
            sleeper.waitUntilQuiet();
            if (main.pendingCount() == 0) return;
        }
    }

    // Order matters from here on: the executor, the clock and the sleeper are handed to the
    // initialisers of later members, so they must be built before them and destroyed after them.
    // For the same reason the platform stands before the runtime that is built on it.
    ManualExecutor main;
    VirtualClock clock;
    SimDesktop desktop{main, clock};
    SimUuidGenerator uuids;
    VirtualThreadSleeper sleeper{clock};
    testing::AnnouncedPool pool{sleeper};
    SimDisplays displays{main};
    SimHotKeys hotKeys{main};
    SimUserDefaults defaults;
    SimReduceMotion reduceMotion;
    SimScreenCaptureAccess screenCapture;
    std::filesystem::path folder;
    std::unique_ptr<AppPlatform> platform;
    std::shared_ptr<AppRuntimeController> runtime;
    SettingsRouter router;
    std::unique_ptr<ProjectBoardView> board;
};

}  // namespace quorvane::bench

/*
 * Runs the workspace rig against real xterm windows on a live X session. Starting connects to the
 * session, launches the xterms, builds the rig and refreshes until enough windows are listed; the
 * accessors for the desktop and the rig may be used only after that. Background work runs on real
 * threads, so tasks are driven by polling the main executor against a time limit. A new rig can be
 * built at any later point on the same connection and xterms.
 */
#pragma once

#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchTasks.h"
#include "XBenchChild.h"
#include "async/ManualExecutor.h"
#include "async/SystemClock.h"
#include "async/SystemThreadSleeper.h"
#include "async/TaskHandle.h"
#include "async/ThreadBackgroundPool.h"
#include "platform/linux/SystemProcessInformation.h"
#include "platform/linux/SystemUuidGenerator.h"
#include "platform/sim/SimScreenListing.h"
#include "platform/x11/X11Desktop.h"
#include "workspace/WorkspaceRig.h"

namespace quorvane::bench {

// The workspace rig on the X session the benchmark runs in, in real time, with xterms titled
// "<project> <n>" and saving nothing to disk.
class XWorkspaceDesk {
public:
    XWorkspaceDesk() = default;
    XWorkspaceDesk(const XWorkspaceDesk&) = delete;
    XWorkspaceDesk& operator=(const XWorkspaceDesk&) = delete;
    // The rig goes before the desktop it was built on. What the two left on the main executor runs
    // next, and the xterms are ended last.
    ~XWorkspaceDesk() {
        rig_.reset();
        desktop_.reset();
        main_.runUntilIdle();
        stopChildren(xterms_);
    }

    X11Desktop& x() { return *desktop_; }
    BackgroundPool& pool() { return pool_; }
    testing::WorkspaceRig& rig() { return *rig_; }

    // Polls in real time, with the default nap of 200 µs between rounds, and returns false when
    // the limit passes before the task ends.
    bool run(Task<void> task, std::chrono::seconds timeout = std::chrono::seconds(30)) {
        bool done = false;
        spawn(main_, finish(std::move(task), done));
        return runMainUntil(
            main_, [&] { return done; }, timeout);
    }

    // Connects, starts `perProject` xterms for each project, builds a rig and runs its start-up recovery
    // with no saved workspace; then every xterm's window, once discovery lists them all (none on failure).
    std::optional<std::vector<WindowDescriptor>> start(const std::vector<ProjectID>& projects,
                                                       int perProject) {
        auto desktop = X11Desktop::connect(main_, pool_, clock_, processes_, X11DesktopOptions{});
        if (!desktop) return std::nullopt;
        desktop_ = std::move(desktop).value();
        for (const ProjectID& project : projects) {
            for (int i = 0; i < perProject; ++i) {
                // Counts across projects, so the windows form one cascade: with three per project,
                // the second project's first xterm has index 3 and opens at +120+75.
                const int index = static_cast<int>(xterms_.size());
                const std::string geometry =
                    "40x10+" + std::to_string(40 * index) + "+" + std::to_string(25 * index);
                // The sleep keeps an xterm open for 600 seconds, after which it closes by itself,
                // so a benchmark has to finish within that time.
                const auto child =
                    spawnChild({"xterm", "-geometry", geometry, "-T",
                                project.rawValue + " " + std::to_string(i), "-e", "sleep", "600"},
                               false);
                if (!child) return std::nullopt;
                // Recorded at once, so the destructor also ends the xterms already started when a
                // later step fails.
                xterms_.push_back(child->pid);
            }
        }
        newRig();
        if (!run(rig_->recover())) return std::nullopt;
        std::optional<std::vector<WindowDescriptor>> windows;
        // An xterm's window appears some time after its process starts, so discovery is repeated
        // up to 100 times with 100 ms between tries, about 10 seconds plus the refreshes. The test
        // accepts a larger count as well, as the session may show other windows.
        for (int attempt = 0; attempt < 100; ++attempt) {
            windows.reset();
            if (!run(keep(rig_->discovery->refreshWindows(), windows))) return std::nullopt;
            if (windows->size() >= xterms_.size()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (windows->size() < xterms_.size()) return std::nullopt;
        return windows;
    }

    // Drops the rig and builds a fresh object graph on the same desktop.
    testing::WorkspaceRig& newRig() {
        // The old rig is destroyed before the new one is built, so the two never work on the
        // desktop together. References obtained from rig() earlier are invalid afterwards, and the
        // desktop must already be connected.
        rig_.reset();
        rig_ = std::make_unique<testing::WorkspaceRig>(
            testing::WorkspaceRigPlatform{main_, clock_, clock_, pool_, sleeper_, uuids_,
                                          desktop_->accessibility(), desktop_->applications(), processes_,
                                          screens_},
            std::nullopt, static_cast<std::int32_t>(::getpid()));
        return *rig_;
    }

private:
    ManualExecutor main_;
    ThreadBackgroundPool pool_{3};
    SystemProcessInformation processes_;
    SystemClock clock_;
    SystemThreadSleeper sleeper_;
    SystemUuidGenerator uuids_;
    // The rig is told of this fixed 1280 × 800 screen; the size is not read from the X session.
    SimScreenListing screens_{{PlatformScreen{.number = std::nullopt,
                                              .name = "Main",
                                              .frame = Rect(0, 0, 1280, 800),
                                              .visibleFrame = Rect(0, 0, 1280, 800),
                                              .maximumRefreshRate = 60}}};
    // The desktop and the rig stand after the executor, pool and clock they are given, so those
    // outlive them.
    std::vector<pid_t> xterms_;
    std::unique_ptr<X11Desktop> desktop_;
    std::unique_ptr<testing::WorkspaceRig> rig_;
};

}  // namespace quorvane::bench

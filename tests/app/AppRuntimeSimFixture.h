#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppPlatform.h"
#include "app/AppRuntimeController.h"
#include "display/DisplayFixtures.h"
#include "observation/WindowObservationController.h"
#include "persistence/WorkspaceMutationController.h"
#include "persistence/WorkspacePersistenceStore.h"
#include "platform/sim/SimCrashReportSource.h"
#include "platform/sim/SimDisplays.h"
#include "platform/sim/SimHotKeys.h"
#include "platform/sim/SimLaunchAtLogin.h"
#include "platform/sim/SimReduceMotion.h"
#include "platform/sim/SimScreenCaptureAccess.h"
#include "platform/sim/SimUserDefaults.h"
#include "recovery/WorkspaceRecoveryCoordinator.h"
#include "shortcuts/GlobalShortcutController.h"
#include "store/ProjectStore.h"
#include "support/TemporaryFolder.h"
#include "tracking/WindowDiscoveryController.h"
#include "windows/WindowControlFixture.h"
#include "workspace/WorkspaceController.h"

namespace quorvane::testing {

using namespace std::chrono_literals;

// Records what the runtime asked of the taskbar.
class RecordingDock final : public DockVisibilityApplying {
public:
    void applyDockVisibility(DockVisibilityPreference preference) override { applied.push_back(preference); }
    std::vector<DockVisibilityPreference> applied;
};

// The whole application as the composition root builds it, on the simulated desktop in virtual time, with
// its workspace file in a temporary folder.
class AppRuntimeSim : public WindowControlFixture {
protected:
    AppRuntimeSim() {
        displays.setDisplays({simDisplay(1, Rect(0, 0, 1920, 1080), 1)});
        platform.launchAtLogin = loginItem;
        platform.crashReports = crashReports;
        platform.lastFatalReasonFile = temporary.path() / "last-fatal-reason.txt";
        platform.home = "/home/someone";
    }

    void TearDown() override {
        if (runtime) run(runtime->stop());
        settle();
        for (const std::string& reason : fatalReasons) ADD_FAILURE() << reason;
    }

    AppRuntimeController& build() {
        runtime = AppRuntimeController::live(platform);
        return *runtime;
    }
    AppRuntimeController& launch() {
        build().start();
        settle();
        return *runtime;
    }

    // Runs the main thread's work and waits for background work to end or sleep, without moving time.
    void settle() {
        for (int round = 0; round < 1000; ++round) {
            main.runUntilIdle();
            ASSERT_TRUE(sleeper.waitUntilQuiet());
            if (main.pendingCount() == 0) return;
        }
    }
    // Moves virtual time in 10 ms steps, settling after each.
    void advance(Duration span) {
        for (Duration done{}; done < span; done += 10ms) {
            clock.advance(10ms);
            settle();
        }
    }
    // Drives virtual time until the runtime's readiness is `expected` (at most a minute).
    bool awaitReadiness(const AppRuntimeReadiness& expected) {
        for (int step = 0; step < 6000 && runtime->readiness().get() != expected; ++step) advance(10ms);
        return runtime->readiness().get() == expected;
    }
    void run(Task<void> task) {
        bool done = false;
        spawn(main, finish(std::move(task), done));
        drive([&] { return done; });
    }
    static Task<void> finish(Task<void> task, bool& done) {
        co_await std::move(task);
        done = true;
    }
    // Switches to `project` as a shortcut does, lets `settling` pass and checks that it became active.
    void switchTo(const ProjectID& project, Duration settling = 2s) {
        runtime->switchProject(project);
        advance(settling);
        ASSERT_EQ(runtime->projectStore().activeProjectID().get(), project);
    }
    // Runs the workspace's switch to `project` to its end, then lets `settling` pass.
    void runSwitch(const ProjectID& project, Duration settling = 20s) {
        run(runtime->workspace().switchProject(project, std::nullopt,
                                               std::make_shared<GeometryWriteLease>()));
        advance(settling);
    }
    // Puts `window` into `project` as the user's drop on it does; the assignment must succeed.
    Task<void> putInProject(WindowDescriptor window, ProjectID project) {
        std::optional<ProjectID> target = std::move(project);
        EXPECT_EQ(co_await runtime->workspace().assignWindow(std::move(window), std::move(target)),
                  std::nullopt);
    }

    // Discovers the desktop's windows and puts each into the project whose name its title starts with,
    // else into `otherwise`; then lets the assignments settle.
    void putWindowsByTitle(const ProjectID& prefixed, const ProjectID& otherwise) {
        runtime->discovery().refresh(true);
        advance(1s);
        for (const WindowDescriptor& window : std::vector(runtime->discovery().windows().get())) {
            const bool named = window.title && window.title->starts_with(prefixed.rawValue);
            run(putInProject(window, named ? prefixed : otherwise));
        }
        advance(20s);
    }

    // A window titled `title` of an application of its own, named after it.
    struct SoloWindow {
        AccessibilityElement element;
        std::int32_t pid = 0;
    };
    SoloWindow addSoloWindow(const std::string& title) {
        SimApplication application;
        application.name = "App " + title;
        application.identifier = "org.example." + title;
        SimWindow window;
        window.title = title;
        auto builder = desktop.addApplication(std::move(application));
        builder.addWindow(std::move(window));
        return {builder.window(0), builder.pid()};
    }

    bool registered() const { return runtime->shortcuts().isStarted(); }
    bool observing() const { return runtime->observation().isObserving().get(); }

    std::vector<std::string> fatalReasons;
    SimDisplays displays{main};
    SimHotKeys hotKeys{main};
    SimUserDefaults defaults;
    SimReduceMotion reduceMotion;
    SimScreenCaptureAccess screenCapture;
    RecordingDock dock;
    std::shared_ptr<SimLaunchAtLogin> loginItem = std::make_shared<SimLaunchAtLogin>();
    std::shared_ptr<SimCrashReportSource> crashReports = std::make_shared<SimCrashReportSource>();
    TemporaryFolder temporary;
    AppPlatform platform{main,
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
                         temporary.path() / "workspace-v1.json",
                         desktop.processes().ownPid(),
                         [this](const std::string& reason) { fatalReasons.push_back(reason); },
                         &dock};
    std::shared_ptr<AppRuntimeController> runtime;
};

}  // namespace quorvane::testing

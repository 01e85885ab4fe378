#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "async/VirtualThreadSleeper.h"
#include "platform/LogSinking.h"
#include "platform/sim/CaptureLogSink.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimReduceMotion.h"
#include "platform/sim/SimUuidGenerator.h"
#include "support/AnnouncedPool.h"
#include "windows/AXEnhancedUserInterfaceLeaseCoordinator.h"
#include "windows/WindowControlController.h"
#include "windows/WindowControlService.h"
#include "windows/WindowFrameReading.h"

namespace quorvane::testing {

// The window control service over the simulated desktop, in virtual time: blocking work runs on real
// threads whose sleeps wait for the test to move the clock.
class WindowControlFixture : public ::testing::Test {
protected:
    WindowControlFixture() { clock.setWallNow(WallTime{800'000'000}); }

    // A window of a new application named `name`.
    AccessibilityElement addWindow(SimWindow window = {}, SimApplication application = {}) {
        if (!application.name) application.name = "Editor";
        auto builder = desktop.addApplication(std::move(application));
        builder.addWindow(std::move(window));
        return builder.window(0);
    }

    WindowDescriptor describe(const AccessibilityElement& element) {
        const SimWindow window = *desktop.window(element);
        std::int32_t pid = 0;
        const auto running = desktop.applications().runningApplications().value();
        for (const auto& application : running)
            for (const auto& each : desktop.windowsOf(application.processIdentifier))
                if (each == element) pid = application.processIdentifier;
        WindowDescriptor descriptor;
        descriptor.id = {pid, element.hash()};
        descriptor.accessibilityElement = {element};
        descriptor.processIdentifier = pid;
        const auto application = desktop.application(pid);
        descriptor.bundleIdentifier = application->applicationIdentifier;
        descriptor.applicationName = application->localizedName.value_or("");
        descriptor.title = window.title;
        descriptor.role = window.role;
        descriptor.subrole = window.subrole;
        descriptor.frame = window.frame;
        descriptor.isMinimized = window.minimized;
        descriptor.visibility =
            window.minimized ? WindowVisibility::minimized : WindowVisibility::visibleCandidate;
        descriptor.fullScreen = WindowBooleanState::known(window.fullScreen);
        return descriptor;
    }

    // Runs main-thread jobs and moves virtual time to the next wake-up whenever all announced work sleeps,
    // until `done` holds.
    void drive(const std::function<bool()>& done) {
        for (int round = 0; round < 100'000; ++round) {
            main.runUntilIdle();
            ASSERT_TRUE(sleeper.waitUntilQuiet()) << "background work neither ended nor slept";
            main.runUntilIdle();
            if (done()) return;
            // The work first: a job hands its result to the main thread before it leaves, so a job that
            // left after this read has already posted, and the main thread's count below sees it.
            const std::size_t work = sleeper.workCount();
            const std::size_t sleeping = sleeper.sleepingCount();
            if (main.pendingCount() > 0) continue;
            if (work > 0 && sleeping < work) continue;
            // Every piece of work sleeps (or none is left): time moves to the next wake-up or timer.
            if (const auto next = clock.nextDeadline()) {
                clock.advanceTo(*next);
            } else if (work == 0) {
                main.runUntilIdle();
                if (done()) return;
                FAIL() << "nothing left to run, and not done";
            }
        }
        FAIL() << "did not finish";
    }

    // Runs `operation` on a thread of its own, announced as work, and drives time until it returns.
    template <class Operation>
    auto offMain(Operation operation) -> decltype(operation()) {
        std::optional<decltype(operation())> result;
        sleeper.enterWork();
        std::thread worker([&] {
            result.emplace(operation());
            sleeper.leaveWork();
        });
        drive([&] { return sleeper.workCount() == 0; });
        worker.join();
        return std::move(*result);
    }

    static std::vector<std::string> names(const WindowControlSteps& steps) {
        std::vector<std::string> all;
        for (const auto& step : steps) all.push_back(step.name);
        return all;
    }

    std::vector<std::string> logLines(std::string_view category) const {
        std::vector<std::string> lines;
        for (const LogEntry& entry : logs->entries())
            if (entry.category == category) lines.push_back(entry.message);
        return lines;
    }

    // The controller of the commands a person asks for directly, over this desktop and its service.
    std::shared_ptr<WindowControlController> makeControlController(ScreenListing& screens) {
        return WindowControlController::create(service, nullptr,
                                               [this](std::vector<WindowDescriptor> windows) {
                                                   return readWindowFrames(pool, desktop.accessibility(),
                                                                           std::move(windows));
                                               },
                                               {.main = &main,
                                                .pool = &pool,
                                                .applications = &desktop.applications(),
                                                .clock = &clock,
                                                .uuids = &uuids,
                                                .screens = &screens,
                                                .reduceMotion = &controlReduceMotion,
                                                .defaults = nullptr,
                                                .captureAccess = [] { return false; }});
    }

    // Calls of one kind about one attribute, in order.
    std::vector<SimCallRecord> callsOf(SimCallKind kind, std::string_view name) const {
        return desktop.calls({.kind = kind, .name = std::string(name)});
    }

    std::shared_ptr<CaptureLogSink> logs = std::make_shared<CaptureLogSink>();
    ScopedLogSink scopedLogs{logs};
    ManualExecutor main;
    VirtualClock clock;
    SimDesktop desktop{main, clock};
    SimUuidGenerator uuids;
    VirtualThreadSleeper sleeper{clock};
    AnnouncedPool pool{sleeper};
    std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator> leases =
        AXEnhancedUserInterfaceLeaseCoordinator::create(desktop.accessibility());
    WindowControlService service{leases, {&desktop.accessibility(), &clock, &sleeper, &uuids}};
    SimReduceMotion controlReduceMotion;
};

}  // namespace quorvane::testing

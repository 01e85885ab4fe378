/*
 * Runs the discovery controller's window scans against a simulated desktop and pins what each way
 * of starting one binds, reports and returns. A test puts applications and windows into desktop,
 * hands a task to run, which spawns it on main and settles the fixture, and then reads the
 * controller's observable values. Tests that need a scan caught half way start it themselves and
 * drain main alone, so that it is still under way when they change something; settle then lets it
 * end.
 */
#include "tracking/WindowListRefresh.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DiscoveryControllerFixture.h"
#include "async/TaskHandle.h"
#include "platform/sim/CaptureLogSink.h"

namespace quorvane {
namespace {

class WindowListRefreshTest : public DiscoveryControllerFixture {
protected:
    // The result arrives through an optional that collect fills, so a task that never finishes is
    // told apart from one that lists nothing: the expectation fails, and value_or still gives the
    // caller an empty list instead of throwing. The task writes to a local variable here, so it
    // has to be settled before the return.
    std::vector<WindowDescriptor> run(Task<std::vector<WindowDescriptor>> entry) {
        std::optional<std::vector<WindowDescriptor>> listed;
        spawn(main, collect(std::move(entry), listed));
        settle();
        EXPECT_TRUE(listed.has_value());
        return listed.value_or(std::vector<WindowDescriptor>{});
    }

    // A window without a title counts as an empty string, so the list keeps one entry for each
    // window.
    static std::vector<std::string> titles(const std::vector<WindowDescriptor>& windows) {
        std::vector<std::string> texts;
        for (const WindowDescriptor& window : windows) texts.push_back(window.title.value_or(""));
        return texts;
    }
};

TEST_F(WindowListRefreshTest, OnlyTheWorkspaceEntryBindsAndTellsTheListener) {
    desktop.addApplication({.identifier = "org.example.notes", .name = "Notes"}).addWindow({.title = "a"});

    run(controller->discoverWindowsForRecovery());
    EXPECT_EQ(controller->managedWindows().get().size(), 1u);
    EXPECT_FALSE(controller->recoveryResult().get().has_value());
    run(controller->refreshWindows());
    EXPECT_TRUE(controller->recoveryResult().get().has_value());

    // The listener is set only after the scans above, so the count starts at zero. The desktop
    // does not change between the next two scans, so the one call shows that refreshWindows tells
    // the listener even when it finds the same windows again.
    int calls = 0;
    controller->setOnWindowsChanged([&](const ManagedWindowRegistryChange&) { ++calls; });
    run(controller->discoverWindowsForRecovery());
    EXPECT_EQ(calls, 0);
    run(controller->refreshWindows());
    EXPECT_EQ(calls, 1);
}

TEST_F(WindowListRefreshTest, ReturnsEveryManagedWindowMinimisedOnesIncluded) {
    auto app = desktop.addApplication({.name = "Notes"});
    app.addWindow({.title = "open"}).addWindow({.title = "tucked", .minimized = true});

    const auto listed = run(controller->refreshWindows());

    // The returned list is the managed one. The windows() value read next leaves the minimised
    // window out.
    EXPECT_EQ(titles(listed), (std::vector<std::string>{"open", "tucked"}));
    EXPECT_EQ(titles(controller->windows().get()), std::vector<std::string>{"open"});
}

TEST_F(WindowListRefreshTest, AScanOverlappingADisplayChangeReturnsTheCurrentListAndBindsNothing) {
    auto app = desktop.addApplication({.name = "Notes"});
    app.addWindow({.title = "first"});
    run(controller->refreshWindows());
    // Kept for comparison: the overlapped scan must leave this earlier result exactly as it was.
    const auto result = controller->recoveryResult().get();
    app.addWindow({.title = "second"});

    std::optional<std::vector<WindowDescriptor>> listed;
    // Spawned by hand, because run would settle the scan before the display change could fall into
    // it.
    spawn(main, collect(controller->refreshWindows(), listed));
    main.runUntilIdle();
    // Stands for the display change. It comes after the scan has started and before settle lets it
    // deliver its outcome.
    store->pauseGeometry();
    settle();

    ASSERT_TRUE(listed.has_value());
    // The second window was on the desktop before this scan began, so its absence shows that the
    // scan's outcome was dropped and the current list returned instead.
    EXPECT_EQ(titles(*listed), std::vector<std::string>{"first"});
    EXPECT_EQ(controller->recoveryResult().get(), result);
}

TEST_F(WindowListRefreshTest, WithoutAStoreEveryScanIsApplied) {
    auto storeless = makeController(nullptr);
    desktop.addApplication({.name = "Notes"}).addWindow({.title = "a"});

    EXPECT_EQ(run(storeless->refreshWindows()).size(), 1u);
    EXPECT_FALSE(storeless->recoveryResult().get().has_value()) << "nothing to bind without a store";
    // The topology generation stamped on a window comes from the store, so without one the field
    // stays empty.
    EXPECT_FALSE(storeless->managedWindows().get()[0].observationTopologyGeneration.has_value());
}

TEST_F(WindowListRefreshTest, RunningApplicationsAreTheVisibleRegularOnesOfOthersByName) {
    desktop.addApplication({.name = "beta"});
    const auto upper = desktop.addApplication({.name = "Alpha"}).pid();
    const auto lower = desktop.addApplication({.name = "alpha"}).pid();
    // Without a name or an identifier both are made up from the process: pid 12 would give
    // "unknown.12" as name and as bundle identifier, and the identifier is marked as not
    // persistent.
    const auto anonymous = desktop.addApplication({}).pid();
    desktop.addApplication({.name = "Hidden", .hidden = true});
    desktop.addApplication({.name = "Agent", .regular = false});
    // Left out because of its process identifier alone; it is otherwise like the listed ones.
    desktop.addApplication({.pid = desktop.processes().ownPid(), .name = "Own"});

    const auto applications = controller->runningApplications().value();

    std::vector<std::string> names;
    for (const auto& application : applications) names.push_back(application.name);
    const std::string unknown = "unknown." + std::to_string(anonymous);
    // Names differing only in case keep the workspace's order.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha", "beta", unknown}));
    // Premise of the order checked above: "Alpha" was started first and has the lower pid.
    EXPECT_LT(upper, lower);
    EXPECT_EQ(applications.back().bundleIdentifier, unknown);
    EXPECT_FALSE(applications.back().hasPersistentBundleIdentifier);
}

TEST_F(WindowListRefreshTest, RefreshWithoutTrustOnlyReportsAndWithAScanRunningDoesNothing) {
    auto sink = std::make_shared<CaptureLogSink>();
    ScopedLogSink scoped(sink);
    desktop.addApplication({.name = "Notes"}).addWindow();

    controller->refresh(true);
    // Only main is drained, so the scan's work stays queued in pool and the scan counts as running
    // until settle.
    main.runUntilIdle();
    ASSERT_EQ(pool.pendingCount(), 1u);
    controller->refresh(true);
    main.runUntilIdle();
    EXPECT_EQ(pool.pendingCount(), 1u) << "no second scan while one runs";

    // Sets the message and logs, but leaves the running scan alone: it still ends below and
    // delivers its window.
    controller->refresh(false);
    EXPECT_TRUE(controller->isScanning().get());
    EXPECT_EQ(controller->errorMessage().get(),
              "Quorvane needs a window manager before it can enumerate windows.");
    // One entry in all, so the two trusted calls before it logged nothing.
    ASSERT_EQ(sink->entries().size(), 1u);
    EXPECT_EQ(sink->entries()[0],
              (LogEntry{"com.ulvek.quorvane", "windowing", LogLevel::error,
                        "Window discovery blocked because no window manager is running"}));

    settle();
    EXPECT_FALSE(controller->isScanning().get());
    EXPECT_EQ(controller->managedWindows().get().size(), 1u);
    // The old message is cleared within the call itself, before main or pool runs.
    controller->refresh(true);
    EXPECT_EQ(controller->errorMessage().get(), std::nullopt);
}

// A system that does not answer has not said that nothing runs: the windows known so far stay, and no
// full scan of nothing starts.
TEST_F(WindowListRefreshTest, WhenTheSystemDoesNotAnswerTheKnownWindowsStayAndNoScanStarts) {
    auto sink = std::make_shared<CaptureLogSink>();
    ScopedLogSink scoped(sink);
    desktop.addApplication({.name = "Notes"}).addWindow({.title = "a"});
    run(controller->refreshWindows());
    ASSERT_EQ(controller->managedWindows().get().size(), 1u);

    // From here on reads of the desktop fail until clearScripts, though the window is still there.
    desktop.failDesktopReads(DesktopReadError::noAnswer);
    EXPECT_EQ(titles(run(controller->refreshWindows())), std::vector<std::string>{"a"});
    EXPECT_EQ(titles(run(controller->discoverWindowsForRecovery())), std::vector<std::string>{"a"});
    controller->refresh(true);
    main.runUntilIdle();
    // Main has been drained, so a scan that had started would be waiting in pool now, as it is in
    // the test above.
    EXPECT_EQ(pool.pendingCount(), 0u);
    EXPECT_FALSE(controller->isScanning().get());
    settle();
    EXPECT_EQ(titles(controller->managedWindows().get()), std::vector<std::string>{"a"});
    // Several calls have failed by now, so only the last entry is compared, however many there
    // are.
    ASSERT_FALSE(sink->entries().empty());
    EXPECT_EQ(
        sink->entries().back(),
        (LogEntry{"com.ulvek.quorvane", "windowing", LogLevel::error,
                  "Could not read the running applications: The window system did not answer in time."}));

    // Once it answers again, scans see the desktop as it is.
    desktop.clearScripts();
    // The result holds two windows: "a", known from before the failure, and this new one.
    desktop.addApplication({.name = "Mail"}).addWindow({.title = "b"});
    EXPECT_EQ(run(controller->refreshWindows()).size(), 2u);
}

}  // namespace
}  // namespace quorvane

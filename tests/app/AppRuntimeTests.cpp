/*
 * Launches one complete runtime for a test and compares what it reports (readiness, capability
 * policy, command messages) with its effects outside it: stored preferences, log lines, window
 * registrations and taskbar choices. Whatever a start should read, such as a stored pause, missing
 * trust or a broken workspace path, is set before launch(). After that a test alternates an action
 * with awaitReadiness, settle or advance, since delays pass only on the virtual clock. Checks that
 * follow an action with none of these prove that the effect is immediate. Tests that launch in a
 * loop stop the runtime, destroy it and settle before the next round.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "AppRuntimeSimFixture.h"
#include "app/AppObjectGraph.h"
#include "app/AppUpdateController.h"
#include "app/CrashReportCenter.h"
#include "app/LaunchAtLoginController.h"

// The whole application on the simulated desktop in virtual time: start, trust, readiness, pause, stop.
namespace quorvane::testing {
namespace {

using Readiness = AppRuntimeReadiness;
using Policy = AppRuntimeCapabilityPolicy;
using Status = AccessibilityPermissionController::Status;

// Adds nothing to the simulation fixture; it only gives the lifecycle tests a suite name.
class AppRuntimeTest : public AppRuntimeSim {};

TEST_F(AppRuntimeTest, WithoutWindowManagerItWaitsAndFollowsTrustHalfASecondAfterItAppears) {
    desktop.setTrusted(false);
    launch();
    ASSERT_TRUE(awaitReadiness(Readiness::waitingForAccessibility()));
    // Three idle seconds show that waiting is a lasting state and not a step the start passes
    // through.
    advance(3s);
    EXPECT_EQ(runtime->readiness().get(), Readiness::waitingForAccessibility());
    EXPECT_EQ(runtime->capabilityPolicy().get(), Policy{});
    EXPECT_EQ(runtime->recovery().state().get(), WorkspaceRecoveryState::waitingForPermission());
    EXPECT_FALSE(registered());
    EXPECT_FALSE(observing());
    EXPECT_FALSE(runtime->workspace().accessibilityIsGranted());

    desktop.setTrusted(true);
    // Settling first lets the change reach the runtime, so the half second counts from here: at
    // 490 ms the old status still stands, and 10 ms later it turns.
    settle();
    advance(490ms);
    EXPECT_EQ(runtime->permission().status().get(), Status::notTrusted);
    advance(10ms);
    EXPECT_EQ(runtime->permission().status().get(), Status::trusted);
    ASSERT_TRUE(awaitReadiness(Readiness::ready()));
    EXPECT_EQ(runtime->capabilityPolicy().get(), (Policy{true, true, true, true}));
    EXPECT_TRUE(registered());
    EXPECT_TRUE(observing());
    // The source in the message tells this check from the one made at launch, which logs "source:
    // launch".
    const auto lines = logLines("permissions");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Window manager check changed from no window manager to window manager running, "
                        "source: systemChange"),
              lines.end());

    // The window manager goes: everything that touches windows stops.
    desktop.setTrusted(false);
    settle();
    // Losing the window manager takes the same half second to be noticed, passed here in one step.
    advance(500ms);
    EXPECT_EQ(runtime->readiness().get(), Readiness::waitingForAccessibility());
    EXPECT_EQ(runtime->capabilityPolicy().get(), Policy{});
    EXPECT_FALSE(registered());
    EXPECT_FALSE(observing());
    EXPECT_FALSE(runtime->workspace().accessibilityIsGranted());
}

// Pausing takes away only the third capability. Windows stay registered and observed while paused,
// and only window recovery is put off, which is why both rows expect registered() and observing()
// to hold.
TEST_F(AppRuntimeTest, ReadinessAndPolicyFollowTrustRecoveryAndPause) {
    struct Case {
        const char* name;
        bool storedPause;
        Readiness readiness;
        Policy policy;
    };
    for (const Case& c : {Case{"running", false, Readiness::ready(), Policy{true, true, true, true}},
                          Case{"paused", true, Readiness::paused(), Policy{true, true, false, true}}}) {
        SCOPED_TRACE(c.name);
        // The preference goes in before the launch because the start reads it; the paused row
        // never calls setPaused.
        defaults.setBool("automationIsPaused", c.storedPause);
        launch();
        ASSERT_TRUE(awaitReadiness(c.readiness));
        EXPECT_EQ(runtime->capabilityPolicy().get(), c.policy);
        EXPECT_TRUE(registered());
        EXPECT_TRUE(observing());
        EXPECT_EQ(runtime->workspace().state().automationIsPaused.get(), c.storedPause);
        EXPECT_EQ(runtime->recovery().defersWindowRecovery(), c.storedPause);
        // Desktop and defaults carry over to the next row, so this runtime has to be stopped,
        // destroyed and drained before another is launched on them.
        run(runtime->stop());
        EXPECT_EQ(runtime->readiness().get(), Readiness::stopped());
        EXPECT_EQ(runtime->capabilityPolicy().get(), Policy{});
        runtime.reset();
        settle();
    }
}

TEST_F(AppRuntimeTest, ResumingWritesThePreferenceAndReconcilesOnce) {
    defaults.setBool("automationIsPaused", true);
    launch();
    ASSERT_TRUE(awaitReadiness(Readiness::paused()));

    // No settle or advance follows, so the preference, the deferral, the readiness and the
    // reconciliation must all have changed by the time setPaused returns.
    runtime->setPaused(false);
    EXPECT_FALSE(defaults.boolForKey("automationIsPaused"));
    EXPECT_FALSE(runtime->recovery().defersWindowRecovery());
    EXPECT_EQ(runtime->readiness().get(), Readiness::ready());
    EXPECT_EQ(runtime->resumeReconciliationCount().get(), 1);
    // Resuming a runtime that is not paused changes nothing: a second reconciliation would make
    // the count 2.
    runtime->setPaused(false);
    EXPECT_EQ(runtime->resumeReconciliationCount().get(), 1);

    runtime->setPaused(true);
    EXPECT_TRUE(defaults.boolForKey("automationIsPaused"));
    EXPECT_EQ(runtime->readiness().get(), Readiness::paused());
    EXPECT_EQ(runtime->capabilityPolicy().get(), (Policy{true, true, false, true}));
}

// Application recovery runs only while the runtime is ready and not paused: a readiness drop cancels its
// pending flush but keeps what it collected, and the runtime's stop ends it.
TEST_F(AppRuntimeTest, ApplicationRecoveryFollowsReadinessAndStopsWithTheRuntime) {
    struct Case {
        const char* name;
        std::function<void()> drop;
        std::function<void()> restore;
    };
    // Each case pairs a way to lose readiness with the way to regain it, so another cause can be
    // added as one more row.
    const std::vector<Case> cases{
        {"pause", [this] { runtime->setPaused(true); }, [this] { runtime->setPaused(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launch();
        ASSERT_TRUE(awaitReadiness(Readiness::ready()));
        // The controller is reached through the runtime's collaborators, so the reference is used
        // after stop() below but not beyond runtime.reset().
        auto& recovery =
            static_cast<ApplicationRecoveryRole&>(*runtime->collaborators().applicationRecovery).controller();
        EXPECT_TRUE(recovery.runtimeIsReady().get());

        // A change made up by hand, for a window the desktop does not have, gives the controller
        // one bundle to collect and a flush to wait for. The event token is the sign that the
        // flush is pending; without it the cancellation below would prove nothing.
        ManagedWindowRegistryChange change;
        change.addedWindowIDs = {WindowIdentifier{4242, 1}};
        change.affectedBundleIdentifiers = {"org.example.Late"};
        recovery.handleRegistryChange(change);
        ASSERT_TRUE(recovery.eventToken().has_value());

        c.drop();
        EXPECT_FALSE(recovery.runtimeIsReady().get());
        // The token, the deadlines and the launch tasks go at once, while the collected bundle
        // stays. Were it dropped too, the application would be forgotten over a pause.
        EXPECT_EQ(recovery.eventToken(), std::nullopt);
        EXPECT_TRUE(recovery.deadlines().empty());
        EXPECT_EQ(recovery.launchTaskCount(), 0u);
        EXPECT_EQ(recovery.eventBundles(), std::set<std::string>{"org.example.Late"});

        c.restore();
        ASSERT_TRUE(awaitReadiness(Readiness::ready()));
        EXPECT_TRUE(recovery.runtimeIsReady().get());
        EXPECT_TRUE(recovery.eventBundles().empty()) << "queued again when readiness returned";

        // Stop has to leave the controller with no drain running and no bundle queued, since
        // nothing would handle them afterwards.
        run(runtime->stop());
        EXPECT_TRUE(recovery.stopped().get());
        EXPECT_FALSE(recovery.runtimeIsReady().get());
        EXPECT_FALSE(recovery.isDraining());
        EXPECT_TRUE(recovery.queuedBundles().empty());
        runtime.reset();
        settle();
    }
}

TEST_F(AppRuntimeTest, StopRunsOnceAndAStartAfterItChangesNothing) {
    launch();
    ASSERT_TRUE(awaitReadiness(Readiness::ready()));
    // The launch has already started the runtime, so this second start must leave the count at 1.
    runtime->start();
    EXPECT_EQ(runtime->startCount().get(), 1);

    run(runtime->stop());
    // A repeated stop still has to complete, but it does not run the shutdown again.
    run(runtime->stop());
    EXPECT_EQ(runtime->stopCount(), 1);
    EXPECT_EQ(runtime->readiness().get(), Readiness::stopped());
    EXPECT_FALSE(registered());
    EXPECT_FALSE(observing());
    EXPECT_TRUE(runtime->workspace().windowCommandsAreClosed());
    EXPECT_TRUE(runtime->recovery().cancellationRequested());

    // Once stopped, the runtime ignores a start and both setters: its values in memory keep what
    // they were and no preference is written.
    runtime->start();
    runtime->setPaused(true);
    runtime->setNotchboardEnabled(false);
    EXPECT_EQ(runtime->startCount().get(), 1);
    EXPECT_FALSE(runtime->isPaused().get());
    EXPECT_TRUE(runtime->notchboardEnabled().get());
    // Asking for the object tells a key that was never written from one that holds false.
    EXPECT_FALSE(defaults.object("automationIsPaused").has_value());
    EXPECT_FALSE(defaults.object("notchboardEnabled").has_value());
}

TEST_F(AppRuntimeTest, StopWritesAWaitingFrameSaveBeforeItReturns) {
    launch();
    ASSERT_TRUE(awaitReadiness(Readiness::ready()));
    // This setting serves as the marker looked for in the file at the end.
    runtime->projectStore().setAutomaticRoutingEnabled(true);
    run(runtime->collaborators().mutations.persistFrames());
    // The time is taken around the stop because a stop that merely waited out the save delay would
    // also leave a correct file; it must finish sooner than that.
    const auto before = clock.continuousNow();
    run(runtime->stop());
    EXPECT_LT(clock.continuousNow() - before, WorkspacePersistenceStore::frameSaveDelay);
    std::ifstream file(temporary.path() / "workspace-v1.json");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The match includes the space after the colon, so it depends on how the file is formatted as
    // well as on the value. A failure prints just the first 200 characters.
    EXPECT_NE(text.find("\"automaticRoutingEnabled\": true"), std::string::npos) << text.substr(0, 200);
}

TEST_F(AppRuntimeTest, AStopDuringTheStartupRecoveryEndsItWithoutAReadinessRefresh) {
    // Readiness is deliberately not awaited, so the stop arrives while the start is still under
    // way. The three seconds after it give any leftover work time to show itself.
    launch();
    run(runtime->stop());
    advance(3s);
    EXPECT_EQ(runtime->readiness().get(), Readiness::stopped());
    EXPECT_FALSE(registered());
    EXPECT_FALSE(observing());
}

TEST_F(AppRuntimeTest, ATrustNotificationFollowedByStopRecordsNothing) {
    desktop.setTrusted(false);
    launch();
    ASSERT_TRUE(awaitReadiness(Readiness::waitingForAccessibility()));
    desktop.setTrusted(true);
    // Settling delivers the notification but passes none of the half second before it is taken up.
    // The stop falls in that gap, and the later second would reveal a check that survived it.
    settle();
    run(runtime->stop());
    advance(1s);
    EXPECT_EQ(runtime->permission().status().get(), Status::notTrusted);
}

// A crash report (up to 8 MB, its stack deep) is read on the background pool: the main thread goes on,
// and the summary comes once the reading ends.
TEST_F(AppRuntimeTest, CrashReportsAreReadOffTheMainThread) {
    launch();
    CrashReportCenter* center = runtime->collaborators().crashReports;
    ASSERT_NE(center, nullptr);
    const CrashReportBuild build = CrashReportBuild::current(currentBuildInfo());
    // The header carries this build's own identifier, version and build number, so that the report
    // counts as one of this application's.
    const nlohmann::json header{{"bug_type", "309"},
                                {"bundleID", build.bundleIdentifier},
                                {"app_version", build.version},
                                {"build_version", build.build}};
    // A report is two JSON texts, the header on the first line and the body after it. Its date
    // lies 60 s ahead of the clock, and so after the acknowledgement date that the start stores.
    crashReports->reports.push_back(
        {{"crash", WallTime{clock.wallNow().secondsSinceReferenceDate + 60}},
         header.dump() + "\n" + nlohmann::json{{"exception", {{"type", "SIGSEGV"}}}}.dump()});
    center->refresh();
    EXPECT_EQ(center->pending(), std::nullopt) << "read on the main thread";
    settle();
    ASSERT_TRUE(center->pending().has_value());
    EXPECT_NE(center->pending()->text.find("Exception: SIGSEGV"), std::string::npos);
    const auto threads = crashReports->readingThreads();
    // Without this check an empty list would let the loop below pass without comparing a single
    // thread.
    ASSERT_FALSE(threads.empty());
    for (const std::thread::id thread : threads) EXPECT_NE(thread, std::this_thread::get_id());

    // An acknowledgement while a refresh reads leaves nothing pending.
    center->refresh();
    center->acknowledge();
    settle();
    EXPECT_EQ(center->pending(), std::nullopt);
}

TEST_F(AppRuntimeTest, LaunchLogsTheStartAndChecksTrustOnce) {
    launch();
    // The log is read without advancing the clock, so both lines must be written during the launch
    // itself.
    const auto lifecycle = logLines("lifecycle");
    EXPECT_NE(std::find(lifecycle.begin(), lifecycle.end(), "Quorvane runtime started"), lifecycle.end());
    const auto permissions = logLines("permissions");
    EXPECT_NE(
        std::find(permissions.begin(), permissions.end(),
                  "Window manager check changed from unknown to window manager running, source: launch"),
        permissions.end());
    // The whole list is compared, so applying the choice twice at start would fail as well.
    EXPECT_EQ(dock.applied, std::vector{DockVisibilityPreference::menuBarOnly});
    EXPECT_TRUE(desktop.messagingTimeout(AccessibilityElement::systemWide()) == 1.0);
    // Launch at login, crash reports and updates are read at start; this build offers no updates.
    ASSERT_NE(runtime->collaborators().launchAtLogin, nullptr);
    EXPECT_EQ(runtime->collaborators().launchAtLogin->status(), loginItem->status());
    ASSERT_NE(runtime->collaborators().crashReports, nullptr);
    EXPECT_EQ(runtime->collaborators().crashReports->pending(), std::nullopt);
    // The start stores this date by itself; nothing has been acknowledged in this test.
    EXPECT_TRUE(defaults.object("crashReportsAcknowledgedAt").has_value());
    ASSERT_NE(runtime->collaborators().updates, nullptr);
    EXPECT_FALSE(runtime->collaborators().updates->offersUpdates());
}

TEST_F(AppRuntimeTest, AnUnavailableWorkspaceFileIsLoggedAndTheApplicationStillStarts) {
    // The failure is put in place before the launch, which is when the runtime asks for the file.
    platform.workspaceFile =
        Unexpected(WorkspacePersistenceError::inputOutput("resolveDataFolder", std::nullopt, "none"));
    launch();
    const auto lines = logLines("persistence");
    ASSERT_FALSE(lines.empty());
    // Searching backwards from position 0 can match only at the beginning, which makes this a
    // prefix test; the error's own text may follow.
    EXPECT_EQ(lines.front().rfind("Could not initialize workspace persistence: ", 0), 0u);
    advance(3s);
    // Which state is reached is left open; the start just must not hang in its first one.
    EXPECT_NE(runtime->readiness().get(), Readiness::starting());
}

}  // namespace
}  // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// The same fixture under a second suite name, for commands, activations and preference setters.
class AppRuntimeCommandTest : public AppRuntimeSim {};

TEST_F(AppRuntimeCommandTest, RefusedCommandsLeaveAMessageForThreeSecondsAfterItWasLastSet) {
    desktop.setTrusted(false);
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::waitingForAccessibility()));
    struct Case {
        const char* name;
        std::function<void(AppRuntimeController&)> command;
        std::optional<std::string> message;
    };
    // A refused switch or reapply explains itself, while a refused focus stays silent, so its
    // expected message is empty throughout.
    const std::vector<Case> cases{
        {"switch", [](AppRuntimeController& r) { r.switchProject(ProjectID{"development"}); },
         "Project switching is unavailable until Quorvane is ready."},
        {"reapply", [](AppRuntimeController& r) { r.reapplyLayout(); },
         "Reapply is unavailable until Quorvane is ready."},
        {"focus",
         [](AppRuntimeController& r) {
             r.focusWindow(WindowIdentifier{1, 2});
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.command(*runtime);
        settle();
        EXPECT_EQ(runtime->lastCommandMessage().get(), c.message);
        // The command is repeated at 2 s, which must restart the three seconds. At 4.99 s the
        // message is still there, although the first timer would have ended at 3 s, and at 5 s it
        // is gone.
        advance(2s);
        c.command(*runtime);
        settle();
        advance(2990ms);
        EXPECT_EQ(runtime->lastCommandMessage().get(), c.message);
        advance(10ms);
        EXPECT_EQ(runtime->lastCommandMessage().get(), std::nullopt);
    }
    // The refused switch was dropped and not kept for later: the first project is still active.
    EXPECT_EQ(runtime->projectStore().activeProjectID().get(), ProjectID{"school"});
}

TEST_F(AppRuntimeCommandTest, SwitchIsAdmittedWhenReadyOrPausedAndNotAfterStop) {
    // A pause holds back automation but not the user's own switch, so the test starts from the
    // paused state.
    defaults.setBool("automationIsPaused", true);
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::paused()));
    runtime->switchProject(ProjectID{"development"});
    advance(2s);
    EXPECT_EQ(runtime->projectStore().activeProjectID().get(), ProjectID{"development"});
    EXPECT_EQ(runtime->lastCommandMessage().get(), std::nullopt);

    // Issued just before the stop: its task finds the command lease invalidated.
    runtime->switchProject(ProjectID{"personal"});
    run(runtime->stop());
    advance(2s);
    // The two seconds are as long as the first switch was given to succeed, so a switch that
    // outlived the stop would show here.
    EXPECT_EQ(runtime->projectStore().activeProjectID().get(), ProjectID{"development"});
}

TEST_F(AppRuntimeCommandTest, ReapplyArrangesTheActiveProjectAndMarksEachSuccess) {
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    runtime->reapplyLayout();
    advance(2s);
    const auto first = runtime->layoutReapplySuccessID().get();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(runtime->lastCommandMessage().get(), std::nullopt);

    runtime->reapplyLayout();
    // Checked before any time passes: the old mark must go as soon as the command is given, or it
    // would pass for the success of the new run.
    EXPECT_EQ(runtime->layoutReapplySuccessID().get(), std::nullopt) << "cleared while it runs";
    advance(2s);
    ASSERT_TRUE(runtime->layoutReapplySuccessID().get().has_value());
    // Every success gets a new identifier, so two in a row can be told apart.
    EXPECT_NE(runtime->layoutReapplySuccessID().get(), first);
}

TEST_F(AppRuntimeCommandTest, ActivationsWhileTheBoardIsPresentedAreOnlyLogged) {
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    runtime->workspace().setProjectBoardPresented(true);
    runtime->applicationActivated(4242);
    // The log is read straight after the call, so the activation is turned away inside
    // applicationActivated and not in a later task.
    const auto lines = logLines("windowing");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Ignoring application activation for PID 4242 while project board is presented"),
              lines.end());
}

TEST_F(AppRuntimeCommandTest, PreferenceSettersWriteEveryTimeAndApplyTheTaskbarChoice) {
    launch();
    runtime->setDockVisibility(DockVisibilityPreference::menuBarAndDock);
    // Setting the same value again is not skipped: the launch and the two calls make three entries
    // in the list of applied choices.
    runtime->setDockVisibility(DockVisibilityPreference::menuBarAndDock);
    runtime->setNotchboardEnabled(false);
    EXPECT_EQ(defaults.stringForKey("dockVisibility"), "menuBarAndDock");
    EXPECT_FALSE(defaults.boolForKey("notchboardEnabled"));
    EXPECT_EQ(dock.applied,
              (std::vector{DockVisibilityPreference::menuBarOnly, DockVisibilityPreference::menuBarAndDock,
                           DockVisibilityPreference::menuBarAndDock}));
    runtime->sceneDidAppear();
    runtime->sceneDidDisappear();
    // One appearance is followed by two disappearances; the count stops at 0 and does not fall to
    // -1.
    runtime->sceneDidDisappear();
    EXPECT_EQ(runtime->sceneCount().get(), 0);
}

// Without a tray the windows are listed in the taskbar whatever the choice; a tray that comes brings the
// choice back, and a choice made meanwhile is stored and waits for it.
TEST_F(AppRuntimeCommandTest, WithoutATrayTheWindowsAreListedInTheTaskbarUntilOneComes) {
    using Dock = DockVisibilityPreference;
    launch();
    runtime->setTrayHostPresent(false);
    // Repeating the same tray state must neither apply anything nor log again, which the list and
    // the counts of 1 below verify.
    runtime->setTrayHostPresent(false);
    runtime->setDockVisibility(Dock::menuBarOnly);
    EXPECT_EQ(defaults.stringForKey("dockVisibility"), "menuBarOnly");
    EXPECT_FALSE(runtime->trayHostPresent().get());
    runtime->setTrayHostPresent(true);
    // The entries in order: the launch applies the stored choice, losing the tray forces the
    // taskbar, the choice made meanwhile is stored but the taskbar is applied again, and the
    // returning tray applies the stored choice.
    EXPECT_EQ(dock.applied, (std::vector{Dock::menuBarOnly, Dock::menuBarAndDock, Dock::menuBarAndDock,
                                         Dock::menuBarOnly}));
    const auto lines = logLines("lifecycle");
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(),
                   "No tray is running: Quorvane lists its windows in the taskbar; the project shortcuts "
                   "switch, and starting Quorvane again opens the board"),
        1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "A tray is running: the tray icon opens the board"), 1);
}

TEST_F(AppRuntimeCommandTest,
       AWorkspaceFileThatCannotBeWrittenDegradesWithTheRecoveryMessageWhateverTheTrust) {
    // A plain file stands where the path needs a folder, so the workspace file cannot be created
    // whatever rights the test runs with.
    std::ofstream(temporary.path() / "blocker") << "not a folder";
    platform.workspaceFile = temporary.path() / "blocker" / "workspace-v1.json";
    // Without trust the runtime would otherwise report that it waits for accessibility; the second
    // round shows that the storage failure takes precedence.
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted);
        desktop.setTrusted(trusted);
        launch();
        advance(5s);
        EXPECT_EQ(runtime->readiness().get().kind, AppRuntimeReadiness::Kind::degraded);
        EXPECT_FALSE(runtime->readiness().get().message.empty());
        // The message is the one recovery gives, passed on unchanged, so both places show the same
        // reason.
        EXPECT_EQ(runtime->readiness().get().message, runtime->recovery().state().get().message);
        EXPECT_EQ(runtime->capabilityPolicy().get(), AppRuntimeCapabilityPolicy{});
        EXPECT_FALSE(registered());
        EXPECT_FALSE(observing());
        run(runtime->stop());
        runtime.reset();
        settle();
    }
}

}  // namespace
}  // namespace quorvane::testing

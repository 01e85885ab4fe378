/*
 * Checks that the discovery controller keeps its registry of managed windows correct when scans
 * overlap with windows and applications that come and go. A scan is started from the main
 * executor, read on the pool and applied back on the main executor; tests step these stages by
 * hand and put a change between two of them. settle() then runs whatever is left, and the
 * registry, the sets of known and pending processes and the store's bindings are compared. The
 * last two tests cover plain helper functions and need no desktop.
 */
#include "tracking/WindowDiscoveryController.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "DiscoveryControllerFixture.h"
#include "async/TaskHandle.h"
#include "platform/AccessibilityNames.h"

namespace quorvane {
namespace {

// Public because the race cases below reach its applications and windows from lambdas outside the
// class.
class WindowDiscoveryControllerTest : public DiscoveryControllerFixture {
public:
    // Two applications, "Alpha" with two windows and "Beta" with one, scanned in full once.
    void openTwoApplications() {
        alpha = desktop.addApplication({.identifier = "org.example.alpha", .name = "Alpha"}).pid();
        alphaFirst = desktop.addWindow(alpha, {.title = "First"});
        alphaSecond = desktop.addWindow(alpha, {.title = "Second"});
        beta = desktop.addApplication({.identifier = "org.example.beta", .name = "Beta"}).pid();
        betaWindow = desktop.addWindow(beta, {.title = "Only"});
        fullScan();
    }

    // A full scan whose result is applied before this returns: settle() runs it to the end, so
    // `listed` is still there when the coroutine writes to it. A failed assertion leaves this
    // helper, not the calling test.
    void fullScan() {
        std::optional<std::vector<WindowDescriptor>> listed;
        spawn(main, collect(controller->refreshWindows(), listed));
        settle();
        ASSERT_TRUE(listed.has_value());
    }

    // Called after the first scan, so that `changes` starts with the test's own events. A listener
    // also changes what the controller does: with one set, it leaves the recovery result alone.
    void listen() {
        controller->setOnWindowsChanged(
            [this](const ManagedWindowRegistryChange& change) { changes.push_back(change); });
    }

    std::int32_t alpha = 0;
    std::int32_t beta = 0;
    AccessibilityElement alphaFirst;
    AccessibilityElement alphaSecond;
    AccessibilityElement betaWindow;
    std::vector<ManagedWindowRegistryChange> changes;
};

TEST_F(WindowDiscoveryControllerTest, RescanRequestsDuringARescanLeadToExactlyOneMore) {
    const auto pid = desktop.addApplication({.name = "Notes"}).addWindow({.title = "a"}).pid();

    // The first request starts a rescan; the second and third find it running and share one entry
    // in the pending set, so 3 requests cost 2 rescans. Dropping them instead would lose a change
    // made after the running one had read its windows.
    for (int request = 0; request < 3; ++request) controller->reconcileApplication(info(pid));
    main.runUntilIdle();
    EXPECT_EQ(pool.pendingCount(), 1u);
    EXPECT_EQ(controller->pendingReconciliations().get(), std::set<std::int32_t>{pid});

    pool.runOne();
    main.runUntilIdle();
    EXPECT_EQ(pool.pendingCount(), 1u) << "the pending request starts one more rescan";
    // The entry is taken out when its rescan starts, not when it ends, so a request made meanwhile
    // can be noted again.
    EXPECT_TRUE(controller->pendingReconciliations().get().empty());

    pool.runOne();
    main.runUntilIdle();
    EXPECT_EQ(pool.pendingCount(), 0u);
    EXPECT_TRUE(controller->reconcilingProcessIdentifiers().get().empty());
    EXPECT_EQ(controller->managedWindows().get().size(), 1u);
}

TEST_F(WindowDiscoveryControllerTest, AWindowDestroyedDuringItsRescanDoesNotComeBack) {
    openTwoApplications();
    controller->reconcileApplication(info(alpha));
    main.runUntilIdle();
    pool.runOne();  // the rescan has read both windows; its result waits for the main thread
    desktop.destroyWindow(alphaFirst);
    // The result that is waiting still lists the window, so the controller has to remember the
    // removal until that result is applied.
    controller->removeWindow(idOf(alpha, alphaFirst));
    settle();

    EXPECT_EQ(managedIDs(),
              (std::vector<WindowIdentifier>{idOf(alpha, alphaSecond), idOf(beta, betaWindow)}));
    EXPECT_TRUE(controller->destroyedDuringScan().get().empty()) << "later rescans are not filtered";
}

TEST_F(WindowDiscoveryControllerTest, AnApplicationHiddenDuringItsRescanLosesItsWindowsAndTheRescan) {
    openTwoApplications();
    const WindowIdentifier bound = idOf(beta, betaWindow);
    ASSERT_EQ(store->assignWindow(controller->registry().get().windowsByID.at(bound), ProjectID{"school"},
                                  AssignmentOrigin::manual(), std::nullopt, {}),
              std::nullopt);
    const auto record = *store->recordID(bound);

    controller->reconcileApplication(info(beta));
    controller->reconcileApplication(info(beta));  // pending behind the first
    main.runUntilIdle();
    // Leaves a finished result waiting to be applied and a second request pending; the hiding has
    // to cancel both.
    pool.runOne();
    desktop.hideApplication(beta);
    controller->removeApplicationWindows(beta, true);
    main.runUntilIdle();

    EXPECT_EQ(pool.pendingCount(), 0u) << "no pending rescan follows";
    EXPECT_EQ(managedIDs(),
              (std::vector<WindowIdentifier>{idOf(alpha, alphaFirst), idOf(alpha, alphaSecond)}));
    EXPECT_FALSE(store->recordID(bound).has_value());
    EXPECT_EQ(store->suspendedBindings().get(), (ProjectStore::RecordIDByWindowID{{bound, record}}));
    EXPECT_EQ(controller->knownProcessIdentifiers().get(), std::set<std::int32_t>{alpha});
    EXPECT_EQ(controller->applicationsScanned().get(), 1);
}

// A full scan reads an application's windows, then waits while the application changes, then ends.
struct ScanRaceCase {
    // Becomes part of the test's name, so it has to be unique among the cases and made of letters
    // and digits.
    const char* name;
    // Has to tell both sides, desktop and controller, of the change. It runs on the test's thread
    // while the scan is held on another.
    std::function<void(WindowDiscoveryControllerTest&, SimDesktop&, WindowDiscoveryController&)> change;
    bool alphaRemoved;  // else only its first window
    bool alphaStillKnown;

    friend void PrintTo(const ScanRaceCase& test, std::ostream* out) { *out << test.name; }
};

class FullScanRaceTest : public WindowDiscoveryControllerTest,
                         public ::testing::WithParamInterface<ScanRaceCase> {};

TEST_P(FullScanRaceTest, ARemovalDuringAFullScanIsNotUndoneByIt) {
    openTwoApplications();
    std::optional<std::vector<WindowDescriptor>> listed;
    spawn(main, collect(controller->refreshWindows(), listed));
    main.runUntilIdle();
    {
        // Alpha's windows are read; the scan is held at Beta's window list.
        HeldScan held(pool, desktop.hangCalls({.name = std::string(ax::attribute::windows), .pid = beta}));
        // The scan has already read Alpha's windows, so its result will list what is removed here.
        // The controller has to keep a note of the removal to take it out again.
        GetParam().change(*this, desktop, *controller);
        held.finish();
    }
    settle();

    std::vector<WindowIdentifier> expected{idOf(beta, betaWindow)};
    if (!GetParam().alphaRemoved) expected.insert(expected.begin(), idOf(alpha, alphaSecond));
    EXPECT_EQ(managedIDs(), expected);
    ASSERT_TRUE(listed.has_value());
    // The caller of the scan gets the filtered list too, not the windows as they were read.
    EXPECT_EQ(listed->size(), expected.size());
    EXPECT_EQ(controller->knownProcessIdentifiers().get().contains(alpha), GetParam().alphaStillKnown);

    // The next scan is not filtered any more.
    if (!GetParam().alphaRemoved) {
        // A removal still remembered after its scan could hide windows from later ones. Second,
        // Third and Beta's Only make 3.
        desktop.addWindow(alpha, {.title = "Third"});
        fullScan();
        EXPECT_EQ(controller->managedWindows().get().size(), 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Removals, FullScanRaceTest,
    ::testing::Values(ScanRaceCase{"destroyedWindow",
                                   [](WindowDiscoveryControllerTest& test, SimDesktop& desktop,
                                      WindowDiscoveryController& controller) {
                                       desktop.destroyWindow(test.alphaFirst);
                                       controller.removeWindow({test.alpha, test.alphaFirst.hash()});
                                   },
                                   false, true},
                      ScanRaceCase{"terminatedApplication",
                                   [](WindowDiscoveryControllerTest& test, SimDesktop& desktop,
                                      WindowDiscoveryController& controller) {
                                       // The flag is false for an ended application and true for a
                                       // hidden one; this race has to end the same way for both.
                                       desktop.terminateApplication(test.alpha);
                                       controller.removeApplicationWindows(test.alpha, false);
                                   },
                                   true, false},
                      ScanRaceCase{"hiddenApplication",
                                   [](WindowDiscoveryControllerTest& test, SimDesktop& desktop,
                                      WindowDiscoveryController& controller) {
                                       desktop.hideApplication(test.alpha);
                                       controller.removeApplicationWindows(test.alpha, true);
                                   },
                                   true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowDiscoveryControllerTest, AUserScanOverlappingADisplayChangeIsDroppedAndEnds) {
    openTwoApplications();
    const auto before = managedIDs();
    // Without a new window, a scan that was applied and one that was dropped would leave the same
    // list.
    desktop.addWindow(beta, {.title = "New"});

    controller->refresh(true);
    EXPECT_TRUE(controller->isScanning().get());
    main.runUntilIdle();
    // Comes after the scan was started and before its result is applied, so the result belongs to
    // a state of the geometry that no longer holds.
    store->pauseGeometry();
    settle();

    EXPECT_EQ(managedIDs(), before);
    // A dropped result still has to end the scan, or the flag would stay set.
    EXPECT_FALSE(controller->isScanning().get());
}

TEST_F(WindowDiscoveryControllerTest, WithoutAStoreAnExpectedGenerationDropsTheSnapshot) {
    auto storeless = makeController(nullptr);
    WindowDiscoverySnapshot snapshot;
    snapshot.managedWindows.push_back(WindowDescriptor{});

    // With no store there is no generation to compare with, so an expected 0 cannot match and the
    // snapshot is refused whole. The second call states no expectation, so nothing is compared and
    // the same snapshot goes in.
    EXPECT_FALSE(storeless->apply(snapshot, {}, true, true, 0));
    EXPECT_TRUE(storeless->registry().get().windowsByID.empty());
    EXPECT_TRUE(storeless->apply(snapshot, {}, true, true, std::nullopt));
    EXPECT_EQ(storeless->registry().get().windowsByID.size(), 1u);
}

TEST_F(WindowDiscoveryControllerTest, ApplicationsScannedCountsKnownProcessesNotTheLastSnapshot) {
    openTwoApplications();
    const auto gamma = desktop.addApplication({.name = "Gamma"}).addWindow().pid();
    controller->reconcileApplication(info(gamma));
    settle();

    // The rescan's snapshot covers Gamma alone: taking the count from it would give 1, while the
    // known processes are 2 + 1 = 3.
    EXPECT_EQ(controller->applicationsScanned().get(), 3);
}

TEST_F(WindowDiscoveryControllerTest, ARescanReplacesOnlyItsOwnProcess) {
    openTwoApplications();
    // Both titles change but Beta alone is rescanned, so Alpha's old title proves that its entry
    // was not touched.
    desktop.setTitle(alphaFirst, "Renamed");
    desktop.setTitle(betaWindow, "Renamed too");
    listen();

    controller->reconcileApplication(info(beta));
    settle();

    const auto& windows = controller->registry().get().windowsByID;
    EXPECT_EQ(windows.at(idOf(alpha, alphaFirst)).title, "First");
    EXPECT_EQ(windows.at(idOf(beta, betaWindow)).title, "Renamed too");
    ASSERT_EQ(changes.size(), 1u);
    // An identifier is made of the process and the element's hash, so a new title makes the window
    // changed, not removed and added.
    EXPECT_EQ(changes[0].changedWindowIDs, std::unordered_set<WindowIdentifier>{idOf(beta, betaWindow)});
    EXPECT_TRUE(changes[0].addedWindowIDs.empty());
    EXPECT_TRUE(changes[0].removedWindowIDs.empty());
}

TEST_F(WindowDiscoveryControllerTest, WithAListenerRemovalsReportOnlyTheirOwnBundleAndNothingIsBound) {
    openTwoApplications();
    const auto resultBefore = controller->recoveryResult().get();
    listen();

    controller->removeWindow(idOf(alpha, alphaFirst));
    // Removing a window that is not there still notifies the listener, with an empty change.
    controller->removeWindow({alpha, 999});
    // First was removed from the registry but is still open on the desktop, so this scan finds it
    // again.
    fullScan();

    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].removedWindowIDs, std::unordered_set<WindowIdentifier>{idOf(alpha, alphaFirst)});
    EXPECT_EQ(changes[0].affectedBundleIdentifiers, std::unordered_set<std::string>{"org.example.alpha"});
    EXPECT_TRUE(changes[1].isEmpty());
    EXPECT_EQ(changes[2].affectedBundleIdentifiers,
              (std::unordered_set<std::string>{"org.example.alpha", "org.example.beta"}));
    EXPECT_EQ(controller->recoveryResult().get(), resultBefore);
}

// An application that ended with its windows open comes back with them: each is bound to its saved record.
// The only window of an application that ended went as a closed window goes: nothing is kept of it.
TEST_F(WindowDiscoveryControllerTest, ARelaunchedApplicationsWindowsAreBoundToTheirSavedRecords) {
    // Both passes share the desktop, the controller and the store; the clean-up at the end of the
    // loop keeps the first from leaving records that the second could match.
    for (const int windows : {2, 1}) {
        SCOPED_TRACE(windows);
        auto first = desktop.addApplication({.identifier = "org.example.mail", .name = "Mail"});
        const std::vector<std::string> titles{"Inbox", "Drafts"};
        for (int i = 0; i < windows; ++i) first.addWindow({.title = titles[static_cast<std::size_t>(i)]});
        controller->reconcileApplication(info(first.pid()));
        settle();
        std::vector<WindowRecordID> records;
        for (int i = 0; i < windows; ++i) {
            const WindowIdentifier old = idOf(first.pid(), first.window(i));
            ASSERT_EQ(store->assignWindow(controller->registry().get().windowsByID.at(old),
                                          ProjectID{"school"}, AssignmentOrigin::manual(), std::nullopt, {}),
                      std::nullopt);
            records.push_back(*store->recordID(old));
        }

        desktop.terminateApplication(first.pid());
        controller->removeApplicationWindows(first.pid(), false);
        // Returns the records it gave up: none in the pass with 2 windows, the single one in the
        // pass with 1.
        EXPECT_EQ(store->settleEndedProcess(first.pid()),
                  windows == 1 ? records : std::vector<WindowRecordID>{});
        // Same identifier but a new process, so the old window identifiers are of no use and the
        // match has to come from the saved records.
        auto second = desktop.addApplication({.identifier = "org.example.mail", .name = "Mail"});
        // Inbox was assigned first, so it must get records.front(); Drafts stays without a window,
        // which makes 1 match and not 2.
        second.addWindow({.title = "Inbox"});
        controller->reconcileApplication(info(second.pid()));
        settle();

        const WindowIdentifier fresh = idOf(second.pid(), second.window(0));
        EXPECT_EQ(store->recordID(fresh), windows == 1 ? std::nullopt : std::optional(records.front()));
        ASSERT_TRUE(controller->recoveryResult().get().has_value());
        ASSERT_EQ(controller->recoveryResult().get()->matches.size(), windows == 1 ? 0u : 1u);
        if (windows == 2) {
            EXPECT_EQ(controller->recoveryResult().get()->matches[0].windowID, fresh);
        }
        desktop.terminateApplication(second.pid());
        controller->removeApplicationWindows(second.pid(), false);
        for (const auto& id : records) {
            if (store->record(id)) {
                ASSERT_FALSE(store->removeRecord(id));
            }
        }
    }
}

TEST_F(WindowDiscoveryControllerTest, CurrentDescriptorScansOnlyTheWindowsOwnApplication) {
    auto app = desktop.addApplication({.name = "Notes"});
    app.addWindow({.title = "Draft", .minimized = true});
    const WindowIdentifier window = idOf(app.pid(), app.window(0));

    // The outer optional tells that the task has ended, the inner one whether it found the window.
    std::optional<std::optional<WindowDescriptor>> foreign;
    // The window's process is one off from the application's, so the answer is none without a
    // scan.
    spawn(main, collect(controller->currentDescriptor({app.pid() + 1, window.accessibilityElementHash},
                                                      info(app.pid())),
                        foreign));
    // Not settle(), which would run a wrongly queued scan and hide it from the count below.
    main.runUntilIdle();
    EXPECT_EQ(pool.pendingCount(), 0u);
    ASSERT_TRUE(foreign.has_value());
    EXPECT_FALSE(foreign->has_value());

    std::optional<std::optional<WindowDescriptor>> current;
    spawn(main, collect(controller->currentDescriptor(window, info(app.pid())), current));
    settle();
    ASSERT_TRUE(current.has_value() && current->has_value());
    EXPECT_EQ((*current)->visibility, WindowVisibility::minimized);
    EXPECT_TRUE(controller->registry().get().windowsByID.empty()) << "the snapshot is not applied";
}

// The frame capture's read of one window reads that window alone, and finds what a scan of its application
// finds for it; none for a window the application no longer lists or that is not managed.
TEST_F(WindowDiscoveryControllerTest, CurrentDescriptorReadsOnlyItsWindow) {
    auto app = desktop.addApplication({.name = "Notes"});
    app.addWindow({.title = "Draft"});
    app.addWindow({.title = "Outline"});
    app.addWindow({.title = "Palette", .subrole = std::string(ax::subrole::floatingWindow)});
    app.addWindow({.title = "Index"});
    const auto current = [&](const AccessibilityElement& window) {
        std::optional<std::optional<WindowDescriptor>> read;
        spawn(main, collect(controller->currentDescriptor(idOf(app.pid(), window), info(app.pid())), read));
        settle();
        EXPECT_TRUE(read.has_value());
        return read.value_or(std::nullopt);
    };

    desktop.clearCallLog();
    const std::optional<WindowDescriptor> outline = current(app.window(1));
    for (const std::size_t other : {0u, 2u, 3u})
        EXPECT_TRUE(desktop.calls({.element = app.window(other)}).empty()) << "window " << other << " read";
    // A scan of the application reads the other windows too, so it has to come after the log was
    // checked. It is the reference for the single read.
    const WindowDiscoverySnapshot scan =
        WindowDiscoveryService{desktop.accessibility(), desktop.processes(), clock, uuids}.discover(
            {info(app.pid())});
    const auto scanned =
        std::ranges::find(scan.managedWindows, idOf(app.pid(), app.window(1)), &WindowDescriptor::id);
    ASSERT_NE(scanned, scan.managedWindows.end());
    ASSERT_TRUE(outline.has_value());
    EXPECT_EQ(outline->id, scanned->id);
    EXPECT_TRUE(outline->isEquivalent(*scanned));

    EXPECT_FALSE(current(app.window(2)).has_value()) << "a floating palette is not managed";
    const AccessibilityElement index = app.window(3);
    desktop.destroyWindow(index);
    EXPECT_FALSE(current(index).has_value()) << "a window gone";
}

TEST(RunningApplicationInfoTest, DescribesOnlyVisibleRegularApplicationsOfOthers) {
    struct Case {
        const char* name;
        RunningApplication application;
        std::optional<RunningApplicationInfo> expected;
    };
    // In the second case a blank identifier becomes "unknown." and the pid, so 6 gives unknown.6;
    // the name falls back to the same text, and the persistent flag is cleared even though it came
    // in as true. The third case keeps an identifier of that form as it is. The own process is
    // recognised by pid 1000, which is passed in below.
    const std::vector<Case> cases{
        {"named",
         {.processIdentifier = 5,
          .applicationIdentifier = "org.example.a",
          .hasPersistentApplicationIdentifier = true,
          .localizedName = "A"},
         RunningApplicationInfo{5, "org.example.a", true, "A"}},
        {"blank identifier, no name",
         {.processIdentifier = 6, .applicationIdentifier = " \n", .hasPersistentApplicationIdentifier = true},
         RunningApplicationInfo{6, "unknown.6", false, "unknown.6"}},
        {"not persistent",
         {.processIdentifier = 7, .applicationIdentifier = "unknown.7", .localizedName = "B"},
         RunningApplicationInfo{7, "unknown.7", false, "B"}},
        {"own process",
         {.processIdentifier = 1000,
          .applicationIdentifier = "org.example.own",
          .hasPersistentApplicationIdentifier = true},
         std::nullopt},
        {"hidden", {.processIdentifier = 8, .isHidden = true}, std::nullopt},
        {"not regular", {.processIdentifier = 9, .isRegular = false}, std::nullopt},
    };
    for (const Case& test : cases)
        EXPECT_EQ(runningApplicationInfo(test.application, 1000), test.expected) << test.name;
}

TEST(GroupIssuesByProcessTest, KeepsEachProcesssIssuesInTheirOrder) {
    const auto issue = [](std::int32_t pid, const char* message) {
        WindowDiscoveryIssue made;
        made.processIdentifier = pid;
        made.message = message;
        return made;
    };
    // Process 2 appears on both sides of process 1, so its group shows that the order within a
    // process survives: a, then c.
    const auto grouped = groupIssuesByProcess({issue(2, "a"), issue(1, "b"), issue(2, "c")});

    ASSERT_EQ(grouped.size(), 2u);
    EXPECT_EQ(grouped.at(2), (std::vector{issue(2, "a"), issue(2, "c")}));
    EXPECT_EQ(grouped.at(1), std::vector{issue(1, "b")});
    EXPECT_TRUE(groupIssuesByProcess({}).empty());
}

}  // namespace
}  // namespace quorvane

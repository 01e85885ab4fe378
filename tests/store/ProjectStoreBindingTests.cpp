/*
 * Exercises how the project store ties live windows to lasting records, and what becomes of a
 * record once its window or process is gone. A test typically assigns a window, which creates a
 * record and binds it, then changes the binding and reads the store's lookups back. Forgetting a
 * window ends its binding but not its record, so a later observation can bind that record again.
 * The process tests depend on order: closes are marked before windows are forgotten, and a process
 * is forgotten before its end is settled or released. Table-driven cases cover the launch grace
 * period and the normalising of fingerprints.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "StoreFixture.h"

namespace quorvane::testing {
namespace {

using StoreBindings = StoreFixture;

// A record of "school" that is bound to no window: assigned, then unbound from its known window.
WindowRecordID unboundRecord(ProjectStore& store, const WindowDescriptor& window) {
    EXPECT_EQ(store.assignWindow(window, pid("school"), AssignmentOrigin::manual(), std::nullopt, {}),
              std::nullopt);
    // Unbinding hands back the record the window had, so the optional holds a value only because
    // the assignment above bound the window.
    return *store.unbindWindow(window.id);
}

// Each refused call is arranged so that its error shows which check came first. The sequence runs
// from an unknown window, through an unknown record and a window that has a record, to a record
// that has a window.
TEST_F(StoreBindings, BindRefusesInItsOrderAndChangesNothing) {
    const auto a = makeWindow(10, 1);
    const auto b = makeWindow(10, 2);
    const auto recordA = assign(a);
    const auto recordB = unboundRecord(*store, b);
    const WindowRecordID missing{*Uuid::parse("00000000-0000-4000-8000-0000000000FF")};
    const WindowIdentifier unknown{77, 7};

    // Window and record are both unknown here; the window's error wins, so the window is looked up
    // first.
    EXPECT_EQ(store->bindWindow(unknown, missing).error(), ProjectStoreError::unknownWindow(unknown));
    EXPECT_EQ(store->bindWindow(b.id, missing).error(), ProjectStoreError::unknownRecord(missing));
    // The record is free and only the window is taken, so the error names the window and the
    // record it already holds. The next line turns this round: a free window and a taken record.
    EXPECT_EQ(store->bindWindow(a.id, recordB).error(), ProjectStoreError::windowAlreadyBound(a.id, recordA));
    EXPECT_EQ(store->bindWindow(b.id, recordA).error(), ProjectStoreError::recordAlreadyBound(recordA, a.id));
    // After three refusals that involved it, window b still has no record.
    EXPECT_FALSE(store->recordID(b.id));

    const auto seen = recordOf(recordA).lastSeenAt;
    advance(5);
    // Binding a pair that is already bound is no error: the result holds false, meaning nothing
    // changed. The last-seen time must therefore stay put although five seconds have passed.
    EXPECT_EQ(store->bindWindow(a.id, recordA).value(), false);
    EXPECT_EQ(recordOf(recordA).lastSeenAt, seen);
}

TEST_F(StoreBindings, BindClearsTheClosedMarkAndTakesTheObservedIdentity) {
    auto window = makeWindow(10, 1);
    // Gives the record an identity to lose: the same record is later bound to a window observed
    // without one, and the old identity must not survive.
    window.windowServerIdentity = WindowServerIdentity{10, 5, 42};
    const auto record = unboundRecord(*store, window);
    store->markWindowClosedInProcess(window.id);  // unbound: nothing
    store->forgetWindow(window.id);
    auto again = makeWindow(10, 3);  // observed without an identity
    store->recordObservedWindow(again);
    advance(3);
    // Binding copies from what was observed of the new window, so the recorded identity becomes
    // empty, and it stamps the current time, three seconds after the start.
    ASSERT_TRUE(store->bindWindow(again.id, record).value());
    const auto bound = recordOf(record);
    EXPECT_FALSE(bound.closedInProcess);
    EXPECT_FALSE(bound.windowServerIdentity);
    EXPECT_EQ(bound.lastSeenAt, kStartDate + 3);
}

// A lifetime exists just while a window is bound. It stands for one particular binding, not for
// the pair of window and record.
TEST_F(StoreBindings, LifetimesFollowEveryChangeOfABinding) {
    const auto window = makeWindow(10, 1);
    const auto record = unboundRecord(*store, window);
    EXPECT_FALSE(store->bindingLifetime(window.id));
    ASSERT_TRUE(store->bindWindow(window.id, record).value());
    const auto first = store->bindingLifetime(window.id);
    ASSERT_TRUE(first);
    store->unbindWindow(window.id);
    EXPECT_FALSE(store->bindingLifetime(window.id));
    ASSERT_TRUE(store->bindWindow(window.id, record).value());
    // The same window and the same record are bound again, yet the lifetime differs. Code that
    // kept the first one can thus tell that the binding was broken in between.
    EXPECT_NE(store->bindingLifetime(window.id), first);
}

TEST_F(StoreBindings, UnbindingAnUnboundWindowStillDropsItsLease) {
    const auto window = makeWindow(10, 1);
    assign(window);
    // The lease comes into being with the write, so a write has to begin before there is a lease
    // to fetch.
    store->beginExpectedFrameWrite(window.id, {0, 0, 400, 400});
    const auto lease = store->bindingWriteLease(window.id);
    // Unbinding ends the write as well: the lease held by the writer turns invalid and the
    // expected frame is dropped.
    ASSERT_TRUE(store->unbindWindow(window.id));
    EXPECT_FALSE(lease->isValid());
    EXPECT_FALSE(store->expectedFrameWrites().get().contains(window.id));
    // Attached after the first unbinding, so the count covers the second one alone. That call
    // finds no record to return but still announces a change of the leases once.
    AnnouncementCounter leases(*store, store->bindingWriteLeases());
    EXPECT_EQ(store->unbindWindow(window.id), std::nullopt);
    EXPECT_EQ(leases.count, 1);
}

TEST_F(StoreBindings, ForgettingABoundWindowKeepsItsRecordAndParkedBinding) {
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);
    // Parks the bindings of process 10, the first argument of makeWindow. This must come before
    // the window is forgotten, because forgetting ends the live binding and leaves the parked pair
    // as the one link from window to record.
    store->suspendBindings(10);
    store->forgetWindow(window.id);
    EXPECT_TRUE(store->record(record));
    EXPECT_FALSE(store->windowID(record));
    EXPECT_FALSE(store->bindingLifetime(window.id));
    EXPECT_EQ(store->suspendedBindings().get().at(window.id), record);

    // The hidden application shows its window again under the same identifier.
    store->recordObservedWindow(window);
    // Restoring binds the parked record to the window again, reports the pair and empties the
    // parked list.
    const auto restored = store->restoreSuspendedBindings({window});
    EXPECT_EQ(restored.at(window.id), record);
    EXPECT_TRUE(store->suspendedBindings().get().empty());
}

// While the first window is away its record is bound to a second one. The restore then must not
// take the record back: it returns nothing, discards the parked pair and leaves the first window
// without a record.
TEST_F(StoreBindings, AParkedBindingWhoseRecordWasTakenMeanwhileIsDropped) {
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);
    store->suspendBindings(10);
    store->forgetWindow(window.id);
    const auto other = makeWindow(10, 2);
    store->recordObservedWindow(other);
    ASSERT_TRUE(store->bindWindow(other.id, record).value());
    store->recordObservedWindow(window);
    EXPECT_TRUE(store->restoreSuspendedBindings({window}).empty());
    EXPECT_TRUE(store->suspendedBindings().get().empty());
    EXPECT_FALSE(store->recordID(window.id));
}

// A window closed while the system ran is gone for good: its record claims no later window, of its own
// process, of a relaunch of it or of another process.
TEST_F(StoreBindings, ARecordOfAWindowClosedWhileTheSystemRanIsNeverMatchable) {
    // The start date tells one run of a process from the next under the same identifier; it is
    // moved from 100 to 200 below to stand for a relaunch.
    processes.setProcessStartDate(500, 100);
    const auto window = makeWindow(500, 1);
    const auto open = makeWindow(500, 3);
    assign(window);
    const auto kept = assign(open);
    store->markWindowClosedInProcess(window.id);
    store->forgetWindow(window.id);
    // This record loses its window without a closed mark, so it stays matchable. It serves as the
    // control: each query below must return it and nothing else.
    store->unbindWindow(open.id);
    // One live window belongs to the same process and one to another; neither may be offered the
    // closed window's record.
    for (const auto& live : {makeWindow(500, 2), makeWindow(600, 2)}) {
        const auto records = store->matchableRecords({live});
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records.front().id, kept);
    }
    processes.setProcessStartDate(500, 200);  // relaunched under the same identifier
    // The relaunch does not bring the closed record back: the count stays at one, not two.
    EXPECT_EQ(store->matchableRecords({makeWindow(500, 2)}).size(), 1u);
}

TEST_F(StoreBindings, RecoveryMatchesQueueOnlyAssignedRecordsWithASavedFrameForFrameRecovery) {
    const auto assigned = makeWindow(10, 1);
    const auto unassigned = makeWindow(10, 2);
    const auto assignedRecord = unboundRecord(*store, assigned);
    store->recordObservedWindow(unassigned);
    // Unassigning a window that was merely observed gives it a record without a project, which the
    // next line unbinds to get its identifier.
    ASSERT_TRUE(store->unassignWindow(unassigned.id));
    const auto unassignedRecord = *store->unbindWindow(unassigned.id);
    // Makes sure a frame was saved for the record without a project, so its absence from the queue
    // below is due to the missing assignment and not to a missing frame.
    ASSERT_TRUE(recordOf(unassignedRecord).savedFrame);
    ASSERT_EQ(store->applyRecoveryMatches(
                  {match(assignedRecord, assigned.id), match(unassignedRecord, unassigned.id)}),
              std::nullopt);
    EXPECT_TRUE(store->recordsAwaitingFrameRecovery().get().contains(assignedRecord));
    EXPECT_FALSE(store->recordsAwaitingFrameRecovery().get().contains(unassignedRecord));
    EXPECT_TRUE(store->isAwaitingFrameRecovery(assigned.id));

    // A failing match stops the run; the earlier ones stay bound.
    const auto stray = makeWindow(10, 3);
    store->recordObservedWindow(stray);
    // The record is still bound to the window from the earlier run, so binding it to the stray one
    // fails, and the error names both the record and the window that holds it.
    EXPECT_EQ(store->applyRecoveryMatches({match(assignedRecord, stray.id)}),
              ProjectStoreError::recordAlreadyBound(assignedRecord, assigned.id));
}

// Ages are seconds before the fixture's start date. An empty age leaves that process without a
// known start date, and a negative one puts its launch in the future.
struct GraceCase {
    const char* name;
    std::optional<double> windowProcessAge;
    std::optional<double> ownProcessAge;
    bool within;
};

class LaunchGrace : public StoreFixture, public ::testing::WithParamInterface<GraceCase> {};

// Process 20 owns the window and process 1 stands for the program itself. With ages of 500 and 119
// the later launch was 119 seconds ago, which is under the limit of 120, so the window is within
// the period.
TEST_P(LaunchGrace, CountsFromTheLaterOfTheTwoLaunches) {
    const auto& param = GetParam();
    if (param.windowProcessAge) processes.setProcessStartDate(20, kStartDate - *param.windowProcessAge);
    if (param.ownProcessAge) processes.setProcessStartDate(1, kStartDate - *param.ownProcessAge);
    EXPECT_EQ(store->isWithinLaunchGracePeriod(20), param.within);
}

// The limit itself is outside: 119.9 counts as within, 120 does not. A launch in the future and a
// lack of any start date both count as within.
INSTANTIATE_TEST_SUITE_P(Cases, LaunchGrace,
                         ::testing::Values(GraceCase{"justInside", 119.9, 500, true},
                                           GraceCase{"atTheLimit", 120, 500, false},
                                           GraceCase{"ownProcessLater", 500, 119, true},
                                           GraceCase{"inTheFuture", -10, std::nullopt, true},
                                           GraceCase{"nothingKnown", std::nullopt, std::nullopt, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FingerprintCase {
    const char* name;
    std::string bundle;
    std::optional<std::string> title;
    std::optional<std::string> role;
    WindowFingerprint expected;
};

class WindowFingerprints : public ::testing::TestWithParam<FingerprintCase> {};

// Nothing but the descriptor feeds the fingerprint, so no store is needed. The process identifier
// 812 matters in the blank-bundle case, where it becomes part of the replacement identifier.
TEST_P(WindowFingerprints, NormalizeAsStored) {
    const auto& param = GetParam();
    auto window = makeWindow(812, 1, {0, 0, 10, 10}, param.bundle);
    window.title = param.title;
    window.role = param.role;
    window.subrole.reset();
    EXPECT_EQ(ProjectStore::windowFingerprint(window), param.expected);
}

// Bundle and title are treated differently. A bundle identifier keeps its outer blanks, and one
// made of blanks alone becomes "unknown." plus the process identifier. A title loses outer blanks,
// accents and case, and its tab turns into a space, giving "cafe menu". A title or role with
// nothing visible in it is stored as absent.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowFingerprints,
    ::testing::Values(
        FingerprintCase{
            "blankBundle", "   ", std::nullopt, "AXWindow", {"unknown.812", {}, {}, {}, "AXWindow", {}}},
        FingerprintCase{"bundleKeptUntrimmed",
                        " com.a.b ",
                        std::nullopt,
                        std::nullopt,
                        {" com.a.b ", {}, {}, {}, {}, {}}},
        FingerprintCase{"titleFolded",
                        "com.a.b",
                        "  Caf\xC3\xA9\tMenu  ",
                        std::nullopt,
                        {"com.a.b", {}, {}, "cafe menu", {}, {}}},
        FingerprintCase{"fullWidthFolded",
                        "com.a.b",
                        "\xEF\xBC\xA1\xEF\xBC\xA2",
                        std::nullopt,
                        {"com.a.b", {}, {}, "ab", {}, {}}},
        FingerprintCase{
            "invisibleTitle", "com.a.b", "\xE2\x80\x8B", std::nullopt, {"com.a.b", {}, {}, {}, {}, {}}},
        FingerprintCase{"blankRole", "com.a.b", std::nullopt, " ", {"com.a.b", {}, {}, {}, {}, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

// An unassigned window has a record but no project. The single lookup answers with nothing, and
// the map leaves the window out rather than listing it with an empty project.
TEST_F(StoreBindings, ProjectLookupsLeaveUnassignedRecordsOut) {
    const auto assigned = makeWindow(10, 1);
    const auto unassigned = makeWindow(10, 2);
    assign(assigned);
    store->recordObservedWindow(unassigned);
    ASSERT_TRUE(store->unassignWindow(unassigned.id));
    EXPECT_EQ(store->projectID(unassigned.id), std::nullopt);
    EXPECT_EQ(store->projectID(assigned.id), pid("school"));
    const auto byWindow = store->projectIDsByWindowID();
    EXPECT_EQ(byWindow.size(), 1u);
    EXPECT_EQ(byWindow.at(assigned.id), pid("school"));
}

// How the windows of an ended process went decides what their records become: windows that went with the
// application in one burst at its end, two or more, are candidates for its relaunch; a window closed on its
// own (also the only window of a one-window application) leaves nothing behind.
struct ProcessEndCase {
    const char* name;
    int closedEarlier;  // closed one by one, five seconds before the end
    int closedAtEnd;    // closed within the end's burst, before the termination was seen
    int openAtEnd;      // still open when the termination was seen
    // True when closedAtEnd and openAtEnd add up to two or more; closedEarlier does not count
    // towards it.
    bool burstKept;
};

class ProcessEnd : public StoreFixture, public ::testing::WithParamInterface<ProcessEndCase> {};

TEST_P(ProcessEnd, KeepsOnlyTheWindowsThatWentWithTheApplication) {
    const auto& param = GetParam();
    processes.setProcessStartDate(500, 100);
    const auto other = makeWindow(600, 1);
    const auto otherRecord = assign(other);
    store->markWindowClosedInProcess(other.id);  // another process's close stays as it is
    // Shared by the three groups, so that no two windows of process 500 get the same number.
    std::uint64_t next = 1;
    const auto openWindows = [&](int count) {
        std::vector<std::pair<WindowDescriptor, WindowRecordID>> opened;
        for (int i = 0; i < count; ++i) {
            const auto window = makeWindow(500, next++);
            opened.emplace_back(window, assign(window));
        }
        return opened;
    };
    // All three groups are opened before anything closes, so they differ only in when and how
    // their windows go.
    const auto earlier = openWindows(param.closedEarlier);
    const auto atEnd = openWindows(param.closedAtEnd);
    const auto open = openWindows(param.openAtEnd);
    for (const auto& [window, record] : earlier) {
        store->markWindowClosedInProcess(window.id);
        store->forgetWindow(window.id);
    }
    // Sets the two groups of closes apart. With the 0.2 seconds added below, the first group
    // closed 5.2 seconds before the end and the second 0.2 seconds before it.
    advance(5);
    for (const auto& [window, record] : atEnd) {
        store->markWindowClosedInProcess(window.id);
        store->forgetWindow(window.id);
    }
    advance(0.2);
    // Windows still open at the end never get a closed mark, so their records are collected here
    // and handed to forgetProcess, which has to be told about them.
    std::vector<WindowRecordID> openRecords;
    for (const auto& [window, record] : open) {
        store->forgetWindow(window.id);
        openRecords.push_back(record);
    }

    store->forgetProcess(500, openRecords);
    // Windows that went together are offered at once; a window closed on its own is offered to nothing.
    EXPECT_EQ(store->matchableRecords({}).size(), param.burstKept ? param.closedAtEnd + param.openAtEnd : 0);
    advance(1);
    // Settling removes the records that are not kept for a relaunch and returns their identifiers.
    auto removed = store->settleEndedProcess(500);

    std::vector<WindowRecordID> expectedRemoved;
    for (const auto& [window, record] : earlier) expectedRemoved.push_back(record);
    std::vector<WindowRecordID> burst;
    for (const auto& [window, record] : atEnd) burst.push_back(record);
    burst.insert(burst.end(), openRecords.begin(), openRecords.end());
    if (!param.burstKept) expectedRemoved.insert(expectedRemoved.end(), burst.begin(), burst.end());
    // Sorted on both sides, so the comparison does not depend on the order of removal.
    std::sort(removed.begin(), removed.end());
    std::sort(expectedRemoved.begin(), expectedRemoved.end());
    EXPECT_EQ(removed, expectedRemoved);
    for (const auto& id : expectedRemoved) EXPECT_FALSE(store->record(id)) << "kept a closed window's record";
    // The live window belongs to a third process, 700, so the kept records are offered beyond the
    // process that ended.
    const auto matchable = store->matchableRecords({makeWindow(700, 1)});
    for (const auto& id : burst) {
        const bool offered = std::any_of(matchable.begin(), matchable.end(),
                                         [&](const PersistedWindowRecord& each) { return each.id == id; });
        EXPECT_EQ(offered, param.burstKept);
        // Windows closed within the burst had been marked; keeping their records has to take that
        // mark off again.
        if (param.burstKept) {
            EXPECT_FALSE(recordOf(id).closedInProcess);
        }
    }
    for (const auto& layout : store->projectLayouts().get())
        for (const auto& member : layout.memberOrder)
            EXPECT_FALSE(std::find(expectedRemoved.begin(), expectedRemoved.end(), member) !=
                         expectedRemoved.end())
                << "a removed record is still a project member";
    EXPECT_TRUE(recordOf(otherRecord).closedInProcess);
}

// Worked through: one window closed at the end plus two still open make a burst of three, so three
// records are kept. Two closed earlier plus one still open leave a burst of one, so all three
// records are removed.
INSTANTIATE_TEST_SUITE_P(Cases, ProcessEnd,
                         ::testing::Values(ProcessEndCase{"oneWindowClosed", 0, 1, 0, false},
                                           ProcessEndCase{"oneWindowOpenAtTheEnd", 0, 0, 1, false},
                                           ProcessEndCase{"threeWindowsClosedTogether", 0, 3, 0, true},
                                           ProcessEndCase{"closedAndOpenTogether", 0, 1, 2, true},
                                           ProcessEndCase{"closedOneByOneThenQuitWithTwo", 2, 2, 0, true},
                                           ProcessEndCase{"closedOneByOneThenQuitWithOne", 2, 0, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An end that is not settled (window observation stopped: a window manager that goes away takes every
// window off the list at once) keeps the windows that went at the end for their return.
TEST_F(StoreBindings, AReleasedProcessEndKeepsTheWindowsThatWentAtTheEnd) {
    processes.setProcessStartDate(500, 100);
    const auto earlier = makeWindow(500, 1);
    const auto open = makeWindow(500, 2);
    const auto earlierRecord = assign(earlier);
    const auto openRecord = assign(open);
    store->markWindowClosedInProcess(earlier.id);
    store->forgetWindow(earlier.id);
    advance(5);
    store->forgetWindow(open.id);
    store->forgetProcess(500, {openRecord});
    // Stands in place of settling. A single window open at the end would lose its record if the
    // end were settled; releasing keeps it and offers it for matching. The window closed five
    // seconds earlier keeps its record too, but also its mark, so it is not offered.
    store->releaseEndedProcess(500);
    const auto matchable = store->matchableRecords({});
    ASSERT_EQ(matchable.size(), 1u);
    EXPECT_EQ(matchable.front().id, openRecord);
    EXPECT_TRUE(recordOf(earlierRecord).closedInProcess);
}

// A run that ended before the process did left the mark of a closed window behind: once the process is gone
// the record can no longer be matched, and it is removed.
TEST_F(StoreBindings, RecordsClosedInAProcessThatHasEndedSinceAreRemoved) {
    processes.setProcessStartDate(500, 100);
    processes.setProcessStartDate(600, 100);
    const auto ended = makeWindow(500, 1);
    const auto running = makeWindow(600, 1);
    const auto endedRecord = assign(ended);
    const auto runningRecord = assign(running);
    for (const auto& window : {ended, running}) {
        store->markWindowClosedInProcess(window.id);
        store->forgetWindow(window.id);
    }
    // Both records carry the closed mark; from here on only the process of the first is gone, and
    // that alone decides which one is removed.
    processes.removeProcess(500);
    EXPECT_EQ(store->forgetRecordsClosedInEndedProcesses(), std::vector<WindowRecordID>{endedRecord});
    EXPECT_FALSE(store->record(endedRecord));
    EXPECT_TRUE(recordOf(runningRecord).closedInProcess);
}

}  // namespace
}  // namespace quorvane::testing

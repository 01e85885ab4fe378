#include <gtest/gtest.h>

#include "StoreFixture.h"

namespace quorvane::testing {
namespace {

using StoreBindings = StoreFixture;

// A record of "school" that is bound to no window: assigned, then unbound from its known window.
WindowRecordID unboundRecord(ProjectStore& store, const WindowDescriptor& window) {
    EXPECT_EQ(store.assignWindow(window, pid("school"), AssignmentOrigin::manual(), std::nullopt, {}),
              std::nullopt);
    return *store.unbindWindow(window.id);
}

TEST_F(StoreBindings, BindRefusesInItsOrderAndChangesNothing) {
    const auto a = makeWindow(10, 1);
    const auto b = makeWindow(10, 2);
    const auto recordA = assign(a);
    const auto recordB = unboundRecord(*store, b);
    const WindowRecordID missing{*Uuid::parse("00000000-0000-4000-8000-0000000000FF")};
    const WindowIdentifier unknown{77, 7};

    EXPECT_EQ(store->bindWindow(unknown, missing).error(), ProjectStoreError::unknownWindow(unknown));
    EXPECT_EQ(store->bindWindow(b.id, missing).error(), ProjectStoreError::unknownRecord(missing));
    EXPECT_EQ(store->bindWindow(a.id, recordB).error(), ProjectStoreError::windowAlreadyBound(a.id, recordA));
    EXPECT_EQ(store->bindWindow(b.id, recordA).error(), ProjectStoreError::recordAlreadyBound(recordA, a.id));
    EXPECT_FALSE(store->recordID(b.id));

    const auto seen = recordOf(recordA).lastSeenAt;
    advance(5);
    EXPECT_EQ(store->bindWindow(a.id, recordA).value(), false);
    EXPECT_EQ(recordOf(recordA).lastSeenAt, seen);
}

TEST_F(StoreBindings, BindClearsTheClosedMarkAndTakesTheObservedIdentity) {
    auto window = makeWindow(10, 1);
    window.windowServerIdentity = WindowServerIdentity{10, 5, 42};
    const auto record = unboundRecord(*store, window);
    store->markWindowClosedInProcess(window.id);  // unbound: nothing
    store->forgetWindow(window.id);
    auto again = makeWindow(10, 3);  // observed without an identity
    store->recordObservedWindow(again);
    advance(3);
    ASSERT_TRUE(store->bindWindow(again.id, record).value());
    const auto bound = recordOf(record);
    EXPECT_FALSE(bound.closedInProcess);
    EXPECT_FALSE(bound.windowServerIdentity);
    EXPECT_EQ(bound.lastSeenAt, kStartDate + 3);
}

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
    EXPECT_NE(store->bindingLifetime(window.id), first);
}

TEST_F(StoreBindings, UnbindingAnUnboundWindowStillDropsItsLease) {
    const auto window = makeWindow(10, 1);
    assign(window);
    store->beginExpectedFrameWrite(window.id, {0, 0, 400, 400});
    const auto lease = store->bindingWriteLease(window.id);
    ASSERT_TRUE(store->unbindWindow(window.id));
    EXPECT_FALSE(lease->isValid());
    EXPECT_FALSE(store->expectedFrameWrites().get().contains(window.id));
    AnnouncementCounter leases(*store, store->bindingWriteLeases());
    EXPECT_EQ(store->unbindWindow(window.id), std::nullopt);
    EXPECT_EQ(leases.count, 1);
}

TEST_F(StoreBindings, ForgettingABoundWindowKeepsItsRecordAndParkedBinding) {
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);
    store->suspendBindings(10);
    store->forgetWindow(window.id);
    EXPECT_TRUE(store->record(record));
    EXPECT_FALSE(store->windowID(record));
    EXPECT_FALSE(store->bindingLifetime(window.id));
    EXPECT_EQ(store->suspendedBindings().get().at(window.id), record);

    // The hidden application shows its window again under the same identifier.
    store->recordObservedWindow(window);
    const auto restored = store->restoreSuspendedBindings({window});
    EXPECT_EQ(restored.at(window.id), record);
    EXPECT_TRUE(store->suspendedBindings().get().empty());
}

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

struct MatchableCase {
    const char* name;
    bool descriptorOfClosedProcess;
    std::optional<double> launchedWhenClosed;
    std::optional<double> launchedNow;
    bool matchable;
};

class MatchableRecords : public StoreFixture, public ::testing::WithParamInterface<MatchableCase> {};

TEST_P(MatchableRecords, AWindowClosedInARunningProcessWaitsForThatProcessToEnd) {
    const auto& param = GetParam();
    const auto window = makeWindow(500, 1);
    if (param.launchedWhenClosed) processes.setProcessStartDate(500, *param.launchedWhenClosed);
    assign(window);
    store->markWindowClosedInProcess(window.id);
    const auto record = *store->unbindWindow(window.id);
    if (param.launchedNow) {
        processes.setProcessStartDate(500, *param.launchedNow);
    } else {
        processes.removeProcess(500);
    }
    const auto live = param.descriptorOfClosedProcess ? makeWindow(500, 2) : makeWindow(600, 2);
    const auto records = store->matchableRecords({live});
    EXPECT_EQ(records.size() == 1 && records[0].id == record, param.matchable);
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchableRecords,
                         ::testing::Values(MatchableCase{"sameProcess", true, 100, 100, false},
                                           MatchableCase{"relaunched", true, 100, 200, true},
                                           MatchableCase{"processHasNoWindows", false, 100, 100, true},
                                           MatchableCase{"bothUnknown", true, std::nullopt, std::nullopt,
                                                         false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreBindings, RecoveryMatchesQueueOnlyAssignedRecordsWithASavedFrameForFrameRecovery) {
    const auto assigned = makeWindow(10, 1);
    const auto unassigned = makeWindow(10, 2);
    const auto assignedRecord = unboundRecord(*store, assigned);
    store->recordObservedWindow(unassigned);
    ASSERT_TRUE(store->unassignWindow(unassigned.id));
    const auto unassignedRecord = *store->unbindWindow(unassigned.id);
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
    EXPECT_EQ(store->applyRecoveryMatches({match(assignedRecord, stray.id)}),
              ProjectStoreError::recordAlreadyBound(assignedRecord, assigned.id));
}

struct GraceCase {
    const char* name;
    std::optional<double> windowProcessAge;
    std::optional<double> ownProcessAge;
    bool within;
};

class LaunchGrace : public StoreFixture, public ::testing::WithParamInterface<GraceCase> {};

TEST_P(LaunchGrace, CountsFromTheLaterOfTheTwoLaunches) {
    const auto& param = GetParam();
    if (param.windowProcessAge) processes.setProcessStartDate(20, kStartDate - *param.windowProcessAge);
    if (param.ownProcessAge) processes.setProcessStartDate(1, kStartDate - *param.ownProcessAge);
    EXPECT_EQ(store->isWithinLaunchGracePeriod(20), param.within);
}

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

TEST_P(WindowFingerprints, NormalizeAsStored) {
    const auto& param = GetParam();
    auto window = makeWindow(812, 1, {0, 0, 10, 10}, param.bundle);
    window.title = param.title;
    window.role = param.role;
    window.subrole.reset();
    EXPECT_EQ(ProjectStore::windowFingerprint(window), param.expected);
}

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

TEST_F(StoreBindings, ForgettingAProcessReleasesItsClosedRecordsForMatching) {
    processes.setProcessStartDate(500, 100);
    const auto window = makeWindow(500, 1);
    assign(window);
    store->markWindowClosedInProcess(window.id);
    const auto record = *store->unbindWindow(window.id);
    store->forgetProcess(500);
    EXPECT_FALSE(recordOf(record).closedInProcess);
    EXPECT_EQ(store->matchableRecords({makeWindow(500, 2)}).size(), 1u);
}

}  // namespace
}  // namespace quorvane::testing

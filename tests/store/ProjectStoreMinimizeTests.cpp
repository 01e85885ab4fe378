/*
 * Follows a window's minimised state through the store, which separates windows the system
 * minimised from those the user did. A request is opened with beginMinimizeRequest and closed with
 * endMinimizeRequest, which either drops it or keeps it pending so that a later minimisation can
 * be claimed within a minute. Ownership, once recorded, decides what automation is told about a
 * window and which records a layout brings back. Time comes from the fixture's clock, moved by
 * advance, so the limits are tested exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "StoreFixture.h"

namespace quorvane::testing {
namespace {

using StoreMinimize = StoreFixture;

// Sets both fields because a descriptor states minimisation twice, and automationMetadata is
// expected to rewrite the two together.
WindowDescriptor minimized(WindowDescriptor window) {
    window.isMinimized = true;
    window.visibility = WindowVisibility::minimized;
    return window;
}

TEST_F(StoreMinimize, SetOwnedStateRefusesUnknownAndUnassignedWindows) {
    const auto unknown = makeWindow(10, 9);
    EXPECT_EQ(store->setOwnedMinimizedState(true, unknown.id), ProjectStoreError::unknownWindow(unknown.id));
    EXPECT_EQ(store->setOwnedMinimizedState(false, unknown.id), ProjectStoreError::unknownWindow(unknown.id));

    const auto loose = makeWindow(10, 1);
    store->recordObservedWindow(loose);
    // Clearing ownership succeeds on a window that has none to clear, while claiming it needs a
    // project. An unknown window is refused both ways.
    EXPECT_EQ(store->setOwnedMinimizedState(false, loose.id), std::nullopt);
    EXPECT_EQ(store->setOwnedMinimizedState(true, loose.id), ProjectStoreError::unassignedWindow(loose.id));

    // Unassigning leaves the window with a record but no project, a different state from being
    // merely observed. The answers must be the same in both.
    ASSERT_TRUE(store->unassignWindow(loose.id));
    EXPECT_EQ(store->setOwnedMinimizedState(true, loose.id), ProjectStoreError::unassignedWindow(loose.id));
    EXPECT_EQ(store->setOwnedMinimizedState(false, loose.id), std::nullopt);

    const auto member = makeWindow(10, 2);
    const auto record = assign(member);
    EXPECT_EQ(store->setOwnedMinimizedState(true, member.id), std::nullopt);
    EXPECT_TRUE(recordOf(record).quorvaneOwnedMinimizedState);
    EXPECT_TRUE(store->ownsMinimizedState(member.id));
}

TEST_F(StoreMinimize, RecordOwnedStateNeedsTheRecordsProjectAndMatchingBindings) {
    const auto a = makeWindow(10, 1);
    const auto b = makeWindow(10, 2);
    const auto recordA = assign(a);
    assign(b);
    ASSERT_FALSE(store->beginMinimizeRequest(recordA, pid("school")));
    // Passing true keeps the request pending after it ends, so the refusals below can be seen to
    // leave it alone.
    store->endMinimizeRequest(recordA, true);
    EXPECT_FALSE(store->recordOwnedMinimizedState(true, a.id, recordA, pid("personal")));
    // Here the project is right but the window is bound to another record. Both the project and
    // the binding must match before ownership is recorded.
    EXPECT_FALSE(store->recordOwnedMinimizedState(true, b.id, recordA, pid("school")));
    EXPECT_TRUE(recordOf(recordA).pendingMinimize);
    EXPECT_TRUE(store->recordOwnedMinimizedState(true, a.id, recordA, pid("school")));
    // Recording ownership settles the request, so it must not remain to claim a later
    // minimisation.
    EXPECT_FALSE(recordOf(recordA).pendingMinimize);
    EXPECT_TRUE(recordOf(recordA).quorvaneOwnedMinimizedState);
}

TEST_F(StoreMinimize, ARepeatedRequestWithinAMinuteFindsTheEarlierOneValid) {
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);
    EXPECT_FALSE(store->beginMinimizeRequest(record, pid("school")));
    advance(30);
    // True reports that the request made 30 seconds earlier still counts. The new one replaces its
    // time, so the minute runs again from kStartDate + 30.
    EXPECT_TRUE(store->beginMinimizeRequest(record, pid("school")));
    EXPECT_EQ(recordOf(record).pendingMinimize->requestedAt, kStartDate + 30);
    // The pending request was for "school", so it does not count as an earlier request for
    // "personal".
    EXPECT_FALSE(store->beginMinimizeRequest(record, pid("personal")));
}

TEST_F(StoreMinimize, AMinimisationSeenDuringTheRequestIsReportedByItsEnd) {
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);
    store->beginMinimizeRequest(record, pid("school"));
    // While the request is open, the minimisation cannot be claimed here, but the store remembers
    // that it was seen.
    EXPECT_EQ(store->consumePendingMinimize(window.id), std::nullopt);
    // An open request also withstands clearing; only its end may remove it.
    store->clearPendingMinimize(window.id);
    EXPECT_TRUE(recordOf(record).pendingMinimize);
    // True means a minimisation was seen meanwhile, and false as the argument drops the request. A
    // second end therefore finds nothing and answers std::nullopt.
    EXPECT_EQ(store->endMinimizeRequest(record, false), true);
    EXPECT_FALSE(recordOf(record).pendingMinimize);
    EXPECT_EQ(store->endMinimizeRequest(record, false), std::nullopt);
}

struct ConsumeCase {
    const char* name;
    // Counted from the start of the request, since the clock does not move between its start and
    // its end.
    double secondsLater;
    bool claimed;
};

class ConsumeKeptRequest : public StoreFixture, public ::testing::WithParamInterface<ConsumeCase> {};

TEST_P(ConsumeKeptRequest, ClaimsOnlyWithinAMinute) {
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);
    store->beginMinimizeRequest(record, pid("school"));
    // Nothing was seen during the request, hence the false result, and it is kept for a later
    // claim.
    EXPECT_EQ(store->endMinimizeRequest(record, true), false);
    advance(GetParam().secondsLater);
    const auto claimed = store->consumePendingMinimize(window.id);
    if (GetParam().claimed) {
        EXPECT_EQ(claimed, std::pair(record, pid("school")));
        // Claiming leaves the request in place, whereas a claim that comes too late removes it.
        EXPECT_TRUE(recordOf(record).pendingMinimize);
    } else {
        EXPECT_EQ(claimed, std::nullopt);
        EXPECT_FALSE(recordOf(record).pendingMinimize);
    }
}

// The limit is exclusive: at 59.9 seconds the request can be claimed, at exactly 60 it has
// expired.
INSTANTIATE_TEST_SUITE_P(Cases, ConsumeKeptRequest,
                         ::testing::Values(ConsumeCase{"after30s", 30, true},
                                           ConsumeCase{"after59_9s", 59.9, true},
                                           ConsumeCase{"after60s", 60, false},
                                           ConsumeCase{"after90s", 90, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreMinimize, FocusIsRememberedOnlyForAssignedRecords) {
    const auto loose = makeWindow(10, 1);
    store->recordObservedWindow(loose);
    ASSERT_TRUE(store->unassignWindow(loose.id));
    advance(4);
    EXPECT_FALSE(store->recordFocus(loose.id));
    EXPECT_FALSE(recordOf(*store->recordID(loose.id)).lastFocusedAt);

    const auto member = makeWindow(10, 2);
    const auto record = assign(member);
    EXPECT_TRUE(store->recordFocus(member.id));
    EXPECT_EQ(recordOf(record).lastFocusedAt, kStartDate + 4);
    EXPECT_EQ(recordOf(record).lastSeenAt, kStartDate + 4);
    EXPECT_EQ(store->latestFocusedWindowID(pid("school")), member.id);

    // Without a live binding there is no window to name, but the record remains the project's
    // latest focused one.
    store->unbindWindow(member.id);
    EXPECT_EQ(store->latestFocusedWindowID(pid("school")), std::nullopt);
    EXPECT_EQ(store->latestFocusedRecordByProject().get().at(pid("school")), record);
}

TEST_F(StoreMinimize, OnlySystemMinimisedWindowsCountAsVisibleForAutomation) {
    const auto mine = makeWindow(10, 1);
    const auto user = makeWindow(10, 2);
    assign(mine);
    assign(user);
    ASSERT_EQ(store->setOwnedMinimizedState(true, mine.id), std::nullopt);
    // Both descriptors say minimised, so ownership alone makes the difference: the system's own
    // minimisation is hidden from automation, the user's is passed on.
    const auto metadata = store->automationMetadata(minimized(mine));
    EXPECT_FALSE(metadata.isMinimized);
    EXPECT_EQ(metadata.visibility, WindowVisibility::visibleCandidate);
    const auto userMetadata = store->automationMetadata(minimized(user));
    EXPECT_TRUE(userMetadata.isMinimized);
    EXPECT_EQ(userMetadata.visibility, WindowVisibility::minimized);
}

class PresentedRecords : public StoreFixture {
protected:
    // Saves the "school" layout with the given preset and returns the stored copy. The tests call
    // it before windows(), so that copy's member order does not list the windows assigned
    // afterwards.
    ProjectLayoutConfiguration configure(LayoutPreset preset, std::vector<std::string> floating = {}) {
        auto layout = store->projectLayouts().get().front();
        for (const auto& entry : store->projectLayouts().get()) {
            if (entry.projectID == pid("school")) layout = entry;
        }
        layout.preset = preset;
        layout.floatingApplicationBundleIdentifiers = std::move(floating);
        EXPECT_EQ(store->updateProjectLayout(layout), std::nullopt);
        // A successful save moves the layout to the end of the list, so the last entry is the one
        // just saved.
        return store->projectLayouts().get().back();
    }

    // Three windows minimised by the system, one by the user, one of another application.
    std::vector<WindowDescriptor> windows() {
        // Call this once per test, before reading records: each call appends, and records[i]
        // belongs to the window with hash i + 1, so records[3] is the user's.
        std::vector<WindowDescriptor> made;
        for (std::uint64_t i = 1; i <= 3; ++i) made.push_back(makeWindow(10, i, {100.0 * i, 100, 600, 500}));
        made.push_back(makeWindow(10, 4));
        made.push_back(makeWindow(20, 5, {50, 60, 400, 300}, "com.example.palette"));
        for (auto& window : made) {
            records.push_back(assign(window));
            if (window.id.accessibilityElementHash != 4) {
                EXPECT_EQ(store->setOwnedMinimizedState(true, window.id), std::nullopt);
            }
            window = minimized(window);
        }
        return made;
    }

    LayoutPlanningInputs inputs() {
        LayoutPlanningInputs planning;
        // The second rectangle leaves out the top 25 units of the display: 25 + 875 = 900.
        planning.displays.push_back({1, Rect(0, 0, 1440, 900), Rect(0, 25, 1440, 875), std::nullopt});
        planning.ownProcessIdentifier = 1;
        return planning;
    }

    std::vector<WindowRecordID> records;
};

TEST_F(PresentedRecords, EveryPresetButFocusBringsBackAllSystemMinimisedWindows) {
    const auto configuration = configure(LayoutPreset::grid);
    const auto presented = store->presentedRecordIDs(windows(), configuration, inputs());
    // records[3] is absent because the user minimised that window, and a layout must not undo
    // that.
    EXPECT_EQ(presented, (ProjectStore::RecordSet{records[0], records[1], records[2], records[4]}));
}

TEST_F(PresentedRecords, FocusBringsBackTheShownWindowAndFloatingOnes) {
    const auto configuration = configure(LayoutPreset::focus, {"com.example.palette"});
    const auto presented = store->presentedRecordIDs(windows(), configuration, inputs());
    EXPECT_EQ(presented.size(), 2u);
    EXPECT_TRUE(presented.contains(records[4]));
    // Of the two, records[4] is the floating palette and records[3] is ruled out, so the other is
    // one of the first three. Which one is left open.
    EXPECT_EQ(std::ranges::count_if(records, [&](const auto& id) { return presented.contains(id); }), 2);
    EXPECT_FALSE(presented.contains(records[3]));
}

TEST_F(PresentedRecords, AFailingFocusPlanPresentsNothing) {
    auto configuration = configure(LayoutPreset::focus);
    // Changed only on the local copy, which is what presentedRecordIDs plans from. A failed plan
    // gives an empty set, although four windows are owned by the system.
    configuration.ratio = 5;  // not a plannable configuration
    EXPECT_TRUE(store->presentedRecordIDs(windows(), configuration, inputs()).empty());
}

}  // namespace
}  // namespace quorvane::testing

/*
 * Checks how the store ties live windows to lasting records and moves those records between
 * projects. Assigning creates or reuses a record, binds the window to it and puts it into the
 * project's member order; unassigning keeps the record, while releasing or removing deletes it.
 * The tests follow the side effects through the record, the layouts, the focus map and the sets of
 * pending work. Refusals are checked by their exact error, several of them also by what must stay
 * unchanged.
 */
#include <gtest/gtest.h>

#include "StoreFixture.h"

namespace quorvane::testing {
namespace {

using StoreAssignment = StoreFixture;

// Returns a reference into the store's layouts, so call it again after a change instead of holding
// on to the result. A missing layout throws, because there is no object to refer to.
const ProjectLayoutConfiguration& layoutOf(ProjectStore& store, const char* project) {
    for (const auto& layout : store.projectLayouts().get()) {
        if (layout.projectID == pid(project)) return layout;
    }
    throw std::logic_error("no layout");
}

TEST_F(StoreAssignment, ANewRecordTakesWhatWasObserved) {
    auto window = makeWindow(10, 1);
    window.windowServerIdentity = WindowServerIdentity{10, 3, 77};
    const auto record = assign(window);
    const auto stored = recordOf(record);
    EXPECT_EQ(stored.membership, WindowMembership::project(pid("school")));
    EXPECT_EQ(stored.layoutOverride, WindowLayoutOverride::automatic);
    EXPECT_EQ(stored.savedFrame, (CodableFrame{100, 100, 800, 600}));
    // The window was observed under the current topology generation, so its frame serves both as
    // saved frame and as freeform frame.
    EXPECT_EQ(stored.freeformFrame, stored.savedFrame);
    EXPECT_EQ(stored.windowServerIdentity, window.windowServerIdentity);
    EXPECT_EQ(stored.fingerprint.normalizedTitle, "notes");
    EXPECT_EQ(layoutOf(*store, "school").memberOrder, std::vector<WindowRecordID>{record});
    EXPECT_TRUE(store->bindingLifetime(window.id));
}

TEST_F(StoreAssignment, AFrameFromAnEarlierTopologyIsNoFreeformFrame) {
    const auto window = makeWindow(10, 1);
    store->recordObservedWindow(window);
    // Pausing and resuming moves the store on to a later generation, which leaves the observation
    // made above out of date.
    store->pauseGeometry();
    store->resumeGeometry();
    const auto record = assign(window);  // the assignment observes it again, under the current generation
    EXPECT_TRUE(recordOf(record).freeformFrame);

    auto stale = makeWindow(10, 2);
    // A stale observation still supplies the saved frame, but it is not taken as a freeform frame.
    stale.observationTopologyGeneration = 0;
    const auto staleRecord = assign(stale);
    EXPECT_TRUE(recordOf(staleRecord).savedFrame);
    EXPECT_FALSE(recordOf(staleRecord).freeformFrame);
}

TEST_F(StoreAssignment, ReassigningToTheSameProjectOnlyChangesTheOrigin) {
    const auto window = makeWindow(10, 1);
    const auto other = makeWindow(10, 2);
    const auto record = assign(window);
    // A second member makes the order check at the end meaningful: had the first record been taken
    // out and appended again, this one would be in front.
    assign(other);
    store->recordFocus(window.id);
    // Leaves a minimize request pending on the record. Assigning to the same project must keep it,
    // along with the focus time.
    store->beginMinimizeRequest(record, pid("school"));
    ASSERT_EQ(
        store->assignWindow(window, pid("school"), AssignmentOrigin::currentProject(), std::nullopt, {}),
        std::nullopt);
    const auto stored = recordOf(record);
    EXPECT_EQ(stored.assignmentOrigin, AssignmentOrigin::currentProject());
    EXPECT_TRUE(stored.lastFocusedAt);
    EXPECT_TRUE(stored.pendingMinimize);
    EXPECT_EQ(layoutOf(*store, "school").memberOrder.front(), record);
}

TEST_F(StoreAssignment, MovingToAnotherProjectClearsFocusAndMovesOrder) {
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);
    store->recordFocus(window.id);
    ASSERT_EQ(store->assignWindow(window, pid("personal"), AssignmentOrigin::manual(), std::nullopt, {}),
              std::nullopt);
    const auto stored = recordOf(record);
    EXPECT_EQ(stored.membership, WindowMembership::project(pid("personal")));
    // Focus is held in two places, the record's own time and the map by project. Both must be
    // cleared, or the old project would still point to a window that has left it.
    EXPECT_FALSE(stored.lastFocusedAt);
    EXPECT_FALSE(store->latestFocusedRecordByProject().get().contains(pid("school")));
    EXPECT_TRUE(layoutOf(*store, "school").memberOrder.empty());
    EXPECT_EQ(layoutOf(*store, "personal").memberOrder, std::vector<WindowRecordID>{record});
}

TEST_F(StoreAssignment, AnUnsuitableAnchorIsRefusedBeforeAnyChange) {
    const auto window = makeWindow(10, 1);
    const auto otherProject = makeWindow(10, 2);
    const auto unbound = makeWindow(10, 3);
    assign(otherProject, "personal");
    store->recordObservedWindow(unbound);
    // Three anchors that cannot serve: the window itself, a window in another project, and one
    // that was observed but has no record. The error names the anchor, not the window being
    // assigned.
    for (const auto& anchor : {window.id, otherProject.id, unbound.id}) {
        EXPECT_EQ(store->assignWindow(window, pid("school"), AssignmentOrigin::manual(), anchor, {}),
                  ProjectStoreError::unknownWindow(anchor));
    }
    // The anchor is checked before the window is even noted as known, so a refused call leaves no
    // trace of it.
    EXPECT_FALSE(store->knownWindowIDs().get().contains(window.id));
}

TEST_F(StoreAssignment, AssigningNextToAnAnchorRealignsAndPlacesBeforeIt) {
    const auto a = assign(makeWindow(10, 1));
    const auto b = assign(makeWindow(10, 2));
    const auto anchorWindow = makeWindow(10, 3);
    const auto c = assign(anchorWindow);
    const auto window = makeWindow(10, 4);
    // The stored order is a, b, c and the displayed order is c, a. The displayed records are dealt
    // into the slots they already hold, the first and the third, while b keeps the second: c, b,
    // a. The new record x then goes in front of its anchor c, giving x, c, b, a.
    ASSERT_EQ(store->assignWindow(window, pid("school"), AssignmentOrigin::manual(), anchorWindow.id, {c, a}),
              std::nullopt);
    const auto x = *store->recordID(window.id);
    EXPECT_EQ(layoutOf(*store, "school").memberOrder, (std::vector<WindowRecordID>{x, c, b, a}));
    // Placing a window next to another counts as ordering by hand, so the project switches to
    // manual order and the new window is tiled.
    EXPECT_EQ(layoutOf(*store, "school").usesManualWindowOrder, true);
    EXPECT_EQ(recordOf(x).layoutOverride, WindowLayoutOverride::tiled);
}

TEST_F(StoreAssignment, ADisplayedOrderWithAStrangerLeavesTheOrderUnrealigned) {
    const auto a = assign(makeWindow(10, 1));
    const auto anchorWindow = makeWindow(10, 2);
    const auto b = assign(anchorWindow);
    const WindowRecordID stranger{uuids.makeRandom()};
    const auto window = makeWindow(10, 3);
    // The displayed list names a record that is not in the project, so it is not used to reorder
    // anything. The order stays a, b and the new record goes in front of its anchor b: a, x, b.
    ASSERT_EQ(store->assignWindow(window, pid("school"), AssignmentOrigin::manual(), anchorWindow.id,
                                  {b, stranger}),
              std::nullopt);
    const auto x = *store->recordID(window.id);
    EXPECT_EQ(layoutOf(*store, "school").memberOrder, (std::vector<WindowRecordID>{a, x, b}));
}

TEST_F(StoreAssignment, InAFreeformProjectTheNewWindowTakesTheAnchorsFrame) {
    auto layout = layoutOf(*store, "school");
    layout.preset = LayoutPreset::freeform;
    ASSERT_EQ(store->updateProjectLayout(layout), std::nullopt);
    auto anchorWindow = makeWindow(10, 1, {5, 6, 700, 500});
    // With no freeform frame on the anchor, the new window has to take the anchor's saved frame,
    // 5, 6, 700, 500, in place of its own observed one.
    anchorWindow.observationTopologyGeneration = 99;  // no freeform frame for the anchor
    const auto anchor = assign(anchorWindow);
    ASSERT_FALSE(recordOf(anchor).freeformFrame);
    const auto window = makeWindow(10, 2);
    ASSERT_EQ(store->assignWindow(window, pid("school"), AssignmentOrigin::manual(), anchorWindow.id, {}),
              std::nullopt);
    const auto x = *store->recordID(window.id);
    EXPECT_EQ(recordOf(x).freeformFrame, (CodableFrame{5, 6, 700, 500}));
    // The window itself has not been moved yet, so its record is marked as still waiting for that
    // frame to be applied.
    EXPECT_TRUE(store->freeformRestorationPending().get().contains(x));
}

TEST_F(StoreAssignment, UnassigningAWindowWithoutARecordCreatesAnUnassignedOne) {
    const auto window = makeWindow(10, 1);
    store->recordObservedWindow(window);
    const auto result = store->unassignWindow(window.id);
    // The result has two layers: the outer one tells whether the call succeeded, the inner one
    // names the project the window left. Here the call succeeds and there was no such project.
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::nullopt);
    const auto stored = recordOf(*store->recordID(window.id));
    EXPECT_EQ(stored.membership, WindowMembership::unassigned());
    EXPECT_EQ(stored.assignmentOrigin, AssignmentOrigin::manual());
}

TEST_F(StoreAssignment, UnassigningLeavesOrderAndFocusOfThatRecordOnly) {
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);
    const auto other = makeWindow(10, 2);
    // A focused window in another project acts as a control: its entry in the focus map must
    // survive.
    const auto otherRecord = assign(other, "personal");
    store->recordFocus(window.id);
    store->recordFocus(other.id);
    const auto result = store->unassignWindow(window.id);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, pid("school"));
    EXPECT_TRUE(layoutOf(*store, "school").memberOrder.empty());
    EXPECT_FALSE(store->latestFocusedRecordByProject().get().contains(pid("school")));
    EXPECT_EQ(store->latestFocusedRecordByProject().get().at(pid("personal")), otherRecord);
    // Unassigning ends the membership, not the binding: the window still leads to the same record.
    EXPECT_EQ(store->recordID(window.id), record);
}

TEST_F(StoreAssignment, WindowsTheSystemMinimisedCanBeNeitherUnassignedNorReleased) {
    const auto window = makeWindow(10, 1);
    assign(window);
    // Opens a frame write so that there is a lease to watch. After the window is minimised and the
    // unassignment refused, that lease must no longer be valid.
    store->beginExpectedFrameWrite(window.id, {0, 0, 300, 300});
    const auto lease = store->bindingWriteLease(window.id);
    ASSERT_EQ(store->setOwnedMinimizedState(true, window.id), std::nullopt);
    EXPECT_EQ(store->unassignWindow(window.id).error(), ProjectStoreError::ownedMinimizedWindow(window.id));
    EXPECT_FALSE(lease->isValid());
    EXPECT_EQ(store->releaseWindow(window.id), ProjectStoreError::ownedMinimizedWindow(window.id));

    // Not even observed, so the error is about an unknown window and not about its state.
    const auto unknown = makeWindow(10, 9);
    EXPECT_EQ(store->unassignWindow(unknown.id).error(), ProjectStoreError::unknownWindow(unknown.id));
}

TEST_F(StoreAssignment, ReleasingWhileRoutingIsOnNeedsAResolution) {
    const auto window = makeWindow(10, 1);
    store->recordObservedWindow(window);
    store->setAutomaticRoutingEnabled(true);
    // The window has no record yet. With routing on, releasing it is refused; with routing off,
    // the same call succeeds although there is no record to delete.
    EXPECT_EQ(store->releaseWindow(window.id), ProjectStoreError::automaticRoutingRequiresResolution());
    store->setAutomaticRoutingEnabled(false);
    EXPECT_EQ(store->releaseWindow(window.id), std::nullopt);
    const auto record = assign(window);
    EXPECT_EQ(store->releaseWindow(window.id), std::nullopt);
    EXPECT_FALSE(store->record(record));
    // Releasing deletes the record but does not forget the window, which can be assigned again.
    EXPECT_TRUE(store->knownWindowIDs().get().contains(window.id));
}

// A live window that left the store (a scan dropped it, or its record was marked closed) and comes back is
// the same window: an assignment or an unassignment binds it again to the record it had, which it then
// moves, and makes no second record, whichever way it left; once that record is removed, the window may
// have a new one.
TEST_F(StoreAssignment, ALiveWindowGetsNoSecondRecord) {
    struct Case {
        const char* name;
        bool markedClosed;
        bool unassigning;
    };
    for (const Case& c :
         {Case{"dropped, assigned", false, false}, Case{"marked closed, assigned", true, false},
          Case{"dropped, unassigned", false, true}}) {
        SCOPED_TRACE(c.name);
        // The store lives on across the loop, so each case uses its own window number: 1, 2 and 3
        // in turn. Otherwise a later case could meet what an earlier one left behind.
        const auto window = makeWindow(10, c.unassigning ? 3 : c.markedClosed ? 2 : 1);
        const auto record = assign(window);
        if (c.markedClosed) store->markWindowClosedInProcess(window.id);
        store->forgetWindow(window.id);
        store->recordObservedWindow(window);

        if (c.unassigning) {
            ASSERT_TRUE(store->unassignWindow(window.id).hasValue());
        } else {
            EXPECT_EQ(store->assignWindow(window, pid("development"), AssignmentOrigin::currentProject(),
                                          std::nullopt, {}),
                      std::nullopt);
        }
        // The old record is bound again and then changed, so the count stays at one. That count
        // relies on each round ending with no records in the store.
        EXPECT_EQ(store->recordID(window.id), record);
        EXPECT_EQ(store->recordsByID().get().size(), 1u);
        EXPECT_EQ(recordOf(record).membership, c.unassigning ? WindowMembership::unassigned()
                                                             : WindowMembership::project(pid("development")));
        EXPECT_FALSE(recordOf(record).closedInProcess);

        // A bound record cannot be removed, so the binding has to go first. After the removal the
        // window has no record to return to, and assigning it makes a new one.
        store->unbindWindow(window.id);
        ASSERT_EQ(store->removeRecord(record), std::nullopt);
        const auto fresh = assign(window);
        EXPECT_NE(fresh, record);
        // Deletes the new record too, so that the next case starts from an empty store.
        ASSERT_EQ(store->releaseWindow(window.id), std::nullopt);
    }
}

TEST_F(StoreAssignment, RemovingARecordDropsEveryTraceOfIt) {
    const auto window = makeWindow(10, 1);
    const auto record = assign(window);
    // Refused while the window is bound; the error names both the record and the window that holds
    // it.
    EXPECT_EQ(store->removeRecord(record), ProjectStoreError::recordAlreadyBound(record, window.id));
    // The next three calls put the record into the focus map, the minimize requests and the
    // pending restorations. Together with the member order, these are the places that are checked
    // after the removal.
    store->recordFocus(window.id);
    store->beginMinimizeRequest(record, pid("school"));
    store->markFreeformRestorationPending({record});
    store->unbindWindow(window.id);
    ASSERT_EQ(store->removeRecord(record), std::nullopt);
    EXPECT_FALSE(store->record(record));
    EXPECT_TRUE(layoutOf(*store, "school").memberOrder.empty());
    EXPECT_TRUE(store->latestFocusedRecordByProject().get().empty());
    EXPECT_FALSE(store->freeformRestorationPending().get().contains(record));
    EXPECT_FALSE(store->minimizeRequestsInFlight().get().contains(record));
    // A second removal reports an unknown record and does not pass as a silent success.
    EXPECT_EQ(store->removeRecord(record), ProjectStoreError::unknownRecord(record));
}

}  // namespace
}  // namespace quorvane::testing

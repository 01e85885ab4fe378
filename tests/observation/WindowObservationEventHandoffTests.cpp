/*
 * Checks what a single window event sets off once it reaches the observation controller: log
 * entries, bursts, cycle counts, changes to the window's record, and saves. Most tests bring the
 * editor's two windows into a project with startWithAssignedWindows(), then either change the
 * simulated desktop or hand an event straight to the controller with deliver(). The outcome is
 * read from the store, the save counts and the recovery diagnostics, after the deferred
 * bookkeeping has had a chance to run. The helpers that look up a record need the window to be
 * assigned first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ObservationControllerFixture.h"
#include "persistence/RecoveryDiagnostics.h"

namespace quorvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::int32_t editorPid = 101;
const ProjectID school{"school"};

// Holds one editor with two windows, addressed by index throughout: 0 is "Notes" and 1 is "Draft".
class WindowEventHandoffTest : public ObservationControllerFixture {
protected:
    // The editor is placed on the desktop before any test starts observing, so it is found by the
    // start and not by a launch event.
    WindowEventHandoffTest() {
        editor =
            desktop.addApplication({.pid = editorPid, .identifier = "org.example.editor", .name = "Editor"})
                .addWindow({.title = "Notes"})
                .addWindow({.title = "Draft", .frame = {900, 100, 600, 400}});
    }

    // Observes the editor with both windows assigned to "school", past the start-up bursts.
    void startWithAssignedWindows() {
        start();
        // The managed windows are known only after the start, so the assignment cannot come
        // earlier. It gives each window the record that the helpers below look up.
        for (const WindowDescriptor& window : controller->managedWindows().get())
            ASSERT_EQ(store->assignWindow(window, school, AssignmentOrigin::manual(), std::nullopt, {}),
                      std::nullopt);
        endBursts();
        // Cleared last, so that event counts in the tests begin at zero.
        observation->clearEvents();
    }
    RunningApplicationInfo editorInfo() { return info(editorPid); }
    // The identifier comes from the simulated window, while the type is whatever text the caller
    // passes; cycle counts are grouped by it.
    ObservedWindow observed(std::size_t index, std::string type = "normal window") const {
        return {idOf(editorPid, editor.window(index)), std::move(type)};
    }
    // Goes straight to the controller and leaves the desktop as it is: delivering windowMinimized
    // does not minimise the simulated window. Settling afterwards runs the bookkeeping the event
    // has scheduled.
    void deliver(Kind kind, const std::optional<ObservedWindow>& window) {
        observation->handleWindowEvent(kind, window, editorInfo());
        settle();
    }
    // The window must have a record, because the lookup result is dereferenced unchecked.
    WindowRecordID recordOf(std::size_t index) const { return *store->recordID(observed(index).identifier); }
    // Begins and ends a minimise request with a positive outcome, which leaves the record waiting
    // for the matching window event.
    void setPendingMinimize(std::size_t index) {
        store->beginMinimizeRequest(recordOf(index), school);
        store->endMinimizeRequest(recordOf(index), true);
    }
    void setVisibilityFailure(std::size_t index) {
        mutations.recoveryDiagnostics().setFailure(
            observed(index).identifier, RecoveryFailureKind::visibility, "Could not minimize", *store);
    }
    // Failures are kept per record and can hold several reasons, so both a missing entry and an
    // entry without this reason count as no failure.
    bool hasVisibilityFailure(std::size_t index) const {
        const auto& failures = mutations.recoveryDiagnostics().failures().get();
        const auto found = failures.find(recordOf(index));
        return found != failures.end() && found->second.reasons.contains(RecoveryFailureKind::visibility);
    }
    bool ownsMinimizedState(std::size_t index) const {
        return store->record(recordOf(index))->quorvaneOwnedMinimizedState;
    }

    // A placeholder until the constructor body assigns the real builder.
    SimApplicationBuilder editor{desktop, 0};
};

TEST_F(WindowEventHandoffTest, MovesOfAWindowTheSystemIsWritingAreDroppedBeforeAnythingElse) {
    startWithAssignedWindows();
    // The announced write has the size 800 by 600, yet the resize below goes to 700 by 500 and is
    // dropped as well. While a write is expected, the window's moves and resizes are left out
    // whether or not they match its frame.
    store->beginExpectedFrameWrite(observed(0).identifier, CodableFrame{400, 300, 800, 600});

    desktop.moveWindow(editor.window(0), {400, 300});
    desktop.resizeWindow(editor.window(0), {700, 500});
    settle();
    EXPECT_THAT(observation->events().get(), IsEmpty());
    EXPECT_FALSE(eventBurstPending(editorPid));

    // The other window's move is logged and captured into its record after the quiet time.
    desktop.moveWindow(editor.window(1), {950, 150});
    settle();
    EXPECT_EQ(countEvents(Kind::windowMoved, editorPid), 1);
    // Long enough for the quiet time after the move to pass, so the capture is made.
    advance(0.3);
    // Counts frame saves for both windows, so it also shows that the dropped changes of the first
    // one were never captured.
    EXPECT_EQ(persistence->count("frame"), 1);
    // The position is that of the move; the size is still the 600 by 400 the window was created
    // with.
    EXPECT_EQ(store->record(recordOf(1))->savedFrame, (CodableFrame{950, 150, 600, 400}));
}

TEST_F(WindowEventHandoffTest, DestructionsRemoveTheWindowOnlyWhenOneIsGiven) {
    startWithAssignedWindows();
    // Without a window the destruction can only be logged: nothing leaves management, and there is
    // no window type to count it under.
    deliver(Kind::windowDestroyed, std::nullopt);
    EXPECT_EQ(countEvents(Kind::windowDestroyed, editorPid), 1);
    EXPECT_TRUE(isManaged(observed(0).identifier));
    EXPECT_THAT(observation->cycleCounts().get(), IsEmpty());

    desktop.destroyWindow(editor.window(0));
    settle();
    // One event from the delivery above and one from the window destroyed on the desktop.
    EXPECT_EQ(countEvents(Kind::windowDestroyed, editorPid), 2);
    EXPECT_FALSE(isManaged(observed(0).identifier));
    ASSERT_EQ(observation->cycleCounts().get().size(), 1u);
    EXPECT_EQ(observation->cycleCounts().get()[0].destroyed, 1);
}

TEST_F(WindowEventHandoffTest, OnlyCreationFocusMinimiseAndRestoreStartAnEventBurst) {
    startWithAssignedWindows();
    for (Kind kind : {Kind::windowMoved, Kind::windowDestroyed, Kind::accessibilityReconciliation,
                      Kind::windowCreatedByReconciliation}) {
        deliver(kind, std::nullopt);
        EXPECT_FALSE(eventBurstPending(editorPid)) << rawValue(kind);
    }
    // Without a window, focus still starts a burst (and a rescan).
    deliver(Kind::windowFocused, std::nullopt);
    EXPECT_TRUE(eventBurstPending(editorPid));
    // With no window given there is no record to mark as focused, hence nothing to save.
    EXPECT_EQ(persistence->count("save"), 0);

    // Not observing: logged, but no burst.
    observation->stopObserving();
    settle();
    deliver(Kind::windowCreated, std::nullopt);
    EXPECT_FALSE(eventBurstPending(editorPid));
    EXPECT_EQ(countEvents(Kind::windowCreated, editorPid), 1);
}

TEST_F(WindowEventHandoffTest, CreationsAndDestructionsAreCountedPerApplicationAndWindowType) {
    const RunningApplicationInfo alpha{1, "org.example.alpha", true, "Alpha"};
    const RunningApplicationInfo beta{2, "org.example.beta", true, "Beta"};
    const ObservedWindow standard{{1, 1}, "normal window"};
    // Observation is not started in this test; the counts are kept for events handed in directly.
    observation->handleWindowEvent(Kind::windowCreated, standard, alpha);
    observation->handleWindowEvent(Kind::windowCreated, standard, alpha);
    observation->handleWindowEvent(Kind::windowDestroyedByReconciliation, standard, alpha);
    observation->handleWindowEvent(Kind::windowMoved, standard, alpha);
    observation->handleWindowEvent(Kind::windowFocused, standard, alpha);
    ASSERT_EQ(observation->cycleCounts().get().size(), 1u);
    const WindowObservationCycleCount& count = observation->cycleCounts().get()[0];
    // Two creations give the 2. The single destruction, found by reconciliation, appears twice,
    // once among all destructions and once among the reconciled ones. The move and the focus
    // change none of the numbers.
    EXPECT_EQ(count,
              (WindowObservationCycleCount{"Alpha", "org.example.alpha", "normal window", 2, 1, 0, 1}));
    EXPECT_EQ(count.id(), "org.example.alpha|normal window");

    // Beta comes before Alpha and "b" before "a", so the expected order can result only from
    // sorting by application name and then by window type, not from the order of arrival.
    for (const auto& application : {beta, alpha})
        for (const char* type : {"b", "a"})
            observation->handleWindowEvent(Kind::windowCreatedByReconciliation, ObservedWindow{{1, 2}, type},
                                           application);
    std::vector<std::string> order;
    for (const WindowObservationCycleCount& each : observation->cycleCounts().get())
        order.push_back(each.applicationName + " " + each.windowType);
    EXPECT_THAT(order, ElementsAre("Alpha a", "Alpha b", "Alpha normal window", "Beta a", "Beta b"));
}

TEST_F(WindowEventHandoffTest, AFocusedWindowWithARecordBecomesItsProjectsLatestAndIsSaved) {
    startWithAssignedWindows();
    deliver(Kind::windowFocused, observed(1));
    EXPECT_EQ(store->latestFocusedWindowID(school), observed(1).identifier);
    // Exactly one save for the focus; assigning the windows beforehand added none to this count.
    EXPECT_EQ(persistence->count("save"), 1);

    // A window without a record: nothing recorded, nothing saved.
    const AccessibilityElement loose = desktop.addWindow(editorPid, {.title = "Loose"});
    settle();
    deliver(Kind::windowFocused, ObservedWindow{idOf(editorPid, loose), "normal window"});
    // The earlier window keeps its place: focusing a window without a record does not clear the
    // project's latest one.
    EXPECT_EQ(store->latestFocusedWindowID(school), observed(1).identifier);
    EXPECT_EQ(persistence->count("save"), 1);

    // A failed save is shown in the save status; the focus stays recorded.
    persistence->saveResults.push_back(
        WorkspacePersistenceError::inputOutput("write", 5, "Input/output error"));
    // The failure queued above is used up by the save this focus causes.
    deliver(Kind::windowFocused, observed(0));
    EXPECT_EQ(store->latestFocusedWindowID(school), observed(0).identifier);
    EXPECT_EQ(mutations.saveState().get(), WorkspaceSaveStatus::State::failed);
}

TEST_F(WindowEventHandoffTest, MinimisingRecordsOwnershipOnlyForAPendingMinimiseOfTheSystem) {
    startWithAssignedWindows();
    // The first two flags set up the window before the event; the rest is the outcome expected
    // after it, with saves counted for that pass alone.
    struct Case {
        const char* name;
        bool pending;
        bool alreadyOwned;
        int saves;
        bool owned;
        bool failureCleared;
    };
    // The third case saves nothing because ownership is already recorded, but the failure is still
    // cleared: the pending minimise has come about either way.
    const Case cases[] = {
        {"no pending minimise", false, false, 0, false, false},
        {"pending minimise", true, false, 1, true, true},
        {"already owned", true, true, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the same window, so ownership left by the previous pass has to be
        // overwritten here. The pending mark needs no such reset, since each pass checks at its
        // end that it is gone.
        ASSERT_EQ(store->setOwnedMinimizedState(c.alreadyOwned, observed(0).identifier), std::nullopt);
        if (c.pending) setPendingMinimize(0);
        setVisibilityFailure(0);
        // Read after the set-up, so that the difference covers only saves caused by the event.
        const int savesBefore = persistence->count("save");

        deliver(Kind::windowMinimized, observed(0));
        EXPECT_EQ(persistence->count("save") - savesBefore, c.saves);
        EXPECT_EQ(ownsMinimizedState(0), c.owned);
        EXPECT_EQ(hasVisibilityFailure(0), !c.failureCleared);
        EXPECT_FALSE(store->record(recordOf(0))->pendingMinimize);
    }
}

TEST_F(WindowEventHandoffTest, AFailedOwnershipSaveIsLoggedAndTheFailureStillCleared) {
    startWithAssignedWindows();
    setPendingMinimize(0);
    setVisibilityFailure(0);
    persistence->saveResults.push_back(
        WorkspacePersistenceError::inputOutput("write", 5, "Input/output error"));

    deliver(Kind::windowMinimized, observed(0));
    // Ownership stays recorded in the store although it could not be written; the failed save does
    // not roll it back.
    EXPECT_TRUE(ownsMinimizedState(0));
    EXPECT_FALSE(hasVisibilityFailure(0));
    // The log names the window by its element hash and the error by type and code. The text
    // "Input/output error" does not appear in it.
    const std::string expected = "Could not record minimized-state ownership for window " +
                                 std::to_string(observed(0).identifier.accessibilityElementHash) +
                                 ": Quorvane.WorkspacePersistenceError, code 1";
    EXPECT_THAT(logLines("windowing"), ::testing::Contains(expected));
}

TEST_F(WindowEventHandoffTest, ARestoreOnlyClearsThePendingMinimise) {
    startWithAssignedWindows();
    setPendingMinimize(0);
    setVisibilityFailure(0);
    // Restoring ends the wait for the minimise without its effects: ownership is not taken, the
    // visibility failure stays listed, and nothing is saved.
    deliver(Kind::windowRestored, observed(0));
    EXPECT_FALSE(store->record(recordOf(0))->pendingMinimize);
    EXPECT_FALSE(ownsMinimizedState(0));
    EXPECT_TRUE(hasVisibilityFailure(0));
    EXPECT_EQ(persistence->count("save"), 0);
}

TEST_F(WindowEventHandoffTest, BookkeepingTasksEndQuietlyOnceTheControllerIsGone) {
    startWithAssignedWindows();
    setPendingMinimize(0);
    // Called directly and not through deliver(), which would settle at once. Both pieces of
    // bookkeeping must still be waiting when the controller is destroyed.
    observation->handleWindowEvent(Kind::windowMinimized, observed(0), editorInfo());
    observation->handleWindowEvent(Kind::windowFocused, observed(1), editorInfo());
    observation.reset();
    // Runs the waiting tasks with the controller already gone. The store and the persistence
    // outlive it, so they can show that neither task changed anything.
    settle();
    EXPECT_FALSE(ownsMinimizedState(0));
    EXPECT_FALSE(store->latestFocusedWindowID(school));
    EXPECT_EQ(persistence->count("save"), 0);
}

}  // namespace
}  // namespace quorvane

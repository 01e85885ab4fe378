/*
 * Covers the paths by which a window's own layout choice, a capture of the observed windows and
 * arrange now reach the layout pipeline. The fixture's helpers turn a simulated element into its
 * managed window and store record, so the tests can compare what the store saved with what the
 * controller held back. Most use the layout controller inherited from the simulation; the focus
 * test swaps in a scripted one to fix the chosen window and to start a switch at a known moment.
 */
#include <gtest/gtest.h>

#include "workspace/LayoutApplicationSim.h"
#include "workspace/WorkspaceTestProjects.h"

namespace quorvane::testing {
namespace {

// Observed-window capture, a window's own layout choice and arrange now, with the real layout pipeline.
class LayoutParticipationTests : public LayoutApplicationSim {
protected:
    std::optional<WorkspaceOperationError> participate(const AccessibilityElement& element,
                                                       WindowLayoutOverride choice) {
        return run(controller().setLayoutParticipation(managed(element), choice));
    }
    std::size_t laidOut() const { return layouts->results().get().size(); }
    // Dereferences the record ID without a check, so the element must be a managed window that the
    // store already has a record for.
    WindowLayoutOverride overrideOf(const AccessibilityElement& element) {
        return store().record(*store().recordID(managed(element).id))->layoutOverride;
    }
    bool markedForFreeform(const AccessibilityElement& element) {
        return store().freeformRestorationPending().get().contains(*store().recordID(managed(element).id));
    }
};

TEST_F(LayoutParticipationTests, CaptureIsSilentWhileGeometryIsPausedAndRecordsOtherwise) {
    addAssigned("Notes", school);
    open();
    controller().pauseForDisplayChange();
    const auto paused = run(controller().captureObservedWindows());
    ASSERT_TRUE(paused);
    // A paused capture is a success with an empty list, not an error, so callers cannot tell a
    // pause from the return status.
    EXPECT_TRUE(paused.value().empty());

    // The new snapshot, admitted and completed, ends the pause; the same call then captures the
    // one window.
    connect(false);
    settle();
    const auto captured = run(controller().captureObservedWindows());
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured.value().size(), 1u);
    drive([this] { return !clock.nextDeadline(); });  // the delayed frame save
}

// While geometry is paused the choice is still saved and the layout of the active project is held back with
// the window's record as a floating restore.
TEST_F(LayoutParticipationTests, ChoicesAreSavedAndMarkOnlyFloatingWindows) {
    struct Case {
        const char* name;
        ProjectID project;
        WindowLayoutOverride choice;
        bool marked;
        bool heldBack;
    };
    setPreset(LayoutPreset::split);
    open();
    controller().pauseForDisplayChange();
    // The cases share one pause and one store, so the deferred set can grow from case to case.
    // Each case adds its own window and looks for that record alone, which keeps them independent.
    for (const Case& c :
         {Case{"floating", school, WindowLayoutOverride::floating, true, true},
          Case{"tiled", school, WindowLayoutOverride::tiled, false, true},
          Case{"automaticNotFloatingApplication", school, WindowLayoutOverride::automatic, false, true},
          Case{"inactiveProject", development, WindowLayoutOverride::floating, true, false}}) {
        SCOPED_TRACE(c.name);
        const auto element = addAssigned(c.name, c.project);
        const auto record = *store().recordID(managed(element).id);
        EXPECT_EQ(participate(element, c.choice), std::nullopt);
        EXPECT_EQ(overrideOf(element), c.choice);
        EXPECT_EQ(markedForFreeform(element), c.marked);
        const auto& deferred = controller().state().deferredLayout.get();
        // Being held back and being marked are separate: the tiled choice is in the deferred set
        // without a freeform mark, and the window of the inactive project has the mark but is not
        // in the set.
        EXPECT_EQ(deferred && deferred->restoreFloatingIDs.contains(record), c.heldBack);
    }
    EXPECT_EQ(laidOut(), 0u);
}

TEST_F(LayoutParticipationTests, AWindowThatIsGoneFailsWithUnknownWindowAndChangesNothing) {
    const auto notes = addAssigned("Notes", school);
    open();
    // The descriptor is taken while the window still exists; after the refresh the controller no
    // longer knows it, and the error must name this ID.
    const WindowDescriptor window = managed(notes);
    desktop.destroyWindow(notes);
    refresh();
    EXPECT_EQ(run(controller().setLayoutParticipation(window, WindowLayoutOverride::floating)),
              std::optional<WorkspaceOperationError>(ProjectStoreError::unknownWindow(window.id)));
    EXPECT_EQ(laidOut(), 0u);
}

TEST_F(LayoutParticipationTests, ArrangeNowLaysOutAgainAndFocusesTheChosenWindow) {
    const auto notes = addAssigned("Notes", school);
    addAssigned("Mail", school);
    setPreset(LayoutPreset::split);
    open();
    settle();
    // Settling may already have recorded passes, so the test counts from here and expects exactly
    // one more.
    const std::size_t before = laidOut();
    EXPECT_EQ(run(controller().arrangeWindowsNow()), std::nullopt);
    EXPECT_EQ(laidOut(), before + 1);
    const auto& result = layouts->lastResult().get();
    ASSERT_TRUE(result);
    if (result->focusWindowID)
        for (const WindowDescriptor& window : refresh())
            if (window.id == *result->focusWindowID) {
                EXPECT_TRUE(window.isFocused);
            }
    EXPECT_FALSE(minimized(notes));
}

// A switch requested while arrange now runs waits for the gate; the window the layout chose is not focused
// in front of it. The parameter: whether a switch waits.
class ArrangeNowFocus : public LayoutParticipationTests, public ::testing::WithParamInterface<bool> {};

TEST_P(ArrangeNowFocus, FocusesTheChosenWindowUnlessASwitchWaits) {
    const bool switchWaits = GetParam();
    addAssigned("Notes", school);
    const auto mail = addAssigned("Mail", school);
    setPreset(LayoutPreset::split);
    open();
    settle();
    const WindowIdentifier mailID = managed(mail).id;
    const WindowRecordID mailRecord = *store().recordID(mailID);
    // The record starts without a focus time. A time that appears later can then serve as the sign
    // that arrange now focused this window.
    ASSERT_FALSE(store().record(mailRecord)->lastFocusedAt);
    const auto scripted = std::make_shared<ScriptedLayoutApplying>(rig.store);
    controller().setLayoutController(scripted);
    ProjectLayoutResult result;
    result.focusWindowID = mailID;
    scripted->script = {result};
    bool switched = false;
    std::optional<TaskHandle<void>> switching;
    // Runs inside the scripted pass, while arrange now holds the gate, so the switch has to queue
    // behind it. The handle and the flag live outside the callback because the switch ends long
    // after the callback has returned.
    scripted->onApply = [&] {
        if (switchWaits)
            switching = start(
                controller().switchProject(development, std::nullopt, std::make_shared<GeometryWriteLease>()),
                switched);
    };

    EXPECT_EQ(run(controller().arrangeWindowsNow()), std::nullopt);
    EXPECT_EQ(store().record(mailRecord)->lastFocusedAt.has_value(), !switchWaits);
    // Without a switch the condition is true from the start; with one, the test waits for it to
    // finish before it reads the active project.
    drive([&] { return switched || !switchWaits; });
    EXPECT_EQ(store().activeProjectID().get(), switchWaits ? development : school);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArrangeNowFocus, ::testing::Bool());

}  // namespace
}  // namespace quorvane::testing

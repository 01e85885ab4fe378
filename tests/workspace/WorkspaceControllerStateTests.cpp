/*
 * Checks the controller's state transitions and predicates: the board and its activation lease,
 * the admission of a changed display setup, layouts put off for later, layout membership,
 * candidate order and the adoption of an activated application's window. A display change runs as
 * a sequence of pausing, admitting a settled snapshot and completing that same snapshot, and some
 * tests stop part-way or complete the wrong one. Tests that skip open() look at the controller
 * before recovery has run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "workspace/WorkspaceSimFixture.h"
#include "workspace/WorkspaceTestProjects.h"

// The controller's switches, predicates and layout membership.
namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;

using ControllerState = WorkspaceSim;

// Only a change of the flag counts: the second identical call neither raises the generation nor
// logs, which is why three calls give two log lines. Showing and hiding both invalidate the lease
// held until then, so the test keeps the old pointers to look at them after their replacement.
TEST_F(ControllerState, ShowingTheBoardTwiceRaisesTheActivationGenerationOnceAndHidingRenewsTheLease) {
    const auto lease = controller().state().applicationActivationLease.get();
    controller().setProjectBoardPresented(true);
    controller().setProjectBoardPresented(true);
    EXPECT_EQ(controller().state().applicationActivationGeneration.get(), 1u);
    EXPECT_FALSE(lease->isValid());
    const auto shownLease = controller().state().applicationActivationLease.get();
    controller().setProjectBoardPresented(false);
    EXPECT_EQ(controller().state().applicationActivationGeneration.get(), 1u);
    EXPECT_FALSE(shownLease->isValid());
    EXPECT_TRUE(controller().state().applicationActivationLease.get()->isValid());
    EXPECT_THAT(logLines("windowing"),
                ElementsAre("Project board presented=true; application activation following enabled=false",
                            "Project board presented=false; application activation following enabled=true"));
}

// Builds a snapshot of generation 3 with one display; the issue goes into the signature, so it can
// be varied apart from the mode.
DisplayTopologySnapshot snapshot(DisplayTopologyKey::Mode mode, bool withIssue) {
    DisplayTopologySnapshot made;
    made.generation = 3;
    made.topologyKey = DisplayTopologyKey{{DisplayIdentityID{}}, mode};
    if (withIssue) made.signature.issues.push_back(DisplayTopologyIssue::unresolvedIdentity(1));
    return made;
}

TEST_F(ControllerState, DisplayArrangementsAreEditableOnlyOnASettledCleanExtendedSetup) {
    open();
    struct Case {
        const char* name;
        DisplayTopologySnapshot settled;
        bool completeAdmission;
        bool editable;
    };
    const Case cases[] = {
        {"extended, admitted", snapshot(DisplayTopologyKey::Mode::extended, false), true, true},
        {"admission pending", snapshot(DisplayTopologyKey::Mode::extended, false), false, false},
        {"mirrored", snapshot(DisplayTopologyKey::Mode::mirrored, false), true, false},
        {"with an issue", snapshot(DisplayTopologyKey::Mode::extended, true), true, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Pausing first takes back the editability that the previous case may have left, so each
        // result comes from its own snapshot.
        controller().pauseForDisplayChange();
        EXPECT_FALSE(controller().isDisplayArrangementEditable());
        controller().admitSettledDisplay(each.settled);
        if (each.completeAdmission) run(controller().completeDisplayAdmission(each.settled));
        EXPECT_EQ(controller().isDisplayArrangementEditable(), each.editable);
    }
    // Four cases are admitted but only three complete, and the count matches the completed ones,
    // including the mirrored setup and the one with an issue, which stay uneditable.
    EXPECT_EQ(controller().state().displayRequestCount.get(), 3);
}

TEST_F(ControllerState, NoDisplayIsAdmittedAfterRecoveryStopped) {
    controller().stopRecovery();
    // Read after the stop, so the comparison below covers the refused admission alone.
    const auto paused = store().topologyGeneration().get();
    controller().admitSettledDisplay(snapshot(DisplayTopologyKey::Mode::extended, false));
    EXPECT_TRUE(store().geometryIsPaused().get());
    EXPECT_FALSE(controller().state().settledDisplaySnapshot.get().has_value());
    EXPECT_EQ(store().topologyGeneration().get(), paused);
}

TEST_F(ControllerState, AStaleSnapshotNeverCompletesItsAdmission) {
    open();
    const auto first = snapshot(DisplayTopologyKey::Mode::extended, false);
    // A copy, so the two snapshots differ in nothing but the generation, 3 against 4.
    auto second = first;
    second.generation = 4;
    controller().pauseForDisplayChange();
    controller().admitSettledDisplay(second);
    // Generation 4 is the settled one, so completing 3 leaves the admission pending; only the
    // matching call clears the flag, and its snapshot becomes the capture topology.
    run(controller().completeDisplayAdmission(first));
    EXPECT_TRUE(controller().state().displayAdmissionPending.get());
    run(controller().completeDisplayAdmission(second));
    EXPECT_FALSE(controller().state().displayAdmissionPending.get());
    EXPECT_EQ(store().displayCaptureTopology().get(), second);
}

TEST_F(ControllerState, DeferredLayoutsMergeForTheActiveProjectAndAreReplacedForAnother) {
    const WindowIdentifier one{1, 1}, two{2, 2};
    controller().deferLayout(LayoutApplicationIntent::reapply, {one}, {});
    // The passive intent arriving second does not lower the earlier reapply, and the failed IDs
    // are united, giving both windows.
    controller().deferLayout(LayoutApplicationIntent::passive, {two}, {});
    auto deferred = controller().state().deferredLayout.get();
    ASSERT_TRUE(deferred.has_value());
    EXPECT_EQ(deferred->intent, LayoutApplicationIntent::reapply);
    EXPECT_EQ(deferred->failedRestoreIDs, (std::unordered_set<WindowIdentifier>{one, two}));

    store().setActiveProjectID(development);
    // The active project is now another one, so the earlier intent and IDs are dropped instead of
    // being carried over to it.
    controller().deferLayout(LayoutApplicationIntent::passive, {}, {});
    deferred = controller().state().deferredLayout.get();
    EXPECT_EQ(deferred->projectID, development);
    EXPECT_EQ(deferred->intent, LayoutApplicationIntent::passive);
    EXPECT_TRUE(deferred->failedRestoreIDs.empty());
}

TEST_F(ControllerState, LayoutMembershipFollowsThePresetTheRecordAndTheMinimisedRules) {
    open();
    const WindowDescriptor tiled = managed(addAssigned("Editor", school));
    const WindowDescriptor loose = managed(addAssigned("Player", std::nullopt));
    const WindowDescriptor hidden = managed(addAssigned("Docs", school, SimWindow{.minimized = true}));
    EXPECT_TRUE(controller().isActiveLayoutMember(tiled));
    EXPECT_FALSE(controller().isActiveLayoutMember(loose));
    EXPECT_TRUE(controller().isActiveLayoutMember(hidden)) << "in the member order, standard, not floating";

    auto configuration = store().projectLayouts().get().front();
    ASSERT_EQ(configuration.projectID, school);
    // The preset alone decides here: the window and its assignment are as before, yet its
    // membership ends.
    configuration.preset = LayoutPreset::freeform;
    ASSERT_FALSE(store().updateProjectLayout(configuration).has_value());
    EXPECT_FALSE(controller().isActiveLayoutMember(tiled));
}

TEST_F(ControllerState, ActivationCandidatesOrderByFocusVisibilityRecencyProjectThenHash) {
    open();
    const WindowDescriptor a = managed(addAssigned("A", school));
    const WindowDescriptor b = managed(addAssigned("B", development));
    auto focused = a;
    focused.isFocused = true;
    auto minimized = b;
    minimized.isMinimized = true;
    EXPECT_TRUE(controller().activationCandidateOrder(focused, b, school));
    EXPECT_TRUE(controller().activationCandidateOrder(a, minimized, school));
    // Equal focus, visibility and (absent) focus times: the noted project first.
    EXPECT_TRUE(controller().activationCandidateOrder(b, a, development));
    EXPECT_FALSE(controller().activationCandidateOrder(a, b, development));
    // Recency outranks the project: the noted project is a's, yet b wins once it alone has a focus
    // time.
    ASSERT_TRUE(store().recordFocus(b.id));
    EXPECT_TRUE(controller().activationCandidateOrder(b, a, school)) << "the more recent focus first";
}

TEST_F(ControllerState, AdoptionRestoresTheActivatedApplicationsOnlyWindowWhenAllAreMinimised) {
    open();
    const auto element = addAssigned("Editor", school, SimWindow{.minimized = true});
    const WindowDescriptor window = managed(element);
    // Reports back whether adoption acted on a window. It must be true after the restore, and the
    // assignment flag must be down again once the task has ended.
    auto handled = std::make_shared<bool>(false);
    run(controller().adoptActivatedWindow([] { return true; }, window.processIdentifier, handled));
    EXPECT_TRUE(*handled);
    EXPECT_FALSE(minimized(element));
    EXPECT_FALSE(controller().state().isUpdatingAssignment.get());
}

TEST_F(ControllerState, AdoptionDoesNothingBeforeRecoveryOpensOrForAFullScreenWindow) {
    const auto element = addAssigned("Editor", std::nullopt, SimWindow{.fullScreen = true});
    auto handled = std::make_shared<bool>(false);
    run(controller().adoptActivatedWindow([] { return true; }, managed(element).processIdentifier, handled));
    EXPECT_FALSE(*handled);
    open();
    // The assignment rules out a missing project as the reason, leaving full screen as what keeps
    // the window from being adopted.
    ASSERT_FALSE(
        store().assignWindow(managed(element), school, AssignmentOrigin::manual(), std::nullopt, {}));
    run(controller().adoptActivatedWindow([] { return true; }, managed(element).processIdentifier, handled));
    EXPECT_FALSE(*handled);
}

}  // namespace
}  // namespace quorvane::testing

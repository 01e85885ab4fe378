/*
 * Exercises applyLayout() around display changes: what is held back while geometry is paused, what
 * admission does with it, and what a finished pass leaves in the controller's state. A typical
 * test assigns windows, picks a preset, opens the workspace, calls layOut() and then compares the
 * deferred layout, the membership state or the simulated frames. Where a change has to arrive in
 * the middle of a pass, a hook on a simulated accessibility call or a scripted layout controller
 * triggers it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "display/DisplayCoordinator.h"
#include "display/DisplayFixtures.h"
#include "display/DisplayInventoryController.h"
#include "display/DisplayPlatformAdapters.h"
#include "display/RecoveryDeadlineScheduler.h"
#include "workspace/LayoutApplicationSim.h"

namespace quorvane::testing {
namespace {

using Kind = ProjectLayoutWindowResult::Outcome::Kind;
using Intent = LayoutApplicationIntent;

class LayoutApplicationTests : public LayoutApplicationSim {
protected:
    // Counts the results the layout controller has kept so far. Tests read an unchanged count as
    // proof that no pass was recorded.
    std::size_t recordedResults() const { return layouts->results().get().size(); }
    const std::optional<WorkspaceController::DeferredLayout>& deferred() {
        return controller().state().deferredLayout.get();
    }
};

TEST_F(LayoutApplicationTests, WithoutLayoutControllerNothingIsLaidOutOrHeldBack) {
    open();
    // Both conditions hold at once here: no layout controller and a paused geometry. The missing
    // controller decides, since a pause alone would have left a deferred layout behind.
    controller().setLayoutController(nullptr);
    controller().pauseForDisplayChange();
    EXPECT_FALSE(layOut(Intent::reapply));
    EXPECT_FALSE(deferred());
}

TEST_F(LayoutApplicationTests, HeldBackLayoutsMergeForTheActiveProjectAndAreReplacedForAnother) {
    const auto first = managed(addAssigned("Notes", ProjectID{"school"})).id;
    const auto second = managed(addAssigned("Mail", ProjectID{"school"})).id;
    open();
    controller().pauseForDisplayChange();

    EXPECT_FALSE(layOut(Intent::reapply, {first}));
    EXPECT_EQ(deferred(),
              (WorkspaceController::DeferredLayout{ProjectID{"school"}, Intent::reapply, {first}, {}}));
    // The second request is weaker, yet the merged entry keeps the reapply intent. The failed sets
    // are united, so {first} and {second} become {first, second}.
    EXPECT_FALSE(layOut(Intent::passive, {second}));
    EXPECT_EQ(deferred(), (WorkspaceController::DeferredLayout{
                              ProjectID{"school"}, Intent::reapply, {first, second}, {}}));

    // A request for another project replaces the entry instead of merging: the intent drops to
    // passive and the two failed windows of the first project are gone.
    store().setActiveProjectID(ProjectID{"development"});
    EXPECT_FALSE(layOut(Intent::passive));
    EXPECT_EQ(deferred(),
              (WorkspaceController::DeferredLayout{ProjectID{"development"}, Intent::passive, {}, {}}));
    EXPECT_EQ(recordedResults(), 0u);
}

// One outcome of completing an admission with a layout held back: `results` is the number of
// recorded passes at the end, `stillDeferred` whether the held-back layout remains.
struct AdmissionCase {
    const char* name;
    bool switchProject;
    bool pauseAutomation;
    std::size_t results;
    bool stillDeferred;
};

class HeldBackAdmission : public LayoutApplicationTests,
                          public ::testing::WithParamInterface<AdmissionCase> {};

TEST_P(HeldBackAdmission, CompletesAndReplaysDropsOrKeepsTheHeldBackLayout) {
    const AdmissionCase& c = GetParam();
    addAssigned("Notes", ProjectID{"school"});
    setPreset(LayoutPreset::split);
    open();
    controller().pauseForDisplayChange();
    EXPECT_FALSE(layOut(Intent::reapply));
    // Changes the active project after the layout was held back for the school project, so the
    // deferred entry no longer matches when admission completes.
    if (c.switchProject) store().setActiveProjectID(ProjectID{"development"});
    controller().setAutomationPaused(c.pauseAutomation);

    // Makes a new snapshot with a higher generation. The comparisons below therefore show that
    // this snapshot reached the controller and the store, not the one from the constructor.
    connect(false);
    settle();
    EXPECT_FALSE(controller().state().displayAdmissionPending.get());
    EXPECT_EQ(controller().state().displayRequestCount.get(), 1);
    EXPECT_EQ(controller().state().lastDisplayRequest.get(), topology);
    EXPECT_EQ(store().displayCaptureTopology().get(), topology);
    // The count covers the whole test, so an expected 0 also means that open() recorded no pass,
    // and 1 means the replay happened exactly once.
    EXPECT_EQ(recordedResults(), c.results);
    EXPECT_EQ(deferred().has_value(), c.stillDeferred);
}

// The three cases differ in one switch each. A paused automation keeps the layout for later,
// whereas a project switch discards it. The name becomes part of the test name, so it must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeldBackAdmission,
    ::testing::Values(AdmissionCase{"replayedForTheActiveProject", false, false, 1, false},
                      AdmissionCase{"droppedForAnotherProject", true, false, 0, false},
                      AdmissionCase{"keptWhileAutomationIsPaused", false, true, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayoutApplicationTests, SplitLayoutPlacesTheWindowsAndBecomesTheMembershipSnapshot) {
    const auto notes = addAssigned("Notes", ProjectID{"school"});
    const auto mail = addAssigned("Mail", ProjectID{"school"});
    setPreset(LayoutPreset::split);
    open();
    settle();
    // Drops whatever results settling left, so that lastResult() at the end can only come from the
    // reapply below.
    layouts->clearResults();

    const auto result = layOut(Intent::reapply);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->windows.size(), 2u);
    for (const auto& window : result->windows) EXPECT_EQ(window.outcome.kind, Kind::applied);
    EXPECT_NE(frameOf(notes), frameOf(mail));
    const WindowIdentifier notesID = managed(notes).id;
    const WindowIdentifier mailID = managed(mail).id;
    // Bindings map each placed window to its store record, and the snapshot below holds the
    // descriptor under the same window key. Both must cover exactly the two windows of the pass.
    EXPECT_EQ(controller().state().membershipBindings.get(),
              (std::unordered_map<WindowIdentifier, WindowRecordID>{{notesID, *store().recordID(notesID)},
                                                                    {mailID, *store().recordID(mailID)}}));
    const auto& snapshot = controller().state().membershipSnapshot.get();
    ASSERT_EQ(snapshot.size(), 2u);
    EXPECT_EQ(snapshot.at(notesID).id, notesID);
    EXPECT_EQ(snapshot.at(mailID).id, mailID);
    EXPECT_FALSE(controller().state().membershipLayoutUnresolved.get());
    ASSERT_TRUE(layouts->lastResult().get());
    EXPECT_EQ(layouts->lastResult().get()->id, result->id);
}

TEST_F(LayoutApplicationTests, DisplayChangeDuringThePipelineReturnsTheResultAndHoldsItBackWithTheGivenSet) {
    const auto notes = addAssigned("Notes", ProjectID{"school"});
    addAssigned("Mail", ProjectID{"school"});
    const auto other = managed(addAssigned("Clock", std::nullopt)).id;
    setPreset(LayoutPreset::split);
    open();
    settle();
    desktop.onCall(
        {.kind = SimCallKind::setAttribute, .name = std::string(ax::attribute::position), .element = notes},
        [this] {
            // Posted instead of run in place, so that the display change is handled as a task of
            // its own on the main queue and not inside the accessibility call that triggered it.
            main.post([this] {
                controller().pauseForDisplayChange();
                connect(false);
                // The new snapshot is admitted but completeDisplayAdmission() is not called. The
                // admission therefore stays open when the pass ends, which is why the layout is
                // held back again.
                controller().admitSettledDisplay(topology);
            });
        });

    // `other` belongs to no project and serves purely as a recognisable member of the failed set.
    // The deferred entry must carry exactly this set, although the caller also receives the result
    // of the pass.
    const auto result = layOut(Intent::reapply, {other});
    EXPECT_TRUE(result);
    ASSERT_TRUE(deferred());
    EXPECT_EQ(deferred()->intent, Intent::reapply);
    EXPECT_EQ(deferred()->failedRestoreIDs, (std::unordered_set<WindowIdentifier>{other}));
}

TEST_F(LayoutApplicationTests, PassiveFocusLayoutWaitsForAWindowThatMayBeFullScreenInFront) {
    addAssigned("Notes", ProjectID{"school"});
    const auto player = addAssigned("Player", ProjectID{"school"}, SimWindow{.fullScreen = true});
    setPreset(LayoutPreset::focus);
    open();
    bringToFront(player);
    // Focus and frontmost application were changed on the desktop alone; the refresh lets the
    // controller see them before the layout is requested.
    refresh();
    const std::size_t before = recordedResults();

    // The passive request is dropped, not deferred: no result, no held-back entry, no recorded
    // pass. An explicit reapply in the same situation goes ahead.
    EXPECT_FALSE(layOut(Intent::passive));
    EXPECT_FALSE(deferred());
    EXPECT_EQ(recordedResults(), before);
    EXPECT_TRUE(layOut(Intent::reapply));
}

// false: undisturbed; true: the user focuses the second window to be put away while the first goes.
class FocusPutAway : public LayoutApplicationTests, public ::testing::WithParamInterface<bool> {};

TEST_P(FocusPutAway, HidesTheWindowsTheLayoutDoesNotShowUnlessTheUserFocusesOne) {
    const bool userFocuses = GetParam();
    std::vector<AccessibilityElement> elements;
    for (const char* name : {"Notes", "Mail", "Files"})
        elements.push_back(addAssigned(name, ProjectID{"school"}));
    open();
    setPreset(LayoutPreset::focus);

    const auto& configurations = store().projectLayouts().get();
    const auto configuration =
        *std::find_if(configurations.begin(), configurations.end(),
                      [](const auto& entry) { return entry.projectID == ProjectID{"school"}; });
    // Asks the layout controller for its plan first, so the test learns which window becomes the
    // primary one and does not depend on how the preset chooses it.
    const LayoutPlan plan = layouts->plan(configuration, refresh(), false);
    ASSERT_EQ(plan.displays.size(), 1u);
    const auto& display = plan.displays.front();
    ASSERT_TRUE(display.primaryRecordID);
    std::vector<AccessibilityElement> others;
    std::optional<AccessibilityElement> primary;
    // Sorts the three windows into the primary one and the two to be put away. `others` keeps the
    // order of the placements, and the test relies on others[0] being minimized before others[1].
    for (const auto& placement : display.placements)
        for (const auto& element : elements)
            if (managed(element).id == placement.windowID) {
                if (placement.recordID == *display.primaryRecordID)
                    primary = element;
                else
                    others.push_back(element);
            }
    ASSERT_TRUE(primary);
    ASSERT_EQ(others.size(), 2u);
    // The hook runs when the first window's minimized state is written. Focusing the second at
    // that moment must spare it, while the first stays minimized.
    if (userFocuses)
        whenMinimizedStateWritten(others[0], [this, second = others[1]] { bringToFront(second); });

    const auto result = layOut(Intent::reapply);
    ASSERT_TRUE(result);
    EXPECT_FALSE(minimized(*primary));
    EXPECT_TRUE(minimized(others[0]));
    // Undisturbed, the second window is minimized too; with the user's focus on it, it stays
    // visible.
    EXPECT_EQ(minimized(others[1]), !userFocuses);
    ASSERT_TRUE(result->plannedMembership);
    // The planned membership must already count the window put away by this pass as minimized, not
    // as it was when the pass began.
    EXPECT_TRUE(result->plannedMembership->at(*store().recordID(managed(others[0]).id)).isMinimized);
}

INSTANTIATE_TEST_SUITE_P(Cases, FocusPutAway, ::testing::Values(false, true));

TEST_F(LayoutApplicationTests, HiddenWindowsComeBackBeforeTheLayoutAndTheirResultsJoinIt) {
    setPreset(LayoutPreset::split);
    open();
    const auto hidden = hiddenBySystem("Notes", ProjectID{"development"});
    setPreset(LayoutPreset::split, ProjectID{"development"});
    // Setting the active project directly in the store leaves the hidden window minimized, so
    // bringing it back is up to the layout pass.
    store().setActiveProjectID(ProjectID{"development"});

    const auto result = layOut(Intent::reapply);
    ASSERT_TRUE(result);
    EXPECT_FALSE(minimized(hidden));
    ASSERT_FALSE(result->visibilityResults.empty());
    EXPECT_EQ(result->visibilityResults.front().windowID, managed(hidden).id);
    // One window, because the pass covers the development project alone and the restored window is
    // its single member.
    EXPECT_EQ(result->windows.size(), 1u);
}

// The window whose restore failed is left out of this pass only: a layout held back afterwards keeps the
// set it was given.
TEST_F(LayoutApplicationTests, AFailedRestoreWidensTheFailedSetOfThisPassOnly) {
    setPreset(LayoutPreset::split);
    open();
    const auto hidden = hiddenBySystem("Notes", ProjectID{"development"});
    const auto other = managed(addAssigned("Clock", std::nullopt)).id;
    store().setActiveProjectID(ProjectID{"development"});
    // The write that would bring the hidden window back fails, so it stays minimized and its ID
    // joins the failed set of the request.
    desktop.failCalls(
        {.kind = SimCallKind::setAttribute, .name = std::string(ax::attribute::minimized), .element = hidden},
        AXError::cannotComplete);
    const auto scripted = std::make_shared<ScriptedLayoutApplying>(rig.store);
    controller().setLayoutController(scripted);
    // Pausing from inside the scripted pass makes the controller hold the layout back after the
    // request was built. That lets the test compare both sets: the request has {other, hidden},
    // the deferred entry {other}.
    scripted->onApply = [this] { controller().pauseForDisplayChange(); };

    EXPECT_FALSE(layOut(Intent::reapply, {other}));
    EXPECT_TRUE(minimized(hidden));
    ASSERT_EQ(scripted->requests.size(), 1u);
    EXPECT_EQ(scripted->requests.front().failedRestoreIDs,
              (std::unordered_set<WindowIdentifier>{other, managed(hidden).id}));
    ASSERT_TRUE(deferred());
    EXPECT_EQ(deferred()->failedRestoreIDs, (std::unordered_set<WindowIdentifier>{other}));
}

// The user switches projects while the layout runs: its result no longer describes the active project.
TEST_F(LayoutApplicationTests, AResultOfAProjectNoLongerActiveLeavesTheMembershipBookkeepingAlone) {
    addAssigned("Notes", ProjectID{"school"});
    addAssigned("Mail", ProjectID{"school"});
    setPreset(LayoutPreset::split);
    open();
    settle();
    ASSERT_TRUE(layOut(Intent::reapply));
    // Copies, not references: they must keep the state after the first pass for comparison after
    // the second.
    const auto snapshot = controller().state().membershipSnapshot.get();
    const auto bindings = controller().state().membershipBindings.get();
    ASSERT_EQ(bindings.size(), 2u);

    // A third member makes the second pass differ from the first. Had its result been recorded,
    // the bindings would no longer equal the saved two.
    addAssigned("Files", ProjectID{"school"});
    // No element is named, so the position write of whichever window comes first triggers the
    // switch. It is posted and takes effect while the pass is under way.
    desktop.onCall({.kind = SimCallKind::setAttribute, .name = std::string(ax::attribute::position)},
                   [this] { main.post([this] { store().setActiveProjectID(ProjectID{"development"}); }); });
    const auto result = layOut(Intent::reapply);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->plan.projectID, ProjectID{"school"});
    EXPECT_EQ(controller().state().membershipSnapshot.get(), snapshot);
    EXPECT_EQ(controller().state().membershipBindings.get(), bindings);
    EXPECT_FALSE(controller().state().membershipLayoutUnresolved.get());
}

// The display coordinator settles the displays while start-up recovery does not accept requests yet: the
// admission waits, and once recovery opens the coordinator completes it and the held-back layout runs.
TEST_F(LayoutApplicationTests, ALayoutHeldBackDuringStartUpRunsOnceRecoveryAcceptsRequests) {
    const auto notes = addAssigned("Notes", ProjectID{"school"});
    addAssigned("Mail", ProjectID{"school"});
    setPreset(LayoutPreset::split);
    SimDisplays displays{main};
    displays.setDisplays({simDisplay(1, Rect(0, 0, 1440, 900), 1)});
    SystemDisplayTopologyReader reader{displays.screenListing(), displays};
    SystemDisplayReconfigurationObserver observer{displays};
    DisplayInventoryController inventory{reader, observer, uuids};
    RecoveryDeadlineScheduler scheduler{clock, main, uuids};
    const auto coordinator =
        std::make_shared<DisplayCoordinator>(main, inventory, controller(), scheduler, displays);

    // Paused before the coordinator starts, so the request below is deferred and remains so until
    // an admission completes.
    controller().pauseForDisplayChange();
    EXPECT_FALSE(layOut(Intent::reapply));
    ASSERT_TRUE(deferred());
    coordinator->start();
    drive([&] { return coordinator->state().get() == DisplayCoordinator::State::ready; });
    // Being ready is not enough: the coordinator's admission task must have ended as well,
    // otherwise the pending flag could be read while that task is still at work.
    drive([&] { return !coordinator->hasAdmissionTask(); });
    EXPECT_TRUE(controller().state().displayAdmissionPending.get()) << "not completed before recovery opens";
    EXPECT_EQ(recordedResults(), 0u);

    const Rect before = frameOf(notes);
    open();
    // Waits for the recorded result and for the end of the assignment update, because the state
    // checked below may still change while the update runs.
    drive([&] { return recordedResults() > 0 && !controller().state().isUpdatingAssignment.get(); });
    EXPECT_FALSE(deferred());
    EXPECT_FALSE(controller().state().displayAdmissionPending.get());
    EXPECT_NE(frameOf(notes), before);
    // Stops the coordinator while the inventory, scheduler and displays it was built on still
    // exist.
    coordinator->stop();
}

}  // namespace
}  // namespace quorvane::testing

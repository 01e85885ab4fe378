/*
 * Checks how a switch picks the window to focus, how many switch results are kept, and when a
 * recovery request is passed on. The focus tests call the choosing functions directly with window
 * lists and restore results made by hand, so they need no real switch. The shared set-up provides
 * two windows of one project, of which one is remembered as the latest focused.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "workspace/WorkspaceSimFixture.h"
#include "workspace/WorkspaceTestProjects.h"

// The focus decisions of a switch, its kept results and the recovery requests of application recovery.
namespace quorvane::testing {
namespace {

// Leaving out the final state models a restore after which nobody could tell whether the window is
// still minimised.
WindowVisibilityResult restoreResult(const WindowIdentifier& window, WindowVisibilityOutcome outcome,
                                     std::optional<bool> finalMinimized) {
    WindowVisibilityResult result;
    result.operation = WindowVisibilityOperation::restore;
    result.windowID = window;
    result.outcome = outcome;
    result.finalMinimizedState = finalMinimized;
    return result;
}

class FocusChoice : public WorkspaceSim {
protected:
    void SetUp() override {
        open();
        latest = managed(addAssigned("Notes", development));
        other = managed(addAssigned("Mail", development));
        ASSERT_TRUE(store().recordFocus(latest.id));
    }
    // Works on a copy, so the descriptors kept by the fixture stay visible for the next case.
    WindowDescriptor minimizedCopy(WindowDescriptor window) {
        window.isMinimized = true;
        return window;
    }

    WindowDescriptor latest, other;
};

TEST_F(FocusChoice, TheLastResortPrefersTheLatestFocusedWindowAmongConfirmedCandidates) {
    using Outcome = WindowVisibilityOutcome;
    // The flag describes the window list as read before the restores, and the restores say what
    // became of it. A minimised window counts again only when its restore did not fail and its
    // final state is known to be not minimised.
    struct Case {
        const char* name;
        bool latestWasMinimized;
        std::vector<WindowVisibilityResult> restores;
        std::optional<WindowIdentifier> chosen;
    };
    const std::vector<Case> cases{
        {"latest visible", false, {}, latest.id},
        {"latest restored", true, {restoreResult(latest.id, Outcome::changed, false)}, latest.id},
        {"latest's restore failed",
         true,
         {restoreResult(latest.id, Outcome::failed, std::nullopt)},
         other.id},
        {"latest still minimised", true, {restoreResult(latest.id, Outcome::changed, true)}, other.id},
        {"latest's final state unknown",
         true,
         {restoreResult(latest.id, Outcome::changed, std::nullopt)},
         other.id},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The other window is visible in each case, so there is always a second candidate to fall
        // back on.
        const std::vector<WindowDescriptor> windows{each.latestWasMinimized ? minimizedCopy(latest) : latest,
                                                    other};
        WindowVisibilityBatchResult batch;
        batch.results = each.restores;
        const auto chosen = controller().fallbackFocusWindow(development, windows, batch);
        EXPECT_EQ(chosen ? std::optional(chosen->id) : std::nullopt, each.chosen);
    }
}

// The activated window wins while it is visible, even over the remembered one. Once the list shows
// it minimised and no restore is reported for it, the remembered window is chosen.
TEST_F(FocusChoice, AnActivatedTargetStillMinimisedAfterTheRestoreFallsThroughToTheLastResort) {
    const WindowVisibilityBatchResult none;
    EXPECT_EQ(controller().chooseFocusWindow(development, other, std::nullopt, none, {latest, other})->id,
              other.id);
    EXPECT_EQ(controller()
                  .chooseFocusWindow(development, other, std::nullopt, none, {latest, minimizedCopy(other)})
                  ->id,
              latest.id);
}

using SwitchResults = WorkspaceSim;

TEST_F(SwitchResults, TheHundredAndFirstSwitchDropsTheOldestResult) {
    open();
    // n runs from 0 to 100, with even numbers going to school. Dropping the result of n = 0 leaves
    // n = 1, development, at the front and n = 100, school, at the back.
    for (int n = 0; n < 101; ++n)
        run(controller().switchProject(n % 2 == 0 ? school : development, std::nullopt,
                                       std::make_shared<GeometryWriteLease>()));
    const auto& results = controller().state().results.get();
    ASSERT_EQ(results.size(), 100u);
    EXPECT_EQ(results.front().targetProjectID, development) << "the first switch's result is gone";
    EXPECT_EQ(results.back().targetProjectID, school);
}

// Keeps the requested bundle identifiers of each call as a separate set, so a test sees the number
// of calls too.
class RecordingRecovery final : public ApplicationRecoveryRequesting {
public:
    Task<void> requestRecovery(std::set<std::string> bundleIdentifiers) override {
        requests.push_back(std::move(bundleIdentifiers));
        co_return;
    }
    std::vector<std::set<std::string>> requests;
};

TEST_F(FocusChoice, RecoveryRequestsRunUnderTheGateOnlyWhileAdmitted) {
    RecordingRecovery recovery;
    run(controller().performRuntimeOperation(recovery, {"org.example.Notes"}));
    // Without the accessibility permission the second request must not reach the recovery object,
    // and the gate must still be free afterwards.
    controller().setAccessibilityGranted(false);
    run(controller().performRuntimeOperation(recovery, {"org.example.Mail"}));
    EXPECT_EQ(recovery.requests, (std::vector<std::set<std::string>>{{"org.example.Notes"}}));
    EXPECT_FALSE(controller().operations().isOccupied());
}

}  // namespace
}  // namespace quorvane::testing

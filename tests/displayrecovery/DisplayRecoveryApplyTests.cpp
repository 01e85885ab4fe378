/*
 * Runs whole display recoveries on a simulated desktop with two displays, A and B, and checks
 * where the windows end up and what was saved on the way. A window's intent is saved before its
 * frame is written; in the split layout floating windows then move one at a time, while tiles are
 * collected for one batch at the end. Hooks on refreshes and writes, and prepared save results,
 * let a test fail a step or change the project in the middle of a run. The later tests cover
 * windows for which the remaining display has no room.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DisplayRecoveryFixture.h"
#include "displayrecovery/DisplayRecoveryApplyRun.h"
#include "layout/LayoutTestSupport.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;
using layout_test::PrintTo;
using OutcomeKind = ProjectLayoutWindowResult::Outcome::Kind;

constexpr const char* kIntentFailed =
    "Could not save display recovery intent. Remaining frames were not moved.";
constexpr const char* kAdoptionFailed = "Could not persist the selected arrangement. No frames were moved.";

// Goes into persistence->saveResults, whose entries are used up in order, one for each save. An
// empty entry lets its save succeed.
WorkspacePersistenceError saveError() {
    return WorkspacePersistenceError::inputOutput("write", std::nullopt, "Disk full.");
}

// A split project ("school") with two floating windows and three tiles on display B, in the member order
// F1, T1, F2, T2, T3.
class DisplayRecoveryApplyTest : public DisplayRecoveryFixture {
protected:
    // All five windows lie on display B, whose left edge is x = 1440, so losing B affects each of
    // them. before is filled last, and tests that expect no move compare with it.
    DisplayRecoveryApplyTest() {
        setPreset(LayoutPreset::split);
        f1 = addManagedWindow({.title = "F1", .frame = Rect(1500, 100, 500, 400)}, "f1");
        t1 = addManagedWindow({.title = "T1", .frame = Rect(2100, 100, 500, 400)}, "t1");
        f2 = addManagedWindow({.title = "F2", .frame = Rect(2700, 100, 500, 400)}, "f2");
        t2 = addManagedWindow({.title = "T2", .frame = Rect(1500, 600, 500, 400)}, "t2");
        t3 = addManagedWindow({.title = "T3", .frame = Rect(2100, 600, 500, 400)}, "t3");
        for (const auto& floating : {f1, f2})
            EXPECT_EQ(store.setLayoutOverride(idOf(floating), WindowLayoutOverride::floating), std::nullopt);
        captureWorkingPlacements();
        for (const auto& element : all()) before[recordOf(element)] = frameOf(element);
    }

    std::vector<AccessibilityElement> all() const { return {f1, t1, f2, t2, t3}; }

    std::map<WindowRecordID, OutcomeKind> outcomesByRecord(const ProjectLayoutResult& result) const {
        std::map<WindowRecordID, OutcomeKind> kinds;
        for (const auto& window : result.windows) kinds[window.recordID] = window.outcome.kind;
        return kinds;
    }

    // Gives an empty string both for a window without an entry and for one that was not skipped,
    // so a comparison with a message fails in either case.
    std::string skipText(const ProjectLayoutResult& result, const AccessibilityElement& element) {
        const ProjectLayoutWindowResult* entry = windowResult(result, element);
        if (!entry || entry->outcome.kind != OutcomeKind::skipped) return "";
        return entry->outcome.reason.displayRecoveryReason;
    }

    AccessibilityElement f1, t1, f2, t2, t3;
    std::map<WindowRecordID, Rect> before;
    bool giveUpOnReRun = true;
};

// The display goes and comes back in one test, since the way back needs the recovery states that
// the unplug left behind.
TEST_F(DisplayRecoveryApplyTest, AnUnplugMovesEveryWindowOntoTheDisplayLeftWithItsIntentOnDiskFirst) {
    useWorkspaceFile();
    const Rect visibleA(0, 25, 1440, 875);
    changeDisplays(false);

    // At each write: which records have their intent for display A in the file.
    std::vector<std::set<WindowRecordID>> intentsAtWrite;
    std::vector<std::size_t> writeSizes;
    // Runs just before each write and reads the workspace file, so an intent held only in memory
    // is not counted. That makes the order of saving and moving visible from outside.
    frames.beforeWrite = [&](const std::vector<WindowFrameRequest>& requests) {
        std::set<WindowRecordID> onDisk;
        if (const auto workspace = workspaceOnDisk()) {
            for (const auto& state : workspace->displayState.recoveryStates)
                if (state.pendingTarget.topology == *topology.topologyKey) onDisk.insert(state.recordID);
        }
        intentsAtWrite.push_back(onDisk);
        writeSizes.push_back(requests.size());
    };

    // The answer has two layers, and the inner one is empty when the request lapsed. Both have to
    // be checked before the result is read.
    const auto answer = recover(request());
    ASSERT_TRUE(answer && *answer);
    const ProjectLayoutResult& result = **answer;
    EXPECT_EQ(result.displayFailure, std::nullopt);
    for (const auto& element : all()) {
        EXPECT_TRUE(inside(visibleA, frameOf(element))) << rectText(frameOf(element));
        EXPECT_EQ(outcomesByRecord(result)[recordOf(element)], OutcomeKind::applied);
    }
    // F1 alone, right after its own intent; F2 after T1's and its own; the three tiles together at the end.
    const std::set<WindowRecordID> first{recordOf(f1)};
    const std::set<WindowRecordID> second{recordOf(f1), recordOf(t1), recordOf(f2)};
    std::set<WindowRecordID> everything;
    for (const auto& element : all()) everything.insert(recordOf(element));
    EXPECT_EQ(writeSizes, (std::vector<std::size_t>{1, 1, 3}));
    EXPECT_EQ(intentsAtWrite, (std::vector<std::set<WindowRecordID>>{first, second, everything}));
    // batchSizes holds only writes of several windows, while writeSizes above holds the single
    // ones too.
    EXPECT_EQ(frames.batchSizes, std::vector<std::size_t>{3});
    EXPECT_EQ(store.displayCaptureTopology().get(), topology);
    EXPECT_EQ(recovery->previousTopology(), topology.topologyKey);

    // B comes back: the windows return to B and their recovery states are discarded.
    frames.beforeWrite = nullptr;
    changeDisplays(true);
    const auto back = recover(request());
    ASSERT_TRUE(back && *back);
    EXPECT_EQ((*back)->displayFailure, std::nullopt);
    const Rect visibleB(1440, 0, 1920, 1080);
    for (const auto& element : all()) {
        EXPECT_TRUE(inside(visibleB, frameOf(element))) << rectText(frameOf(element));
        EXPECT_EQ(outcomesByRecord(**back)[recordOf(element)], OutcomeKind::applied);
    }
    // Floating windows go back to their own old position, to within 3 points on each axis. Tiles
    // get a planned frame instead, so for them only lying inside B is asked.
    for (const auto& floating : {f1, f2}) {
        const Rect now = frameOf(floating);
        const Rect then = before[recordOf(floating)];
        EXPECT_LE(std::abs(now.minX() - then.minX()), 3);
        EXPECT_LE(std::abs(now.minY() - then.minY()), 3);
    }
    EXPECT_TRUE(store.displayState().get().recoveryStates.empty());
    const auto onDisk = workspaceOnDisk();
    ASSERT_TRUE(onDisk);
    EXPECT_TRUE(onDisk->displayState.recoveryStates.empty());
}

// Saves 1 to 3 succeed, so F1 is finished and T1 has its intent but waits for the batch. Save 4
// fails at F2: F2 is failed, the batch that T1 waited for is dropped, and T2 and T3 are skipped.
TEST_F(DisplayRecoveryApplyTest, AFailingIntentSaveStopsEveryLaterWrite) {
    changeDisplays(false);
    // Saves: F1's intent, F1's completion, T1's intent, then F2's intent (the third intent) fails.
    persistence->saveResults = {std::nullopt, std::nullopt, std::nullopt, saveError()};
    const auto answer = recover(request());
    ASSERT_TRUE(answer && *answer);
    const ProjectLayoutResult& result = **answer;
    EXPECT_EQ(result.displayFailure, kIntentFailed);
    auto kinds = outcomesByRecord(result);
    EXPECT_EQ(kinds[recordOf(f1)], OutcomeKind::applied);  // moved right after its own intent
    EXPECT_EQ(kinds[recordOf(t1)], OutcomeKind::stale);    // queued for the batch, never written
    EXPECT_EQ(kinds[recordOf(f2)], OutcomeKind::failed);
    EXPECT_EQ(skipText(result, t2), kIntentFailed);
    EXPECT_EQ(skipText(result, t3), kIntentFailed);
    EXPECT_TRUE(frames.batchSizes.empty());
    EXPECT_EQ(frames.singles, 1);
    for (const auto& element : {t1, f2, t2, t3}) EXPECT_EQ(frameOf(element), before[recordOf(element)]);
    // F2's record stays in memory, pending.
    const auto& states = store.displayState().get().recoveryStates;
    EXPECT_TRUE(
        std::ranges::any_of(states, [&](const auto& state) { return state.recordID == recordOf(f2); }));
}

// saveResults is filled after the arrangement itself has been stored, so the failure falls on a
// save made by the recovery. No window may move before that save, or it would follow a choice that
// was not kept.
TEST_F(DisplayRecoveryApplyTest, AnArrangementWhoseSaveFailsMovesNothing) {
    changeDisplays(false);
    const auto saved = store.saveDisplayArrangement(std::nullopt, "Laptop", topology, {});
    ASSERT_TRUE(saved);
    persistence->saveResults = {saveError()};
    const auto answer = recover(request());
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((*answer)->displayFailure, kAdoptionFailed);
    EXPECT_EQ(frames.singles, 0);
    EXPECT_TRUE(frames.batchSizes.empty());
    for (const auto& element : all()) {
        EXPECT_EQ(frameOf(element), before[recordOf(element)]);
        EXPECT_EQ(skipText(**answer, element), kAdoptionFailed);
    }
    EXPECT_EQ(persistence->count("frame") + persistence->count("flush") > 0, true);
}

// An unresolved identity alone still admits layouts, so what stops the windows is the missing key:
// an intent is stored with the topology key it is meant for, and without one it cannot be
// recorded.
TEST_F(DisplayRecoveryApplyTest, WithoutATopologyKeyNothingIsRecordedOrMoved) {
    changeDisplays(false);
    topology.topologyKey.reset();
    topology.signature.issues.push_back(DisplayTopologyIssue::unresolvedIdentity(1));
    const auto stateBefore = store.displayState().get();
    const auto answer = recover(request());
    ASSERT_TRUE(answer && *answer);
    for (const auto& element : all())
        EXPECT_EQ(skipText(**answer, element),
                  "No durable display target can be recorded for this unresolved topology.");
    EXPECT_EQ(store.displayState().get(), stateBefore);
    EXPECT_FALSE(recovery->previousTopology());
}

// Two points at which a request can lapse, both with an empty inner result: before anything has
// started, and during the first refresh.
TEST_F(DisplayRecoveryApplyTest, RequestsThatLapseWriteNothingMore) {
    changeDisplays(false);
    // The caller's check fails at admission: no result, no refresh.
    callerCurrent = false;
    auto answer = recover(request());
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    EXPECT_EQ(reconciler.refreshes, 0);

    // The active project changes during the first refresh: no result, the resolution begun is ended.
    callerCurrent = true;
    // Hooks are keyed by the refresh count. The request before this one made none, so 1 is the
    // first refresh of the second request.
    reconciler.onRefresh[1] = [&] { store.setActiveProjectID(ProjectID{"personal"}); };
    answer = recover(request());
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    // The two counts must match even though no result comes back, or the resolution would stay
    // open after the request.
    EXPECT_EQ(frames.begins, 1);
    EXPECT_EQ(frames.ends, 1);
    for (const auto& element : all()) EXPECT_EQ(frameOf(element), before[recordOf(element)]);
}

// The move was planned from the frame F1 had at the first refresh. Half a point of difference at
// the second already counts as a move from elsewhere, so the window keeps its new place at x =
// 1500 + 0.5.
TEST_F(DisplayRecoveryApplyTest, AWindowDraggedHalfAPointBeforeItsMoveIsLeftAlone) {
    changeDisplays(false);
    // Refresh 1 is the first; refresh 2 comes before F1's single move.
    reconciler.onRefresh[2] = [&] {
        const Rect frame = frameOf(f1);
        desktop.moveWindow(f1, {frame.origin.x + 0.5, frame.origin.y});
    };
    const auto answer = recover(request());
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(outcomesByRecord(**answer)[recordOf(f1)], OutcomeKind::stale);
    EXPECT_EQ(frameOf(f1).minX(), before[recordOf(f1)].minX() + 0.5);
    // The others still move.
    EXPECT_EQ(outcomesByRecord(**answer)[recordOf(f2)], OutcomeKind::applied);
}

// The project changes as F1's write begins, so that write still goes out and singles reads 1. F1
// is stale all the same, because another project is active afterwards, and no further window is
// written.
TEST_F(DisplayRecoveryApplyTest, TheActiveProjectChangingDuringAMoveMakesItStale) {
    changeDisplays(false);
    int writes = 0;
    frames.beforeWrite = [&](const std::vector<WindowFrameRequest>&) {
        if (++writes == 1) store.setActiveProjectID(ProjectID{"personal"});
    };
    const auto answer = recover(request());
    ASSERT_TRUE(answer && *answer);
    for (const auto& element : all())
        EXPECT_EQ(outcomesByRecord(**answer)[recordOf(element)], OutcomeKind::stale);
    EXPECT_EQ(frames.singles, 1);
    EXPECT_FALSE(recovery->previousTopology());
}

// A window whose size cannot be set can only be moved, which needs a control of its own. Passing
// nullptr to rebuild leaves that control out.
TEST_F(DisplayRecoveryApplyTest, PositionOnlyPlacementsNeedPositionControl) {
    const auto fixed = addManagedWindow(
        {.title = "Fixed", .frame = Rect(1500, 900, 300, 100), .sizeSettable = false}, "fixed");
    // Repeated because the call in the fixture's constructor came before this window was added.
    captureWorkingPlacements();
    changeDisplays(false);
    rebuild(mutations, nullptr);
    const auto answer = recover(request());
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(skipText(**answer, fixed), "Position-only control is unavailable.");
    EXPECT_EQ(frameOf(fixed), Rect(1500, 900, 300, 100));
    // Its intent stays recorded.
    const auto& states = store.displayState().get().recoveryStates;
    EXPECT_TRUE(
        std::ranges::any_of(states, [&](const auto& state) { return state.recordID == recordOf(fixed); }));
}

// T2 accepts no width under 900, so its tile write fails and the run learns a minimum, which
// starts a re-run. That re-run is made to lapse, and the request must then return the first run's
// result, not an empty one.
TEST_F(DisplayRecoveryApplyTest, LearnedSizesRunTheRequestAgainAndAReRunThatGivesUpKeepsThisRunsResult) {
    desktop.configureWindow(t2, [](SimWindow& window) { window.minimumSize = {900, 0}; });
    changeDisplays(false);
    // The re-run's first refresh comes three refreshes after the batch write returned.
    frames.afterBatch = [&] {
        // The count reads 6 at this point, so the hook is set for refresh 9, the total expected at
        // the end.
        if (giveUpOnReRun)
            reconciler.onRefresh[reconciler.refreshes + 3] = [&] {
                store.setActiveProjectID(ProjectID{"personal"});
            };
    };
    auto answer = recover(request());
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(outcomesByRecord(**answer)[recordOf(t2)], OutcomeKind::failed);
    EXPECT_TRUE(sizeConstraints.minimumSizes().contains(idOf(t2)));
    // The re-run works inside the resolution that the first run began, so there is still one begin
    // and one end.
    EXPECT_EQ(frames.begins, 1);
    EXPECT_EQ(frames.ends, 1);
    // The re-run began and gave up at its first refresh; this run's own result stands.
    EXPECT_EQ(store.activeProjectID().get(), ProjectID{"personal"});
    EXPECT_EQ(reconciler.refreshes, 9);
    EXPECT_FALSE(recovery->previousTopology());
}

// Here nothing stops the re-run, so the refreshes go past the 9 at which the lapsed one ended, and
// the topology is recorded.
TEST_F(DisplayRecoveryApplyTest, ARunWhoseSizesChangedReturnsTheReRunsResult) {
    giveUpOnReRun = false;
    desktop.configureWindow(t2, [](SimWindow& window) { window.minimumSize = {900, 0}; });
    changeDisplays(false);
    const auto answer = recover(request());
    ASSERT_TRUE(answer && *answer);
    EXPECT_GT(reconciler.refreshes, 9);
    EXPECT_EQ(frames.begins, 1);
    EXPECT_EQ(frames.ends, 1);
    EXPECT_NE(outcomesByRecord(**answer)[recordOf(t2)], OutcomeKind::stale);
    EXPECT_EQ(recovery->previousTopology(), topology.topologyKey);
}

// Shows the limit that keeps changing minimums from repeating a request without end: one run and
// three re-runs, after which the last result stands even though T2 failed in it.
TEST_F(DisplayRecoveryApplyTest, SizesThatChangeOnEveryRunStopAfterTheThirdReRun) {
    desktop.configureWindow(t2, [](SimWindow& window) { window.minimumSize = {900, 0}; });
    changeDisplays(false);
    // T2 refuses a little more width after every tile batch, so every run learns a new minimum.
    std::vector<Rect> t2Requests;
    frames.beforeWrite = [&](const std::vector<WindowFrameRequest>& requests) {
        for (const WindowFrameRequest& each : requests)
            if (requests.size() > 1 && each.window.id == idOf(t2))
                t2Requests.push_back(*each.frame.validatedRect());
    };
    // Raises the minimum after each batch, so T2 stays one step ahead of what is known. It settles
    // at 900, 960, 1020 and 1080 in the four batches, from the second on 60 wider than it was
    // asked to be. That gives the 900 + 3 × 60 = 1080 expected at the end.
    frames.afterBatch = [&] {
        desktop.configureWindow(t2, [](SimWindow& window) { window.minimumSize.width += 60; });
    };

    const auto answer = recover(request());
    ASSERT_TRUE(answer && *answer);
    // Attempts 0 to 3: four tile batches, each asking T2 for the width the run before it learned.
    ASSERT_EQ(frames.batchSizes, (std::vector<std::size_t>{3, 3, 3, 3}));
    ASSERT_EQ(t2Requests.size(), 4u);
    for (std::size_t n = 1; n < t2Requests.size(); ++n)
        EXPECT_GT(t2Requests[n].size.width, t2Requests[n - 1].size.width);
    // The last run learned a new minimum too, yet did not run again; its result is the one returned.
    EXPECT_EQ(sizeConstraints.minimumSizes().at(idOf(t2)).width, 1080);
    const ProjectLayoutWindowResult* last = windowResult(**answer, t2);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->outcome.kind, OutcomeKind::failed);
    // Ties the result to the fourth batch, since a result from an earlier run would carry a
    // narrower frame.
    EXPECT_EQ(last->requestedFrame, t2Requests.back());
    EXPECT_EQ(frames.begins, 1);
    EXPECT_EQ(frames.ends, 1);
    EXPECT_EQ(recovery->previousTopology(), topology.topologyKey);
}

// A failed completion weighs less than a failed intent: F1 has moved and its intent is saved, so
// F2 may still go ahead with an intent of its own. The tile batch is held back all the same, which
// leaves the tiles stale at their old frames.
TEST_F(DisplayRecoveryApplyTest, ACompletionThatCannotBeSavedKeepsSingleMovesGoingButHoldsTheBatch) {
    changeDisplays(false);
    // F1's intent is saved, its completion is not.
    persistence->saveResults = {std::nullopt, saveError()};
    const auto answer = recover(request());
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((*answer)->displayFailure,
              "Frame verified, but completion could not be saved. Intent remains recoverable.");
    auto kinds = outcomesByRecord(**answer);
    EXPECT_EQ(kinds[recordOf(f1)], OutcomeKind::applied);
    EXPECT_EQ(kinds[recordOf(f2)], OutcomeKind::applied);
    for (const auto& tile : {t1, t2, t3}) {
        EXPECT_EQ(kinds[recordOf(tile)], OutcomeKind::stale);
        EXPECT_EQ(frameOf(tile), before[recordOf(tile)]);
    }
    EXPECT_TRUE(frames.batchSizes.empty());
}

// Five single writes, for two floating windows and three tiles, where the split run above makes
// two single writes and one batch of three.
TEST_F(DisplayRecoveryApplyTest, TilesOfAGridOnReapplyMoveOneByOne) {
    setPreset(LayoutPreset::grid);
    changeDisplays(false);
    DisplayRecoveryApplyRequest made = request();
    made.intent = LayoutApplicationIntent::reapply;
    const auto answer = recover(made);
    ASSERT_TRUE(answer && *answer);
    EXPECT_TRUE(frames.batchSizes.empty());
    EXPECT_EQ(frames.singles, 5);
    for (const auto& element : all())
        EXPECT_EQ(outcomesByRecord(**answer)[recordOf(element)], OutcomeKind::applied);
}

// The first run settles everything, so the second, made with request(false), has nothing to
// correct. The counters run on across both, which is why they are noted in between and must not
// change.
TEST_F(DisplayRecoveryApplyTest, APassiveRunLeavesSettledWindowsAlone) {
    changeDisplays(false);
    ASSERT_TRUE(recover(request()));
    const int saves = persistence->count("save");
    const int singles = frames.singles;
    const std::size_t batches = frames.batchSizes.size();

    const auto again = recover(request(false));
    ASSERT_TRUE(again && *again);
    // Tiles already at their planned frames count as applied; settled floating windows are skipped.
    for (const auto& tile : {t1, t2, t3})
        EXPECT_EQ(outcomesByRecord(**again)[recordOf(tile)], OutcomeKind::applied);
    for (const auto& floating : {f1, f2}) {
        const ProjectLayoutWindowResult* entry = windowResult(**again, floating);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->outcome,
                  ProjectLayoutWindowResult::Outcome::skipped(LayoutExclusionReason::passiveFreeform()));
    }
    EXPECT_EQ(persistence->count("save"), saves);
    EXPECT_EQ(frames.singles, singles);
    EXPECT_EQ(frames.batchSizes.size(), batches);
}

// What changes in the store while the overflow return's write is under way.
enum class OverflowChange { none, windowJoinsProject, windowLeavesOtherProject, displayDefaults, layoutGaps };

struct OverflowCase {
    const char* name;
    OverflowChange change;
};

// The tiles are known to need 1000 × 500 each: after an unplug display A has room for T1 alone, and T2 and
// T3, still on the display that went, are brought onto A by the overflow return in one batch. "Notes"
// belongs to another project.
class DisplayRecoveryOverflowReturnTest : public DisplayRecoveryApplyTest,
                                          public ::testing::WithParamInterface<OverflowCase> {
protected:
    // Display A shows 1440 × 875 points. Two tiles of 1000 × 500 need 2000 across or 1000 down,
    // and neither fits, so only T1 is placed. Notes lies on A already but is no window of "school"
    // until a test assigns it.
    DisplayRecoveryOverflowReturnTest() {
        notes = addManagedWindow({.title = "Notes", .frame = Rect(100, 100, 400, 300)}, "notes", "personal");
        learnMinimum({t1, t2, t3}, Size{1000, 500});
    }

    // Teaches the size constraints a minimum as a refused tile write would, under the current bindings.
    void learnMinimum(const std::vector<AccessibilityElement>& elements, Size minimum) {
        // The constraints are told the present records and binding lifetimes of the live windows
        // before any evidence is recorded for them.
        std::unordered_map<WindowIdentifier, WindowRecordID> bound;
        std::unordered_map<WindowIdentifier, Uuid> lifetimes;
        for (const WindowDescriptor& window : liveWindows()) {
            bound.emplace(window.id, *store.recordID(window.id));
            lifetimes.emplace(window.id, *store.bindingLifetime(window.id));
        }
        sizeConstraints.reconcile(liveWindows(), bound, lifetimes);
        for (const AccessibilityElement& element : elements) {
            // Asked for 100 × 100, the window settles at the minimum from the same origin. For
            // 1000 × 500 it is larger both ways, which is what a window shows that refuses to be
            // smaller.
            const Rect asked(0, 25, 100, 100);
            const Rect settled(asked.origin, minimum);
            DisplayLayoutPlan plan;
            plan.effectivePreset = LayoutPreset::split;
            plan.placements = {{recordOf(element), idOf(element), asked, LayoutPlacement::Kind::tile}};
            WindowControlResult control;
            control.windowID = idOf(element);
            control.frameWriteEvidence = WindowFrameWriteEvidence{true, true, settled, true};
            ASSERT_TRUE(sizeConstraints.recordEvidence(
                {{recordOf(element), ProjectLayoutWindowResult::Outcome::failed(), control, asked, settled}},
                {plan}));
        }
    }

    // Each change touches a different input of the plan that the overflow return was made from.
    // Taking Notes out of "personal" concerns only another project, and it still makes the return
    // outdated. A failed ASSERT ends this helper only, not the test.
    void change(OverflowChange change) {
        const ProjectID school{"school"};
        switch (change) {
            case OverflowChange::none:
                break;
            case OverflowChange::windowJoinsProject:
                ASSERT_EQ(store.assignWindow(describeWindow(notes), school, AssignmentOrigin::manual(),
                                             std::nullopt, {}),
                          std::nullopt);
                break;
            case OverflowChange::windowLeavesOtherProject:
                ASSERT_TRUE(store.unassignWindow(idOf(notes)));
                break;
            case OverflowChange::displayDefaults:
                ASSERT_EQ(store.setProjectDisplayDefaults({school, identityA, std::nullopt}), std::nullopt);
                break;
            case OverflowChange::layoutGaps: {
                ProjectLayoutConfiguration configuration = *layoutOf("school");
                configuration.innerGap += 4;
                ASSERT_EQ(store.updateProjectLayout(configuration), std::nullopt);
                break;
            }
        }
    }

    AccessibilityElement notes;
};

// The batch is written before the change comes, so the windows stay inside A in every case. What
// depends on the change is the saved frame: with none it follows the window to its new place,
// otherwise it stays as it was at the change.
TEST_P(DisplayRecoveryOverflowReturnTest, OnlyAReturnThatStaysCurrentIsRecorded) {
    changeDisplays(false);
    const Rect visibleA(0, 25, 1440, 875);
    const auto savedFrame = [&](const AccessibilityElement& element) -> std::optional<Rect> {
        const auto frame = store.record(recordOf(element))->savedFrame;
        return frame ? frame->validatedRect() : std::nullopt;
    };
    // The change comes once the return's batch is written, before the return reads the windows back.
    bool returning = false;
    std::optional<std::size_t> batchesAtChange;
    std::map<WindowRecordID, std::optional<Rect>> savedAtChange;
    // The layout has room for T1 alone, so a write that contains T2 is the overflow return.
    frames.beforeWrite = [&](const std::vector<WindowFrameRequest>& requests) {
        returning =
            std::ranges::any_of(requests, [&](const auto& each) { return each.window.id == idOf(t2); });
    };
    frames.afterBatch = [&] {
        // Acts once, on the return's own batch. A later batch must not change the store again or
        // replace the saved frames noted here.
        if (!returning || batchesAtChange) return;
        batchesAtChange = frames.batchSizes.size();
        for (const auto& overflow : {t2, t3}) savedAtChange[recordOf(overflow)] = savedFrame(overflow);
        change(GetParam().change);
    };

    const auto answer = recover(request());
    ASSERT_TRUE(answer && *answer);
    ASSERT_TRUE(batchesAtChange);
    EXPECT_EQ(frames.batchSizes.back(), 2u);
    EXPECT_EQ(frames.batchSizes.size(), *batchesAtChange);  // nothing is written after the change
    for (const auto& overflow : {t2, t3}) {
        const ProjectLayoutWindowResult* entry = windowResult(**answer, overflow);
        ASSERT_NE(entry, nullptr);
        // The return brings these windows onto A without giving them a place in the layout, so
        // they are still reported as lacking space.
        EXPECT_EQ(entry->outcome,
                  ProjectLayoutWindowResult::Outcome::skipped(LayoutExclusionReason::insufficientSpace()));
        EXPECT_TRUE(inside(visibleA, frameOf(overflow))) << rectText(frameOf(overflow));
        const std::optional<Rect> saved = savedFrame(overflow);
        const std::optional<Rect> expected = GetParam().change == OverflowChange::none
                                                 ? std::optional(frameOf(overflow))
                                                 : savedAtChange[recordOf(overflow)];
        EXPECT_EQ(saved, expected) << "saved " << (saved ? rectText(*saved) : "none") << ", expected "
                                   << (expected ? rectText(*expected) : "none");
    }
}

// "nothing" is the control case, in which the saved frame must follow the window. A new
// OverflowChange value is tested only once it has a line here.
INSTANTIATE_TEST_SUITE_P(
    Changes, DisplayRecoveryOverflowReturnTest,
    ::testing::Values(OverflowCase{"nothing", OverflowChange::none},
                      OverflowCase{"anotherWindowJoinsTheProject", OverflowChange::windowJoinsProject},
                      OverflowCase{"anotherProjectsWindowLeavesIt", OverflowChange::windowLeavesOtherProject},
                      OverflowCase{"projectDisplayDefaults", OverflowChange::displayDefaults},
                      OverflowCase{"projectGaps", OverflowChange::layoutGaps}));

// Neither lost nor reachable has room in the layout. lost stands at x 2400, far outside the
// display's width of 1000, while reachable begins at (900, 700) and so still shows 100 × 100
// points from its top left corner. Only lost becomes a target.
TEST(DisplayRecoveryOverflowTest, WindowsWithoutRoomWhoseTitleStripIsOffEveryDisplayComeBack) {
    const Rect visible(0, 0, 1000, 800);
    const LayoutDisplay display{1, visible, visible, std::nullopt};
    DisplayLayoutPlan plan;
    plan.display = display;
    plan.usableFrame = visible;
    plan.effectivePreset = LayoutPreset::split;
    plan.innerGap = 10;
    WindowRecordID tiled, lost, reachable;
    tiled.rawValue.bytes[0] = 1;
    lost.rawValue.bytes[0] = 2;
    reachable.rawValue.bytes[0] = 3;
    const WindowIdentifier tiledWindow{1, 1}, lostWindow{1, 2}, reachableWindow{1, 3};
    plan.placements = {{tiled, tiledWindow, Rect(0, 0, 500, 800), LayoutPlacement::Kind::tile}};
    plan.overflowRecordIDs = {lost, reachable};
    const std::unordered_map<WindowRecordID, WindowIdentifier> windows{
        {tiled, tiledWindow}, {lost, lostWindow}, {reachable, reachableWindow}};
    const std::unordered_map<WindowIdentifier, Rect> now{{tiledWindow, Rect(0, 0, 500, 800)},
                                                         {lostWindow, Rect(2400, 300, 300, 200)},
                                                         {reachableWindow, Rect(900, 700, 300, 200)}};
    const auto targets = unreachableOverflowTargets({plan}, {}, windows, now, {display}, {});
    ASSERT_EQ(targets.size(), 1u);
    // The tile covers x 0 to 500, and after the gap of 10 there are 490 of the 1000 points left.
    // The 300 × 200 window fits there at its own size, which the checks below ask for.
    EXPECT_EQ(targets[0].recordID, lost);
    EXPECT_TRUE(visible.contains(targets[0].frame));
    EXPECT_TRUE(LayoutOverflowReturn::isClear({Rect(0, 0, 500, 800)}, targets[0].frame, 10));
    EXPECT_EQ(targets[0].frame.size, (Size{300, 200}));

    // A target the overflow return already chose is left to it.
    EXPECT_TRUE(unreachableOverflowTargets({plan}, {{lost, lostWindow, Rect(600, 0, 300, 200)}}, windows, now,
                                           {display}, {})
                    .empty());
}

}  // namespace
}  // namespace quorvane

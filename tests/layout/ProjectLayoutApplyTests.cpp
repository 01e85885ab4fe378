#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LayoutApplyFixture.h"
#include "platform/AccessibilityNames.h"
#include "windows/SavedWindowMatcher.h"

namespace quorvane {
namespace {

using Kind = ProjectLayoutWindowResult::Outcome::Kind;

class ProjectLayoutApply : public testing::LayoutApplyFixture {
protected:
    // Each window whose frame was written, in the order of the writes, each run of writes to one window
    // once.
    std::vector<AccessibilityElement> frameWrites() const {
        std::vector<AccessibilityElement> writes;
        for (const SimCallRecord& call : desktop.calls({.kind = SimCallKind::setAttribute})) {
            const std::string& name = call.names.front();
            if (name != ax::attribute::position && name != ax::attribute::size) continue;
            if (writes.empty() || !(writes.back() == call.element)) writes.push_back(call.element);
        }
        return writes;
    }

    ProjectLayoutApplyRequest switchRequest() {
        ProjectLayoutApplyRequest request;
        request.intent = LayoutApplicationIntent::projectSwitch;
        request.isCurrent = [this] { return callerCurrent; };
        return request;
    }

    bool callerCurrent = true;
};

TEST_F(ProjectLayoutApply, SplitSwitchLearnsARefusedWidthAndStartsOverOnce) {
    setPreset(LayoutPreset::split);
    addManagedWindow({.frame = Rect(40, 60, 500, 400)}, "Alpha");
    const auto b = addManagedWindow({.frame = Rect(80, 90, 500, 400), .minimumSize = {900, 0}}, "Beta");
    addManagedWindow({.frame = Rect(120, 120, 500, 400)}, "Gamma");
    const WindowRecordID beta = recordOf(b);
    bool betaFailed = false;
    auto& diagnostics = mutations.recoveryDiagnostics();
    const auto watch = diagnostics.subscribeToFailures([&](const RecoveryDiagnostics::Failures& failures) {
        if (failures.contains(beta)) betaFailed = true;
    });
    // The wall clock is set back an hour while the run waits: the run's time is still not negative.
    reconciler.onRefresh[2] = [&] { clock.setWallNow(WallTime{800'000'000 - 3600}); };

    std::vector<std::size_t> notices;
    ProjectLayoutApplyRequest request = switchRequest();
    request.willMoveWindows = [&](const std::unordered_set<WindowIdentifier>& windows) {
        notices.push_back(windows.size());
    };
    const auto answer = apply(request);
    ASSERT_TRUE(answer && *answer);
    const ProjectLayoutResult& result = **answer;

    // The first run writes the three tiles in one batch; the window that refused its width fails, its
    // minimum is learned, and the second run, negotiated around it, places all three in one batch.
    EXPECT_EQ(frames.batchSizes, (std::vector<std::size_t>{3, 3}));
    EXPECT_EQ(notices, (std::vector<std::size_t>{3, 3}));
    EXPECT_EQ(frames.singles, 0);
    EXPECT_TRUE(betaFailed);
    ASSERT_TRUE(sizeConstraints.minimumSizes().contains(idOf(b)));
    EXPECT_EQ(sizeConstraints.minimumSizes().at(idOf(b)).width, 900);
    EXPECT_EQ(outcomes(result), (std::vector<Kind>{Kind::applied, Kind::applied, Kind::applied}));
    EXPECT_EQ(windowResult(result, b)->observedFrame, Rect(270, 35, 900, 855));
    EXPECT_EQ(frameOf(b), Rect(270, 35, 900, 855));
    EXPECT_FALSE(diagnostics.failures().get().contains(beta));

    // One result, saved once; the resolution begun once and ended after the second run's batch.
    ASSERT_EQ(controller.results().get().size(), 1u);
    EXPECT_EQ(controller.lastResult().get()->id, result.id);
    EXPECT_EQ(persistence->calls, (std::vector<std::string>{"frame", "flush"}));
    EXPECT_EQ(frames.begins, 1);
    EXPECT_EQ(frames.endsAtBatch, (std::vector<std::size_t>{2}));
    EXPECT_EQ(reconciler.refreshes, 6);
    EXPECT_EQ(controller.primaries(ProjectID{"school"}).size(), 1u);
    EXPECT_GT(result.elapsedMilliseconds, 0);
    EXPECT_LT(result.completedAt, WallTime{800'000'000});
}

TEST_F(ProjectLayoutApply, GridReapplyWritesEachTileAloneAndAHandMoveStartsItOver) {
    setPreset(LayoutPreset::grid);
    addManagedWindow({.frame = Rect(40, 60, 500, 400)}, "Alpha");
    addManagedWindow({.frame = Rect(80, 90, 500, 400)}, "Beta");
    const auto c = addManagedWindow({.frame = Rect(120, 120, 500, 400)}, "Gamma");

    ProjectLayoutApplyRequest request;
    request.intent = LayoutApplicationIntent::reapply;
    const auto first = apply(request);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(outcomes(**first), (std::vector<Kind>{Kind::applied, Kind::applied, Kind::applied}));
    // Each tile: a refresh, its own write, a refresh; the windows were read once before planning.
    EXPECT_EQ(frames.singles, 3);
    EXPECT_TRUE(frames.batchSizes.empty());
    EXPECT_EQ(reconciler.refreshes, 1 + 3 * 2);
    // All writes of one window, then of the next.
    EXPECT_EQ(frameWrites().size(), 3u);
    EXPECT_EQ(reconciler.refreshes, 7);

    // Again, with a member dragged half a point at the second refresh of the run, just before the first
    // tile is written: every single write of that plan is stale, so the run starts over from where the
    // windows are now and places the dragged window back; nothing stale is published.
    const int before = reconciler.refreshes;
    reconciler.onRefresh[before + 2] = [&] {
        desktop.moveWindow(c, {frameOf(c).origin.x + 0.5, frameOf(c).origin.y});
    };
    const auto second = apply(request);
    ASSERT_TRUE(second && *second);
    EXPECT_EQ(outcomes(**second), (std::vector<Kind>{Kind::applied, Kind::applied, Kind::applied}));
    const int afterSecond = frames.singles;
    EXPECT_GE(afterSecond, 4);

    // A drag at the fourth refresh (before the second tile): the first tile was written, the start-over
    // writes the dragged window back.
    reconciler.onRefresh[reconciler.refreshes + 4] = [&] {
        desktop.moveWindow(c, {frameOf(c).origin.x - 0.5, frameOf(c).origin.y});
    };
    const auto third = apply(request);
    ASSERT_TRUE(third && *third);
    EXPECT_EQ(outcomes(**third), (std::vector<Kind>{Kind::applied, Kind::applied, Kind::applied}));
    EXPECT_GT(frames.singles, afterSecond);
    EXPECT_EQ(controller.results().get().size(), 3u);
}

TEST_F(ProjectLayoutApply, AGenerationRaisedDuringTheBatchWriteTurnsEveryWindowStale) {
    setPreset(LayoutPreset::split);
    const auto a = addManagedWindow({.frame = Rect(40, 60, 500, 400)}, "Alpha");
    const auto b = addManagedWindow({.frame = Rect(80, 90, 500, 400)}, "Beta");
    const auto c = addManagedWindow({.frame = Rect(120, 120, 500, 400)}, "Gamma");
    const std::vector<WindowIdentifier> ids{idOf(a), idOf(b), idOf(c)};
    frames.afterBatch = [&] {
        controller.setGeneration(1);
        desktop.destroyWindow(c);
    };

    const auto answer = apply(switchRequest());
    ASSERT_TRUE(answer && *answer);
    const ProjectLayoutResult& result = **answer;
    EXPECT_EQ(outcomes(result), (std::vector<Kind>{Kind::stale, Kind::stale, Kind::stale}));
    // Every expected write is completed.
    for (const WindowIdentifier& id : ids) {
        const auto& writes = store.expectedFrameWrites().get();
        if (const auto write = writes.find(id); write != writes.end()) {
            EXPECT_FALSE(write->second.inFlight);
        }
    }
    // Only the closed window is logged, as missing: the others lie where they were written.
    const std::vector<std::string> expected{
        "Placement verification failed for Gamma: requested=" + rectText(*result.windows[2].requestedFrame) +
        ", observed=missing"};
    std::vector<std::string> verification;
    for (const std::string& line : logLines("windowing"))
        if (line.starts_with("Placement verification failed")) verification.push_back(line);
    EXPECT_EQ(verification, expected);
    EXPECT_FALSE(result.windows[2].observedFrame);
    // A lapsed request learns nothing, remembers no primaries, focuses nothing, verifies no frame, and is
    // still published and saved.
    EXPECT_TRUE(sizeConstraints.minimumSizes().empty());
    EXPECT_TRUE(controller.primaries(ProjectID{"school"}).empty());
    EXPECT_FALSE(result.focusWindowID);
    EXPECT_TRUE(result.verifiedFrames.empty());
    EXPECT_EQ(controller.results().get().size(), 1u);
    EXPECT_EQ(persistence->calls, (std::vector<std::string>{"frame", "flush"}));
    // A window in place has not failed, though its run lapsed.
    for (const auto& window : {a, b}) {
        const auto& failures = mutations.recoveryDiagnostics().failures().get();
        const auto failure = failures.find(recordOf(window));
        EXPECT_TRUE(failure == failures.end() ||
                    !failure->second.reasons.contains(RecoveryFailureKind::frame));
    }
}

TEST_F(ProjectLayoutApply, AGenerationRaisedDuringTheFirstRefreshRefusesTheRun) {
    setPreset(LayoutPreset::split);
    addManagedWindow({.frame = Rect(40, 60, 500, 400)}, "Alpha");
    reconciler.onRefresh[1] = [&] { controller.setGeneration(1); };

    const auto answer = apply(switchRequest());
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    EXPECT_TRUE(controller.results().get().empty());
    EXPECT_TRUE(frames.batchSizes.empty());
    EXPECT_TRUE(persistence->calls.empty());
    EXPECT_EQ(frames.begins, 1);
    EXPECT_EQ(frames.ends, 1);
}

TEST_F(ProjectLayoutApply, StartsOverAtMostThreeTimes) {
    setPreset(LayoutPreset::split);
    addManagedWindow({.frame = Rect(40, 60, 500, 400)}, "Alpha");
    const auto b = addManagedWindow({.frame = Rect(80, 90, 500, 400), .minimumSize = {720, 0}}, "Beta");
    // The window refuses a little more of its tile after every write.
    frames.afterBatch = [&] {
        desktop.configureWindow(b, [](SimWindow& window) { window.minimumSize.width += 60; });
    };

    const auto answer = apply(switchRequest());
    ASSERT_TRUE(answer && *answer);
    // Attempts 0 to 3: four batches, then one that moves the window, which sticks out of the display,
    // back inside; one result, one resolution.
    EXPECT_EQ(frames.batchSizes.size(), 5u);
    EXPECT_EQ(frames.batchSizes.back(), 1u);
    EXPECT_EQ(windowResult(**answer, b)->outcome.kind, Kind::failed);
    EXPECT_TRUE(windowResult(**answer, b)->tooLargeForPlace);
    EXPECT_EQ(controller.results().get().size(), 1u);
    EXPECT_EQ(frames.begins, 1);
    EXPECT_EQ(frames.ends, 1);
    EXPECT_EQ(persistence->calls, (std::vector<std::string>{"frame", "flush"}));
}

TEST_F(ProjectLayoutApply, FocusExplicitPlansAndRecordFiltersNeverStartOver) {
    struct Case {
        const char* name;
        LayoutPreset preset;
        bool explicitPlan;
        bool filter;
    };
    const std::vector<Case> cases{
        {"focus", LayoutPreset::focus, false, false},
        {"explicit plan", LayoutPreset::split, true, false},
        {"record filter", LayoutPreset::split, false, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        frames.batchSizes.clear();
        listed.clear();
        setPreset(each.preset);
        const auto a = addManagedWindow({.frame = Rect(40, 60, 500, 400), .minimumSize = {1500, 0}}, "Alpha");
        const auto b = addManagedWindow({.frame = Rect(80, 90, 500, 400)}, "Beta");
        const WindowIdentifier ids[] = {idOf(a), idOf(b)};
        desktop.focusWindow(a);
        ProjectLayoutApplyRequest request = switchRequest();
        request.focusedWindowID = idOf(a);
        if (each.explicitPlan) {
            request.plan = controller.plan(*layoutOf("school"), liveWindows(), true);
            request.forcesCoordinatedPlacement = true;
        }
        if (each.filter) request.onlyRecordIDs = std::unordered_set<WindowRecordID>{recordOf(a)};
        const auto answer = apply(request);
        ASSERT_TRUE(answer && *answer);
        // The layout's batch, then the move that keeps the too wide window inside the display.
        EXPECT_EQ(frames.batchSizes.size(), 2u);
        EXPECT_EQ(frames.batchSizes.back(), 1u);
        EXPECT_TRUE(std::ranges::any_of(
            (*answer)->windows, [](const auto& window) { return window.outcome.kind == Kind::failed; }));
        for (const auto& element : listed) desktop.destroyWindow(element);
        for (const WindowIdentifier& id : ids) store.forgetWindow(id);
    }
}

TEST_F(ProjectLayoutApply, ARefusedStartOverStillPublishesAndSavesThisRunsResult) {
    setPreset(LayoutPreset::split);
    addManagedWindow({.frame = Rect(40, 60, 500, 400)}, "Alpha");
    const auto b = addManagedWindow({.frame = Rect(80, 90, 500, 400), .minimumSize = {900, 0}}, "Beta");
    // The second run's window refresh (the fourth of the request) meets a raised generation.
    reconciler.onRefresh[4] = [&] { controller.setGeneration(1); };

    const auto answer = apply(switchRequest());
    ASSERT_TRUE(answer && *answer);
    const ProjectLayoutResult& result = **answer;
    EXPECT_EQ(frames.batchSizes, (std::vector<std::size_t>{2}));
    EXPECT_EQ(windowResult(result, b)->outcome.kind, Kind::failed);
    ASSERT_EQ(controller.results().get().size(), 1u);
    EXPECT_EQ(controller.lastResult().get()->id, result.id);
    EXPECT_EQ(persistence->calls, (std::vector<std::string>{"frame", "flush"}));
    EXPECT_FALSE(result.focusWindowID);
    EXPECT_EQ(frames.begins, 1);
    EXPECT_EQ(frames.ends, 1);
}

TEST_F(ProjectLayoutApply, AnOverflowWindowReturnsToItsEarlierFrameAndIsCheckedWithinThreePoints) {
    setPreset(LayoutPreset::split);
    const auto a = addManagedWindow({.frame = Rect(40, 60, 500, 400)}, "Alpha");
    const auto b = addManagedWindow({.frame = Rect(600, 300, 400, 300)}, "Beta");
    const PlannedLayoutRequest current{.isCurrent = [] { return true; },
                                       .generation = controller.generation().get(),
                                       .project = ProjectID{"school"},
                                       .membership = store.projectIDsByWindowID(),
                                       .configuration = layoutOf("school"),
                                       .displays = controller.displays(),
                                       .plannedWindows = {},
                                       .plannedBindingLifetimes = {}};
    desktop.moveWindow(b, {10, 25});
    const auto run = [&](std::vector<ProjectLayoutWindowResult>& results) {
        std::optional<std::optional<std::vector<WindowDescriptor>>> answer;
        const auto keepList =
            [](Task<std::optional<std::vector<WindowDescriptor>>> task,
               std::optional<std::optional<std::vector<WindowDescriptor>>>& out) -> Task<void> {
            out = co_await std::move(task);
        };
        spawn(main, keepList(controller.returnOverflowWindows(
                                 {{recordOf(b), idOf(b), Rect(600, 300, 400, 300)},
                                  {recordOf(a), idOf(a), Rect(0, 0, 0, 10)}},  // an invalid frame is dropped
                                 liveWindows(), results, current),
                             answer));
        drive([&] { return answer.has_value(); });
        return *answer;
    };

    std::vector<ProjectLayoutWindowResult> results{
        {recordOf(b),
         ProjectLayoutWindowResult::Outcome::skipped(LayoutExclusionReason::insufficientSpace()),
         {},
         {},
         {}}};
    const auto list = run(results);
    ASSERT_TRUE(list);
    EXPECT_EQ(frameOf(b), Rect(600, 300, 400, 300));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].requestedFrame, Rect(600, 300, 400, 300));
    EXPECT_EQ(results[0].observedFrame, Rect(600, 300, 400, 300));
    EXPECT_TRUE(results[0].controlResult);
    EXPECT_FALSE(mutations.recoveryDiagnostics().failures().get().contains(recordOf(b)));

    // A window that ends 4 points off gets the failure text; without a skipped entry one is added.
    desktop.moveWindow(b, {10, 25});
    reconciler.onRefresh[reconciler.refreshes + 1] = [&] { desktop.moveWindow(b, {604, 300}); };
    std::vector<ProjectLayoutWindowResult> none;
    ASSERT_TRUE(run(none));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].outcome,
              ProjectLayoutWindowResult::Outcome::skipped(LayoutExclusionReason::insufficientSpace()));
    EXPECT_EQ(
        mutations.recoveryDiagnostics()
            .failures()
            .get()
            .at(recordOf(b))
            .reasons.at(RecoveryFailureKind::frame),
        "A window with no room in the layout could not return to its earlier position. Reapply to retry.");
}

TEST_F(ProjectLayoutApply, ACancelledRunWritesNothingMoreAndStillClosesWhatItBegan) {
    setPreset(LayoutPreset::split);
    const auto a = addManagedWindow({.frame = Rect(40, 60, 500, 400)}, "Alpha");
    const auto b = addManagedWindow({.frame = Rect(80, 90, 500, 400)}, "Beta");
    std::optional<std::optional<ProjectLayoutResult>> answer;
    const TaskHandle<void> handle = spawn(main, keep(controller.apply(switchRequest()), answer));
    // Cancelled at the refresh just before the batch is written.
    reconciler.onRefresh[2] = [&] { handle.cancel(); };
    drive([&] { return answer.has_value(); });

    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(outcomes(**answer), (std::vector<Kind>{Kind::failed, Kind::failed}));
    EXPECT_EQ(frameOf(a), Rect(40, 60, 500, 400));
    EXPECT_EQ(frameOf(b), Rect(80, 90, 500, 400));
    for (const auto& [window, write] : store.expectedFrameWrites().get()) EXPECT_FALSE(write.inFlight);
    EXPECT_EQ(frames.begins, 1);
    EXPECT_EQ(frames.ends, 1);
}

TEST_F(ProjectLayoutApply, ExplicitPlansAreRefusedUnlessTheyFitTheProjectAndItsMembers) {
    setPreset(LayoutPreset::split);
    const auto a = addManagedWindow({.frame = Rect(40, 60, 500, 400)}, "Alpha");
    addManagedWindow({.frame = Rect(80, 90, 500, 400)}, "Beta");
    const LayoutPlan good = controller.plan(*layoutOf("school"), liveWindows(), true);
    ASSERT_EQ(good.displays.at(0).placements.size(), 2u);

    struct Case {
        const char* name;
        std::function<void(LayoutPlan&)> change;
    };
    const std::vector<Case> cases{
        {"another project", [](LayoutPlan& plan) { plan.projectID = ProjectID{"personal"}; }},
        {"another preset", [](LayoutPlan& plan) { plan.requestedPreset = LayoutPreset::grid; }},
        {"a record placed twice",
         [](LayoutPlan& plan) {
             plan.displays[0].placements[1].recordID = plan.displays[0].placements[0].recordID;
         }},
        {"a window that is not the record's",
         [](LayoutPlan& plan) {
             plan.displays[0].placements[0].windowID = plan.displays[0].placements[1].windowID;
         }},
        {"an invalid frame", [](LayoutPlan& plan) { plan.displays[0].placements[0].frame.size.width = 0; }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ProjectLayoutApplyRequest request = switchRequest();
        request.plan = good;
        each.change(*request.plan);
        const auto answer = apply(request);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(*answer);
    }
    EXPECT_TRUE(controller.results().get().empty());
    EXPECT_TRUE(frames.batchSizes.empty());
    EXPECT_EQ(frames.begins, 0);

    // An accepted plan with a record filter: the other record's placement gets no result at all.
    ProjectLayoutApplyRequest request = switchRequest();
    request.plan = good;
    request.onlyRecordIDs = std::unordered_set<WindowRecordID>{recordOf(a)};
    const auto answer = apply(request);
    ASSERT_TRUE(answer && *answer);
    ASSERT_EQ((*answer)->windows.size(), 1u);
    EXPECT_EQ((*answer)->windows[0].recordID, recordOf(a));
    EXPECT_EQ(frames.batchSizes, (std::vector<std::size_t>{1}));
}

TEST_F(ProjectLayoutApply, PausedSavedPositionsSkipFreeformRestorationsOnly) {
    setPreset(LayoutPreset::split);
    const auto a = addManagedWindow({.frame = Rect(40, 60, 500, 400)}, "Alpha");
    const auto b = addManagedWindow({.frame = Rect(80, 90, 500, 400)}, "Beta");
    // A floating window on a project switch is restored to its own frame, not tiled.
    ASSERT_EQ(store.setLayoutOverride(idOf(b), WindowLayoutOverride::floating), std::nullopt);
    ProjectLayoutApplyRequest request = switchRequest();
    request.savedPositionsAvailable = false;
    const auto answer = apply(request);
    ASSERT_TRUE(answer && *answer);
    const auto* floating = windowResult(**answer, b);
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(floating->outcome,
              ProjectLayoutWindowResult::Outcome::skipped(LayoutExclusionReason::displayRecovery(
                  "Saved positions are paused until connected displays can be identified.")));
    EXPECT_EQ(windowResult(**answer, a)->outcome.kind, Kind::applied);
}

TEST_F(ProjectLayoutApply, WindowsAlreadyInPlaceAreAppliedWithoutAWriteAndReadAgainAtTheEnd) {
    setPreset(LayoutPreset::split);
    addManagedWindow({.frame = Rect(40, 60, 500, 400)}, "Alpha");
    const auto b = addManagedWindow({.frame = Rect(80, 90, 500, 400)}, "Beta");
    ASSERT_TRUE(apply(switchRequest()));
    const int refreshes = reconciler.refreshes;
    const std::size_t batches = frames.batchSizes.size();
    // Ten points narrower than its tile still counts as in place.
    const Rect tile = frameOf(b);
    desktop.resizeWindow(b, {tile.size.width - 10, tile.size.height});

    const auto answer = apply(switchRequest());
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(outcomes(**answer), (std::vector<Kind>{Kind::applied, Kind::applied}));
    for (const auto& window : (*answer)->windows) EXPECT_FALSE(window.controlResult);
    EXPECT_EQ(frames.batchSizes.size(), batches);
    // The windows before planning, and once more for the final check.
    EXPECT_EQ(reconciler.refreshes, refreshes + 2);
    EXPECT_EQ(windowResult(**answer, b)->observedFrame,
              Rect(tile.origin, {tile.size.width - 10, tile.size.height}));
    EXPECT_EQ((*answer)->verifiedFrames.size(), 2u);
}

TEST_F(ProjectLayoutApply, AFloatingWindowReturnsToItsFreeformFrameOnASwitchWrittenAlone) {
    setPreset(LayoutPreset::split);
    const auto a = addManagedWindow({.frame = Rect(40, 60, 500, 400)}, "Alpha");
    const auto b = addManagedWindow({.frame = Rect(300, 200, 400, 300)}, "Beta");
    ASSERT_EQ(store.setLayoutOverride(idOf(b), WindowLayoutOverride::floating), std::nullopt);
    desktop.moveWindow(b, {700, 400});

    const auto answer = apply(switchRequest());
    ASSERT_TRUE(answer && *answer);
    const ProjectLayoutResult& result = **answer;
    // The tile goes in the batch, the floating window is written on its own, back where it was kept.
    EXPECT_EQ(frames.batchSizes, (std::vector<std::size_t>{1}));
    EXPECT_EQ(frames.singles, 1);
    EXPECT_EQ(windowResult(result, a)->outcome.kind, Kind::applied);
    EXPECT_EQ(windowResult(result, b)->outcome.kind, Kind::applied);
    EXPECT_EQ(frameOf(b), Rect(300, 200, 400, 300));
    EXPECT_TRUE(std::ranges::none_of(result.plan.exclusions, [&](const LayoutExclusion& exclusion) {
        return exclusion.recordID == recordOf(b);
    }));
}

TEST_F(ProjectLayoutApply, AWindowLeftWithoutRoomByARetryReturnsToItsFrameFromBeforeTheFirstAttempt) {
    setPreset(LayoutPreset::split);
    // No gaps, and a free strip of 200 points along the bottom of the screen that the tiles never cover.
    ProjectLayoutConfiguration configuration = *layoutOf("school");
    configuration.innerGap = 0;
    configuration.outerMargins = {.top = 0, .right = 0, .bottom = 200, .left = 0};
    ASSERT_EQ(store.updateProjectLayout(configuration), std::nullopt);
    // Alpha needs 800 points of width and the full height, Beta 800 of width: side by side both refuse
    // their width, stacked Alpha refuses its height, and once both are learned only Alpha has room.
    const auto a = addManagedWindow({.frame = Rect(40, 25, 800, 675), .minimumSize = {800, 675}}, "Alpha");
    const Rect origin(20, 720, 800, 150);
    const auto b = addManagedWindow({.frame = origin, .minimumSize = {800, 0}}, "Beta");
    std::vector<std::vector<WindowFrameRequest>> writes;
    frames.beforeWrite = [&](const std::vector<WindowFrameRequest>& requests) { writes.push_back(requests); };
    std::optional<Rect> afterSecondBatch;
    frames.afterBatch = [&] {
        if (frames.batchSizes.size() == 2) afterSecondBatch = frameOf(b);
    };

    const auto answer = apply(switchRequest());
    ASSERT_TRUE(answer && *answer);
    const ProjectLayoutResult& result = **answer;

    // The first two attempts tile both. The third leaves Beta without room and finds Alpha already in
    // its tile; the run's own overflow return then writes Beta alone back from the tile of the second
    // attempt to where it was before the first.
    ASSERT_EQ(frames.batchSizes, (std::vector<std::size_t>{2, 2, 1}));
    EXPECT_EQ(frames.singles, 0);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[2][0].window.id, idOf(b));
    EXPECT_EQ(writes[2][0].frame.validatedRect(), origin);
    ASSERT_TRUE(afterSecondBatch);
    EXPECT_EQ(afterSecondBatch, Rect(0, 363, 1440, 337));
    EXPECT_EQ(frameOf(b), origin);

    EXPECT_EQ(windowResult(result, a)->outcome.kind, Kind::applied);
    EXPECT_EQ(frameOf(a), Rect(0, 25, 1440, 675));
    const ProjectLayoutWindowResult* beta = windowResult(result, b);
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(beta->outcome,
              ProjectLayoutWindowResult::Outcome::skipped(LayoutExclusionReason::insufficientSpace()));
    EXPECT_EQ(beta->requestedFrame, origin);
    EXPECT_EQ(beta->observedFrame, origin);
    ASSERT_TRUE(beta->controlResult);
    EXPECT_TRUE(beta->controlResult->succeeded);
    EXPECT_FALSE(mutations.recoveryDiagnostics().failures().get().contains(recordOf(b)));
    const auto& expected = store.expectedFrameWrites().get();
    ASSERT_TRUE(expected.contains(idOf(b)));
    EXPECT_FALSE(expected.at(idOf(b)).inFlight);
    // One result for the request, saved once.
    EXPECT_EQ(controller.results().get().size(), 1u);
    EXPECT_EQ(persistence->calls, (std::vector<std::string>{"frame", "flush"}));
}

TEST_F(ProjectLayoutApply, APassiveRunWithoutTilingRestoresOnlyRecordsAwaitingTheirFrames) {
    setPreset(LayoutPreset::split);
    ProjectLayoutConfiguration configuration = *layoutOf("school");
    configuration.tileNewWindows = false;
    ASSERT_EQ(store.updateProjectLayout(configuration), std::nullopt);
    const Rect movedSaved(300, 200, 400, 300), keptSaved(800, 300, 400, 300);
    const auto settled = addManagedWindow({.frame = Rect(40, 60, 500, 400)}, "Alpha");
    const auto moved = addManagedWindow({.frame = movedSaved}, "Beta");
    const auto kept = addManagedWindow({.frame = keptSaved}, "Gamma");
    // Beta and Gamma come back through recovery matches; Beta has been moved off its saved frame since,
    // Gamma still lies on it.
    std::vector<WindowRecoveryMatch> matches;
    for (const auto& element : {moved, kept}) {
        const WindowIdentifier id = idOf(element);
        const auto record = store.unbindWindow(id);
        ASSERT_TRUE(record);
        WindowRecoveryMatch match;
        match.recordID = *record;
        match.windowID = id;
        matches.push_back(match);
    }
    ASSERT_EQ(store.applyRecoveryMatches(matches), std::nullopt);
    desktop.moveWindow(moved, {700, 450});
    ASSERT_TRUE(store.isAwaitingFrameRecovery(idOf(moved)));
    ASSERT_TRUE(store.isAwaitingFrameRecovery(idOf(kept)));

    ProjectLayoutApplyRequest request;
    request.intent = LayoutApplicationIntent::passive;
    const auto answer = apply(request);
    ASSERT_TRUE(answer && *answer);
    const ProjectLayoutResult& result = **answer;

    // Nothing is tiled. Each awaiting window is written alone to its saved frame, even the one that
    // already lies there, and no longer awaits recovery; the settled window is neither moved nor listed.
    EXPECT_TRUE(frames.batchSizes.empty());
    EXPECT_EQ(frames.singles, 2);
    EXPECT_EQ(frameOf(moved), movedSaved);
    EXPECT_EQ(frameOf(kept), keptSaved);
    EXPECT_EQ(frameOf(settled), Rect(40, 60, 500, 400));
    EXPECT_EQ(windowResult(result, settled), nullptr);
    for (const auto& element : {moved, kept}) {
        const ProjectLayoutWindowResult* entry = windowResult(result, element);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->outcome.kind, Kind::applied);
        EXPECT_TRUE(entry->controlResult);
        EXPECT_FALSE(store.isAwaitingFrameRecovery(idOf(element)));
    }
    EXPECT_EQ(windowResult(result, moved)->requestedFrame, movedSaved);
    EXPECT_EQ(windowResult(result, kept)->requestedFrame, keptSaved);
    EXPECT_TRUE(store.recordsAwaitingFrameRecovery().get().empty());
}

}  // namespace
}  // namespace quorvane

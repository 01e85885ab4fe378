/*
 * Runs tile drags through the real workspace and layout controllers on a simulated desktop. A test
 * lays the project out, takes a drag at the centre of a window, may then make the desktop or the
 * persistence fail, and completes the drag at a drop point. Afterwards it compares frames, member
 * order, messages and the recovery flag with the state before the drop. The layout has to be
 * applied before the press, because a drag captures the last layout result.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "layout/LayoutApplyFixture.h"
#include "layout/WindowLayoutDrag.h"
#include "model/DiagnosticTexts.h"
#include "persistence/WorkspacePersistenceError.h"
#include "tracking/ProjectWindowVisibilityController.h"
#include "windows/ProjectWindowFocusControlling.h"
#include "workspace/WorkspaceController.h"

// Dragging tiles of the active project on two simulated displays: the insertion candidates, the drag's
// currency, and the drop end to end with its verification, rollback and failure reports.
namespace quorvane::testing {
namespace {

// Answers each request with an empty batch and leaves the windows as they are, so the frames
// change through the layout and the test alone.
class UnchangedVisibility final : public ProjectWindowVisibilityControlling {
public:
    Task<WindowVisibilityBatchResult> minimizeWindows(std::vector<WindowDescriptor>) override {
        co_return WindowVisibilityBatchResult{};
    }
    Task<WindowVisibilityBatchResult> minimizeWindows(std::vector<WindowDescriptor>,
                                                      std::shared_ptr<GeometryWriteLease>) override {
        co_return WindowVisibilityBatchResult{};
    }
    Task<WindowVisibilityBatchResult> restoreOwnedWindows(std::vector<WindowDescriptor>) override {
        co_return WindowVisibilityBatchResult{};
    }
    Task<WindowVisibilityBatchResult> restoreWindows(std::vector<WindowDescriptor>, bool) override {
        co_return WindowVisibilityBatchResult{};
    }
};

// Reports success without touching the desktop, so focusing cannot make a drop fail.
class RecordingFocus final : public ProjectWindowFocusControlling {
public:
    Task<WindowControlResult> focusWindow(WindowDescriptor window) override {
        focused.push_back(window.id);
        WindowControlResult result;
        result.succeeded = true;
        co_return result;
    }
    std::vector<WindowIdentifier> focused;
};

// Used both for the press on a window and for the drop on another tile.
Point centre(const Rect& rect) {
    return {rect.midX(), rect.midY()};
}

// The workspace controller over the layout controller of the simulated desktop, with two 1440 × 900
// displays side by side (the first with a 25-point panel on top).
class TiledMoveTest : public LayoutApplyFixture {
protected:
    TiledMoveTest() {
        // The right display starts at x = 1440, so the tests tell the displays apart by comparing
        // a window's edges with that number.
        screens.setScreens({{.number = 1,
                             .name = "Left",
                             .frame = Rect(0, 0, 1440, 900),
                             .visibleFrame = Rect(0, 0, 1440, 875)},
                            {.number = 2,
                             .name = "Right",
                             .frame = Rect(1440, 0, 1440, 900),
                             .visibleFrame = Rect(1440, 0, 1440, 900)}});
        // The fixture owns the layout controller, so the shared pointer gets a deleter that does
        // nothing; a normal one would delete a member object.
        workspace->setLayoutController(std::shared_ptr<ProjectLayoutController>(&controller, [](auto*) {}));
        // Has presses and drops work from the windows as they are on the desktop at that moment,
        // not from an earlier scan.
        workspace->hooks().currentWindows = [this] { return liveWindows(); };
        // Completed here, so that the operations of a test do not have to wait for start-up.
        run(workspace->acceptRecoveryRequests());
    }

    // The flag is a local that the spawned coroutine writes to, so this must not return before the
    // task has ended.
    void run(Task<void> task) {
        bool done = false;
        spawn(main, finish(std::move(task), done));
        drive([&] { return done; });
    }
    // Static, and with the task passed by value: the coroutine keeps the task in its own frame and
    // depends on nothing but the caller's flag.
    static Task<void> finish(Task<void> task, bool& done) {
        co_await std::move(task);
        done = true;
    }

    AccessibilityElement addAt(Rect frame, const std::string& application) {
        return addManagedWindow(SimWindow{.frame = frame}, application);
    }

    // Lays the project out and begins a drag on the window's centre.
    WindowLayoutDrag layOutAndGrab(const AccessibilityElement& grabbed) {
        // The ASSERT macros need a function that returns void, so a failure is only recorded here.
        EXPECT_TRUE(apply(ProjectLayoutApplyRequest{}).has_value());
        // The centre is read after the apply, as the layout has just moved the window away from
        // the frame the test gave it.
        auto drag = workspace->beginLayoutDrag(std::nullopt, centre(frameOf(grabbed)));
        EXPECT_TRUE(drag.has_value());
        // After a failed expectation the test goes on with an empty drag instead of reading an
        // empty optional.
        return drag.value_or(WindowLayoutDrag{});
    }

    const auto& state() { return workspace->state(); }

    // These three must be declared before the controller, which is built with references to them:
    // members are constructed in this order and destroyed in the reverse one.
    UnchangedVisibility visibility;
    RecordingFocus focus;
    NoopProjectSwitchOverlayPresenter overlay;
    std::shared_ptr<WorkspaceController> workspace = std::make_shared<WorkspaceController>(
        store, mutations, reconciler, visibility, focus, &frames, overlay,
        WorkspaceController::Environment{
            main, clock, clock, uuids, nullptr, desktop.processes().ownPid(),
            [this](const std::string& reason) { fatalReasons.push_back(reason); }});
};

// The right display holds c and d, so a third window can go before, between or after them, which
// makes three candidates with the indices 0 to 2.
TEST_F(TiledMoveTest, EveryInsertionPositionOnTheTargetDisplayIsACandidate) {
    setPreset(LayoutPreset::grid);
    const auto a = addAt(Rect(100, 100, 600, 500), "a");
    addAt(Rect(700, 100, 600, 500), "b");
    addAt(Rect(1540, 100, 600, 500), "c");
    addAt(Rect(2140, 100, 600, 500), "d");
    const WindowLayoutDrag drag = layOutAndGrab(a);
    ASSERT_EQ(drag.source.windowID, idOf(a));

    const auto candidates = workspace->tiledMoveInsertionCandidates(drag, 2, {1, 2}, liveWindows());
    ASSERT_EQ(candidates.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(candidates[static_cast<std::size_t>(i)].insertionIndex, i);
        EXPECT_GE(candidates[static_cast<std::size_t>(i)].sourceFrame.minX(), 1440);
    }

    // If the dragged window's record counts as overflow on its own display, no position is
    // offered, even though the target display itself is unchanged.
    WindowLayoutDrag crowded = drag;
    crowded.displayPlans.front().overflowRecordIDs = {recordOf(a)};
    EXPECT_TRUE(workspace->tiledMoveInsertionCandidates(crowded, 2, {1, 2}, liveWindows()).empty());
}

TEST_F(TiledMoveTest, PlanQueriesAnswerWithoutMovingAnything) {
    setPreset(LayoutPreset::split);
    const auto a = addAt(Rect(100, 100, 600, 500), "a");
    const auto b = addAt(Rect(700, 100, 600, 500), "b");
    const auto c = addAt(Rect(1540, 100, 600, 500), "c");
    const WindowLayoutDrag drag = layOutAndGrab(a);
    const std::vector<Rect> laidOut{frameOf(a), frameOf(b), frameOf(c)};

    // The planned frames must agree with where the layout has really put the windows.
    const auto planned = workspace->plannedWindowFrames(ProjectID{"school"}, liveWindows());
    EXPECT_EQ(planned.at(idOf(a)), laidOut[0]);
    EXPECT_EQ(planned.at(idOf(c)), laidOut[2]);
    const auto groups = workspace->displayLayoutPlans(ProjectID{"school"});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1], std::vector<WindowRecordID>{recordOf(c)});

    // The point (1740, 450) is on the right display. The preview covers the three windows, not
    // just the dragged one, and gives a the same frame as its separate source frame.
    const auto preview = workspace->layoutDropPreview(drag, {1440 + 300, 450});
    ASSERT_TRUE(preview.has_value());
    EXPECT_GE(preview->sourceFrame.minX(), 1440);
    EXPECT_EQ(preview->frames.size(), 3u);
    EXPECT_EQ(preview->frames.at(idOf(a)), preview->sourceFrame);
    // The displays end at x = 2880 and y = 900, so this point is on neither.
    EXPECT_FALSE(workspace->layoutDropPreview(drag, {5000, 5000}).has_value());
    // Reads the frames again from the desktop, which shows that none of the queries above wrote to
    // a window.
    EXPECT_EQ((std::vector<Rect>{frameOf(a), frameOf(b), frameOf(c)}), laidOut);
}

TEST_F(TiledMoveTest, ADragEndsBeingCurrentWhenAnythingItCapturedChanges) {
    setPreset(LayoutPreset::split);
    const auto a = addAt(Rect(100, 100, 600, 500), "a");
    addAt(Rect(700, 100, 600, 500), "b");
    const WindowLayoutDrag drag = layOutAndGrab(a);
    EXPECT_TRUE(workspace->isLayoutDragCurrent(drag));
    EXPECT_FALSE(workspace->beginLayoutDrag(std::nullopt, {5000, 5000}).has_value());

    // A pause suspends the drag without ending it: the same captured drag is current again once
    // the pause is over.
    workspace->setAutomationPaused(true);
    EXPECT_FALSE(workspace->isLayoutDragCurrent(drag));
    workspace->setAutomationPaused(false);
    EXPECT_TRUE(workspace->isLayoutDragCurrent(drag));
    // Nothing about the windows or the preset has changed, yet the drag refers to the earlier
    // result and stays outdated.
    ASSERT_TRUE(apply(ProjectLayoutApplyRequest{}).has_value());
    EXPECT_FALSE(workspace->isLayoutDragCurrent(drag)) << "a new layout result ends the drag";

    // No apply follows the change of preset, and a press that would otherwise hit a begins no
    // drag.
    setPreset(LayoutPreset::focus);
    EXPECT_FALSE(workspace->beginLayoutDrag(std::nullopt, centre(frameOf(a))).has_value());
}

// A frame reader that reports the given frames.
WorkspaceController::WindowFrameReader reading(std::unordered_map<WindowIdentifier, Rect> frames) {
    // Answers with the same map whichever windows are asked for. The map is held by the reader and
    // not by the task, so the reader has to stay alive until its task has finished.
    return [frames](std::vector<WindowDescriptor>) -> Task<std::unordered_map<WindowIdentifier, Rect>> {
        co_return frames;
    };
}

TEST_F(TiledMoveTest, APreviewShowsTheInsertionPositionsOnAnotherDisplay) {
    setPreset(LayoutPreset::split);
    const auto a = addAt(Rect(100, 100, 600, 500), "a");
    addAt(Rect(700, 100, 600, 500), "b");
    addAt(Rect(1540, 100, 600, 500), "c");
    const WindowLayoutDrag drag = layOutAndGrab(a);
    const Rect initial = frameOf(a);
    const Point pointer{1440 + 300, 450};
    // Centres the window on the pointer and keeps its size, so that it reads as a move and not as
    // a resize.
    const Rect moved(pointer.x - initial.size.width / 2, pointer.y - initial.size.height / 2,
                     initial.size.width, initial.size.height);

    // The outer optional tells that the task has finished, the inner one whether there is a
    // preview.
    std::optional<std::optional<WindowSnapPreview>> answer;
    // The lambda takes the task and the target as parameters, which the coroutine keeps; captures
    // would be gone with the temporary lambda.
    spawn(main,
          [](Task<std::optional<WindowSnapPreview>> task,
             std::optional<std::optional<WindowSnapPreview>>& out) -> Task<void> {
              out = co_await std::move(task);
          }(workspace->layoutDragPreview(drag, reading({{idOf(a), moved}}), pointer), answer));
    drive([&] { return answer.has_value(); });
    ASSERT_TRUE(answer && *answer);
    const WindowSnapPreview& preview = **answer;
    EXPECT_TRUE(preview.targetRegionsPreferNearestCenter);
    ASSERT_TRUE(preview.targetRegions);
    EXPECT_EQ(preview.targetRegions->size(), 2u) << "before and after c";
    // The pointer is at x = 1740, left of the right display's middle at 2160, so the position
    // before c is the nearest.
    EXPECT_EQ(preview.selectedTargetIndex, 0);
    EXPECT_EQ(preview.selectedPreviewFrame, preview.targetRegions->front());
    // This is the frame the reader reported during the drag, not the tile the layout had given the
    // window.
    EXPECT_EQ(preview.sourceFrame, moved);
    // Covers both displays together: twice 1440 wide and 900 high.
    EXPECT_EQ(preview.displayFrame, Rect(0, 0, 2880, 900));
}

// Only the origin counts. The frames read here have a size other than the tile's, yet half a point
// in both directions, about 0.71 in all, is no move, and neither is a change of size alone.
TEST_F(TiledMoveTest, AWindowHasMovedOnceItsOriginTravelledAPoint) {
    setPreset(LayoutPreset::split);
    const auto a = addAt(Rect(100, 100, 600, 500), "a");
    addAt(Rect(700, 100, 600, 500), "b");
    const WindowLayoutDrag drag = layOutAndGrab(a);
    const Rect initial = frameOf(a);
    struct Case {
        const char* name;
        Rect read;
        bool moved;
    };
    const Case cases[] = {
        {"half a point in x and y", Rect(initial.minX() + 0.5, initial.minY() + 0.5, 600, 500), false},
        {"one point in x", Rect(initial.minX() + 1, initial.minY(), 600, 500), true},
        {"resized only", Rect(initial.origin, Size{300, 200}), false},
    };
    for (const Case& c : cases) {
        // Empty again for each case, so an answer from the case before cannot end the wait.
        std::optional<bool> moved;
        spawn(main, [](Task<bool> task, std::optional<bool>& out) -> Task<void> {
            out = co_await std::move(task);
        }(workspace->layoutDragSourceMoved(drag, reading({{idOf(a), c.read}})), moved));
        drive([&] { return moved.has_value(); });
        EXPECT_EQ(moved, c.moved) << c.name;
    }
}

TEST_F(TiledMoveTest, ASwapOfTwoTilesIsCommittedAppliedAndVerified) {
    setPreset(LayoutPreset::split);
    const auto a = addAt(Rect(100, 100, 600, 500), "a");
    const auto b = addAt(Rect(700, 100, 600, 500), "b");
    const WindowLayoutDrag drag = layOutAndGrab(a);
    // Both tiles are noted before the drop, since the check is that each window ends exactly in
    // the other's tile.
    const Rect left = frameOf(a);
    const Rect right = frameOf(b);
    // A copy of the order, because the drop replaces the stored configuration.
    const auto order = layoutOf("school")->memberOrder;

    run(workspace->completeLayoutDrag(drag, true, centre(right)));

    EXPECT_EQ(frameOf(a), right);
    EXPECT_EQ(frameOf(b), left);
    // No message and no persistence error mean that the drop was both saved and verified.
    EXPECT_EQ(state().lastLayoutDragMessage.get(), std::nullopt);
    EXPECT_EQ(state().lastLayoutDragPersistenceError.get(), std::nullopt);
    EXPECT_FALSE(state().layoutDragRecoveryPending.get());
    EXPECT_EQ(layoutOf("school")->memberOrder, (std::vector<WindowRecordID>{order[1], order[0]}));
    // The verb is a private argument of the line.
    EXPECT_EQ(logLines("windowing").back(),
              "<private>; physical origin display=1, target display=1, planned source display=1");
}

TEST_F(TiledMoveTest, ADragRightAfterAnExchangeOrARestoreStartsFromWhereTheWindowsNowAre) {
    // Presses read the window list kept between scans, as the program's does (the apply reads it again
    // after its writes); the layout's writes are scanned once before the first press.
    workspace->hooks().currentWindows = [this] { return reconciler.lastRead; };
    setPreset(LayoutPreset::split);
    const auto a = addAt(Rect(100, 100, 600, 500), "a");
    const auto b = addAt(Rect(700, 100, 600, 500), "b");
    ASSERT_TRUE(apply(ProjectLayoutApplyRequest{}).has_value());
    // Brings the kept list up to date with the layout's writes; without it the first press would
    // look for the windows at their old places.
    spawn(main, reconciler.refreshWindows());
    drain();
    const Rect left = frameOf(a);
    const Rect right = frameOf(b);

    auto first = workspace->beginLayoutDrag(std::nullopt, centre(left));
    ASSERT_TRUE(first);
    run(workspace->completeLayoutDrag(*first, true, centre(right)));
    // The steps below depend on this exchange, so the test stops here if it did not happen.
    ASSERT_EQ(frameOf(a), right);

    // Straight back: the press on a, now on the right, drags a.
    auto second = workspace->beginLayoutDrag(std::nullopt, centre(right));
    ASSERT_TRUE(second);
    // The drag must start from the frame that a got by the exchange. The frame from before would
    // make the travel of the second drag start at the wrong tile.
    EXPECT_EQ(second->initialFrames.at(second->source.windowID), right);
    run(workspace->completeLayoutDrag(*second, true, centre(left)));
    EXPECT_EQ(frameOf(a), left) << "the second drag exchanged the windows back";
    EXPECT_EQ(frameOf(b), right);

    // A cancelled move: the window is put back, and the next press finds it there.
    desktop.moveWindow(a, {300, 200});
    run(workspace->restoreLayoutAfterCancelledMove());
    ASSERT_EQ(frameOf(a), left);
    auto third = workspace->beginLayoutDrag(std::nullopt, centre(left));
    ASSERT_TRUE(third);
    // The kept window list must show the restored frame too, otherwise the press would capture
    // (300, 200) as the start.
    EXPECT_EQ(third->initialFrames.at(third->source.windowID), left);
}

// Checks the move by relations between edges, not by exact frames: a and c are on the right
// display with a first, and b stays on the left one.
TEST_F(TiledMoveTest, AMoveOntoAnotherDisplayInsertsTheWindowThere) {
    setPreset(LayoutPreset::split);
    const auto a = addAt(Rect(100, 100, 600, 500), "a");
    const auto b = addAt(Rect(700, 100, 600, 500), "b");
    const auto c = addAt(Rect(1540, 100, 600, 500), "c");
    const WindowLayoutDrag drag = layOutAndGrab(a);
    // The pointer over the left half of the right display: before c.
    run(workspace->completeLayoutDrag(drag, true, {1440 + 300, 450}));

    EXPECT_EQ(state().lastLayoutDragMessage.get(), std::nullopt);
    EXPECT_GE(frameOf(a).minX(), 1440);
    EXPECT_LT(frameOf(a).minX(), frameOf(c).minX());
    EXPECT_LT(frameOf(b).maxX(), 1440);
    // Two tiles side by side would get at most 720 points each on a display 1440 wide, so more
    // than 1000 proves that the space was shared out again.
    EXPECT_GT(frameOf(b).size.width, 1000) << "b has the left display to itself";
    EXPECT_EQ(logLines("windowing").back(),
              "<private>; physical origin display=1, target display=2, planned source display=1");
}

// A refusal the size negotiation can absorb (a window that keeps its size in a smaller or larger tile) ends
// verified on a re-planned layout; these cannot be absorbed.
TEST_F(TiledMoveTest, AnAppRefusingTheSwapRollsItBack) {
    // The refusal changes the simulated window of b, and the flag tells whether b can still go
    // back to its tile after the failed swap.
    struct Case {
        const char* name;
        std::function<void(SimWindow&)> refusal;
        std::string message;
        bool fullyRestored;
    };
    const Case cases[] = {
        {"the stack window refuses its new position",
         [](SimWindow& window) { window.behaviour.ignoresMoves = true; },
         "Couldn’t swap: an app refused the requested size or position. Previous window positions were "
         "restored.",
         true},
        {"the stack window refuses any size below the whole display",
         [](SimWindow& window) {
             // Wider than the 1440 points of a display, so the window fits neither the master tile
             // nor its former stack tile, and the rollback cannot succeed in full.
             window.minimumSize = {1500, 900};
         },
         "An app refused the swap and could not be fully restored. Reapply the layout or choose a layout "
         "with larger "
         "tiles.",
         false},
    };
    setPreset(LayoutPreset::masterAndStack);
    const auto a = addAt(Rect(100, 100, 600, 500), "a");
    const auto b = addAt(Rect(700, 100, 600, 300), "b");
    addAt(Rect(700, 400, 600, 300), "c");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the refusal left by the case before but keeps the frame; otherwise the window
        // would resist the layout that starts this case.
        desktop.configureWindow(b, [](SimWindow& window) { window = SimWindow{.frame = window.frame}; });
        const WindowLayoutDrag drag = layOutAndGrab(b);
        const Rect masterTile = frameOf(a);
        const Rect stackTile = frameOf(b);
        const auto configuration = layoutOf("school");
        // Set after the layout and the press, so the refusal meets the writes of the drop and not
        // those of the preparation.
        desktop.configureWindow(b, c.refusal);

        run(workspace->completeLayoutDrag(drag, true, centre(masterTile)));

        EXPECT_EQ(state().lastLayoutDragMessage.get(), c.message);
        EXPECT_EQ(layoutOf("school"), configuration) << "the starting layout is written back";
        // The recovery flag stays set exactly when a window could not be put back.
        EXPECT_EQ(state().layoutDragRecoveryPending.get(), !c.fullyRestored);
        EXPECT_EQ(frameOf(a), masterTile);
        // With the size refused, b cannot take its old tile again, so its frame is checked only in
        // the other case.
        if (c.fullyRestored) {
            EXPECT_EQ(frameOf(b), stackTile);
        }
    }
}

// The layout still plans a on the left display while the window is on the right one. A drop there
// would have to be judged against a plan for the wrong display, so it is refused and the window
// goes back.
TEST_F(TiledMoveTest, ADropWithinTheScreenAWindowWasMovedToAgainstItsCapturedLayoutIsRejected) {
    setPreset(LayoutPreset::split);
    const auto a = addAt(Rect(100, 100, 600, 500), "a");
    addAt(Rect(700, 100, 600, 500), "b");
    addAt(Rect(1540, 100, 600, 500), "c");
    ASSERT_TRUE(apply(ProjectLayoutApplyRequest{}).has_value());
    // The user carried a onto the right display; the last layout still places it on the left one.
    desktop.moveWindow(a, {2200, 300});
    const Rect carried = frameOf(a);
    const auto drag = workspace->beginLayoutDrag(std::nullopt, centre(carried));
    ASSERT_TRUE(drag.has_value());
    ASSERT_EQ(drag->source.windowID, idOf(a));

    // The grab is to the right of x = 2200, so a drop 200 points further left is past 2000 and
    // still on the right display.
    run(workspace->completeLayoutDrag(*drag, true, {centre(carried).x - 200, centre(carried).y}));

    EXPECT_EQ(
        state().lastLayoutDragMessage.get(),
        "This window’s captured layout belongs to another display. It was returned to its starting position; "
        "reapply the layout before trying again.");
    EXPECT_EQ(state().lastLayoutDragPersistenceError.get(), std::nullopt);
    EXPECT_FALSE(state().layoutDragRecoveryPending.get());
    // Returned to where this drag began, not to the tile that the older layout had planned on the
    // left display.
    EXPECT_EQ(frameOf(a), carried);
    EXPECT_FALSE(state().routingDiagnostics.get().contains(idOf(a)));
}

TEST_F(TiledMoveTest, ALeaseLapsingAtTheThirdWriteLeavesTheMoveUnverified) {
    setPreset(LayoutPreset::split);
    const auto a = addAt(Rect(100, 100, 600, 500), "a");
    addAt(Rect(700, 100, 600, 500), "b");
    addAt(Rect(1540, 100, 600, 500), "c");
    const WindowLayoutDrag drag = layOutAndGrab(a);
    // Ends the lease when a window position is set for the third time. The writes before it have
    // gone through, which is why the message speaks of positions that may be partially moved.
    desktop.onCall(
        {.kind = SimCallKind::setAttribute, .name = std::string(ax::attribute::position)},
        [this] { workspace->state().windowCommandLease.get()->invalidate(); }, 3);

    run(workspace->completeLayoutDrag(drag, true, {1440 + 300, 450}));

    EXPECT_EQ(
        state().lastLayoutDragMessage.get(),
        "Move could not be verified because a window or display changed; positions may be partially moved. "
        "Reapply the layout when ready.");
    // With the lease gone the drop cannot put the windows back itself, so recovery stays pending
    // and the dragged window gets a diagnostic.
    EXPECT_TRUE(state().layoutDragRecoveryPending.get());
    EXPECT_EQ(state().routingDiagnostics.get().at(idOf(a)),
              "Native recovery is pending because the layout drag lost write admission. Reapply the layout "
              "when the "
              "window and display are stable.");
}

TEST_F(TiledMoveTest, AFailedCommitSaveReportsBothErrorsAndChangesNoWindow) {
    const auto commitError = WorkspacePersistenceError::inputOutput("write", 5, "disk full");
    const auto rollbackError = WorkspacePersistenceError::inputOutput("rename", 2, "missing");
    // The expected texts are built with the program's own formatting, so the test fixes how the
    // two errors are combined and not how one error is worded.
    const std::string e = diagnosticErrorText(diagnosticIdentity(commitError));
    const std::string r = diagnosticErrorText(diagnosticIdentity(rollbackError));
    struct Case {
        const char* name;
        // The answer to the second save, the one that writes the original layout back; empty
        // stands for a save that works.
        std::optional<WorkspacePersistenceError> rollbackSave;
        std::string persistence;
        std::string message;
    };
    const Case cases[] = {
        {"the original layout saved again", std::nullopt,
         "Initial layout swap save failed (" + e + "); the original layout was restored in memory.",
         "Couldn’t save the layout swap. No window positions were changed; the original layout was "
         "restored."},
        {"the original layout failing to save too", rollbackError,
         "Initial layout swap save failed (" + e + "); restoring the original layout also failed (" + r +
             ").",
         "Couldn’t save the layout swap, and saving the original layout also failed. No window positions "
         "were "
         "changed; retry Save in recovery diagnostics."},
    };
    setPreset(LayoutPreset::split);
    const auto a = addAt(Rect(100, 100, 600, 500), "a");
    const auto b = addAt(Rect(700, 100, 600, 500), "b");
    for (const Case& c : cases) {
        // Each case can start with a new layout and press, because the case before it left both
        // windows in their tiles.
        const WindowLayoutDrag drag = layOutAndGrab(a);
        const Rect left = frameOf(a);
        const Rect right = frameOf(b);
        // Queued after the layout, directly before the drop: the first answer goes to the save of
        // the new order, the second to the save of the original one.
        persistence->saveResults = {commitError, c.rollbackSave};
        run(workspace->completeLayoutDrag(drag, true, centre(right)));
        EXPECT_EQ(state().lastLayoutDragPersistenceError.get(), c.persistence) << c.name;
        EXPECT_EQ(state().lastLayoutDragMessage.get(), c.message) << c.name;
        EXPECT_EQ(state().routingDiagnostics.get().at(idOf(a)), c.persistence) << c.name;
        // The save comes before the first window write, so a failure there leaves nothing on the
        // desktop to recover, even when the second save fails as well.
        EXPECT_FALSE(state().layoutDragRecoveryPending.get()) << c.name;
        EXPECT_EQ(frameOf(a), left) << c.name;
        EXPECT_EQ(frameOf(b), right) << c.name;
    }
}

}  // namespace
}  // namespace quorvane::testing

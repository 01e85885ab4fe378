/*
 * Follows a dragged window from pointer movement to the workspace commands it causes. The pointer
 * tracker separates clicks from drags, the board turns the row's local point into a board point,
 * and the tile or monitor shape found there decides between assigning, moving, both or nothing.
 * The table runs this against a scripted workspace that records its calls, with tile frames
 * written by hand because no widgets lay them out. A drop only starts a task, so results are read
 * after virtual time has moved on. The last two suites repeat single drops against the running
 * application's own workspace.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PreviewFixtures.h"
#include "ScriptedBoardWorkspace.h"
#include "app/AppRuntimeSimFixture.h"
#include "platform/LogSinking.h"
#include "platform/sim/CaptureLogSink.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/models/BoardDragAndDrop.h"
#include "ui/models/BoardOperations.h"
#include "ui/models/BoardPointerTracker.h"
#include "ui/models/ProjectBoardView.h"
#include "ui/models/SettingsRouter.h"
#include "ui/models/SystemBoardWorkspace.h"

// Drops on the board as one table of point → operation, over a scripted workspace, in virtual time.
namespace quorvane::testing {
namespace {

// Two displays side by side (1 left, 2 right); projects "a", "b" and "c" in columns of 200 points; the
// viewport shows x 0–500, so "c" (416–616) is partly scrolled out. Each tile has a monitor shape per
// display. Window 1 belongs to "a" and lies on display 1; window 4 belongs to "a" too (a window tile at
// 20,200); window 2 belongs to "b"; window 3 is unassigned. Rows sit inside column "a" at y 300.
class BoardDragAndDropTest : public AppRuntimeSim {
public:
    using AppRuntimeSim::settle;

    // `build()` comes first because `reset()` creates the view from `*runtime`. The table calls
    // `reset()` again before each case, while the runtime itself is kept.
    void SetUp() override {
        build();
        reset();
    }
    // A fresh board and workspace script for each case.
    void reset() {
        // Torn down in reverse order of creation: the drops were built from references to the view
        // and the operations, and the operations from the view.
        drops.reset();
        operations.reset();
        view.reset();
        workspace = std::make_shared<ScriptedBoardWorkspace>();
        view = std::make_unique<ProjectBoardView>(*runtime, router, std::nullopt, false, false, nullptr);
        operations = BoardOperations::make(*view);
        drops = std::make_unique<BoardDragAndDrop>(*view, workspace, *operations);
        // Screen points equal board points here, so external drops can use the same coordinates as
        // rows and tiles.
        drops->setScreenConversion([](Point screen) { return std::optional<Point>(screen); });
        const auto two = snapshot({display(1, Rect(0, 0, 1000, 800)), display(2, Rect(1000, 0, 1000, 800))});
        workspace->settled = two;
        workspace->inventory = two;
        workspace->windows = {window(1, Rect(100, 100, 400, 300)), window(2, Rect(1100, 100, 400, 300)),
                              window(3, Rect(1200, 100, 400, 300)), window(4, Rect(500, 100, 400, 300))};
        workspace->projects = {{1, "a"}, {2, "b"}, {4, "a"}};
        view->update([](ProjectBoardState& state) {
            state.canvasFrame = Rect(0, 0, 500, 400);
            state.projectFrames = {{ProjectID{"a"}, Rect(0, 0, 200, 400)},
                                   {ProjectID{"b"}, Rect(208, 0, 200, 400)},
                                   {ProjectID{"c"}, Rect(416, 0, 200, 400)}};
            // The shapes of display 1 span x + 10 to x + 90 and those of display 2 span x + 100 to
            // x + 180, both from y 100 to 140. For "b" at 208 the second shape is 308 to 388.
            for (const auto& [project, x] : {std::pair{"a", 0.0}, {"b", 208.0}, {"c", 416.0}}) {
                state.monitorFrames[{ProjectID{project}, 1}] = Rect(x + 10, 100, 80, 40);
                state.monitorFrames[{ProjectID{project}, 2}] = Rect(x + 100, 100, 80, 40);
            }
            // Window tiles matter for drops that land next to another window. Only windows 4 and 2
            // have one, so a drop elsewhere in a column is a plain assignment.
            state.snapFrames = {{windowNumber(4), Rect(20, 200, 40, 20)},
                                {windowNumber(2), Rect(220, 200, 40, 20)}};
        });
    }

    // The generation tells one display setup from another. Cases raise it on one snapshot to make
    // the settled displays and the inventory disagree, or to make a drop outdated.
    static DisplayTopologySnapshot snapshot(std::vector<TopologyDisplay> displays,
                                            std::uint64_t generation = 1) {
        DisplayTopologySnapshot result;
        result.generation = generation;
        result.signature.displays = std::move(displays);
        return result;
    }

    // A press on window `n`'s row at (50, 10), moved along `path` and released at its last point; the
    // row's surface forwards to the board as the row widget does.
    void dragRow(std::int32_t n, std::vector<Point> path) {
        const Rect rowFrame(10, 300, 180, 30);
        BoardPointerTracker tracker;
        // Read once before the press, because the tracker decides at the press whether it follows
        // the pointer.
        tracker.isEnabled = drops->rowDragEnabled();
        tracker.onClick = [this] { ++clicks; };
        tracker.onDrag = [&](Point p) { drops->dragWindowRow(windowNumber(n), rowFrame, p); };
        // The row hands over its own descriptor, which may be gone from discovery by now.
        WindowDescriptor row = window(n, std::nullopt);
        for (const auto& each : workspace->windows) {
            if (each.id == row.id) row = each;
        }
        tracker.onDrop = [&](Point p) { drops->dropWindowRow(row, rowFrame, p); };
        tracker.press({50, 10});
        for (const Point& p : path) tracker.move(p);
        tracker.release(path.back(), true);
    }
    // A miniature of project `tileProject` dragging window `n`'s tile along `path` (board points) and
    // releasing it at the last one; `taken`: the board takes the drop over.
    void dragTile(const char* tileProject, std::int32_t n, const std::vector<Point>& path,
                  bool taken = true) {
        // Each point is first reported as a move, and the last one is then repeated as the
        // release. The result of that release tells the miniature whether the board has taken the
        // drop or the layout should handle it.
        for (const Point& p : path)
            drops->moveBetweenProjects(ProjectID{tileProject}, windowNumber(n), p, false);
        EXPECT_EQ(drops->moveBetweenProjects(ProjectID{tileProject}, windowNumber(n), path.back(), true),
                  taken);
    }
    // The row's point that lands on board point `q`.
    static Point rowPoint(Point q) { return {q.x - 10, q.y - 300}; }

    // Members are destroyed from the bottom up, so the drops go before the operations, the view
    // and the router they depend on.
    SettingsRouter router;
    std::shared_ptr<ScriptedBoardWorkspace> workspace;
    std::unique_ptr<ProjectBoardView> view;
    std::shared_ptr<BoardOperations> operations;
    std::unique_ptr<BoardDragAndDrop> drops;
    int clicks = 0;
};

TEST_F(BoardDragAndDropTest, DropPointsBecomeOperations) {
    using Setup = std::function<void(BoardDragAndDropTest&)>;
    // `setup` prepares the script before the drag and `act` performs it. `calls` is compared in
    // order and in full, so an extra or swapped command fails the case too.
    struct Case {
        const char* name;
        Setup setup;
        std::function<void(BoardDragAndDropTest&)> act;
        std::vector<std::string> calls;
        std::optional<std::string> message = std::nullopt;
        int clicks = 0;
    };
    const Setup none = [](BoardDragAndDropTest&) {};
    const Point onB2{320, 110};  // project b's shape of display 2
    const std::string stale =
        "The display setup changed. No stale destination was applied. Review the current displays and retry.";
    const std::string unavailable =
        "Display controls are paused during startup, permission loss, settling, another operation, or "
        "shutdown.";
    const std::vector<Case> cases = {
        {"4.9 points is a click",
         none,
         [](auto& t) {
             // Pressed at x 50, so the pointer has moved 4.9 points and the 5-point threshold is
             // not reached.
             t.dragRow(3, {{54.9, 10}});
         },
         {},
         std::nullopt,
         1},
        {"5 points is a drag, dropped where it started",
         none,
         [](auto& t) {
             // Moving 5 points starts the drag, and coming back does not undo it. The release at
             // board (60, 310) lies in column "a", so window 3 is assigned there instead of the
             // row being clicked.
             t.dragRow(3, {{55, 10}, {50, 10}});
         },
         {"assign 3 to a"}},
        {"a tile partly scrolled out: its visible part",
         none,
         [](auto& t) {
             // Column "c" starts at 416 and the viewport ends at 500, so x 450 is on the part that
             // can be seen.
             t.dragRow(3, {rowPoint({450, 50})});
         },
         {"assign 3 to c"}},
        {"a tile partly scrolled out: its hidden part",
         none,
         [](auto& t) {
             // x 505 is still inside the frame of "c" but beyond the viewport, and a tile the user
             // cannot see there must not receive the window.
             t.dragRow(3, {rowPoint({505, 50})});
         },
         {}},
        {"another project's tile",
         none,
         [](auto& t) {
             t.dragRow(1, {rowPoint({300, 300})});
         },
         {"assign 1 to b"}},
        {"own project's tile",
         none,
         [](auto& t) {
             t.dragRow(1, {rowPoint({100, 300})});
         },
         {}},
        {"one display: the shape is no target, the tile assigns",
         [](auto& t) {
             // Both snapshots are replaced together, so they agree and only the number of displays
             // differs. The frame of the second shape stays in the state, yet the drop falls
             // through to the tile below it.
             t.workspace->settled = t.workspace->inventory = snapshot({display(1, Rect(0, 0, 1000, 800))});
         },
         [&](auto& t) { t.dragRow(1, {rowPoint(onB2)}); },
         {"assign 1 to b"}},
        {"two displays: assign, then move",
         none,
         [&](auto& t) { t.dragRow(3, {rowPoint(onB2)}); },
         {"assign 3 to b", "move 3 to 2"}},
        {"another display of its own project: move only",
         none,
         [](auto& t) {
             // (110, 110) is on the second shape of "a". Window 1 already belongs to "a", so no
             // assignment comes before the move.
             t.dragRow(1, {rowPoint({110, 110})});
         },
         {"move 1 to 2"}},
        {"its own display of its own project: nothing",
         none,
         [](auto& t) {
             t.dragRow(1, {rowPoint({20, 110})});
         },
         {}},
        {"its own display by its planned frame",
         [](auto& t) {
             // The planned frame starts at x 1100, on display 2, while the window's current frame
             // is on display 1. The plan wins, so a drop on the shape of display 2 has nothing
             // left to do.
             t.workspace->planned = {{1, Rect(1100, 0, 10, 10)}};
         },
         [](auto& t) {
             t.dragRow(1, {rowPoint({110, 110})});
         },
         {}},
        {"an unresolved display is no target",
         [](auto& t) {
             // Only the identity of display 2 changes. Its shape is still under the pointer, but a
             // display that has not been resolved cannot be moved to, so the drop counts for the
             // tile.
             auto displays = t.workspace->settled->signature.displays;
             displays[1].identity = DisplayIdentityResolution::newIdentity();
             t.workspace->settled = t.workspace->inventory = snapshot(displays);
         },
         [&](auto& t) { t.dragRow(3, {rowPoint(onB2)}); },
         {"assign 3 to b"}},
        {"settled displays behind the inventory: the tile assigns",
         [](auto& t) { t.workspace->inventory->generation = 2; },
         [&](auto& t) { t.dragRow(3, {rowPoint(onB2)}); },
         {"assign 3 to b"}},
        {"displays changed before the task ran",
         none,
         [&](auto& t) {
             t.dragRow(3, {rowPoint(onB2)});
             // The drop has only queued its task at this point. The task compares the generation
             // again when it runs and finds 2 instead of 1, so even the assignment is left out.
             t.workspace->settled->generation = 2;
         },
         {},
         stale},
        {"assignment kept when the move fails",
         [&](auto& t) { t.workspace->moveResult = DisplayControlsError::unavailable; },
         [&](auto& t) { t.dragRow(3, {rowPoint(onB2)}); },
         {"assign 3 to b", "move 3 to 2"},
         unavailable},
        {"a failed assignment moves nothing",
         [&](auto& t) { t.workspace->assignResult = WorkspaceControllerError::recoveryUnavailable(); },
         [&](auto& t) { t.dragRow(3, {rowPoint(onB2)}); },
         {"assign 3 to b"},
         boardOperationErrorText(WorkspaceControllerError::recoveryUnavailable())},
        {"the window is gone",
         [](auto& t) { t.workspace->windows.erase(t.workspace->windows.begin() + 2); },
         [](auto& t) {
             // The setup removed window 3 from the workspace. The row still holds a descriptor and
             // can be dragged, so the check has to happen at the drop.
             t.dragRow(3, {rowPoint({300, 300})});
         },
         {},
         std::string(kBoardWindowUnavailable)},
        {"commands withdrawn during the press",
         none,
         [](auto& t) {
             // Calls the drop directly, as a row would whose press began while commands were still
             // admitted.
             t.workspace->admits = false;
             t.drops->dropWindowRow(window(3, std::nullopt), Rect(10, 300, 180, 30), rowPoint({300, 300}));
         },
         {},
         std::string(kBoardMovementUnavailable)},
        {"a drop while working",
         [](auto& t) { t.workspace->hold = true; },
         [](auto& t) {
             t.dragRow(3, {rowPoint({300, 300})});
             // Lets the task run up to the held assignment, so the board is working when the
             // second drop arrives.
             t.settle();
             // The row surfaces are disabled while the drop runs; a drop that gets through is refused.
             EXPECT_FALSE(t.drops->rowDragEnabled());
             t.drops->dropWindowRow(window(1, std::nullopt), Rect(10, 300, 180, 30), rowPoint({300, 300}));
             EXPECT_EQ(t.view->state().message, std::string(kBoardMovementUnavailable));
             // Lets the first assignment finish. Its success does not clear the refusal message,
             // which the case still expects at the end.
             t.workspace->release.set();
         },
         {"assign 3 to b"},
         std::string(kBoardMovementUnavailable)},
        {"miniature: inside its own tile the drag stays in the layout",
         none,
         [](auto& t) {
             // Still over column "a", so the release returns false and the miniature keeps the
             // drop for its own layout.
             t.dragTile("a", 1, {{100, 300}}, false);
         },
         {}},
        {"miniature: onto another project's window tile, next to it",
         none,
         [](auto& t) {
             // Reports a move without a release first, to see the feedback in the middle of the
             // drag. (230, 210) is inside the tile of window 2, which spans (220, 200) to (260,
             // 220).
             t.drops->moveBetweenProjects(ProjectID{"a"}, windowNumber(1), {230, 210}, false);
             EXPECT_EQ(t.view->state().dragging, windowNumber(1));
             EXPECT_EQ(t.drops->projectDropTarget(ProjectID{"b"}), windowNumber(2));
             t.dragTile("a", 1, {{230, 210}});
         },
         {"assign 1 to b next to 2"}},
        {"miniature: onto another project's display shape",
         none,
         [&](auto& t) { t.dragTile("a", 1, {onB2}); },
         {"assign 1 to b", "move 1 to 2"}},
        {"miniature: released over no visible tile",
         none,
         [](auto& t) {
             // The board takes this release although nothing is assigned: the pointer has left the
             // tile of "a", and x 505 is past the viewport.
             t.dragTile("a", 1, {{505, 50}});
         },
         {}},
        {"miniature: the window changed project during the drag",
         none,
         [](auto& t) {
             // The miniature of "a" reports window 2, which the workspace lists under "b". A drag
             // from a project that no longer owns the window is taken and then ignored, even over
             // the visible part of "c".
             t.dragTile("a", 2, {{450, 50}});
         },
         {}},
        {"miniature: released while an operation runs",
         [](auto& t) { t.workspace->hold = true; },
         [](auto& t) {
             t.dragRow(3, {rowPoint({300, 300})});
             t.settle();
             // Unlike a row drop while working, this release is dropped silently: no message and
             // no second command.
             t.dragTile("a", 1, {{450, 50}});
             EXPECT_EQ(t.view->state().message, std::nullopt);
             t.workspace->release.set();
         },
         {"assign 3 to b"}},
        {"external: own project's tile",
         none,
         [](auto& t) {
             t.drops->dropExternalWindow(windowNumber(1), {100, 300});
         },
         {}},
        {"external: a window tile of its own project",
         none,
         [](auto& t) {
             // (30, 205) is on the tile of window 4. Staying in the same project normally does
             // nothing, but landing on a window tile also asks for a new place, so the assignment
             // is sent.
             t.drops->dropExternalWindow(windowNumber(1), {30, 205});
         },
         {"assign 1 to a next to 4"}},
        {"external: before the board has a window",
         [](auto& t) { t.drops->setScreenConversion(nullptr); },
         [](auto& t) {
             // Without a conversion the screen point cannot become a board point, so there is no
             // destination to look up.
             t.drops->dropExternalWindow(windowNumber(3), {300, 300});
         },
         {}},
        {"external: two displays",
         none,
         [&](auto& t) { t.drops->dropExternalWindow(windowNumber(3), onB2); },
         {"assign 3 to b", "move 3 to 2"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        reset();
        // `reset()` does not touch the click count, so it is cleared here to keep one case from
        // leaking into the next.
        clicks = 0;
        test.setup(*this);
        test.act(*this);
        // Runs the task that the drop queued. Before this the calls and the message may not be
        // there yet.
        settle();
        EXPECT_EQ(workspace->calls, test.calls);
        EXPECT_EQ(view->state().message, test.message);
        EXPECT_EQ(clicks, test.clicks);
        // Whatever the outcome, refused, failed or done, the board has to end idle and without a
        // dragged window, or later drops would be turned away.
        EXPECT_FALSE(view->state().working);
        EXPECT_EQ(view->state().dragging, std::nullopt);
    }
}

// While a row is dragged the board knows the point, the tile and the monitor shape under it, and which
// window the floating card shows; the decisions go to the "windowing" log.
TEST_F(BoardDragAndDropTest, DragFeedbackAndLogLines) {
    auto log = std::make_shared<CaptureLogSink>();
    ScopedLogSink sink{log};
    const Rect rowFrame(10, 300, 180, 30);
    drops->dragWindowRow(windowNumber(3), rowFrame, rowPoint({320, 110}));
    EXPECT_EQ(drops->currentDragPoint(), (Point{320, 110}));
    EXPECT_EQ(drops->highlightedProject(), ProjectID{"b"});
    EXPECT_EQ(drops->highlightedMonitor(), (BoardMonitorTarget{ProjectID{"b"}, 2}));
    EXPECT_EQ(drops->dragPreviewWindow()->id, windowNumber(3));

    // x 600 is inside column "c" but past the viewport's edge at 500, so the highlight goes away
    // while the drag itself continues.
    drops->dragWindowRow(windowNumber(3), rowFrame, rowPoint({600, 50}));
    EXPECT_EQ(drops->highlightedProject(), std::nullopt);
    drops->dropWindowRow(window(3, std::nullopt), rowFrame, rowPoint({600, 50}));
    EXPECT_EQ(drops->currentDragPoint(), std::nullopt);

    std::vector<std::string> lines;
    for (const auto& entry : log->entries()) {
        if (entry.category == "windowing" && entry.level == LogLevel::debug) lines.push_back(entry.message);
    }
    // Exactly two lines: the drop with its geometry, then the decision. The moves before it add
    // nothing at this level.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(
        lines[0].rfind(
            "Board drop point={600, 50} source={{10, 300}, {180, 30}} viewport={{0, 0}, {500, 400}} columns=",
            0),
        0u);
    EXPECT_EQ(lines[1], "Board drop cancelled: no visible destination");
}

TEST(BoardPointerTrackerTest, ClicksDragsAndReleasesOutside) {
    struct Case {
        const char* name;
        bool enabled;
        std::vector<Point> moves;
        Point release;
        bool inside;
        std::vector<std::string> expected;
    };
    // The threshold is the straight-line distance from the press: (3, 3.9) is about 4.92 points
    // away and still a click. Once 5 is reached, later moves keep reporting drags even at 1 point,
    // and the release is a drop. A release outside counts as a click in no case.
    const std::vector<Case> cases = {
        {"still", true, {}, {0, 0}, true, {"click"}},
        {"4.9 points", true, {{4.9, 0}}, {4.9, 0}, true, {"click"}},
        {"diagonal under 5", true, {{3, 3.9}}, {3, 3.9}, true, {"click"}},
        {"5 points", true, {{5, 0}, {1, 0}}, {0, 0}, true, {"drag 5", "drag 1", "drop 0"}},
        {"released outside without dragging", true, {{2, 0}}, {2, 0}, false, {}},
        {"disabled at the press", false, {{10, 0}}, {10, 0}, true, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::string> events;
        BoardPointerTracker tracker;
        tracker.isEnabled = test.enabled;
        tracker.onClick = [&] { events.push_back("click"); };
        tracker.onDrag = [&](Point p) { events.push_back("drag " + std::to_string(static_cast<int>(p.x))); };
        tracker.onDrop = [&](Point p) { events.push_back("drop " + std::to_string(static_cast<int>(p.x))); };
        tracker.press({0, 0});
        // Disabling during a press does not end it.
        tracker.isEnabled = false;
        for (const Point& p : test.moves) tracker.move(p);
        tracker.release(test.release, test.inside);
        EXPECT_EQ(events, test.expected);
        EXPECT_FALSE(tracker.isTracking());
    }
}

}  // namespace
}  // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// A row of an unassigned window dropped on a project's tile assigns it for real, through the running
// application's workspace controller; with one display no monitor shape is a target.
using BoardRuntimeDropTest = AppRuntimeSim;

TEST_F(BoardRuntimeDropTest, RowDropAssignsThroughTheRunningWorkspace) {
    SimApplication application;
    application.name = "Editor";
    application.identifier = "org.example.editor";
    // Added before the launch, so the application finds the window when it starts and lists it as
    // unassigned.
    addWindow({}, application);
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    SettingsRouter router;
    ProjectBoardView view(*runtime, router, std::nullopt, false, false, nullptr);
    auto operations = BoardOperations::make(view);
    BoardDragAndDrop drops(view, std::make_shared<SystemBoardWorkspace>(*runtime), *operations);
    const auto unassigned = view.unassignedWindows();
    ASSERT_EQ(unassigned.size(), 1u);
    const ProjectID target = runtime->projectStore().projects().get().back().id;
    view.update([&](ProjectBoardState& state) {
        state.canvasFrame = Rect(0, 0, 616, 400);
        state.projectFrames = {{target, Rect(208, 0, 200, 400)}};
        state.monitorFrames = {{{target, 1}, Rect(220, 100, 80, 40)}};
    });
    // (230, 110) is inside the monitor shape set above, so only the single display explains why
    // there is no target.
    EXPECT_EQ(drops.monitorTarget(unassigned[0], {230, 110}), std::nullopt);

    // With the row's origin at (0, 300) the point (230, -190) is board (230, 110), the same spot
    // on the monitor shape. The drop falls back to the tile and assigns.
    drops.dropWindowRow(unassigned[0], Rect(0, 300, 180, 30), {230, -190});
    // The board is marked as working as soon as the drop is made, before virtual time moves, which
    // leaves no gap for a second operation.
    EXPECT_TRUE(view.state().working);
    advance(std::chrono::seconds(2));
    EXPECT_FALSE(view.state().working);
    EXPECT_EQ(view.state().message, std::nullopt);
    EXPECT_EQ(runtime->projectStore().projectID(unassigned[0].id), target);
}

}  // namespace
}  // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// A window row dropped on another display's shape of its own project's tile, through the running
// application on two displays: the move goes through the workspace's operation gate once, so it ends,
// leaves the gate free and a switch afterwards runs.
class BoardRuntimeDisplayDropTest : public AppRuntimeSim {
protected:
    // Runs before the launch in the test body, so the application starts with both displays. The
    // second begins at x 1920, where the first ends.
    BoardRuntimeDisplayDropTest() {
        displays.setDisplays(
            {simDisplay(1, Rect(0, 0, 1920, 1080), 1), simDisplay(2, Rect(1920, 0, 1920, 1080), 2)});
    }
    // The parameters are taken by value because the coroutine can outlive the caller's expression
    // while it waits. `EXPECT_EQ` is used since the plain `return` inside an `ASSERT` is not
    // allowed in a coroutine.
    Task<void> assign(WindowDescriptor window, ProjectID project) {
        std::optional<ProjectID> target = std::move(project);
        EXPECT_EQ(co_await runtime->workspace().assignWindow(std::move(window), std::move(target)),
                  std::nullopt);
    }
};

TEST_F(BoardRuntimeDisplayDropTest, DropOnTheOtherDisplayMovesTheWindowAndASwitchFollows) {
    SimWindow placed;
    placed.frame = Rect(100, 100, 600, 400);
    const AccessibilityElement element = addWindow(placed, {});
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    const ProjectID school{"school"};
    // The project has to be active: its window stays on screen for the move, and the later switch
    // away from it is what minimizes the window.
    ASSERT_EQ(runtime->projectStore().activeProjectID().get(), school);
    // Iterates over a copy, because `updateProjectLayout` changes the stored layouts during the
    // loop.
    for (ProjectLayoutConfiguration configuration :
         std::vector(runtime->projectStore().projectLayouts().get()))
        if (configuration.projectID == school) {
            configuration.preset = LayoutPreset::freeform;
            ASSERT_EQ(runtime->projectStore().updateProjectLayout(configuration), std::nullopt);
        }
    SettingsRouter router;
    ProjectBoardView view(*runtime, router, std::nullopt, false, false, nullptr);
    auto operations = BoardOperations::make(view);
    BoardDragAndDrop drops(view, std::make_shared<SystemBoardWorkspace>(*runtime), *operations);
    const auto unassigned = view.unassignedWindows();
    ASSERT_EQ(unassigned.size(), 1u);
    run(assign(unassigned[0], school));
    // Gives the assignment and the displays time to settle. A monitor shape is a target only with
    // a settled snapshot, so the drop below depends on it.
    advance(5s);
    ASSERT_TRUE(runtime->workspace().state().settledDisplaySnapshot.get().has_value());

    view.update([&](ProjectBoardState& state) {
        state.canvasFrame = Rect(0, 0, 616, 400);
        state.projectFrames = {{school, Rect(0, 0, 200, 400)}};
        state.monitorFrames = {{{school, 1}, Rect(10, 100, 80, 40)}, {{school, 2}, Rect(100, 100, 80, 40)}};
    });
    // Fetches the descriptor again by id, since the one taken before the assignment may carry an
    // outdated frame.
    const WindowDescriptor window =
        *std::ranges::find_if(runtime->discovery().windows().get(),
                              [&](const WindowDescriptor& each) { return each.id == unassigned[0].id; });
    ASSERT_TRUE(drops.monitorTarget(window, {120, 110}));
    // (120, -190) plus the row's origin (0, 300) is (120, 110), on the shape of display 2, which
    // spans x 100 to 180.
    drops.dropWindowRow(window, Rect(0, 300, 180, 30), {120, -190});
    advance(10s);
    EXPECT_FALSE(view.state().working);
    EXPECT_EQ(view.state().message, std::nullopt);
    // The real window has to lie at or beyond the left edge of display 2; an idle board alone
    // would not show that it moved.
    EXPECT_GE(desktop.window(element)->frame.minX(), 1920.0);

    // The switch needs the same operation gate as the move. If the move had kept it, the active
    // project would not change and the window would not be minimized.
    runtime->switchProject(ProjectID{"development"});
    advance(10s);
    EXPECT_EQ(runtime->projectStore().activeProjectID().get(), ProjectID{"development"});
    EXPECT_TRUE(desktop.window(element)->minimized);
}

}  // namespace
}  // namespace quorvane::testing

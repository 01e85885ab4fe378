/*
 * Drives the mouse handling of a project's miniature and checks which actions it calls, in which
 * order and with which coordinates. Gestures arrive in canvas points; the board is asked in board
 * points, the layout drag in global points. A change asks the board first and starts a layout drag
 * only if the board declines; the release asks the board again and may then start a completion on
 * the executor. The rig logs the calls and holds the completion open, so the state between release
 * and completion can be examined. Clicks, hovering, the display menu and the texts are checked on
 * the same rig.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "PreviewFixtures.h"
#include "async/AsyncEvent.h"
#include "async/ManualExecutor.h"
#include "ui/models/SpatialPreviewInteraction.h"

namespace quorvane::testing {
namespace {

// The active project's miniature: one display (visible frame 0,0 1000 × 800) on a canvas of 100 × 80 at
// board point (100, 50), so canvas points are global points divided by 10. Windows 1 and 2 are tiled side
// by side; every action records what it was asked.
struct PreviewRig {
    // Hands over inputs, canvas frame and actions in the way a board would. The callbacks capture
    // this, so the rig must stay where it was built.
    PreviewRig() {
        SpatialPreviewInputs inputs;
        inputs.windows = {left, right};
        inputs.displays = {display(1, Rect(0, -25, 1000, 825))};
        inputs.enabled = inputs.hoverable = inputs.active = true;
        preview.setInputs(inputs);
        // 1000 × 800 fits 100 × 80 exactly at scale 0.1, without bands. Canvas point (25, 40) is
        // therefore (250, 400) globally and (125, 90) on the board.
        preview.setCanvasFrame(Rect(100, 50, 100, 80));
        SpatialPreviewActions actions;
        actions.focus = [this](const WindowIdentifier& w) { calls.push_back("focus " + number(w)); };
        // The result decides who owns the gesture: true means the board takes it and no layout
        // drag begins. A release is logged with "dropped" to tell it from a move.
        actions.moveBetweenProjects = [this](const WindowIdentifier& w, Point p, bool ended) {
            calls.push_back("board " + number(w) + " at " + pointText(p) + (ended ? " dropped" : ""));
            return boardTakes;
        };
        // Counted apart from the log, so the expected call lists need not spell out every
        // cancellation.
        actions.cancelProjectDrag = [this] { ++cancels; };
        actions.beginDrag = [this](const WindowIdentifier& w, Point p) -> std::optional<WindowLayoutDrag> {
            calls.push_back("begin " + number(w) + " at " + pointText(p));
            return dragAvailable ? std::optional(sideBySideDrag()) : std::nullopt;
        };
        // Lets a test make the running drag stale by flipping one flag.
        actions.dragIsCurrent = [this](const WindowLayoutDrag&) { return current; };
        // Logs the call and then waits for the event, so the swap stays unfinished until the test
        // sets it. Without the wait, the settling frames could not be observed after the executor
        // has run.
        actions.completeDrag = [this](WindowLayoutDrag, Point p) -> Task<void> {
            calls.push_back("complete at " + pointText(p));
            co_await completion.wait();
        };
        actions.crossDisplayDrop = [this](const WindowLayoutDrag&, Point) { return crossDisplay; };
        actions.moveToDisplay = [this](const WindowDescriptor& w, std::uint32_t d,
                                       const DisplayTopologySnapshot&) {
            calls.push_back("move " + number(w.id) + " to " + std::to_string(d));
        };
        // The interaction only asks for a highlight; it comes into force when the owner passes it
        // back in new inputs, which the rig does here.
        actions.setHighlightedWindow = [this](std::optional<WindowIdentifier> w) {
            auto next = preview.inputs();
            next.highlightedWindow = w;
            preview.setInputs(next);
        };
        preview.setActions(actions);
    }

    static std::string number(const WindowIdentifier& w) { return std::to_string(w.processIdentifier); }
    // Cuts the fractions off, which keeps the log readable; the gestures used here land on whole
    // points.
    static std::string pointText(Point p) {
        return "{" + std::to_string(static_cast<int>(p.x)) + ", " + std::to_string(static_cast<int>(p.y)) +
               "}";
    }

    // Declared before the interaction, which is constructed with it.
    ManualExecutor main;
    SpatialPreviewInteraction preview{main};
    WindowDescriptor left = window(1, Rect(0, 0, 500, 800));
    WindowDescriptor right = window(2, Rect(500, 0, 500, 800));
    std::vector<std::string> calls;
    int cancels = 0;
    bool boardTakes = false;
    bool dragAvailable = true;
    bool current = true;
    std::optional<PreviewCrossDisplayDrop> crossDisplay;
    // Set by a test to let the pending completion finish.
    AsyncEvent completion;
};

// The rig is a separate struct so that it serves both as a fixture and as a plain object, of which
// the table test below builds one per row.
class SpatialPreviewInteractionTest : public ::testing::Test, public PreviewRig {};

// Window 1 dragged onto window 2's slot: it follows the pointer, and at the release both show at their
// exchanged places until the swap completes; a new drag meanwhile only asks the board at its release.
TEST_F(SpatialPreviewInteractionTest, SlotDropSettlesUntilTheSwapCompletes) {
    // Goes from the middle of window 1 to the middle of window 2: global x 750 lies in the right
    // slot, which spans 500 to 1000.
    preview.gestureChanged(left, {25, 40}, {75, 40});
    EXPECT_EQ(preview.dragState().dragPoint, (Point{750, 400}));
    auto scene = preview.scene(false);
    EXPECT_EQ(scene.slotHighlight, Rect(50, 0, 50, 80));

    // The published frames are in the board's space; the dragged tile's follows the pointer.
    EXPECT_EQ(preview.snapFrames().at(windowNumber(1)), Rect(150, 50, 50, 80));
    EXPECT_TRUE(preview.monitorFrames().empty());  // no project given
    // Inputs are replaced as a whole, so one field is changed by copying, editing and setting them
    // again. Doing so in mid-drag does not end the drag: the release below still swaps.
    auto withProject = preview.inputs();
    withProject.projectID = ProjectID{"p"};
    preview.setInputs(withProject);
    EXPECT_EQ(preview.monitorFrames(),
              (std::unordered_map<BoardMonitorTarget, Rect>{{{ProjectID{"p"}, 1}, Rect(100, 50, 100, 80)}}));

    // Ended comes before inactive. The inactive call must leave the settling frames alone, as they
    // are still expected afterwards.
    preview.gestureEnded(left, {25, 40}, {75, 40});
    preview.gestureInactive();
    // The board sees 100 + 75 and 50 + 40, while begin gets the gesture's start in global points.
    // No completion is logged yet, because the executor has not run.
    EXPECT_EQ(calls, (std::vector<std::string>{"board 1 at {175, 90}", "begin 1 at {250, 400}",
                                               "board 1 at {175, 90} dropped"}));
    EXPECT_EQ(preview.dragState().settlingFrames,
              (std::unordered_map<WindowIdentifier, Rect>{{windowNumber(1), Rect(500, 0, 500, 800)},
                                                          {windowNumber(2), Rect(0, 0, 500, 800)}}));
    // Runs the completion up to its wait on the event; the frames go on settling.
    main.runUntilIdle();
    EXPECT_EQ(calls.back(), "complete at {750, 400}");
    scene = preview.scene(false);
    // The windows in the inputs still have their old frames, so the exchanged places can only come
    // from the settling frames.
    EXPECT_EQ(scene.tiles[0].rect, Rect(50, 0, 50, 80));
    EXPECT_EQ(scene.tiles[1].rect, Rect(0, 0, 50, 80));

    // While settling: changes are ignored, the release still asks the board, no layout drop starts.
    calls.clear();
    preview.gestureChanged(right, {75, 40}, {25, 40});
    preview.gestureEnded(right, {75, 40}, {25, 40});
    EXPECT_EQ(calls, (std::vector<std::string>{"board 2 at {125, 90} dropped"}));

    // Lets the completion return, which clears the settling frames. The rig never moved the
    // windows in its inputs, so window 1 is drawn at its old place again.
    completion.set();
    main.runUntilIdle();
    EXPECT_TRUE(preview.dragState().settlingFrames.empty());
    EXPECT_EQ(preview.scene(false).tiles[0].rect, Rect(0, 0, 50, 80));
}

// Each row plays one gesture on a new rig and lists the calls it should leave, in order, and
// whether frames are still settling before the completion finishes.
TEST_F(SpatialPreviewInteractionTest, GesturePathsEndInTheirStates) {
    struct Case {
        const char* name;
        std::function<void(PreviewRig&)> act;
        std::vector<std::string> calls;
        bool settling;
    };
    const std::vector<Case> cases = {
        {"the board takes the drag",
         [](auto& t) {
             t.boardTakes = true;
             t.preview.gestureChanged(t.left, {25, 40}, {75, 40});
             EXPECT_EQ(t.preview.dragState().dragPoint, std::nullopt);
             t.preview.gestureEnded(t.left, {25, 40}, {75, 40});
         },
         {"board 1 at {175, 90}", "board 1 at {175, 90} dropped"},
         false},
        {"released where no slot takes it: back to its frame",
         [](auto& t) {
             // One canvas point is ten global ones: the release at x 260 is still in window 1's
             // own half, so there is nothing to swap and no completion starts.
             t.preview.gestureChanged(t.left, {25, 40}, {26, 40});
             t.preview.gestureEnded(t.left, {25, 40}, {26, 40});
         },
         {"board 1 at {126, 90}", "begin 1 at {250, 400}", "board 1 at {126, 90} dropped"},
         false},
        {"onto another display's layout",
         [](auto& t) {
             // The same short drag as in the row above, but now the cross-display action supplies
             // a frame. The release therefore completes at (260, 400) and the window settles at
             // that frame.
             t.crossDisplay = PreviewCrossDisplayDrop{Rect(), {{windowNumber(1), Rect(10, 10, 10, 10)}}};
             t.preview.gestureChanged(t.left, {25, 40}, {26, 40});
             t.preview.gestureEnded(t.left, {25, 40}, {26, 40});
         },
         {"board 1 at {126, 90}", "begin 1 at {250, 400}", "board 1 at {126, 90} dropped",
          "complete at {260, 400}"},
         true},
        {"an inactive project never starts a layout drag",
         [](auto& t) {
             // The board is still asked, at the change and at the release, because it handles
             // moves between projects; only begin is absent.
             auto inputs = t.preview.inputs();
             inputs.active = false;
             t.preview.setInputs(inputs);
             t.preview.gestureChanged(t.left, {25, 40}, {75, 40});
             t.preview.gestureEnded(t.left, {25, 40}, {75, 40});
         },
         {"board 1 at {175, 90}", "board 1 at {175, 90} dropped"},
         false},
        {"a drag that went stale is cancelled until the gesture ends",
         [](auto& t) {
             // The drag is begun and found stale within the same change, so the log has a begin
             // although the drag is cancelled at once.
             t.current = false;
             t.preview.gestureChanged(t.left, {25, 40}, {75, 40});
             EXPECT_TRUE(t.preview.dragState().dragCancelled);
             // Being current again does not revive the drag: the later change and the release add
             // no call, not even to the board. Only gestureInactive lifts the cancellation.
             t.current = true;
             t.preview.gestureChanged(t.left, {25, 40}, {70, 40});
             t.preview.gestureEnded(t.left, {25, 40}, {70, 40});
             t.preview.gestureInactive();
             EXPECT_FALSE(t.preview.dragState().dragCancelled);
         },
         {"board 1 at {175, 90}", "begin 1 at {250, 400}"},
         false},
        {"Escape cancels; the next drag works",
         [](auto& t) {
             t.preview.gestureChanged(t.left, {25, 40}, {75, 40});
             t.preview.escape();
             t.preview.gestureChanged(t.left, {25, 40}, {70, 40});
             t.preview.gestureEnded(t.left, {25, 40}, {70, 40});
             // Marks the end of the cancelled gesture; the change after it counts as a new drag
             // and calls begin again.
             t.preview.gestureInactive();
             // Drops the first gesture's calls, so the expected list describes the second one
             // alone.
             t.calls.clear();
             t.preview.gestureChanged(t.left, {25, 40}, {75, 40});
             EXPECT_EQ(t.preview.dragState().dragPoint, (Point{750, 400}));
         },
         {"board 1 at {175, 90}", "begin 1 at {250, 400}"},
         false},
        {"a disabled miniature ignores the gesture",
         [](auto& t) {
             // Neither the board nor the layout is asked, though the cancel action still runs, as
             // the check common to all rows requires.
             auto inputs = t.preview.inputs();
             inputs.enabled = false;
             t.preview.setInputs(inputs);
             t.preview.gestureChanged(t.left, {25, 40}, {75, 40});
             t.preview.gestureEnded(t.left, {25, 40}, {75, 40});
         },
         {},
         false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        PreviewRig fixture;
        test.act(fixture);
        // Runs a completion that the release may have started, so that its call is in the log
        // before the comparison.
        fixture.main.runUntilIdle();
        EXPECT_EQ(fixture.calls, test.calls);
        // Read before the event is set, since finishing the completion would empty the settling
        // frames.
        EXPECT_EQ(!fixture.preview.dragState().settlingFrames.empty(), test.settling);
        // Every path cancels the board's drag at least once; how often is left open.
        EXPECT_GT(fixture.cancels, 0);
        // Lets a waiting completion finish while the rig it refers to still exists.
        fixture.completion.set();
        fixture.main.runUntilIdle();
    }
}

TEST_F(SpatialPreviewInteractionTest, ClicksHoverMenuAndTexts) {
    auto minimized = window(3, Rect(100, 100, 100, 100), "Terminal", "build");
    minimized.isMinimized = true;
    preview.click(left);
    preview.click(minimized);  // a minimised window of the active project is not focused
    EXPECT_EQ(calls, (std::vector<std::string>{"focus 1"}));

    preview.hover(windowNumber(1), true);
    EXPECT_EQ(preview.inputs().highlightedWindow, windowNumber(1));
    // A leave counts only for the window that is highlighted now. When the pointer crosses between
    // tiles, a late leave from the old one thus cannot clear the new highlight.
    preview.hover(windowNumber(2), false);  // leaving another tile keeps it
    EXPECT_EQ(preview.inputs().highlightedWindow, windowNumber(1));
    preview.hover(windowNumber(1), false);
    EXPECT_EQ(preview.inputs().highlightedWindow, std::nullopt);

    // The menu: one display → none; two → the current display and an unresolved one are disabled.
    DisplayTopologySnapshot snapshot;
    snapshot.signature.displays = {display(1, Rect(0, 0, 1000, 800))};
    preview.setDisplayMenu(snapshot, true);
    EXPECT_EQ(preview.displayMenu(left), std::nullopt);
    auto third = display(3, Rect(2000, 0, 1000, 800), "Projector");
    // A new identity makes the third display unresolved, so it is listed but cannot be chosen.
    // Display 1 is disabled because window 1 lies on it.
    third.identity = DisplayIdentityResolution::newIdentity();
    snapshot.signature.displays = {display(1, Rect(0, 0, 1000, 800)), display(2, Rect(1000, 0, 1000, 800)),
                                   third};
    preview.setDisplayMenu(snapshot, true);
    const auto menu = preview.displayMenu(left);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->enabled);
    EXPECT_EQ(menu->items, (std::vector<WindowDisplayDestinationMenu::Item>{
                               {1, "Display 1", false}, {2, "Display 2", true}, {3, "Projector", false}}));
    preview.chooseDisplay(left, 1);
    preview.chooseDisplay(left, 2);
    // Display 2 is the enabled item, so choosing it reaches moveToDisplay with window 1.
    EXPECT_EQ(calls.back(), "move 1 to 2");
    // With false, the menu is still offered but disabled as a whole, unlike the single display
    // above, where there is no menu at all.
    preview.setDisplayMenu(snapshot, false);
    EXPECT_FALSE(preview.displayMenu(left)->enabled);

    EXPECT_EQ(
        SpatialPreviewInteraction::tileTooltip(minimized),
        "Terminal: build (minimized). Click to focus. Drag onto a display to move this window there, to "
        "another project to reassign it, or onto a slot in the active project to swap and snap. Hover its "
        "list row to locate an overlapping window.");
    EXPECT_EQ(preview.tileAccessibilityLabel(left), "Focus Editor: Editor, on Display 1");
}

}  // namespace
}  // namespace quorvane::testing

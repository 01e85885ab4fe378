/*
 * Tests the window actions as plain data, with no application or store behind them. The first test
 * works out a window's current display from rectangles alone. The others share a fixture that
 * fills in one `BoardWindowActions` and whose callbacks append to vectors. They change a field,
 * ask for the rows or buttons again, and check which choices reach the callbacks, so a choice that
 * is turned down shows as a missing entry.
 */
#include <gtest/gtest.h>

#include <vector>

#include "store/StoreFixture.h"
#include "ui/models/BoardWindowActions.h"

namespace quorvane {
namespace {

using testing::makeWindow;
using testing::pid;

// The identity is resolved by default, because a display without a resolved one is not offered as
// a target for a move.
TopologyDisplay display(std::uint32_t runtimeID, Rect frame, std::string name, bool builtIn = false,
                        DisplayIdentityResolution identity = DisplayIdentityResolution::resolved({})) {
    TopologyDisplay made;
    made.probe.runtimeID = runtimeID;
    made.probe.name = std::move(name);
    made.probe.evidence.isBuiltIn = builtIn;
    made.identity = identity;
    made.frame = frame;
    made.visibleFrame = frame;
    return made;
}

DisplayTopologySnapshot snapshotOf(std::vector<TopologyDisplay> displays) {
    DisplayTopologySnapshot snapshot;
    snapshot.signature.displays = std::move(displays);
    return snapshot;
}

// Two side-by-side displays 1000 wide; the window's frame varies per case.
const std::vector<TopologyDisplay> kTwoDisplays{display(4, Rect(0, 0, 1000, 800), "Built-in", true),
                                                display(7, Rect(1000, 0, 1000, 800), "Studio")};

TEST(BoardWindowActions, CurrentDisplayIsTheLargestOverlapAndTheEarlierOnATie) {
    struct Case {
        const char* name;
        std::optional<Rect> frame;
        std::optional<std::uint32_t> expected;
    };
    for (const Case& c : {
             // The displays meet at x = 1000. A window from 900 to 1300 has 100 of its width on
             // the first and 300 on the second, so 7 wins; one from 700 to 1100 has it the other
             // way round. From 800 to 1200 it is 200 on each, a tie. A window starting at 2000
             // only touches the edge of the second display, which is an overlap of zero and does
             // not count.
             Case{"mostly on the second", Rect(900, 100, 400, 300), 7},
             Case{"mostly on the first", Rect(700, 100, 400, 300), 4},
             Case{"same area on both: the first listed wins", Rect(800, 100, 400, 300), 4},
             Case{"touching an edge only", Rect(2000, 0, 300, 300), std::nullopt},
             Case{"off every display", Rect(-900, -900, 300, 300), std::nullopt},
             Case{"no frame", std::nullopt, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        WindowDescriptor window = makeWindow(10, 1);
        window.frame = c.frame;
        EXPECT_EQ(BoardWindowActions::currentDisplayID(window, kTwoDisplays), c.expected);
    }
    // The order of the list decides the tie, not the display number.
    WindowDescriptor window = makeWindow(10, 1, Rect(800, 100, 400, 300));
    EXPECT_EQ(BoardWindowActions::currentDisplayID(window, {kTwoDisplays[1], kTwoDisplays[0]}), 7u);
}

// Starts from a state in which everything is allowed, so each test only has to take something
// away. The window spans x = 1100 to 1500, entirely on display 7, which makes "Studio" its current
// display, and its current project is the second in the list.
class BoardWindowActionsMenu : public ::testing::Test {
protected:
    BoardWindowActionsMenu() {
        actions.window = makeWindow(10, 1, Rect(1100, 100, 400, 300));
        actions.projects = {{pid("school"), "School", "book", ProjectColor::blue},
                            {pid("work"), "Work", "briefcase", ProjectColor::orange}};
        actions.currentProject = pid("work");
        actions.snapshot = snapshotOf(kTwoDisplays);
        actions.canMoveToDisplay = true;
        actions.enabled = true;
        actions.assign = [this](const ProjectID& project) { assigned.push_back(project); };
        // Only the display number is kept; the snapshot handed along with it is not checked here.
        actions.moveToDisplay = [this](std::uint32_t id, const DisplayTopologySnapshot&) {
            moved.push_back(id);
        };
        actions.moveInLayout = [this](WindowLayoutMove move) { layoutMoves.push_back(move); };
    }

    BoardWindowActions actions;
    std::vector<ProjectID> assigned;
    std::vector<std::uint32_t> moved;
    std::vector<WindowLayoutMove> layoutMoves;
};

TEST_F(BoardWindowActionsMenu, ProjectRowsMarkTheCurrentProjectWhichTakesNoClicks) {
    auto rows = actions.projectRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (BoardWindowActions::Row{"School", "book", false, true}));
    EXPECT_TRUE(rows[1].selected);
    // Index 1 is the current project and index 5 is past the end of the list. Both are ignored
    // without an error, so only index 0 reaches the callback.
    actions.chooseProject(1);
    actions.chooseProject(0);
    actions.chooseProject(5);
    EXPECT_EQ(assigned, (std::vector<ProjectID>{pid("school")}));

    // While commands are not admitted the current row keeps full opacity; the others dim and do nothing.
    actions.enabled = false;
    rows = actions.projectRows();
    EXPECT_DOUBLE_EQ(rows[1].opacity(), 1.0);
    EXPECT_DOUBLE_EQ(rows[0].opacity(), 0.4);
    actions.chooseProject(0);
    EXPECT_EQ(assigned.size(), 1u);

    // An unassigned window: nothing selected, every row selectable.
    actions.enabled = true;
    actions.currentProject.reset();
    // A row takes clicks when it is enabled and not selected; with no current project, only
    // `enabled` is left to decide.
    for (const auto& row : actions.projectRows()) EXPECT_TRUE(row.takesClicks());
}

TEST_F(BoardWindowActionsMenu, DisplayRowsNeedTwoDrawableDisplaysAndResolvedIdentities) {
    auto rows = actions.displayRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].row, (BoardWindowActions::Row{"Built-in", "laptopcomputer", false, true}));
    EXPECT_EQ(rows[1].row, (BoardWindowActions::Row{"Studio", "display", true, true}));
    // The argument is a position in the list, while the callback receives the display's own
    // number: row 0 becomes display 4.
    actions.chooseDisplay(0);
    actions.chooseDisplay(1);  // the window's own display takes no clicks
    EXPECT_EQ(moved, (std::vector<std::uint32_t>{4}));

    // A display without a resolved identity is listed but disabled, even when moves are admitted.
    for (const auto& identity :
         {DisplayIdentityResolution::newIdentity(),
          DisplayIdentityResolution::unresolved(DisplayIdentityResolution::Reason::missingUUID)}) {
        // Works on a copy, because the list is shared by the tests and constant.
        auto displays = kTwoDisplays;
        displays[0].identity = identity;
        actions.snapshot = snapshotOf(displays);
        EXPECT_FALSE(actions.displayRows()[0].row.enabled);
        // Only the first display lost its identity. The second is still the window's own, so its
        // row stays selected.
        EXPECT_TRUE(actions.displayRows()[1].row.enabled || actions.displayRows()[1].row.selected);
    }
    // `enabled` plays no part; `canMoveToDisplay` does.
    actions.snapshot = snapshotOf(kTwoDisplays);
    actions.enabled = false;
    EXPECT_TRUE(actions.displayRows()[0].row.enabled);
    actions.canMoveToDisplay = false;
    EXPECT_FALSE(actions.displayRows()[0].row.enabled);

    // One drawable display (the other without a frame), or no snapshot: no section.
    auto displays = kTwoDisplays;
    // A display without a frame does not count as drawable. That leaves one, and with nowhere else
    // to move to the whole section goes away, not just the row.
    displays[1].frame.reset();
    actions.snapshot = snapshotOf(displays);
    EXPECT_FALSE(actions.showsDisplaySection());
    EXPECT_TRUE(actions.displayRows().empty());
    actions.snapshot.reset();
    EXPECT_FALSE(actions.showsDisplaySection());
}

TEST_F(BoardWindowActionsMenu, PositionButtonsFollowThePlaceInTheLayout) {
    // The fixture sets no position, which stands for a window that takes no part in a layout.
    EXPECT_TRUE(actions.positionButtons().empty());
    EXPECT_FALSE(actions.automaticOrderRow());

    // The last member of a grid.
    actions.position = BoardWindowActions::LayoutPosition{LayoutPreset::grid, false, true, false, false};
    auto buttons = actions.positionButtons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].title, "Move to First");
    EXPECT_EQ(buttons[0].help, "Move this window to the first grid cell");
    // The last member can still go to the front or one place earlier, but not later.
    EXPECT_TRUE(buttons[0].enabled);
    EXPECT_TRUE(buttons[1].enabled);
    EXPECT_FALSE(buttons[2].enabled);
    EXPECT_EQ(buttons[2].accessibilityLabel, "Move later in layout");
    EXPECT_FALSE(actions.automaticOrderRow());
    // The button for later is disabled and the automatic order is not on offer, so of these three
    // calls only the middle one gets through.
    actions.choosePosition(WindowLayoutMove::later);
    actions.choosePosition(WindowLayoutMove::first);
    actions.choosePosition(WindowLayoutMove::automatic);
    EXPECT_EQ(layoutMoves, (std::vector<WindowLayoutMove>{WindowLayoutMove::first}));

    // The first member of a main-and-stack layout in a manual order.
    actions.position =
        BoardWindowActions::LayoutPosition{LayoutPreset::masterAndStack, true, false, false, true};
    // At the front the limits are reversed: only the move to a later place is left. The first
    // button's title and help now speak of the main slot and not of a grid cell.
    buttons = actions.positionButtons();
    EXPECT_EQ(buttons[0].title, "Make Main");
    EXPECT_EQ(buttons[0].help, "Give this window the main slot");
    EXPECT_FALSE(buttons[0].enabled);
    EXPECT_FALSE(buttons[1].enabled);
    EXPECT_TRUE(buttons[2].enabled);
    // The row exists because the order is manual; this is asserted first, since the next check
    // dereferences it.
    ASSERT_TRUE(actions.automaticOrderRow());
    EXPECT_EQ(*actions.automaticOrderRow(),
              (BoardWindowActions::Row{"Use Automatic Order", "arrow.counterclockwise", false, true}));
    actions.choosePosition(WindowLayoutMove::automatic);
    EXPECT_EQ(layoutMoves.back(), WindowLayoutMove::automatic);

    // A floating window: all three disabled, and the first one says why.
    actions.position->isFloating = true;
    buttons = actions.positionButtons();
    // Floating overrides the place in the layout: the button for later was enabled a moment ago
    // and is now off as well.
    for (const auto& button : buttons) EXPECT_FALSE(button.enabled);
    EXPECT_EQ(buttons[0].help, "Floating windows are not tiled");

    // Commands not admitted: nothing is enabled, the automatic-order row included.
    actions.position->isFloating = false;
    actions.enabled = false;
    for (const auto& button : actions.positionButtons()) EXPECT_FALSE(button.enabled);
    // The row is still present, as the order is still manual. Whether it is shown depends on the
    // order, whether it can be used on `enabled`.
    EXPECT_FALSE(actions.automaticOrderRow()->enabled);
}

// Without a title of its own the window is already headed by its application's name, so a subtitle
// would only say "Editor" twice and is left out.
TEST_F(BoardWindowActionsMenu, HeaderShowsTheApplicationOnlyWhenItDiffersFromTheTitle) {
    EXPECT_EQ(actions.headerSubtitle(), "Editor");
    actions.window.title = std::nullopt;  // the display title falls back to the application name
    EXPECT_EQ(actions.headerSubtitle(), std::nullopt);
}

}  // namespace
}  // namespace quorvane

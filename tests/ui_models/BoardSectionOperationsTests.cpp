/*
 * Runs the board's layout picker, saved records and window actions against a live application, and
 * reads the outcome from the board state and the project store. The models share the board's
 * `working` flag: an operation raises it as it starts and lowers it once virtual time has moved
 * on. The tests therefore look at the state both before and after `advance`. While the flag is up,
 * other operations are refused, except the move to another display, which ignores it.
 */
#include <gtest/gtest.h>

#include "BoardSectionFixture.h"
#include "store/StoreFixture.h"
#include "ui/models/BoardLayoutPicker.h"
#include "ui/models/BoardSavedWindowRecords.h"
#include "ui/models/BoardWindowActions.h"

// The board's operations of the layout picker, the saved-window records and the window actions, over
// the whole application in virtual time.
namespace quorvane::testing {
namespace {

class BoardSectionOperations : public BoardSectionFixture {
protected:
    // A remembered window of `project` whose window is gone.
    WindowRecordID disconnectedRecord(std::uint64_t hash, const char* project = "school") {
        // The order matters: the assignment creates the record and ties it to the window, the
        // record's id is looked up by the window's id while that tie exists, and only then is the
        // window unbound. What remains is a record in the project without a live window.
        ProjectStore& store = runtime->projectStore();
        const WindowDescriptor window = makeWindow(777, hash);
        EXPECT_EQ(store.assignWindow(window, pid(project), AssignmentOrigin::manual(), std::nullopt, {}),
                  std::nullopt);
        const WindowRecordID record = *store.recordID(window.id);
        store.unbindWindow(window.id);
        return record;
    }
    // Dereferences the active configuration without a check, so it may only be used while the
    // active project has one.
    LayoutPreset savedPreset() { return activeLayoutConfiguration(runtime->projectStore())->preset; }
};

TEST_F(BoardSectionOperations, LayoutPickerKeysAndClicksSaveThePresetIntoTheActiveProject) {
    BoardLayoutPickerModel picker(*board);
    const LayoutPreset before = picker.activePreset();
    // A precondition of the test: if focus were already the saved preset, the save checked further
    // down would prove nothing.
    ASSERT_NE(before, LayoutPreset::focus);
    EXPECT_EQ(picker.rowAccessibilityValue(before), "Selected");

    // Opening the picker puts the keyboard focus on the preset that is active now.
    picker.toggle();
    EXPECT_TRUE(picker.isOpen());
    EXPECT_EQ(board->state().focusedLayout, before);
    picker.hover(LayoutPreset::grid);
    picker.unhover(LayoutPreset::split);  // another row: the hover stays
    EXPECT_EQ(picker.highlighted(), LayoutPreset::grid);
    // The arrow key moves the focus to the focus preset and drops the hover, so that only one row
    // is left highlighted when Return is pressed.
    picker.key(LayoutPickerKey::down);
    EXPECT_EQ(board->state().focusedLayout, LayoutPreset::focus);
    EXPECT_EQ(board->state().hoveredLayout, std::nullopt);
    // The picker closes at once, but the save is still under way: `working` stays up until time
    // advances, and the picker cannot be used until then.
    picker.key(LayoutPickerKey::returnKey);
    EXPECT_FALSE(picker.isOpen());
    EXPECT_TRUE(board->state().working);
    EXPECT_FALSE(picker.isEnabled()) << "one operation at a time";
    advance(2s);
    EXPECT_FALSE(board->state().working);
    EXPECT_EQ(board->state().message, std::nullopt);
    EXPECT_EQ(savedPreset(), LayoutPreset::focus);
    EXPECT_EQ(picker.accessibilityValue(), "Focus");

    // A click closes and saves; Escape and a dismissal only close.
    picker.toggle();
    picker.click(LayoutPreset::grid);
    advance(2s);
    EXPECT_EQ(savedPreset(), LayoutPreset::grid);
    picker.toggle();
    picker.hover(LayoutPreset::split);
    // The hovered split row is dropped, not saved. The later check that grid is still the saved
    // preset covers this as well.
    picker.closed();
    EXPECT_FALSE(picker.isOpen());
    EXPECT_EQ(board->state().hoveredLayout, std::nullopt);

    // While another board operation runs the controls are disabled and nothing is saved.
    board->update([](ProjectBoardState& state) { state.working = true; });
    // The flag was set by hand with no operation behind it, so nothing lowers it and it must still
    // be up at the end. The two seconds would give a wrongly started save time to reach the store.
    picker.toggle();
    EXPECT_FALSE(picker.isOpen());
    picker.select(LayoutPreset::split);
    advance(2s);
    EXPECT_EQ(savedPreset(), LayoutPreset::grid);
    EXPECT_TRUE(board->state().working);
}

TEST_F(BoardSectionOperations, AProjectWithoutLayoutConfigurationCannotBeChangedFromTheBoard) {
    auto projects = runtime->projectStore().projects().get();
    // Copies an existing project and changes its id, so the project is complete except that no
    // layout configuration belongs to the new id.
    VirtualProject extra = projects.front();
    extra.id = pid("extra");
    extra.sortOrder = 99;
    projects.push_back(extra);
    runtime->projectStore().setProjects(projects);
    runtime->projectStore().setActiveProjectID(pid("extra"));

    BoardLayoutPickerModel picker(*board);
    // Without a configuration the picker falls back to freeform for its value and for the first
    // focus. No row reports itself as selected, though, because nothing is saved.
    EXPECT_EQ(picker.accessibilityValue(), "Keep my layout");
    picker.toggle();
    EXPECT_EQ(board->state().focusedLayout, LayoutPreset::freeform);
    for (LayoutPreset preset : kLayoutPresetsInOrder) EXPECT_EQ(picker.rowAccessibilityValue(preset), "");
    picker.click(LayoutPreset::grid);
    // Checked without advancing time: the click is turned down at once and no operation starts, so
    // there is nothing to wait for.
    EXPECT_FALSE(board->state().working);
    EXPECT_FALSE(activeLayoutConfiguration(runtime->projectStore()));
}

TEST_F(BoardSectionOperations, ForgettingRecordsRunsOneOperationAndStaysAvailableWhilePaused) {
    // Two records in school and one in development, so that forgetting everything in school can be
    // seen to leave the other project alone.
    const WindowRecordID first = disconnectedRecord(1);
    const WindowRecordID second = disconnectedRecord(2);
    const WindowRecordID other = disconnectedRecord(3, "development");
    BoardSavedRecordsModel records(*board);
    ASSERT_EQ(records.rows(pid("school")).size(), 2u);
    EXPECT_TRUE(records.showsForgetAll(pid("school")));
    EXPECT_FALSE(records.showsForgetAll(pid("personal")));
    // A board built for placement only does not offer to forget all records, although school has
    // two of them at this point.
    ProjectBoardView placementOnly(*runtime, router, std::nullopt, false, true, nullptr);
    EXPECT_FALSE(BoardSavedRecordsModel(placementOnly).showsForgetAll(pid("school")));

    // Paused window management keeps the forget buttons.
    runtime->setPaused(true);
    settle();
    ASSERT_TRUE(records.canForget());

    records.forgetAll(pid("school"));
    // All three flags go up within the call itself, before any time passes. That is what blocks a
    // second request made right after the first.
    EXPECT_TRUE(board->state().working);
    EXPECT_TRUE(board->state().forgettingRecords);
    EXPECT_TRUE(board->state().forgettingAllRecords);
    EXPECT_STREQ(records.forgetAllSymbol(), "hourglass");
    EXPECT_FALSE(records.canForget());
    // Refused means dropped, not queued: after the two seconds below the development record is
    // still in the store, and it has to be requested again.
    records.forget({other}, false);  // refused while the first runs
    advance(2s);
    EXPECT_FALSE(board->state().working);
    EXPECT_FALSE(board->state().forgettingRecords);
    EXPECT_FALSE(board->state().forgettingAllRecords);
    EXPECT_EQ(board->state().message, std::nullopt);
    EXPECT_TRUE(records.rows(pid("school")).empty());
    EXPECT_FALSE(runtime->projectStore().record(first));
    EXPECT_FALSE(runtime->projectStore().record(second));
    EXPECT_TRUE(runtime->projectStore().record(other));

    // With `false` as the second argument the board does not count this as forgetting all, so the
    // button for all records keeps its usual symbol while the single record is being removed.
    records.forget({other}, false);
    EXPECT_FALSE(board->state().forgettingAllRecords);
    EXPECT_STREQ(records.forgetAllSymbol(), "xmark.circle");
    advance(2s);
    EXPECT_FALSE(runtime->projectStore().record(other));
}

TEST_F(BoardSectionOperations, WindowActionsAssignMoveAndReorderWithTheirOwnGuards) {
    // Takes the place of the board's drop and only notes the project. It never lowers `working`,
    // so the flag stays up after the first assignment, which the next steps depend on.
    std::vector<std::string> drops;
    BoardWindowActionsModel model(*board, [&](const WindowDescriptor&, const ProjectID& project) {
        drops.push_back(project.rawValue);
    });
    const WindowDescriptor window = makeWindow(888, 1);
    const BoardWindowActions actions = model.actions(window);
    EXPECT_EQ(actions.projects.size(), runtime->projectStore().projects().get().size());
    EXPECT_EQ(actions.currentProject, std::nullopt);
    EXPECT_EQ(actions.snapshot, runtime->workspace().state().settledDisplaySnapshot.get());
    EXPECT_TRUE(actions.enabled);
    EXPECT_EQ(actions.position, std::nullopt) << "an unassigned window takes no part in a layout";

    // Assign closes the popover and hands the window to the board's drop with `working` raised.
    board->update([&](ProjectBoardState& state) { state.actionsWindow = window.id; });
    actions.chooseProject(1);
    EXPECT_EQ(board->state().actionsWindow, std::nullopt);
    // The chosen index refers to the list of projects in the actions, so index 1 must arrive as
    // the id of `projects[1]`.
    EXPECT_EQ(drops, std::vector<std::string>{actions.projects[1].id.rawValue});
    EXPECT_TRUE(board->state().working);
    // While an operation runs, assign only closes the popover; the display move still starts.
    board->update([&](ProjectBoardState& state) { state.actionsWindow = window.id; });
    model.assign(window, actions.projects[0].id);
    // The count is still one, so the second assignment never reached the drop, even though its
    // popover was closed.
    EXPECT_EQ(drops.size(), 1u);
    EXPECT_EQ(board->state().actionsWindow, std::nullopt);
    model.moveToDisplay(window, 1, std::nullopt);
    advance(1s);
    // The message shows that the move ran to its end, here a refusal, although `working` was up
    // when it was requested.
    EXPECT_EQ(
        board->state().message,
        "Could not move window to display: The display setup changed. No stale destination was applied. "
        "Review the current displays and retry.");
    EXPECT_TRUE(board->state().working) << "the display move neither tests nor clears `working`";

    // A layout move of a window the workspace does not know fails with the shared error text.
    board->update([](ProjectBoardState& state) { state.working = false; });
    model.moveInLayout(window, WindowLayoutMove::first);
    // The flag was lowered by hand just before, as the drop callback never does so. The layout
    // move raises it by itself and must lower it again even when it fails; otherwise the board
    // would stay blocked.
    EXPECT_TRUE(board->state().working);
    advance(1s);
    EXPECT_FALSE(board->state().working);
    ASSERT_TRUE(board->state().message);
    // Only the start of the text is compared, so the test does not depend on the number of the
    // error code.
    EXPECT_TRUE(board->state().message->starts_with("Quorvane.ProjectStoreError, code "))
        << *board->state().message;
}

}  // namespace
}  // namespace quorvane::testing

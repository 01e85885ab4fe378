#include <gtest/gtest.h>

#include "BoardSectionFixture.h"
#include "ui/models/BoardControlBar.h"

namespace quorvane::testing {
namespace {

TEST(BoardControlBarTexts, PauseAndThemeFollowTheState) {
    EXPECT_EQ(boardPauseControl(false), (BoardPauseControl{"Pause", "Pause window management"}));
    EXPECT_EQ(boardPauseControl(true), (BoardPauseControl{"Resume", "Resume window management"}));
    EXPECT_EQ(boardThemeToggle(true), (BoardThemeToggle{"Switch to light theme", true, false}));
    EXPECT_EQ(boardThemeToggle(false), (BoardThemeToggle{"Switch to dark theme", false, true}));
}

class BoardControlBarTest : public BoardSectionFixture {
protected:
    std::unique_ptr<BoardControlBarModel> bar() {
        return std::make_unique<BoardControlBarModel>(*board, appearance, handoff(), [this] { ++quits; });
    }
    // Arranges and waits for the reapply to succeed (the success restarts the check mark's period).
    void arrangeNow(BoardControlBarModel& controls) {
        controls.arrange();
        for (int step = 0; step < 300 && !runtime->layoutReapplySuccessID().get(); ++step) advance(10ms);
        ASSERT_TRUE(runtime->layoutReapplySuccessID().get());
    }
    int quits = 0;
};

TEST_F(BoardControlBarTest, LayoutArrangedShowsForTwoSecondsFromTheLastSuccess) {
    // A success from before the bar appeared shows nothing.
    runtime->reapplyLayout();
    advance(2s);
    ASSERT_TRUE(runtime->layoutReapplySuccessID().get());
    auto controls = bar();
    EXPECT_FALSE(board->showsArrangementFeedback());
    EXPECT_EQ(controls->arrangeAccessibilityValue(), "");
    EXPECT_DOUBLE_EQ(controls->checkmarkScale(), 0.7);

    arrangeNow(*controls);
    ASSERT_TRUE(board->showsArrangementFeedback());
    EXPECT_EQ(board->state().arrangementFeedbackID, runtime->layoutReapplySuccessID().get());
    EXPECT_EQ(controls->arrangeAccessibilityValue(), "Layout arranged");
    EXPECT_DOUBLE_EQ(controls->checkmarkScale(), 1.0);

    // A second success 1 s later restarts the 2 s.
    advance(1s);
    arrangeNow(*controls);
    EXPECT_EQ(board->state().arrangementFeedbackID, runtime->layoutReapplySuccessID().get());
    advance(1950ms);
    EXPECT_TRUE(board->showsArrangementFeedback());
    advance(100ms);
    EXPECT_FALSE(board->showsArrangementFeedback());

    // The bar going away clears a showing check mark; its timer then changes nothing.
    arrangeNow(*controls);
    ASSERT_TRUE(board->showsArrangementFeedback());
    controls.reset();
    EXPECT_FALSE(board->showsArrangementFeedback());
    advance(3s);
    EXPECT_FALSE(board->showsArrangementFeedback());

    // Reduced motion: the check mark is never scaled down.
    board->setEnvironment({false, false, true, AppearancePreference::system});
    EXPECT_DOUBLE_EQ(bar()->checkmarkScale(), 1.0);
}

TEST_F(BoardControlBarTest, PauseFollowsTheRuntimeAndThemeStoresTheOppositeOfWhatShows) {
    auto controls = bar();
    EXPECT_EQ(controls->pauseControl().title, "Pause");
    controls->togglePause();
    EXPECT_TRUE(runtime->isPaused().get());
    EXPECT_EQ(controls->pauseControl(), (BoardPauseControl{"Resume", "Resume window management"}));
    // A running board operation disables arrange; pause and resume follow explicit commands only.
    board->update([](ProjectBoardState& state) { state.working = true; });
    EXPECT_FALSE(controls->arrangeEnabled());
    EXPECT_TRUE(controls->pauseEnabled());
    controls->togglePause();
    EXPECT_FALSE(runtime->isPaused().get());

    // `system` on a dark desktop shows dark and stores light; from light it stores dark.
    board->setEnvironment({true, false, false, AppearancePreference::system});
    EXPECT_EQ(controls->themeToggle().label, "Switch to light theme");
    controls->toggleTheme();
    EXPECT_EQ(appearance.get(), AppearancePreference::light);
    EXPECT_EQ(defaults.stringForKey("appearancePreference"), "light");
    board->setEnvironment({true, false, false, appearance.get()});
    EXPECT_EQ(controls->themeToggle().label, "Switch to dark theme");
    controls->toggleTheme();
    EXPECT_EQ(appearance.get(), AppearancePreference::dark);

    controls->quit();
    EXPECT_EQ(quits, 1);
}

TEST_F(BoardControlBarTest, SettingsSelectsGeneralAndClosesTheBoardBeforeOpening) {
    router.setTab(SettingsTab::rules);
    bar()->openSettings();
    EXPECT_EQ(router.tab().get(), SettingsTab::general);
    EXPECT_EQ(steps, (std::vector<std::string>{"close board", "activate", "open settings"}));

    // A page holding a running operation refuses the change of page; the window still comes forward.
    steps.clear();
    router.setTab(SettingsTab::rules);
    router.setHasPendingOperation(true);
    bar()->openSettings();
    EXPECT_EQ(router.tab().get(), SettingsTab::rules);
    EXPECT_TRUE(router.navigationMessage().get());
    EXPECT_EQ(steps.back(), "open settings");
}

}  // namespace
}  // namespace quorvane::testing

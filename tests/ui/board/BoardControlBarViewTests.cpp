/*
 * Drives the board's control bar with synthetic mouse, key and hover events and checks its labels,
 * tooltips, enabled states and animations. The fixture launches the simulated runtime, builds a
 * board model over it, section models over the board and the bar over those, while its callbacks
 * append to one shared list that shows their order. After a click, virtual time and then Qt's
 * events run before a test reads what the model changed. Animation values follow a second clock,
 * ManualTweenClock, so tests that read them create one before the first hover and advance it by
 * hand.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QEnterEvent>
#include <QTest>
#include <algorithm>
#include <functional>

#include "app/AppRuntimeSimFixture.h"
#include "ui/ManualTweenClock.h"
#include "ui/board/BoardButton.h"
#include "ui/board/BoardControlBarView.h"
#include "ui/board/BoardLayoutPickerView.h"
#include "ui/board/BoardWidgetTesting.h"
#include "ui/board/QtBoardTween.h"
#include "ui/models/AppearancePreference.h"
#include "ui/models/ProjectBoardView.h"
#include "ui/models/SettingsRouter.h"

// The control bar offscreen over the whole application on the simulated desktop, in virtual time.
namespace quorvane::testing {
namespace {

class BoardControlBarViewTest : public AppRuntimeSim {
protected:
    void SetUp() override {
        // A QApplication must exist before the first QWidget is constructed, and the bar is one.
        qtTestApplication();
        launch();
        // A failure here ends SetUp and skips the test body, but TearDown still runs; resetting
        // the pointers that are still null then does nothing.
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        board = std::make_unique<ProjectBoardView>(
            *runtime, router, BoardNavigationActions{[this] { steps.push_back("open settings"); }}, false,
            false, nullptr);
        // Closing the board and activating are recorded as separate steps, so a test can tell
        // whether both ran and in which order.
        models = std::make_shared<BoardControlSectionModels>(
            *board, appearance,
            BoardWindowHandoff{
                [this] { steps.push_back("close board"); }, [this] { steps.push_back("activate"); }, {}},
            [this] { steps.push_back("quit"); });
        bar = std::make_unique<BoardControlBarView>(models);
        bar->resize(616, 36);
        bar->show();
    }
    // Releases in the reverse order of construction. The bar goes first because it was handed a
    // shared pointer to the models, which could otherwise outlive models.reset() and with it the
    // board they were built on.
    void TearDown() override {
        bar.reset();
        models.reset();
        board.reset();
        AppRuntimeSim::TearDown();
    }
    // Virtual time, then the widgets' repaint turn.
    void pass(Duration span) {
        // Work that runs during the advance may post events to the widgets; in the reverse order
        // those would wait for the next pass and a check could read an old label.
        advance(span);
        QCoreApplication::processEvents();
    }
    std::string name(QWidget* widget) { return widget->accessibleName().toStdString(); }
    // sendEvent delivers synchronously, so a check right after this call sees the effect without a
    // pass.
    static void hover(QWidget* widget, bool inside) {
        if (inside) {
            QEnterEvent event(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
            QCoreApplication::sendEvent(widget, &event);
        } else {
            QEvent event(QEvent::Leave);
            QCoreApplication::sendEvent(widget, &event);
        }
    }

    SettingsRouter router;
    AppearancePreferenceSetting appearance{defaults};
    std::unique_ptr<ProjectBoardView> board;
    std::shared_ptr<BoardControlSectionModels> models;
    std::unique_ptr<BoardControlBarView> bar;
    // Shared by the callbacks of the board, the hand-off and quit, so one comparison covers their
    // order across all of them.
    std::vector<std::string> steps;
};

TEST_F(BoardControlBarViewTest, ControlsCarryTheirLabelsAndActInOrder) {
    EXPECT_EQ(name(bar->layoutPicker()), "Window layout");
    EXPECT_EQ(name(bar->arrangeButton()), "Arrange windows now");
    EXPECT_EQ(name(bar->pauseButton()), "Pause");
    EXPECT_EQ(bar->pauseButton()->toolTip().toStdString(), "Pause window management");
    // The label names the theme a click would give, so it says dark while the bar is light, and
    // light once it is dark.
    EXPECT_EQ(name(bar->themeButton()), "Switch to dark theme");
    EXPECT_EQ(bar->settingsButton()->toolTip().toStdString(), "Settings (Ctrl+,)");
    EXPECT_EQ(name(bar->quitButton()), "Quit Quorvane");
    saveBoardGrab(*bar, "control-bar-light");

    QTest::mouseClick(bar->arrangeButton(), Qt::LeftButton);
    // The confirmation is checked at 0.5 s; the next pass makes 3 s in all, by which time the
    // description is empty and the icon's target is back at 0.
    pass(500ms);
    EXPECT_EQ(bar->arrangeButton()->accessibleDescription().toStdString(), "Layout arranged");
    EXPECT_EQ(bar->arrangedTarget(), 1) << "the arrow cross-fades to the check mark";
    pass(2500ms);
    EXPECT_EQ(bar->arrangeButton()->accessibleDescription().toStdString(), "");
    EXPECT_EQ(bar->arrangedTarget(), 0);

    QTest::mouseClick(bar->pauseButton(), Qt::LeftButton);
    pass(10ms);
    EXPECT_EQ(name(bar->pauseButton()), "Resume");
    EXPECT_EQ(bar->pauseButton()->toolTip().toStdString(), "Resume window management");
    // A running board operation disables the picker and arrange; pause stays usable.
    board->update([](ProjectBoardState& state) { state.working = true; });
    pass(10ms);
    EXPECT_FALSE(bar->arrangeButton()->isEnabled());
    EXPECT_FALSE(bar->layoutPicker()->isEnabled());
    EXPECT_TRUE(bar->pauseButton()->isEnabled());

    QTest::mouseClick(bar->themeButton(), Qt::LeftButton);
    EXPECT_EQ(appearance.get(), AppearancePreference::dark);
    // The click has stored the preference; the test itself then hands it to the board's
    // environment, and the button's new name is checked after that.
    board->setEnvironment({false, false, false, appearance.get()});
    pass(10ms);
    EXPECT_EQ(name(bar->themeButton()), "Switch to light theme");
    saveBoardGrab(*bar, "control-bar-dark-paused");

    QTest::mouseClick(bar->settingsButton(), Qt::LeftButton);
    QTest::mouseClick(bar->quitButton(), Qt::LeftButton);
    // The settings click closes the board and activates before it opens the settings, while quit
    // adds a single step. The exact comparison also shows that the arrange, pause and theme clicks
    // added nothing.
    EXPECT_EQ(steps, (std::vector<std::string>{"close board", "activate", "open settings", "quit"}));
}

// The pause icon morphs to what the pointer would get: a hover previews the other state, a click keeps
// showing the state just reached until the pointer leaves; the title follows the pause alone.
TEST_F(BoardControlBarViewTest, PauseIconPreviewsOnHoverAndTheTitleFollowsThePause) {
    QAbstractButton* pause = bar->pauseButton();
    const auto enter = [pause] {
        QEnterEvent event(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        QCoreApplication::sendEvent(pause, &event);
    };
    const auto leave = [pause] {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(pause, &event);
    };
    // The pause state is read after virtual time has run, whereas the hover targets are read
    // straight after the event.
    const auto click = [this, pause] {
        QTest::mouseClick(pause, Qt::LeftButton);
        pass(10ms);
    };
    // Both numbers are tween targets: play is expected of the icon, resume of the title, with 0
    // for the resting state while running.
    struct Step {
        std::string what;
        std::function<void()> act;
        double play;
        double resume;
    };
    // The steps build on each other and must stay in this order. Resume is 1 from the first click
    // to the second. Play is the opposite of it on a hover (1 against 0, later 0 against 1) and
    // equals it after a click or a leave. This local list hides the fixture's member of the same
    // name.
    const std::vector<Step> steps{
        {"running", [] {}, 0, 0},
        {"hovered while running", enter, 1, 0},
        {"paused while hovered", click, 1, 1},
        {"left while paused", leave, 1, 1},
        {"hovered while paused", enter, 0, 1},
        {"resumed while hovered", click, 0, 0},
        {"left while running", leave, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // Targets change as soon as a tween is started, so this test needs no tween clock.
        EXPECT_EQ(bar->pausePlayTarget(), step.play);
        EXPECT_EQ(bar->pauseTitleTarget(), step.resume);
    }
    EXPECT_EQ(name(pause), "Pause");
}

TEST_F(BoardControlBarViewTest, LayoutPickerOpensWithTheKeyboardAndSavesTheChosenPreset) {
    QTest::mouseClick(bar->layoutPicker(), Qt::LeftButton);
    pass(10ms);
    // The pointer is kept for the whole test, which relies on the picker reusing one popover each
    // time it reopens.
    BoardLayoutPickerPopover* popover = bar->layoutPicker()->popover();
    ASSERT_TRUE(popover->isVisible());
    QTest::keyClick(popover, Qt::Key_Up);
    QTest::keyClick(popover, Qt::Key_Up);
    pass(10ms);
    saveBoardGrab(*popover, "layout-picker");
    // Copied before Return is pressed and used as the expected name below, so the test does not
    // depend on which preset two presses of Up reach.
    const auto focused = board->state().focusedLayout;
    ASSERT_TRUE(focused);
    QTest::keyClick(popover, Qt::Key_Return);
    pass(2s);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(bar->layoutPicker()->accessibleDescription().toStdString(),
              std::string(layoutPresetDisplayName(*focused)));

    // Escape closes without saving; a click on a row saves it.
    QTest::mouseClick(bar->layoutPicker(), Qt::LeftButton);
    pass(10ms);
    QTest::keyClick(popover, Qt::Key_Escape);
    pass(10ms);
    EXPECT_FALSE(popover->isVisible());
    // The model's flag must fall together with the widget, or the next click on the picker would
    // start from a state that still counts as open.
    EXPECT_FALSE(board->state().showsLayoutPicker);
    QTest::mouseClick(bar->layoutPicker(), Qt::LeftButton);
    pass(10ms);
    QTest::mouseClick(popover->row(LayoutPreset::split), Qt::LeftButton);
    pass(2s);
    EXPECT_EQ(bar->layoutPicker()->accessibleDescription().toStdString(), "Side by side");
}

// The icons spring on hover from what is shown and settle at the hover look; the theme icon turns to the
// sun after a click. The tweens run on a manual clock.
TEST_F(BoardControlBarViewTest, IconHoversAndTheThemeToggleAnimateAndSettle) {
    // pass() does not move this clock: after the theme click below, 10 ms of virtual time go by
    // and the toggle's value is still 0.
    ManualTweenClock clock;
    const QtBoardTween& settings = bar->iconHover(bar->settingsButton());
    hover(bar->settingsButton(), true);
    EXPECT_EQ(settings.target(), 1);
    EXPECT_EQ(settings.value(), 0) << "the hover starts from the resting icon";
    EXPECT_TRUE(settings.isMoving());
    clock.advance(0.05);
    // Kept to show that the turn back has no jump: the clock stands still over the leave event, so
    // the value must be exactly equal.
    const double early = settings.value();
    EXPECT_GT(early, 0);
    EXPECT_LT(early, 1);
    // Leaving half-way turns back from there.
    hover(bar->settingsButton(), false);
    EXPECT_EQ(settings.target(), 0);
    EXPECT_EQ(settings.value(), early);
    clock.advance(2);
    EXPECT_EQ(settings.value(), 0);
    EXPECT_TRUE(settings.isSettled());

    // The theme icon: hovering swaps the moon for the filled moon; a click springs to the sun.
    hover(bar->themeButton(), true);
    EXPECT_EQ(bar->themeSwap().target(), 1);
    QTest::mouseClick(bar->themeButton(), Qt::LeftButton);
    board->setEnvironment({false, false, false, appearance.get()});
    pass(10ms);
    EXPECT_EQ(bar->themeToggle().target(), 1);
    EXPECT_EQ(bar->themeToggle().value(), 0);
    clock.advance(2);
    EXPECT_EQ(bar->themeToggle().value(), 1);
    EXPECT_EQ(bar->themeSwap().value(), 1);
    // No leave event was sent to the theme button, so its hover stays at 1 through the click.
    EXPECT_EQ(bar->iconHover(bar->themeButton()).value(), 1);
    bar->refresh();  // the icons are redrawn on the tweens' ticks, which a manual clock does not send
    saveBoardGrab(*bar, "control-bar-theme-hovered");

    // Reduced motion: the quit icon's hover eases out and is done after 0.12 s.
    board->setEnvironment({false, false, true, appearance.get()});
    // Reduced motion, the third field, reaches the bar before the hover begins, so the hover runs
    // as the 0.12 s ease-out: part-way at 0.06 s, exactly 1 at twice that.
    pass(10ms);
    const QtBoardTween& quit = bar->iconHover(bar->quitButton());
    hover(bar->quitButton(), true);
    clock.advance(0.06);
    EXPECT_GT(quit.value(), 0);
    EXPECT_LT(quit.value(), 1);
    clock.advance(0.06);
    EXPECT_EQ(quit.value(), 1);
    EXPECT_TRUE(quit.isSettled());
}

TEST_F(BoardControlBarViewTest, PickerRowsHighlightAndTheLabelCrossFadesToTheChosenPreset) {
    ManualTweenClock clock;
    BoardLayoutPickerButton* picker = bar->layoutPicker();
    // Entering the button sweeps the sheen once over its icon; leaving hides it.
    hover(picker, true);
    // The phase runs from -0.6 to 1.6. Their midpoint, 0.5, is due at 0.81 s; after 1.81 s the
    // phase rests at the end and does not start over.
    EXPECT_EQ(picker->glimmerPhase(), -0.6);
    clock.advance(0.81);
    EXPECT_NEAR(picker->glimmerPhase(), 0.5, 1e-6);
    saveBoardGrab(*picker, "layout-picker-button-sheen");
    clock.advance(1);
    EXPECT_EQ(picker->glimmerPhase(), 1.6);
    hover(picker, false);
    EXPECT_EQ(picker->glimmerPhase(), -0.6);

    QTest::mouseClick(picker, Qt::LeftButton);
    pass(10ms);
    BoardLayoutPickerPopover* popover = picker->popover();
    ASSERT_TRUE(popover->isVisible());
    // Lets any motion begun by opening the popover finish before the row highlight is measured.
    clock.advance(2);
    const QtBoardTween& grid = popover->rowHighlight(LayoutPreset::grid);
    hover(popover->row(LayoutPreset::grid), true);
    pass(10ms);
    EXPECT_EQ(grid.target(), 1);
    EXPECT_EQ(grid.value(), 0);
    EXPECT_TRUE(grid.isMoving());
    clock.advance(2);
    EXPECT_EQ(grid.value(), 1);
    EXPECT_EQ(popover->rowHighlight(LayoutPreset::freeform).value(), 0) << "the hover wins over the focus";

    // The name shown so far fades out while "Grid" fades in.
    const LayoutPreset before =
        *std::find_if(kLayoutPresetsInOrder.begin(), kLayoutPresetsInOrder.end(),
                      [&](LayoutPreset each) { return picker->nameOpacity(each).value() == 1; });
    // The fade needs two different names; with Grid already shown, both checks below would read
    // the same tween.
    ASSERT_NE(before, LayoutPreset::grid);
    QTest::mouseClick(popover->row(LayoutPreset::grid), Qt::LeftButton);
    pass(2s);
    ASSERT_EQ(picker->accessibleDescription().toStdString(), "Grid");
    EXPECT_EQ(picker->nameOpacity(LayoutPreset::grid).target(), 1);
    // Half of a 0.18 s fade: both names are at 0.5 here, and another 0.09 s brings them to exactly
    // 1 and 0.
    clock.advance(0.09);
    EXPECT_NEAR(picker->nameOpacity(LayoutPreset::grid).value(), 0.5, 1e-6);
    EXPECT_NEAR(picker->nameOpacity(before).value(), 0.5, 1e-6);
    clock.advance(0.09);
    EXPECT_EQ(picker->nameOpacity(LayoutPreset::grid).value(), 1);
    EXPECT_EQ(picker->nameOpacity(before).value(), 0);
}

}  // namespace
}  // namespace quorvane::testing

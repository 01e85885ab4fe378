#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/AppRuntimeSimFixture.h"
#include "platform/sim/SimDesktopAppearance.h"
#include "platform/sim/SimScreenListing.h"
#include "ui/models/AppearancePreference.h"
#include "ui/models/BoardMenuBarController.h"
#include "ui/models/SettingsRouter.h"

// The tray icon's presenter and the board panel over recording stand-ins for the toolkit, with the
// whole application on the simulated desktop in virtual time.
namespace quorvane::testing {
namespace {

struct RecordingStatusItem final : BoardStatusItemShowing {
    void show(const BoardStatusItemLook& look) override { shown.push_back(look); }
    void setHighlighted(bool value) override { highlighted = value; }
    std::optional<Rect> iconRectangle() override { return icon; }

    std::vector<BoardStatusItemLook> shown;
    bool highlighted = false;
    std::optional<Rect> icon;
};

struct WindowLog {
    std::vector<BoardPanelPresentation> presentations;
    int hides = 0;
    int closes = 0;
    bool visible = false;
    bool ignoresMouse = false;
    bool childPopup = false;
    Rect frame;
};

struct RecordingPanelWindow final : BoardPanelWindowing {
    explicit RecordingPanelWindow(std::shared_ptr<WindowLog> log) : log(std::move(log)) {}
    bool isVisible() const override { return log->visible; }
    Rect frame() const override { return log->frame; }
    void present(const BoardPanelPresentation& presentation) override {
        log->presentations.push_back(presentation);
        log->visible = true;
        log->frame = presentation.frame;
    }
    void hide() override {
        ++log->hides;
        log->visible = false;
    }
    void closeWindow() override {
        ++log->closes;
        log->visible = false;
    }
    void setIgnoresMouseEvents(bool ignores) override { log->ignoresMouse = ignores; }
    bool hasVisibleChildPopup() const override { return log->childPopup; }

    std::shared_ptr<WindowLog> log;
};

struct RecordingPanels final : BoardPanelHosting {
    std::unique_ptr<BoardPanelWindowing> makePanelWindow(ProjectBoardView& board,
                                                         const Rect& frame) override {
        boards.push_back(&board);
        windows.push_back(std::make_shared<WindowLog>());
        windows.back()->frame = frame;
        return std::make_unique<RecordingPanelWindow>(windows.back());
    }
    std::vector<ProjectBoardView*> boards;
    std::vector<std::shared_ptr<WindowLog>> windows;
};

struct RecordingInput final : BoardInputMonitoring {
    void install(std::function<bool(const BoardInputEvent&)> handler) override {
        this->handler = std::move(handler);
    }
    void remove() override { handler = nullptr; }
    std::function<bool(const BoardInputEvent&)> handler;
};

struct FixedPointer final : PointerLocating {
    Point pointerLocation() override { return at; }
    Point at{300, 200};
};

class BoardPresenterTest : public AppRuntimeSim {
protected:
    BoardPresenterTest() {
        PlatformScreen screen;
        screen.number = 1;
        screen.frame = Rect(0, 0, 1920, 1080);
        screen.visibleFrame = Rect(0, 0, 1920, 1048);  // a 32-point panel at the top
        screens.setScreens({screen});
        statusItem.icon = Rect(900, 4, 24, 24);
    }

    BoardMenuBarController& presenter() {
        if (!presenter_) {
            presenter_ = std::make_unique<BoardMenuBarController>(
                BoardMenuBarController::Collaborators{*runtime, router, statusItem, panels, input, screens,
                                                      pointer, desktopAppearance, appearance, clock, main});
            presenter_->setNavigation({[this] { ++settingsOpened; }});
        }
        return *presenter_;
    }
    bool presented() const { return runtime->workspace().state().projectBoardIsPresented.get(); }
    WindowLog& window(std::size_t index = 0) { return *panels.windows.at(index); }
    bool send(BoardInputEvent event) { return input.handler && input.handler(event); }

    void TearDown() override {
        presenter_.reset();
        settle();
        AppRuntimeSim::TearDown();
    }

    SettingsRouter router;
    RecordingStatusItem statusItem;
    RecordingPanels panels;
    RecordingInput input;
    SimScreenListing screens;
    FixedPointer pointer;
    SimDesktopAppearance desktopAppearance{main};
    AppearancePreferenceSetting appearance{defaults};
    int settingsOpened = 0;
    std::unique_ptr<BoardMenuBarController> presenter_;
};

TEST(BoardStatusItemLookTest, LabelTooltipAndDot) {
    const AppVersion release{"2.1", "40"};
    struct Case {
        bool paused;
        std::optional<AppVersion> release;
        BoardStatusItemLook expected;
    };
    const std::vector<Case> cases{
        {false, std::nullopt, {false, false, "Quorvane", "Quorvane projects"}},
        {true, std::nullopt, {true, false, "Quorvane paused", "Quorvane projects"}},
        {false,
         release,
         {false, true, "Quorvane, Version 2.1 is available", "Quorvane \u2014 Version 2.1 is available"}},
        {true,
         release,
         {true, true, "Quorvane paused, Version 2.1 is available",
          "Quorvane \u2014 Version 2.1 is available"}},
    };
    for (const Case& c : cases) EXPECT_EQ(boardStatusItemLook(c.paused, c.release), c.expected);
}

TEST_F(BoardPresenterTest, TheStatusItemFollowsPauseInALaterJob) {
    launch();
    presenter();
    ASSERT_EQ(statusItem.shown.back().accessibilityLabel, "Quorvane");
    runtime->setPaused(true);
    settle();
    EXPECT_TRUE(statusItem.shown.back().paused);
    EXPECT_EQ(statusItem.shown.back().accessibilityLabel, "Quorvane paused");
}

TEST_F(BoardPresenterTest, ToggleOpensUnderTheTrayAndATogglDuringTheFadePresentsTheSamePanelAgain) {
    launch();
    presenter().togglePanel();
    ASSERT_EQ(panels.windows.size(), 1u);
    EXPECT_EQ(window().frame, Rect(592, 34, 640, 360));
    EXPECT_TRUE(window().visible);
    // A new board drops 10 points into place while it fades in.
    EXPECT_EQ(window().presentations.back().startFrame, Rect(592, 24, 640, 360));
    EXPECT_EQ(window().presentations.back().startAlpha, 0);
    EXPECT_EQ(window().presentations.back().animation, BoardAnimation::easeOut(0.36));
    EXPECT_TRUE(presented());
    EXPECT_TRUE(statusItem.highlighted);
    EXPECT_EQ(runtime->permission().status().get(), AccessibilityPermissionController::Status::trusted);

    presenter().togglePanel();
    EXPECT_FALSE(window().visible);
    EXPECT_TRUE(presenter().panel()->isDismissing());
    advance(100ms);
    presenter().togglePanel();
    EXPECT_EQ(panels.windows.size(), 1u);
    EXPECT_TRUE(window().visible);
    EXPECT_FALSE(presenter().panel()->isDismissing());
    EXPECT_TRUE(presented());
    // The pending close of the first dismissal is stale now.
    advance(1s);
    EXPECT_EQ(window().closes, 0);
    EXPECT_NE(presenter().panel(), nullptr);
}

TEST_F(BoardPresenterTest, DoubleDismissalClosesOnceAndTheNextOpeningBuildsAFreshBoard) {
    launch();
    presenter().togglePanel();
    presenter().board()->update([](ProjectBoardState& s) { s.message = "kept only by this board"; });
    presenter().panel()->dismiss();
    presenter().panel()->dismiss();
    EXPECT_EQ(window().hides, 1);
    advance(250ms);
    EXPECT_EQ(window().closes, 0);
    advance(20ms);
    EXPECT_EQ(window().closes, 1);
    EXPECT_EQ(presenter().panel(), nullptr);
    EXPECT_FALSE(presented());
    EXPECT_FALSE(statusItem.highlighted);
    EXPECT_FALSE(input.handler);

    presenter().togglePanel();
    ASSERT_EQ(panels.windows.size(), 2u);
    EXPECT_EQ(presenter().board()->state().message, std::nullopt);
}

TEST_F(BoardPresenterTest, ReducedMotionOnlyFadesAndClosesSooner) {
    desktopAppearance.setReduceMotion(true);
    launch();
    presenter().togglePanel();
    EXPECT_EQ(window().presentations.back().startFrame, window().frame);
    EXPECT_EQ(window().presentations.back().animation, BoardAnimation::easeOut(0.16));
    presenter().panel()->dismiss();
    advance(150ms);
    EXPECT_EQ(window().closes, 1);
}

TEST_F(BoardPresenterTest, ClosingPaths) {
    launch();
    using Kind = BoardInputEvent::Kind;
    using Target = BoardInputEvent::Target;
    using Key = BoardInputEvent::Key;
    struct Case {
        const char* name;
        BoardInputEvent event;
        bool closes;
        bool consumed;
    };
    const std::vector<Case> cases{
        {"a press on another application",
         {.kind = Kind::mouseDown, .target = Target::elsewhere},
         true,
         false},
        {"a press in a normal window of ours",
         {.kind = Kind::mouseDown, .target = Target::applicationWindow},
         true,
         false},
        {"Alt+Tab",
         {.kind = Kind::keyDown, .target = Target::panel, .key = Key::tab, .alt = true},
         true,
         false},
        {"a lost grab", {.kind = Kind::grabLost}, true, false},
        {"Escape", {.kind = Kind::keyDown, .target = Target::panel, .key = Key::escape}, true, true},
        {"the tray icon toggles", {.kind = Kind::mouseDown, .target = Target::statusItem}, true, true},
        {"a press in the panel", {.kind = Kind::mouseDown, .target = Target::panel}, false, false},
        {"a press in a popover", {.kind = Kind::mouseDown, .target = Target::panelChild}, false, false},
        {"Tab alone", {.kind = Kind::keyDown, .target = Target::panel, .key = Key::tab}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter().togglePanel();
        ASSERT_TRUE(window(panels.windows.size() - 1).visible);
        EXPECT_EQ(send(c.event), c.consumed);
        EXPECT_EQ(presenter().panel()->isDismissing(), c.closes);
        advance(300ms);
        EXPECT_EQ(presenter().panel() == nullptr, c.closes);
        EXPECT_EQ(presented(), !c.closes);
        if (!c.closes) {
            presenter().panel()->dismiss();
            advance(300ms);
        }
    }
}

TEST_F(BoardPresenterTest, EscapeClosesAPopoverFirstAndCtrlCommaOpensGeneralSettings) {
    launch();
    presenter().togglePanel();
    window().childPopup = true;
    const BoardInputEvent escape{.kind = BoardInputEvent::Kind::keyDown,
                                 .target = BoardInputEvent::Target::panel,
                                 .key = BoardInputEvent::Key::escape};
    send(escape);
    EXPECT_FALSE(presenter().panel()->isDismissing());
    window().childPopup = false;
    send(escape);
    EXPECT_TRUE(presenter().panel()->isDismissing());
    advance(300ms);

    router.setTab(SettingsTab::rules);
    presenter().togglePanel();
    BoardInputEvent comma{.kind = BoardInputEvent::Kind::keyDown,
                          .target = BoardInputEvent::Target::panel,
                          .key = BoardInputEvent::Key::comma,
                          .control = true,
                          .shift = true};
    EXPECT_FALSE(send(comma));
    EXPECT_EQ(settingsOpened, 0);
    comma.shift = false;
    EXPECT_TRUE(send(comma));
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(router.tab().get(), SettingsTab::general);
    EXPECT_TRUE(presenter().panel()->isDismissing());
}

TEST_F(BoardPresenterTest, ReopenOpensAtThePointerAndNothingOpensWithoutNavigationOrScreens) {
    launch();
    statusItem.icon.reset();
    pointer.at = {1900, 1000};
    presenter().openBoard();
    ASSERT_EQ(panels.windows.size(), 1u);
    EXPECT_EQ(window().frame, Rect(1272, 712, 640, 360));
    // A second reopen while open presents the same board again.
    presenter().openBoard();
    EXPECT_EQ(panels.windows.size(), 1u);

    BoardMenuBarController bare({*runtime, router, statusItem, panels, input, screens, pointer,
                                 desktopAppearance, appearance, clock, main});
    bare.togglePanel();
    EXPECT_EQ(panels.windows.size(), 1u);
    EXPECT_EQ(bare.panel(), nullptr);

    // Without screens there is nowhere to show it: nothing opens and the workspace is not told.
    presenter().panel()->dismiss();
    advance(300ms);
    ASSERT_FALSE(presented());
    screens.setScreens({});
    presenter().openBoard();
    EXPECT_EQ(presenter().panel(), nullptr);
    EXPECT_EQ(presenter().board(), nullptr);
    EXPECT_FALSE(presented());
}

TEST_F(BoardPresenterTest, TheBoardFollowsTheDesktopAndTheAppearanceChoice) {
    launch();
    presenter().togglePanel();
    ProjectBoardView& board = *presenter().board();
    EXPECT_TRUE(board.environment().reduceTransparency);  // no compositing manager yet
    EXPECT_FALSE(board.isDarkAppearance());
    desktopAppearance.set({.colorScheme = DesktopColorScheme::dark, .compositing = true});
    settle();
    EXPECT_TRUE(board.isDarkAppearance());
    EXPECT_FALSE(board.environment().reduceTransparency);
    appearance.set(AppearancePreference::light);
    EXPECT_FALSE(board.isDarkAppearance());
    EXPECT_EQ(presenter().boardPanelHeight(board), BoardMenuBarController::fullBoardHeight);
}

}  // namespace
}  // namespace quorvane::testing

/*
 * Checks when the board panel opens, where it lands, what closes it, and how a window dragged to
 * the top centre of a display brings it up. Input goes in through the handler that the presenter
 * installs or through simulated global events, and the outcome is read from the recorders and the
 * presenter. Panel windows are logged in creation order, so the last log belongs to the newest
 * board, and an unchanged count means that an existing panel was presented again. An ordinary
 * dismissal hides the window at once and closes it after a delay, so tests advance time before
 * they expect the panel to be gone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/AppRuntimeSimFixture.h"
#include "platform/sim/SimDesktopAppearance.h"
#include "platform/sim/SimGlobalInput.h"
#include "platform/sim/SimScreenListing.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/models/AppearancePreference.h"
#include "ui/models/BoardMenuBarController.h"
#include "ui/models/BoardNotchZone.h"
#include "ui/models/SettingsRouter.h"

// The tray icon's presenter and the board panel over recording stand-ins for the toolkit, with the
// whole application on the simulated desktop in virtual time.
namespace quorvane::testing {
namespace {

struct RecordingStatusItem final : BoardStatusItemShowing {
    void show(const BoardStatusItemLook& look) override { shown.push_back(look); }
    void setHighlighted(bool value) override { highlighted = value; }
    std::optional<Rect> iconRectangle() override { return icon; }

    // Looks are kept in the order they were shown, so back() is what the tray displays now.
    std::vector<BoardStatusItemLook> shown;
    bool highlighted = false;
    // Left empty, the tray reports no icon rectangle, and the presenter places the board by the
    // pointer instead.
    std::optional<Rect> icon;
};

// The log is shared between the window and the list in RecordingPanels. It therefore outlives the
// window, and a test can still read the count of closes after the presenter has dropped the panel.
struct WindowLog {
    std::vector<BoardPanelPresentation> presentations;
    int hides = 0;
    int closes = 0;
    bool visible = false;
    bool ignoresMouse = false;
    bool childPopup = false;
    Rect frame;
    std::vector<std::pair<BoardNotchShape, bool>> reveals;
    std::vector<BoardNotchRetract> retracts;
    std::optional<BoardPath> notchOnScreen;
    int notchClears = 0;
};

struct RecordingPanelWindow final : BoardPanelWindowing {
    explicit RecordingPanelWindow(std::shared_ptr<WindowLog> log) : log(std::move(log)) {}
    bool isVisible() const override { return log->visible; }
    Rect frame() const override { return log->frame; }
    void present(const BoardPanelPresentation& presentation) override {
        log->presentations.push_back(presentation);
        log->visible = true;
        // The final frame is taken over at once, without playing the animation. Where the motion
        // starts is found in the stored presentation.
        log->frame = presentation.frame;
    }
    void hide() override {
        // Hiding and closing are counted apart because a dismissal does the first immediately and
        // the second later, or not at all when the panel is opened again in between.
        ++log->hides;
        log->visible = false;
    }
    void closeWindow() override {
        ++log->closes;
        log->visible = false;
    }
    void setIgnoresMouseEvents(bool ignores) override { log->ignoresMouse = ignores; }
    bool hasVisibleChildPopup() const override { return log->childPopup; }
    void revealFromNotch(const BoardNotchShape& shape, bool animated) override {
        log->reveals.emplace_back(shape, animated);
        log->visible = true;
        // No animation runs here, so an animated reveal stays at its collapsed shape, while a
        // plain one shows the whole panel straight away. A retraction that starts from the shape
        // on screen must then start from this value.
        log->notchOnScreen = animated ? shape.collapsed : shape.panel;
    }
    std::optional<BoardPath> notchShapeOnScreen() const override { return log->notchOnScreen; }
    // The request is logged and visible stays true, so a test can tell a board that is retracting
    // on screen from one that was hidden.
    void retractIntoNotch(const BoardNotchRetract& retract) override { log->retracts.push_back(retract); }
    void clearNotchShape() override {
        ++log->notchClears;
        log->notchOnScreen.reset();
    }

    std::shared_ptr<WindowLog> log;
};

struct RecordingPanels final : BoardPanelHosting {
    std::unique_ptr<BoardPanelWindowing> makePanelWindow(ProjectBoardView& board,
                                                         const Rect& frame) override {
        boards.push_back(&board);
        windows.push_back(std::make_shared<WindowLog>());
        // The frame is recorded at creation too, so the window can report one before it is first
        // presented.
        windows.back()->frame = frame;
        return std::make_unique<RecordingPanelWindow>(windows.back());
    }
    std::vector<ProjectBoardView*> boards;
    std::vector<std::shared_ptr<WindowLog>> windows;
};

struct RecordingInput final : BoardInputMonitoring {
    void install(std::function<bool(const BoardInputEvent&)> handler) override {
        // The parameter hides the member of the same name, so the member needs this->.
        this->handler = std::move(handler);
    }
    // An empty handler is how tests see that the presenter has stopped watching input, and it
    // makes send() return false.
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
        // Platform frames have their origin at the bottom left, so a visible height of 1048 from y
        // 0 leaves out the top 32 points. In the top-left space of the panel frames, the visible
        // frame starts at y 32.
        screen.visibleFrame = Rect(0, 0, 1920, 1048);  // a 32-point panel at the top
        screens.setScreens({screen});
        statusItem.icon = Rect(900, 4, 24, 24);
    }

    BoardMenuBarController& presenter() {
        // The presenter is built on first use, so a test can launch and arrange screens, pointer
        // or appearance beforehand. The launch has to come first, because the runtime is
        // dereferenced here.
        if (!presenter_) {
            presenter_ = std::make_unique<BoardMenuBarController>(
                BoardMenuBarController::Collaborators{*runtime, router, statusItem, panels, input, screens,
                                                      pointer, desktopAppearance, appearance, clock, main});
            // Navigation is part of a usable presenter: without it a toggle opens nothing, as the
            // bare presenter in a later test shows. Here it just counts the requests for settings.
            presenter_->setNavigation({[this] { ++settingsOpened; }});
        }
        return *presenter_;
    }
    bool presented() const { return runtime->workspace().state().projectBoardIsPresented.get(); }
    WindowLog& window(std::size_t index = 0) { return *panels.windows.at(index); }
    // False means either that the handler passed the event on or that no handler is installed.
    bool send(BoardInputEvent event) { return input.handler && input.handler(event); }

    void TearDown() override {
        // The presenter refers to the runtime and to this fixture's members, so it goes first.
        // Work it has left queued is then run while the application still exists.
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
    // Declared after the members it refers to, so that it is destroyed before them even if
    // TearDown has not reset it.
    std::unique_ptr<BoardMenuBarController> presenter_;
};

TEST(BoardStatusItemLookTest, LabelTooltipAndDot) {
    const AppVersion release{"2.1", "40"};
    struct Case {
        bool paused;
        std::optional<AppVersion> release;
        BoardStatusItemLook expected;
    };
    // A pause changes the flag and the accessibility label but not the tooltip, while a release
    // changes the dot, the label and the tooltip. The last case shows the order in the label when
    // both apply: the pause first, then the version.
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
    // The new look is delivered in a queued job, so without settling the last recorded look could
    // still be the one from before the pause.
    settle();
    EXPECT_TRUE(statusItem.shown.back().paused);
    EXPECT_EQ(statusItem.shown.back().accessibilityLabel, "Quorvane paused");
}

TEST_F(BoardPresenterTest, ToggleOpensUnderTheTrayAndATogglDuringTheFadePresentsTheSamePanelAgain) {
    launch();
    presenter().togglePanel();
    ASSERT_EQ(panels.windows.size(), 1u);
    // The icon's middle is at 900 + 12 = 912, and half the board's width less gives x 592. The
    // icon ends at y 28, and the 6-point gap gives y 34.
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
    // The closing delay is more than 250 ms, so after 100 ms the dismissed panel still exists and
    // can be brought back.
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
    // The message marks this one board. It would last 3 s and the test reopens after 270 ms, so
    // its absence later shows a new state and not an expired text.
    presenter().board()->update([](ProjectBoardState& s) { s.message = "kept only by this board"; });
    presenter().panel()->dismiss();
    presenter().panel()->dismiss();
    // The second dismissal finds the panel already on its way out and does not hide it again.
    EXPECT_EQ(window().hides, 1);
    advance(250ms);
    EXPECT_EQ(window().closes, 0);
    // Together the two advances place the close between 250 and 270 ms after the first dismissal.
    // The second dismissal must not produce another close.
    advance(20ms);
    EXPECT_EQ(window().closes, 1);
    EXPECT_EQ(presenter().panel(), nullptr);
    EXPECT_FALSE(presented());
    EXPECT_FALSE(statusItem.highlighted);
    // Closing also gives up the input handler, so a closed board no longer takes keys or presses.
    EXPECT_FALSE(input.handler);

    presenter().togglePanel();
    ASSERT_EQ(panels.windows.size(), 2u);
    EXPECT_EQ(presenter().board()->state().message, std::nullopt);
}

TEST_F(BoardPresenterTest, ReducedMotionOnlyFadesAndClosesSooner) {
    desktopAppearance.setReduceMotion(true);
    launch();
    presenter().togglePanel();
    // The start frame equals the final one: the 10-point drop is left out and the fade remains.
    EXPECT_EQ(window().presentations.back().startFrame, window().frame);
    EXPECT_EQ(window().presentations.back().animation, BoardAnimation::easeOut(0.16));
    presenter().panel()->dismiss();
    // With full motion the panel is still open 250 ms after a dismissal; with reduced motion 150
    // ms are enough to close it.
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
        // Closing and consuming are separate answers. A press on another application closes the
        // board and is still passed on, while Escape closes it and is swallowed.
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
        // The panel can still be dereferenced here, because a dismissal that the event has just
        // started leaves it in place until the delay has run out.
        EXPECT_EQ(presenter().panel()->isDismissing(), c.closes);
        advance(300ms);
        EXPECT_EQ(presenter().panel() == nullptr, c.closes);
        EXPECT_EQ(presented(), !c.closes);
        // A case that leaves the board open must end it by hand; otherwise the toggle of the next
        // case would close this board instead of opening a new one.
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
    // With a popover open, Escape leaves the board alone. The recorder has no popover to close, so
    // the test clears the flag itself before the second Escape.
    send(escape);
    EXPECT_FALSE(presenter().panel()->isDismissing());
    window().childPopup = false;
    send(escape);
    EXPECT_TRUE(presenter().panel()->isDismissing());
    advance(300ms);

    // Starting from another tab makes the later check for the general tab show a real change.
    router.setTab(SettingsTab::rules);
    presenter().togglePanel();
    BoardInputEvent comma{.kind = BoardInputEvent::Kind::keyDown,
                          .target = BoardInputEvent::Target::panel,
                          .key = BoardInputEvent::Key::comma,
                          .control = true,
                          .shift = true};
    // Shift is held as well, so the shortcut does not match: the key is passed on and no settings
    // open. The same event without Shift is taken.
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
    // Centred under the pointer the board would be at x 1580.5 and y 1007. It is held 8 points
    // inside the visible frame, which gives x 1920 - 8 - 640 = 1272 and y 1080 - 8 - 360 = 712.
    EXPECT_EQ(window().frame, Rect(1272, 712, 640, 360));
    // A second reopen while open presents the same board again.
    presenter().openBoard();
    EXPECT_EQ(panels.windows.size(), 1u);

    // A second presenter on the same recorders, but without navigation. A panel of its own would
    // raise the shared window count to 2.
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

// A tray that tells only the pointer of a click on its icon (a StatusNotifierItem's activation) in a panel
// at the top, as XFCE's 27-point panel on a 1366 × 768 screen: the board hangs 8 points inside the visible
// frame, below the panel, not over it; a second launch with the pointer there does the same.
TEST_F(BoardPresenterTest, APointerOnAPanelAtTheTopOpensTheBoardBelowThePanel) {
    PlatformScreen screen;
    screen.number = 1;
    screen.frame = Rect(0, 0, 1366, 768);
    screen.visibleFrame = Rect(0, 0, 1366, 741);
    screens.setScreens({screen});
    statusItem.icon.reset();
    launch();
    struct Case {
        const char* name;
        Point pointer;
        bool fromTray;
        Rect frame;
    };
    // The pointer counts as a 1 × 1 anchor, so x 683 gives 683.5 - 320 = 363.5. At x 1300 the
    // board would start at 980.5 and is held at 1366 - 8 - 640 = 718. On the panel, y is 27 + 8 =
    // 35; below it, at y 100, the board hangs at 100 + 1 + 6 = 107.
    const std::vector<Case> cases{
        {"the icon's middle", {683, 12}, true, Rect(363.5, 35, 640, 360)},
        {"the panel's top row, at the right", {1300, 3}, true, Rect(718, 35, 640, 360)},
        {"a second launch", {683, 12}, false, Rect(363.5, 35, 640, 360)},
        {"below the panel: under the pointer", {683, 100}, true, Rect(363.5, 107, 640, 360)},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        pointer.at = c.pointer;
        if (c.fromTray)
            presenter().togglePanel();
        else
            presenter().openBoard();
        // Each round waits until its panel has closed, so each opening makes one new window and
        // the case's index is also the window's index.
        ASSERT_EQ(panels.windows.size(), index + 1);
        EXPECT_EQ(window(index).frame, c.frame);
        presenter().panel()->dismiss();
        advance(300ms);
        ASSERT_EQ(presenter().panel(), nullptr);
    }
}

TEST_F(BoardPresenterTest, TheBoardFollowsTheDesktopAndTheAppearanceChoice) {
    launch();
    presenter().togglePanel();
    // One reference is kept throughout, so the changes below have to reach the board that is
    // already open and not a new one.
    ProjectBoardView& board = *presenter().board();
    EXPECT_TRUE(board.environment().reduceTransparency);  // no compositing manager yet
    EXPECT_FALSE(board.isDarkAppearance());
    desktopAppearance.set({.colorScheme = DesktopColorScheme::dark, .compositing = true});
    // A change of the desktop arrives in a queued job, whereas the application's own choice
    // further down takes effect in the same call.
    settle();
    EXPECT_TRUE(board.isDarkAppearance());
    EXPECT_FALSE(board.environment().reduceTransparency);
    appearance.set(AppearancePreference::light);
    // The desktop is still dark at this point, so the explicit light choice wins over it.
    EXPECT_FALSE(board.isDarkAppearance());
    EXPECT_EQ(presenter().boardPanelHeight(board), BoardMenuBarController::fullBoardHeight);
}

// A window of another application dragged by its title bar to the top centre. The screen has a 32-point
// panel along its top, so its notch area spans x 836–1084 and y -1–64; the board hangs from y 16.
class BoardExternalDragTest : public BoardPresenterTest {
protected:
    // Tests put the window back to (100, 100) before each press, because this point has to lie
    // inside it.
    static constexpr Point pressPoint{400, 110};  // on the title bar of a window at (100, 100)
    static constexpr Point topCentre{960, 20};

    // Reads frames as the application does, after `readDelay` of virtual time.
    static Task<WindowFrameTable> readAfter(VirtualClock& clock, Duration delay, BackgroundPool& pool,
                                            AccessibilityClient& accessibility,
                                            std::vector<WindowDescriptor> windows) {
        // The clock, the pool and the accessibility client are references and must outlive the
        // read; the window list is owned by the coroutine. With no delay the read starts without
        // waiting on the clock.
        if (delay > Duration{}) co_await clock.sleep(delay);
        Task<WindowFrameTable> read = readWindowFrames(pool, accessibility, std::move(windows));
        co_return co_await std::move(read);
    }

    // Launches until ready and follows external drags.
    void follow() {
        launch();
        // A failed assertion leaves this helper but not the calling test, and the drag sources are
        // then not set.
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        // The reader looks up readDelay at each call, so a test can slow down later reads after
        // following has begun.
        presenter().setExternalDragSources({&globalInput, &globalInput, nullptr, &desktop.windowList(),
                                            [this](std::vector<WindowDescriptor> windows) {
                                                return readAfter(clock, readDelay, pool,
                                                                 desktop.accessibility(), std::move(windows));
                                            }});
    }
    void press(Point at = pressPoint) {
        // The polled pointer and the event are given the same place. A test of a late press sets
        // the two apart by hand.
        pointer.at = at;
        globalInput.leftDown(at);
        settle();
    }
    // The pointer at `to`, the window manager moving `window` with it (by the press offset) or not.
    void dragTo(Point to, std::vector<AccessibilityElement> moving) {
        // The offset is that of the press in the window, 400 - 100 = 300 and 110 - 100 = 10, so a
        // drag to (700, 80) puts the window at (400, 70). Windows move before the event is sent,
        // so a read that the event causes already finds them moved.
        for (const auto& window : moving) desktop.moveWindow(window, {to.x - 300, to.y - 10});
        pointer.at = to;
        globalInput.leftDragged(to);
        settle();
    }
    // Ends whatever is left and lets the board close.
    void release(Point at) {
        globalInput.leftUp(at);
        settle();
        // Half a second is longer than the closing delay, so the next press starts without the old
        // panel.
        advance(500ms);
    }
    bool boardShown() const {
        // Only a board opened for placement counts, not one opened from the tray, and one that is
        // being dismissed counts as gone. The member is read directly so that asking does not
        // create a presenter.
        return presenter_ && presenter_->panel() && presenter_->panel()->isPlacementOnly() &&
               !presenter_->panel()->isDismissing();
    }
    // Records the board's drops (the board's own drop still runs).
    void recordDrops() {
        // Call this while the board is open, since a closed board leaves the drop empty, and once
        // per opening: a reopened board brings a drop of its own, and wrapping the same one twice
        // would record each drop twice. The old drop is copied into the closure before it is
        // replaced.
        auto& drag = *presenter().externalDrag();
        drag.drop = [this, board = drag.drop](const WindowIdentifier& window, Point at) {
            drops.emplace_back(window, at);
            if (board) board(window, at);
        };
    }

    SimGlobalInput globalInput;
    Duration readDelay{};
    std::vector<std::pair<WindowIdentifier, Point>> drops;
};

TEST_F(BoardExternalDragTest, WhatOpensTheBoardAtTheTopCentre) {
    // Two windows of one application, one over the other: both hold the press point.
    auto application = desktop.addApplication({.name = "Editor"});
    application.addWindow();
    application.addWindow();
    const AccessibilityElement front = application.window(0);
    const AccessibilityElement back = application.window(1);
    follow();
    struct Case {
        const char* name;
        std::function<void()> before;
        std::vector<AccessibilityElement> moving;
        bool opens;
        // Where the board's top edge hangs when it opens.
        double top = 16;
    };
    const std::vector<Case> cases{
        {"one window moved", [] {}, {front}, true},
        {"one window resized, not moved",
         [&] {
             // The window shrinks from 800 to 700 points wide and keeps its origin, so a change of
             // size alone must not pass for a drag.
             desktop.resizeWindow(front, {700, 600});
         },
         {},
         false},
        {"two windows moved", [] {}, {front, back}, false},
        {"no top panel: the board hangs from the top edge",
         [&] {
             PlatformScreen plain = screens.screens().front();
             plain.visibleFrame = plain.frame;
             screens.setScreens({plain});
         },
         {front},
         true,
         0},
        {"paused", [&] { runtime->setPaused(true); }, {front}, false},
        {"all windows minimised",
         [&] {
             desktop.setMinimized(front, true);
             desktop.setMinimized(back, true);
         },
         {front},
         false},
    };
    // One case replaces the screens, so the original list is kept and put back at the start of
    // each round.
    const auto screensBefore = screens.screens();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Frames, minimising, screens and pause are reset before the case makes its own change.
        // That change is settled before the press, so the press meets the state the case
        // describes.
        for (const auto& window : {front, back}) {
            desktop.configureWindow(window, [](SimWindow& w) {
                w.frame = Rect(100, 100, 800, 600);
                w.minimized = false;
            });
        }
        screens.setScreens(screensBefore);
        runtime->setPaused(false);
        settle();
        c.before();
        settle();
        press();
        // The window already follows the pointer here, but x 700 is left of the notch area and y
        // 80 is below it. Movement alone does not open the board.
        dragTo({700, 80}, c.moving);  // not yet in the notch area
        EXPECT_FALSE(boardShown());
        dragTo(topCentre, c.moving);
        EXPECT_EQ(boardShown(), c.opens);
        if (c.opens) {
            const WindowLog& log = window(panels.windows.size() - 1);
            EXPECT_TRUE(log.ignoresMouse);
            // The windows overlap at the press point, so the hash confirms that the one that moved
            // was chosen.
            EXPECT_EQ(presenter().externalDrag()->windowID()->accessibilityElementHash, front.hash());
            EXPECT_EQ(log.frame.origin, (Point{640, c.top}))
                << "hung from the notch, 16 points above the inset";
            ASSERT_EQ(log.reveals.size(), 1u);
            EXPECT_EQ(log.reveals[0].first.bodyTop, 24);
            EXPECT_FALSE(log.reveals[0].second) << "no compositing manager: the plain fade";
        }
        // The release is sent even when no board opened, so that the button is up before the next
        // case presses again.
        release(topCentre);
        EXPECT_FALSE(boardShown());
    }
}

// On a busy machine the windows' frames take long to read: the window manager has moved the dragged window
// off the pressed point before any read after the press answers. The drag starts from the windows as the
// press found them, on either of two displays side by side, whether or not the window system numbers its
// windows (without numbers, as discovery last read them).
class BoardExternalDragSlowReadTest : public BoardExternalDragTest,
                                      public ::testing::WithParamInterface<bool> {};

TEST_P(BoardExternalDragSlowReadTest, AWindowThatMovesBeforeItsFramesAnswerStillOpensTheBoard) {
    desktop.setWindowNumbersSupported(GetParam());
    auto application = desktop.addApplication({.name = "Editor"});
    application.addWindow();
    application.addWindow();
    const AccessibilityElement front = application.window(0);
    const AccessibilityElement back = application.window(1);
    follow();
    const PlatformScreen primary = screens.screens().front();
    PlatformScreen right = primary;
    right.frame = Rect(1920, 0, 1920, 1080);
    right.visibleFrame = right.frame;
    screens.setScreens({primary, right});
    // Slowed after the launch, so that becoming ready is not delayed. From here on, each such call
    // to the editor takes 50 ms.
    desktop.slowCalls({.kind = SimCallKind::copyAttributes, .pid = application.pid()}, 50ms, sleeper);
    struct Case {
        const char* name;
        Point to;
        std::vector<AccessibilityElement> moving;
        bool opens;
    };
    // The second display starts at x 1920 and is 1920 wide, so its top centre is at x 2880. It has
    // no panel along its top.
    const std::vector<Case> cases{
        {"the window under the pointer moved", topCentre, {front}, true},
        {"to the top centre of the display on the right", {2880, 10}, {front}, true},
        {"both windows under the pointer moved", topCentre, {front, back}, false},
        {"nothing moved: the press was inside the window", topCentre, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& window : {front, back})
            desktop.configureWindow(window, [](SimWindow& w) { w.frame = Rect(100, 100, 800, 600); });
        advance(1s);  // at rest, and seen so by discovery
        press();
        // The moved window now starts at x 1200 - 300 = 900, well to the right of the press at x
        // 400. A search of the present frames for the pressed point would miss it.
        dragTo({1200, 500}, c.moving);  // the moved window no longer holds the pressed point
        advance(150ms);                 // a read of both frames after the press would answer now
        dragTo(c.to, c.moving);
        advance(150ms);
        EXPECT_EQ(boardShown(), c.opens);
        // The second condition keeps a failed expectation from going on to dereference a window
        // that was not chosen.
        if (c.opens && boardShown()) {
            EXPECT_EQ(presenter().externalDrag()->windowID()->accessibilityElementHash, front.hash());
            EXPECT_NEAR(window(panels.windows.size() - 1).frame.midX(), c.to.x, 1)
                << "on the display reached";
        }
        release(c.to);
    }
}

// Bool() runs the test once with window numbers and once without, and the names keep the two apart
// in the results.
INSTANTIATE_TEST_SUITE_P(WindowNumbers, BoardExternalDragSlowReadTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Numbered" : "Unnumbered"; });

// On a busy machine the press reaches the board's thread late: the window manager may have moved the window
// with the pointer off the pressed point already, or not yet (the pointer is then over another window).
TEST_F(BoardExternalDragTest, APressHandledAfterTheWindowMovedStillOpensTheBoard) {
    auto application = desktop.addApplication({.name = "Editor"});
    application.addWindow();
    const AccessibilityElement editor = application.window(0);
    auto other = desktop.addApplication({.name = "Viewer"});
    other.addWindow();
    const AccessibilityElement viewer = other.window(0);
    follow();
    struct Case {
        const char* name;
        Point pointerAtPress;  // where the pointer is when the press is handled
        std::vector<AccessibilityElement> movedBeforePress;
        std::vector<AccessibilityElement> moving;  // with the pointer to the top centre
        bool opens;
    };
    // In the first case the window is already at (400, 290) when the press is handled, so it no
    // longer holds the pressed point at y 110. In the other two the pointer is inside the viewer,
    // which spans x 1300–1700 and y 700–1000; the editor opens the board if it moves afterwards,
    // and nothing opens if it stays.
    const std::vector<Case> cases{
        {"the window moved with the pointer", {700, 300}, {editor}, {editor}, true},
        {"the window manager moves the window later still", {1500, 900}, {}, {editor}, true},
        {"the pointer left the window, which stays", {1500, 900}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.configureWindow(editor, [](SimWindow& w) { w.frame = Rect(100, 100, 800, 600); });
        desktop.configureWindow(viewer, [](SimWindow& w) { w.frame = Rect(1300, 700, 400, 300); });
        advance(1s);
        for (const auto& window : c.movedBeforePress)
            desktop.moveWindow(window, {c.pointerAtPress.x - 300, c.pointerAtPress.y - 10});
        pointer.at = c.pointerAtPress;
        // The event carries the original pressed point while the polled pointer has moved on. The
        // window must be found from the event's point.
        globalInput.leftDown(pressPoint);
        settle();
        dragTo(topCentre, c.moving);
        EXPECT_EQ(boardShown(), c.opens);
        if (c.opens && boardShown()) {
            EXPECT_EQ(presenter().externalDrag()->windowID()->accessibilityElementHash, editor.hash());
        }
        release(topCentre);
    }
}

// With a second display below the primary one, the middle of the edge they share is no top centre: a
// window dragged down across it opens nothing, while the primary display's top centre still does.
TEST_F(BoardExternalDragTest, TheEdgeBetweenStackedDisplaysOpensNothing) {
    const auto dragged = addWindow();
    follow();
    const PlatformScreen primary = screens.screens().front();
    PlatformScreen below = primary;
    below.frame = Rect(0, -1080, 1920, 1080);  // the screens' bottom-left space: under the primary one
    below.visibleFrame = below.frame;
    screens.setScreens({primary, below});
    settle();
    // The displays meet at y 1080 in the top-left space, so the drag is checked 20 points above
    // the shared edge and 5 and 30 points below it, at the middle x of both.
    for (const Point across : {Point{960, 1060}, Point{960, 1085}, Point{960, 1110}}) {
        SCOPED_TRACE(across.y);
        desktop.configureWindow(dragged, [](SimWindow& w) { w.frame = Rect(100, 100, 800, 600); });
        settle();
        press();
        // The window moves well inside the primary display first, so it is already being dragged
        // when it reaches the edge.
        dragTo({960, 700}, {dragged});
        dragTo(across, {dragged});
        EXPECT_FALSE(boardShown());
        release(across);
    }
    desktop.configureWindow(dragged, [](SimWindow& w) { w.frame = Rect(100, 100, 800, 600); });
    settle();
    press();
    dragTo(topCentre, {dragged});
    EXPECT_TRUE(boardShown());
    release(topCentre);
}

// Once the board is open for a drag: what keeps it, what closes it and what reaches the drop.
TEST_F(BoardExternalDragTest, TheOpenBoardFollowsTheDragToItsEnd) {
    const auto dragged = addWindow();
    // With a compositing manager the board grows out of the notch and shrinks back into it.
    desktopAppearance.set({.compositing = true});
    follow();
    struct Case {
        const char* name;
        std::function<void()> script;
        // The number of drops expected by the end of the script, followed by whether the presenter
        // should still follow external drags after the board has closed.
        std::size_t drops;
        bool following;
    };
    const std::vector<Case> cases{
        {"down from the notch into the panel keeps it; the release drops once",
         [&] {
             // This is below the notch area, which ends at y 64, but inside the board's frame.
             // Once open, the board is held by its whole panel and not just by the notch.
             dragTo({960, 150}, {dragged});
             EXPECT_TRUE(boardShown());
             EXPECT_EQ(presenter().externalDrag()->screenPoint(), (Point{960, 150}));
             globalInput.leftUp({960, 150});
             settle();
             const WindowLog& log = window(panels.windows.size() - 1);
             EXPECT_TRUE(log.visible) << "on screen while it retracts";
             ASSERT_EQ(log.retracts.size(), 1u);
             // The recorder stays at the collapsed shape after an animated reveal, so that is
             // where a retraction from the current shape has to begin.
             EXPECT_EQ(log.retracts[0].start, log.reveals[0].first.collapsed) << "from the shape on screen";
             EXPECT_TRUE(presenter().panel()->isDismissing());
             EXPECT_FALSE(presenter().externalDrag()->windowID());
         },
         1, true},
        {"a side exit closes it; back at the top centre it opens again",
         [&] {
             // The panel ends at x 1280, so x 1500 is outside it. The button is still down, and
             // the remaining candidates let the same drag open the board again.
             dragTo({1500, 300}, {dragged});
             EXPECT_FALSE(boardShown());
             EXPECT_FALSE(presenter().dragCandidates().empty()) << "the candidates stay";
             dragTo(topCentre, {dragged});
             EXPECT_TRUE(boardShown());
             // The first recording went away with the closed board, so the drop of the reopened
             // one has to be wrapped anew.
             recordDrops();
             globalInput.leftUp(topCentre);
             settle();
         },
         1, true},
        {"Escape closes it and the release drops nothing",
         [&] {
             globalInput.keyDown(true);
             settle();
             EXPECT_FALSE(boardShown());
             globalInput.leftUp(topCentre);
             settle();
         },
         0, true},
        {"the preference turned off closes it and stops following",
         [&] {
             // Besides closing the board, this ends the following itself, which is why the case
             // expects false at the end. The next round turns the preference on again before it
             // presses.
             runtime->setNotchboardEnabled(false);
             settle();
             EXPECT_FALSE(boardShown());
             globalInput.leftUp(topCentre);
             settle();
         },
         0, false},
        {"a desktop switch cancels it",
         [&] {
             globalInput.switchDesktop();
             settle();
             EXPECT_FALSE(boardShown());
             globalInput.leftUp(topCentre);
             settle();
         },
         0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores what an earlier case may have changed: the preference, the window's place and
        // the recorded drops.
        runtime->setNotchboardEnabled(true);
        desktop.configureWindow(dragged, [](SimWindow& w) { w.frame = Rect(100, 100, 800, 600); });
        settle();
        drops.clear();
        press();
        dragTo(topCentre, {dragged});
        ASSERT_TRUE(boardShown());
        // Wrapped only after the board is known to be open, because its opening is what sets the
        // drop.
        recordDrops();
        c.script();
        EXPECT_EQ(drops.size(), c.drops);
        if (!drops.empty()) {
            EXPECT_EQ(drops[0].first.accessibilityElementHash, dragged.hash());
        }
        advance(500ms);
        EXPECT_EQ(presenter().panel(), nullptr) << "closed for good";
        EXPECT_EQ(presenter().isFollowingExternalDrags(), c.following);
        // Closing must clear the drop, including the recording wrapper around it, so that a later
        // release cannot reach a board that is gone.
        EXPECT_FALSE(presenter().externalDrag()->drop) << "no drop without a board";
    }
}

TEST_F(BoardExternalDragTest, AHoverCheckThatReturnsAfterACancelChangesNothing) {
    const auto dragged = addWindow();
    follow();
    press();
    // Set after the press has been handled, so the press finds its candidates without delay and
    // only the check at the top centre is left waiting.
    readDelay = 50ms;
    dragTo(topCentre, {dragged});
    // Taken while that check is still reading. Escape raises the generation, which marks the drag
    // that the check belongs to as over.
    const auto generation = presenter().dragGeneration();
    globalInput.keyDown(true);
    settle();
    EXPECT_GT(presenter().dragGeneration(), generation);
    // The 50 ms read finishes within this time. Its answer comes after the cancel and must not
    // create a panel window.
    advance(100ms);
    EXPECT_TRUE(panels.windows.empty());
    // A later check in the same drag still works: the press's candidates were dropped by Escape, so a new
    // press is needed.
    globalInput.leftUp(topCentre);
    settle();
    // Later reads answer without delay again, so the new drag can open the board with settling
    // alone.
    readDelay = {};
    desktop.configureWindow(dragged, [](SimWindow& w) { w.frame = Rect(100, 100, 800, 600); });
    press();
    dragTo(topCentre, {dragged});
    EXPECT_TRUE(boardShown());
    release(topCentre);
}

}  // namespace
}  // namespace quorvane::testing

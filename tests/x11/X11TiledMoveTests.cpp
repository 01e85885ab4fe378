#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QPointer>

#include "X11WindowQuery.h"
#include "X11WorkspaceRigPlatform.h"
#include "app/LayoutDragWiring.h"
#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutController.h"
#include "layout/WindowLayoutDrag.h"
#include "layout/WindowLayoutDragController.h"
#include "layout/WindowSnapPreviewSurface.h"
#include "observation/WindowObservationController.h"
#include "platform/x11/SystemGlobalInput.h"
#include "support/TemporaryFolder.h"
#include "ui/WindowSnapGhostPanelWidget.h"
#include "windows/WindowFrameReading.h"

// A tiled swap against a real server and window manager, in real time: the workspace controller over the
// layout pipeline, discovery and the frame restoration service.
namespace quorvane::x11test {
namespace {

using namespace std::chrono_literals;

Point centre(const Rect& rect) {
    return {rect.midX(), rect.midY()};
}

class X11TiledMove : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        rig_ = std::make_unique<testing::WorkspaceRig>(platform_.on(desktop_), temporary_.path(),
                                                       static_cast<std::int32_t>(::getpid()));
        layout_ = std::make_shared<ProjectLayoutController>(
            rig_->store, rig_->mutations, *rig_->discovery, rig_->frames, [this] { return displays_; },
            WindowEligibilityPolicy{static_cast<std::int32_t>(::getpid())}, sizeConstraints_,
            ProjectLayoutController::Environment{&desktop_.main(), &platform_.clock, &platform_.uuids});
        rig_->controller->setLayoutController(layout_);
    }
    void TearDown() override {
        // What the test left in flight (a scan, a restore, a debounced save) ends while the rig stands.
        platform_.quiesce();
        if (rig_)
            for (const std::string& reason : rig_->fatalReasons) ADD_FAILURE() << reason;
    }

    // A task that outlives the wait (a failed one) writes its outcome to what it shares, not to the stack.
    template <class T>
    std::optional<T> await(Task<T> task) {
        auto out = std::make_shared<std::optional<T>>();
        spawn(desktop_.main(), keep(std::move(task), out));
        EXPECT_TRUE(desktop_.waitUntil([&] { return out->has_value(); }, 60s));
        return *out;
    }
    void run(Task<void> task) {
        auto done = std::make_shared<bool>(false);
        spawn(desktop_.main(), finish(std::move(task), done));
        ASSERT_TRUE(desktop_.waitUntil([&] { return *done; }, 60s));
    }
    template <class T>
    static Task<void> keep(Task<T> task, std::shared_ptr<std::optional<T>> out) {
        *out = co_await std::move(task);
    }
    static Task<void> finish(Task<void> task, std::shared_ptr<bool> done) {
        co_await std::move(task);
        *done = true;
    }

    // The managed window titled so, assigned to the active project.
    WindowDescriptor assigned(const std::string& title) {
        std::optional<WindowDescriptor> found;
        for (int attempt = 0; attempt < 50 && !found; ++attempt) {
            desktop_.settle();
            const auto windows =
                await(rig_->discovery->refreshWindows()).value_or(std::vector<WindowDescriptor>{});
            for (const WindowDescriptor& window : windows)
                if (window.title == title && window.frame) found = window;
        }
        EXPECT_TRUE(found.has_value()) << title << " is not managed";
        if (!found) return {};
        EXPECT_FALSE(rig_->store.assignWindow(*found, ProjectID{"school"}, AssignmentOrigin::manual(),
                                              std::nullopt, {}));
        return *found;
    }

    void layOutSplit() {
        ProjectLayoutConfiguration split =
            ProjectLayoutConfiguration::defaultConfiguration(ProjectID{"school"});
        for (const auto& each : rig_->store.projectLayouts().get())
            if (each.projectID == split.projectID) split = each;
        split.preset = LayoutPreset::split;
        ASSERT_EQ(rig_->store.updateProjectLayout(split), std::nullopt);
        ProjectLayoutApplyRequest request;
        const auto laidOut = await(layout_->apply(std::move(request)));
        ASSERT_TRUE(laidOut && *laidOut);
    }

    Rect frameNow(const WindowDescriptor& window) {
        desktop_.settle();
        const auto windows =
            await(rig_->discovery->refreshWindows()).value_or(std::vector<WindowDescriptor>{});
        for (const WindowDescriptor& each : windows)
            if (each.id == window.id && each.frame) return *each.frame;
        ADD_FAILURE() << "no frame";
        return {};
    }

    // Openbox moves a window dragged by its title bar, as on an ordinary desktop.
    X11TestDesktop desktop_;
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
    std::unique_ptr<testing::WorkspaceRig> rig_;
    LayoutSizeConstraints sizeConstraints_;
    std::shared_ptr<ProjectLayoutController> layout_;
    // The rig's one 1280 × 800 screen, as display number 1.
    std::vector<LayoutDisplay> displays_{{1, Rect(0, 0, 1280, 800), Rect(0, 0, 1280, 800), {}}};
};

TEST_F(X11TiledMove, TwoXtermsSwapTilesAndTheSwapIsVerifiedWithinThreePoints) {
    ASSERT_NE(desktop_.startXterm("Left"), 0);
    ASSERT_NE(desktop_.startXterm("Right"), 0);
    run(rig_->recover());
    WindowDescriptor left = assigned("Left");
    WindowDescriptor right = assigned("Right");
    layOutSplit();
    Rect leftTile = frameNow(left);
    Rect rightTile = frameNow(right);
    // The split takes the windows in the order they were found, which a busy machine can turn round when
    // the second xterm maps first: `left` is the one in the left tile.
    if (rightTile.minX() < leftTile.minX()) {
        std::swap(left, right);
        std::swap(leftTile, rightTile);
    }
    ASSERT_LT(leftTile.minX(), rightTile.minX());

    const auto drag = rig_->controller->beginLayoutDrag(std::nullopt, centre(leftTile));
    ASSERT_TRUE(drag.has_value());
    EXPECT_EQ(drag->source.windowID, left.id);
    run(rig_->controller->completeLayoutDrag(*drag, true, centre(rightTile)));

    const auto& state = rig_->controller->state();
    EXPECT_EQ(state.lastLayoutDragMessage.get(), std::nullopt);
    EXPECT_FALSE(state.layoutDragRecoveryPending.get());
    const Rect leftNow = frameNow(left);
    const Rect rightNow = frameNow(right);
    EXPECT_NEAR(leftNow.minX(), rightTile.minX(), 3);
    EXPECT_NEAR(leftNow.minY(), rightTile.minY(), 3);
    EXPECT_NEAR(rightNow.minX(), leftTile.minX(), 3);
    EXPECT_NEAR(rightNow.minY(), leftTile.minY(), 3);
}

// Counts the previews the drag asked to show.
class CountingPresenter final : public WindowSnapPreviewPresenting {
public:
    void show(const WindowSnapPreview&, Point) override { ++shows; }
    void hide() override {}
    int shows = 0;
};

// The drag controller follows a real title-bar drag through the raw input events: the release exchanges
// the two windows; Escape while the button is down puts them back. Each test makes one drag on a fresh
// layout.
class X11TitleBarDrag : public X11TiledMove {
protected:
    void SetUp() override {
        X11TiledMove::SetUp();
        ASSERT_NE(desktop_.startXterm("Left"), 0);
        ASSERT_NE(desktop_.startXterm("Right"), 0);
        run(rig_->recover());
        left_ = assigned("Left");
        right_ = assigned("Right");
        layOutSplit();
        leftTile_ = frameNow(left_);
        rightTile_ = frameNow(right_);
        input_ = SystemGlobalInput::connect(desktop_.main(), desktop_.session().display(),
                                            desktop_.desktop().pointer(),
                                            static_cast<std::int32_t>(::getpid()), 2000ms);
        ASSERT_TRUE(input_);
        drag_ = WindowLayoutDragController::create(WindowObservationController::dragReleaseDelay,
                                                   {&desktop_.main(), &platform_.timers});
        BackgroundPool* pool = &platform_.pool;
        AccessibilityClient* accessibility = &desktop_.desktop().accessibility();
        connectLayoutDrag(
            *drag_, rig_->controller,
            [pool, accessibility](std::vector<WindowDescriptor> windows) {
                return readWindowFrames(*pool, *accessibility, std::move(windows));
            },
            desktop_.main());
        drag_->previewSurface = presenter_;
        drag_->setEventSources({input_.get(), input_.get(), nullptr});
        drag_->start();
    }
    void TearDown() override {
        if (drag_) drag_->stop();
        X11TiledMove::TearDown();
    }

    void xdotool(const std::vector<std::string>& arguments) {
        EXPECT_TRUE(desktop_.run("xdotool", arguments));
        desktop_.settle();
    }

    // Presses the title bar of the window at `from` until the workspace starts a drag; false when none
    // began.
    bool pressTitleBar(const Rect& from) {
        const int x = static_cast<int>(from.midX());
        const int y = static_cast<int>(from.minY()) + 8;
        for (int attempt = 0; attempt < 10; ++attempt) {
            xdotool({"mousemove", std::to_string(x), std::to_string(y)});
            xdotool({"mousedown", "1"});
            if (desktop_.waitUntil([&] { return drag_->pending().has_value(); }, 1s)) return true;
            xdotool({"mouseup", "1"});
        }
        return false;
    }

    // Drags from the title bar of the window at `from` towards `to` in relative steps (as a real mouse
    // moves: an absolute move warps the pointer without raw motion).
    void dragTowards(const Rect& from, Point to) {
        const int dx = static_cast<int>(to.x - from.midX()) / 8;
        const int dy = static_cast<int>(to.y - (from.minY() + 8)) / 8;
        for (int step = 1; step <= 8; ++step)
            xdotool({"mousemove_relative", "--", std::to_string(dx), std::to_string(dy)});
    }

    // Presses the title bar, drags towards `to`, presses Escape when asked, and releases; false when no
    // drag began.
    bool dragTitleBar(const Rect& from, Point to, bool escape) {
        if (!pressTitleBar(from)) return false;
        dragTowards(from, to);
        if (escape) xdotool({"key", "Escape"});
        xdotool({"mouseup", "1"});
        return true;
    }

    bool leftStandsAt(const Rect& tile) {
        return desktop_.waitUntil([&] { return std::abs(frameNow(left_).minX() - tile.minX()) <= 3; }, 20s);
    }

    WindowDescriptor left_;
    WindowDescriptor right_;
    Rect leftTile_;
    Rect rightTile_;
    std::unique_ptr<SystemGlobalInput> input_;
    std::shared_ptr<WindowLayoutDragController> drag_;
    std::shared_ptr<CountingPresenter> presenter_ = std::make_shared<CountingPresenter>();
};

TEST_F(X11TitleBarDrag, TheReleaseExchangesTheWindows) {
    ASSERT_TRUE(dragTitleBar(leftTile_, centre(rightTile_), false));
    EXPECT_GT(presenter_->shows, 0) << "previews were shown during the drag";
    EXPECT_TRUE(leftStandsAt(rightTile_)) << rectText(frameNow(left_));
    // The two windows are written one after the other; the second lands a moment later.
    EXPECT_TRUE(
        desktop_.waitUntil([&] { return std::abs(frameNow(right_).minX() - leftTile_.minX()) <= 3; }, 20s))
        << rectText(frameNow(right_));
}

TEST_F(X11TitleBarDrag, EscapeWhileTheButtonIsDownPutsTheWindowsBack) {
    ASSERT_TRUE(dragTitleBar(leftTile_, centre(rightTile_), true));
    EXPECT_TRUE(leftStandsAt(leftTile_)) << rectText(frameNow(left_));
    EXPECT_NEAR(frameNow(right_).minX(), rightTile_.minX(), 3);
}

// The one application object of the Qt ghost panels, on the given X server (a test process makes one
// session).
QApplication& qtApplicationOn(const std::string& display) {
    static std::string platform = "xcb";
    static std::string server = display;
    static char name[] = "quorvane_x11_tests";
    static char platformOption[] = "-platform";
    static char displayOption[] = "-display";
    static int argc = 5;
    static char* argv[] = {name, platformOption, platform.data(), displayOption, server.data(), nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// The drag's previews drawn by the Qt ghost panels, as the application draws them.
class X11GhostDrag : public X11TitleBarDrag {
protected:
    void SetUp() override {
        qtApplicationOn(desktop_.session().display());
        X11TitleBarDrag::SetUp();
        WindowListReading* windows = &desktop_.desktop().windowList();
        OverlayStacking* stacking = &desktop_.desktop().overlayStacking();
        drag_->previewSurface = std::make_shared<WindowSnapPreviewSurface>(
            [windows] { return readWindowServerWindows(*windows); },
            [this, stacking]() -> std::unique_ptr<WindowSnapGhostPanel> {
                auto panel = std::make_unique<WindowSnapGhostPanelWidget>(
                    stacking, [] { return WindowSnapGhostLook{}; });
                panels_.emplace_back(panel.get());
                return panel;
            });
    }

    // A ghost panel whose window the server shows now.
    std::optional<xcb_window_t> shownGhost(XQuery& x) {
        QCoreApplication::processEvents();
        for (const QPointer<WindowSnapGhostPanelWidget>& panel : panels_)
            if (panel && panel->isVisible() && x.viewable(static_cast<xcb_window_t>(panel->winId())))
                return static_cast<xcb_window_t>(panel->winId());
        return std::nullopt;
    }

    std::vector<QPointer<WindowSnapGhostPanelWidget>> panels_;
};

TEST_F(X11GhostDrag, GhostsAreUnmanagedNeverFocusedAndGoneAfterTheDrop) {
    XQuery x(desktop_.session().display());
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(pressTitleBar(leftTile_));
    dragTowards(leftTile_, centre(rightTile_));
    std::optional<xcb_window_t> ghost;
    ASSERT_TRUE(desktop_.waitUntil([&] { return (ghost = shownGhost(x)).has_value(); }, 20s));
    const auto attributes = x.attributes(*ghost);
    ASSERT_TRUE(attributes.has_value());
    EXPECT_TRUE(attributes->overrideRedirect);
    EXPECT_EQ(x.inputHint(*ghost), std::optional<bool>(false));
    EXPECT_NE(x.activeWindow(), std::optional<xcb_window_t>(*ghost));
    EXPECT_NE(x.focus(), *ghost);

    xdotool({"mouseup", "1"});
    EXPECT_TRUE(desktop_.waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !x.viewable(*ghost);
        },
        20s));
    EXPECT_NE(x.focus(), *ghost);
    EXPECT_TRUE(leftStandsAt(rightTile_)) << rectText(frameNow(left_));
}

// The screen's halves are two displays. The test client, alone on the left one, stops accepting sizes and is
// dragged onto the right one, where it cannot shrink into its tile: the move is rolled back.
TEST_F(X11TiledMove, AClientRefusingItsNewSizeRollsTheMoveBack) {
    displays_ = {{1, Rect(0, 0, 640, 800), Rect(0, 0, 640, 800), {}},
                 {2, Rect(640, 0, 640, 800), Rect(640, 0, 640, 800), {}}};
    const std::int32_t client = desktop_.startClient("Stiff");
    ASSERT_TRUE(desktop_.open(client, {"Stiff", Rect(100, 100, 400, 300)}).has_value());
    ASSERT_NE(desktop_.startXterm("Right", {"-geometry", "60x20+800+100"}), 0);
    run(rig_->recover());
    const WindowDescriptor stiff = assigned("Stiff");
    const WindowDescriptor right = assigned("Right");
    layOutSplit();
    const Rect stiffTile = frameNow(stiff);
    const Rect rightTile = frameNow(right);
    ASSERT_LT(stiffTile.maxX(), 641);
    ASSERT_GE(rightTile.minX(), 640);
    ASSERT_TRUE(desktop_.command(client, "refuse-resize\tStiff"));

    const auto drag = rig_->controller->beginLayoutDrag(std::nullopt, centre(stiffTile));
    ASSERT_TRUE(drag.has_value());
    run(rig_->controller->completeLayoutDrag(*drag, true, {640 + 160, 400}));

    const auto& state = rig_->controller->state();
    EXPECT_EQ(state.lastLayoutDragMessage.get(),
              "Couldn’t move: an app refused the requested size or position. Previous window positions were "
              "restored.");
    const Rect stiffNow = frameNow(stiff);
    const Rect rightNow = frameNow(right);
    EXPECT_NEAR(stiffNow.minX(), stiffTile.minX(), 3);
    EXPECT_NEAR(stiffNow.minY(), stiffTile.minY(), 3);
    EXPECT_NEAR(rightNow.minX(), rightTile.minX(), 3);
    EXPECT_NEAR(rightNow.size.width, rightTile.size.width, 24);
}

}  // namespace
}  // namespace quorvane::x11test

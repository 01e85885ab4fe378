#include <gtest/gtest.h>
#include <malloc.h>

#include <xcb/xcb.h>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/AppRuntimeSimFixture.h"
#include "display/DisplayInventoryController.h"
#include "platform/sim/SimDesktopAppearance.h"
#include "platform/sim/SimScreenListing.h"
#include "store/ProjectStore.h"
#include "store/StoreFixture.h"
#include "ui/ManualTweenClock.h"
#include "ui/QtDesktopCoordinates.h"
#include "ui/QtTestApplication.h"
#include "ui/board/BoardButton.h"
#include "ui/board/BoardControlSections.h"
#include "ui/board/BoardCrashReportTesting.h"
#include "ui/board/BoardSavedRecordViews.h"
#include "ui/board/BoardTileSections.h"
#include "ui/board/ProjectBoardWidget.h"
#include "ui/board/QtBoardPanelWindow.h"
#include "ui/board/QtBoardShell.h"
#include "ui/board/QtBoardStatusItem.h"
#include "ui/board/QtBoardTween.h"
#include "ui/models/AppearancePreference.h"
#include "ui/models/BoardExternalDrag.h"
#include "ui/models/SettingsRouter.h"

// The board's panel and root widget offscreen, over the whole application on the simulated desktop.
namespace quorvane::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps the heap; GCC ships no header for its interface.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// The bytes the program holds on its heap now.
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

struct FixedPointer final : PointerLocating {
    Point pointerLocation() override { return {400, 300}; }
};

class BoardPanelWidgetTest : public AppRuntimeSim {
protected:
    BoardPanelWidgetTest() {
        qtTestApplication();
        PlatformScreen screen;
        screen.number = 1;
        screen.frame = Rect(0, 0, 1920, 1080);
        screen.visibleFrame = Rect(0, 0, 1920, 1048);
        screens.setScreens({screen});
    }
    void TearDown() override {
        shell.reset();
        QCoreApplication::processEvents();
        AppRuntimeSim::TearDown();
    }

    QtBoardShell& open(BoardSectionWidgets sections = {}) {
        shell = std::make_unique<QtBoardShell>(
            QtBoardShell::Collaborators{*runtime, router, appearance, desktopAppearance, screens, pointer,
                                        clock, main},
            std::move(sections));
        shell->presenter().setNavigation({[this] { ++settingsOpened; }});
        shell->presenter().openBoard();
        QCoreApplication::processEvents();
        return *shell;
    }
    QtBoardPanelWidget& panelWidget() {
        return static_cast<QtBoardPanelWindow&>(shell->presenter().panel()->window()).widget();
    }
    ProjectBoardWidget* boardWidget() { return panelWidget().findChild<ProjectBoardWidget*>(); }
    // A miniature without caption in a 200-point column: the one display's visible shape 184 points wide.
    double miniatureHeight() const {
        const auto snapshot = runtime->collaborators().displayInventory->snapshot().get();
        if (!snapshot) return 0;
        const auto displays = snapshot->signature.drawableDisplays();
        if (displays.size() != 1 || !displays[0].visibleFrame) return 0;
        const Rect visible = *displays[0].visibleFrame;
        return visible.size.height * 184 / visible.size.width;
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&panelWidget(), &event);
    }
    // The panel's look saved beside the tests for a person to see; never compared.
    void grab(const char* name) {
        boardWidget()->rebuild();
        QCoreApplication::processEvents();
        boardWidget()->grab().save(QString("board-%1.png").arg(name));
    }

    SettingsRouter router;
    SimScreenListing screens;
    FixedPointer pointer;
    SimDesktopAppearance desktopAppearance{main};
    AppearancePreferenceSetting appearance{defaults};
    std::unique_ptr<QtBoardShell> shell;
    int settingsOpened = 0;
};

TEST_F(BoardPanelWidgetTest, ReopenShowsEveryProjectUnderThePointerAndEscapeClosesIt) {
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    open();
    ASSERT_NE(shell->presenter().panel(), nullptr);
    QtBoardPanelWidget& panel = panelWidget();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(globalRect(panel.geometry()), Rect(81, 307, 640, 360));
    ProjectBoardWidget* board = boardWidget();
    ASSERT_NE(board, nullptr);
    const auto tiles = board->findChildren<QWidget*>(QRegularExpression("^projectTile:"));
    EXPECT_EQ(tiles.size(), static_cast<qsizetype>(runtime->projectStore().projects().get().size()));
    for (const QWidget* tile : tiles) EXPECT_EQ(tile->width(), 200);
    // The board knows where its strip and columns are, in its own coordinates.
    ASSERT_TRUE(turnUntil([&] { return shell->presenter().board()->state().projectFrames.size() == 3; }));
    const ProjectBoardState& state = shell->presenter().board()->state();
    EXPECT_EQ(state.canvasFrame.minX(), 12);
    EXPECT_EQ(state.canvasFrame.size.width, 616);
    EXPECT_EQ(state.projectFrames.at(ProjectID{"development"}).minX(), 220);
    EXPECT_TRUE(runtime->workspace().state().projectBoardIsPresented.get());
    grab("light");

    press(Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(shell->presenter().panel()->isDismissing());
    advance(300ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(shell->presenter().panel(), nullptr);
    EXPECT_FALSE(runtime->workspace().state().projectBoardIsPresented.get());
}

TEST_F(BoardPanelWidgetTest, APressOutsideAltTabAndCtrlCommaEachCloseTheBoard) {
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    open();
    {
        const QPointF outside(-50, -50);
        QMouseEvent event(QEvent::MouseButtonPress, outside, panelWidget().mapToGlobal(outside),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&panelWidget(), &event);
        EXPECT_TRUE(shell->presenter().panel()->isDismissing());
        EXPECT_FALSE(runtime->workspace().state().projectBoardIsPresented.get());
    }
    shell->presenter().togglePanel();  // during the fade: the same board again
    EXPECT_TRUE(panelWidget().isVisible());
    press(Qt::Key_Tab, Qt::AltModifier);
    EXPECT_TRUE(shell->presenter().panel()->isDismissing());
    shell->presenter().togglePanel();
    press(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_TRUE(shell->presenter().panel()->isDismissing());
}

// Qt closes its popups when the application is deactivated, 400 ms after the focus went. A focus that went
// from the board that Escape hid, before a reopen showed the board again, leaves the board open; a focus
// that left the shown board closes it as a lost grab does.
TEST_F(BoardPanelWidgetTest, ADeactivationClosesTheBoardOnlyWhenTheFocusLeftTheShownBoard) {
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    // Hands the widget an X event as the toolkit's connection delivers it.
    struct NativeEvents : QWidget {
        using QWidget::nativeEvent;
    };
    const auto focusLeft = [](QWidget& widget) {
        xcb_focus_out_event_t event{};
        event.response_type = XCB_FOCUS_OUT;
        event.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
        qintptr result = 0;
        (widget.*&NativeEvents::nativeEvent)("xcb_generic_event_t", &event, &result);
    };
    for (const bool leftShownBoard : {false, true}) {
        SCOPED_TRACE(leftShownBoard);
        open();
        focusLeft(panelWidget());
        press(Qt::Key_Escape);
        ASSERT_FALSE(panelWidget().isVisible());
        focusLeft(panelWidget());
        shell->presenter().openBoard();
        ASSERT_TRUE(panelWidget().isVisible());
        if (leftShownBoard) focusLeft(panelWidget());

        QEvent deactivation(QEvent::ApplicationDeactivate);
        QCoreApplication::sendEvent(qApp, &deactivation);
        QCoreApplication::processEvents();
        EXPECT_EQ(panelWidget().isVisible(), !leftShownBoard);
        EXPECT_EQ(shell->presenter().panel()->isDismissing(), leftShownBoard);
        EXPECT_EQ(runtime->workspace().state().projectBoardIsPresented.get(), !leftShownBoard);
        shell.reset();
        QCoreApplication::processEvents();
    }
}

TEST_F(BoardPanelWidgetTest, SectionsComeFromTheirOwnersAndTheLooksAreGrabbed) {
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    BoardSectionWidgets sections;
    int bars = 0;
    sections.controlBar = [&](ProjectBoardView&, QWidget* parent) {
        ++bars;
        auto* bar = new QLabel("control bar", parent);
        bar->setObjectName("controlBar");
        return bar;
    };
    open(std::move(sections));
    ASSERT_NE(boardWidget()->findChild<QLabel*>("controlBar"), nullptr);
    ProjectBoardView& board = *shell->presenter().board();
    // A change of the board's own state that does not change the layout repaints without a rebuild.
    const int rebuilds = boardWidget()->rebuildCount();
    board.update([](ProjectBoardState& s) { s.highlightedWindow = WindowIdentifier{1, 2}; });
    QCoreApplication::processEvents();
    EXPECT_EQ(boardWidget()->rebuildCount(), rebuilds);
    board.update([](ProjectBoardState& s) { s.message = "The window could not be moved."; });
    board.update([](ProjectBoardState& s) { s.working = true; });
    QCoreApplication::processEvents();
    EXPECT_EQ(boardWidget()->rebuildCount(), rebuilds + 1);
    const auto* message = boardWidget()->findChild<QLabel*>("boardMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "The window could not be moved.");
    grab("message");

    appearance.set(AppearancePreference::dark);
    grab("dark");
    runtime->permission().update(AccessibilityPermissionController::Status::notTrusted, "test");
    grab("no-permission");
    EXPECT_GE(bars, 1);

    // A placement-only board shows the strip alone: no control bar, no message.
    runtime->permission().update(AccessibilityPermissionController::Status::trusted, "test");
    shell->presenter().showPanel(Rect(400, 300, 1, 1), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(boardWidget()->findChild<QLabel*>("controlBar"), nullptr);
    EXPECT_EQ(boardWidget()->findChild<QLabel*>("boardMessage"), nullptr);
    // It rises 16 points into the 32-point top panel, and its padding grows by as much; the strip is as tall
    // as its tallest miniature, so every miniature (the drop targets) is shown whole.
    const auto tiles = boardWidget()->findChildren<QWidget*>(QRegularExpression("^projectTile:"));
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(panelWidget().height(), static_cast<int>(miniatureHeight() + 72 + 8 + 16));
    grab("placement-only");
}

// The placement-only board takes its height from the miniatures: the displays' shape at the column's inner
// width (184 of 200 points) plus 72, not a fixed 168.
TEST_F(BoardPanelWidgetTest, APlacementOnlyBoardIsAsTallAsItsTallestMiniature) {
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    const double miniature = miniatureHeight();
    ASSERT_GT(miniature, 0);
    open();
    shell->presenter().showPanel(Rect(400, 300, 1, 1), true);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(shell->presenter().boardPanelHeight(*shell->presenter().board()), miniature + 72);
    EXPECT_NE(miniature + 72, 168);
}

// A window dragged in from another application rests near an edge of a placement-only board's strip of
// five projects: every 0.45 s one more column comes in on that side, until the last or the first.
TEST_F(BoardPanelWidgetTest, AWindowDraggedInRestingNearAnEdgeScrollsTheStripAColumnAtATime) {
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    std::vector<VirtualProject> projects = runtime->projectStore().projects().get();
    for (int extra = 0; extra < 2; ++extra) {
        VirtualProject project = projects.back();
        project.id = ProjectID{"extra" + std::to_string(extra)};
        project.name = "Extra " + std::to_string(extra);
        project.shortcut.reset();
        project.sortOrder += 1;
        projects.push_back(project);
    }
    runtime->projectStore().setProjects(projects);
    open();
    shell->presenter().showPanel(Rect(400, 300, 1, 1), true);
    QCoreApplication::processEvents();
    ProjectBoardView& board = *shell->presenter().board();
    ASSERT_TRUE(turnUntil([&] { return board.state().projectFrames.size() == 5; }));
    auto* strip = boardWidget()->findChild<QScrollArea*>("boardStrip");
    ASSERT_NE(strip, nullptr);
    QScrollBar* bar = strip->horizontalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    const auto tileRight = [&](int index) {
        const auto name = QString::fromStdString("projectTile:" + projects[index].id.rawValue);
        const QWidget* tile = strip->widget()->findChild<QWidget*>(name);
        return tile->geometry().right() + 1 - strip->viewport()->width();
    };
    const auto tileLeft = [&](int index) {
        const auto name = QString::fromStdString("projectTile:" + projects[index].id.rawValue);
        return strip->widget()->findChild<QWidget*>(name)->x();
    };
    const auto screenPoint = [&](double x) {
        const Rect canvas = board.state().canvasFrame;
        return globalPoint(
            boardWidget()->mapToGlobal(QPoint(static_cast<int>(x), static_cast<int>(canvas.midY()))));
    };
    const auto wait = [&](Duration span) {
        advance(span);
        QCoreApplication::processEvents();
    };

    const Rect canvas = board.state().canvasFrame;
    const auto drag = board.externalDrag();
    drag->setWindowID(WindowIdentifier{4242, 1});
    drag->setScreenPoint(screenPoint(canvas.maxX() - 40));  // not near enough
    wait(1s);
    EXPECT_EQ(bar->value(), 0);
    drag->setScreenPoint(screenPoint(canvas.maxX() - 10));
    wait(440ms);
    EXPECT_EQ(bar->value(), 0);
    wait(10ms);
    EXPECT_EQ(bar->value(), tileRight(3)) << "the fourth column came in at the right edge";
    drag->setScreenPoint(screenPoint(canvas.maxX() - 12));  // the pointer moved: the wait begins again
    wait(440ms);
    EXPECT_EQ(bar->value(), tileRight(3));
    wait(10ms);
    EXPECT_EQ(bar->value(), tileRight(4));
    wait(1s);
    EXPECT_EQ(bar->value(), tileRight(4)) << "the last column is shown";

    drag->setScreenPoint(screenPoint(canvas.minX() + 10));
    wait(450ms);
    EXPECT_EQ(bar->value(), tileLeft(1));
    drag->setWindowID(std::nullopt);  // the drag ended
    wait(1s);
    EXPECT_EQ(bar->value(), tileLeft(1));
}

TEST(BoardStatusItemIconTest, DrawnGlyphWithTheAnnouncementDot) {
    qtTestApplication();
    const QImage plain =
        boardStatusItemIcon({false, false, "Quorvane", "Quorvane projects"}).pixmap(32).toImage();
    const QImage dotted =
        boardStatusItemIcon({false, true, "Quorvane", "Quorvane projects"}).pixmap(32).toImage();
    // The glyph is dark inside a light outline, and the panel shows through elsewhere; the dot fills the
    // top-right corner, dark inside a light ring that parts it from the glyph.
    int dark = 0, light = 0, clear = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb pixel = plain.pixel(x, y);
            if (qAlpha(pixel) == 0) ++clear;
            if (qAlpha(pixel) == 255 && qGray(pixel) < 60) ++dark;
            if (qAlpha(pixel) == 255 && qGray(pixel) > 230) ++light;
        }
    EXPECT_GT(dark, 60);
    EXPECT_GT(light, 60);
    EXPECT_GT(clear, 200);
    EXPECT_EQ(qAlpha(dotted.pixel(25, 7)), 255);
    EXPECT_LT(qGray(dotted.pixel(25, 7)), 60);
    EXPECT_EQ(qAlpha(dotted.pixel(18, 12)), 255);
    EXPECT_GT(qGray(dotted.pixel(18, 12)), 230);
    plain.save("tray-icon.png");
}

}  // namespace
}  // namespace quorvane::testing

namespace quorvane::testing {
namespace {

TEST_F(BoardPanelWidgetTest, EscapeClosesAPopoverOfTheBoardFirstThenTheBoard) {
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    open();
    QMenu popover(&panelWidget());
    popover.addAction("Move to display");
    popover.popup(panelWidget().mapToGlobal(QPoint(100, 100)));
    ASSERT_TRUE(turnUntil([&] { return QApplication::activePopupWidget() == &popover; }));
    press(Qt::Key_Escape);
    EXPECT_FALSE(shell->presenter().panel()->isDismissing());
    popover.close();
    ASSERT_TRUE(turnUntil([&] { return QApplication::activePopupWidget() != &popover; }));
    press(Qt::Key_Escape);
    EXPECT_TRUE(shell->presenter().panel()->isDismissing());
}

TEST_F(BoardPanelWidgetTest, BoardButtonsFollowTheBoardsPreservedLookAndTheirOwnState) {
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    open();
    ProjectBoardView& board = *shell->presenter().board();
    BoardButton toolbar(&board, false, true);
    toolbar.setSymbol(BoardSymbol::gearshape);
    EXPECT_GE(toolbar.sizeHint().height(), 28);
    toolbar.setEnabled(false);
    EXPECT_EQ(toolbar.look().opacity, 0.4);
    // A short board operation keeps disabled controls at full strength.
    board.update([](ProjectBoardState& s) { s.working = true; });
    EXPECT_TRUE(board.preservesControlAppearance());
    EXPECT_EQ(toolbar.look().opacity, 1);
    board.update([](ProjectBoardState& s) { s.working = false; });

    BoardButton bordered(&board, true, false);
    bordered.setText("Arrange");
    EXPECT_EQ(bordered.look().fillOpacity, 0.035);
    bordered.setDown(true);
    EXPECT_EQ(bordered.look().fillOpacity, 0.12);
    EXPECT_EQ(bordered.look().scale, 0.97);
    bordered.setDown(false);

    // A hover springs the fill and the scale from what is drawn and settles at the hovered look.
    ManualTweenClock clock;
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(&bordered, &enter);
    EXPECT_EQ(bordered.shownFill().target(), 0.07);
    EXPECT_EQ(bordered.shownFill().value(), 0.035);
    clock.advance(0.05);
    EXPECT_GT(bordered.shownScale().value(), 1);
    clock.advance(1);
    EXPECT_EQ(bordered.shownFill().value(), 0.07);
    EXPECT_EQ(bordered.shownScale().value(), 1.015);
}

// Windows the toolkit shows while it is watched, the open board's panel and its popups aside: a window of
// the application shown while the board is open makes the toolkit close the board, as every popup.
class ShownWindows final : public QObject {
public:
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    ShownWindows(const ShownWindows&) = delete;
    ShownWindows& operator=(const ShownWindows&) = delete;

    std::vector<std::string> names;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        if (auto* widget = qobject_cast<QWidget*>(object);
            widget != nullptr && widget->isWindow() && widget->windowType() != Qt::Popup)
            names.push_back(typeid(*widget).name());
        return false;
    }
};

// The board as a second launch opens it, with the sections the application gives it, over a tile that
// lists a saved window that is not open and a notice of a crash report: no section shows as a window of
// its own, and a rebuild while the board is open (the workspace changes under it) leaves it open.
TEST_F(BoardPanelWidgetTest, NoSectionShowsAsAWindowAndTheOpenBoardStaysOpenThroughARebuild) {
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    ProjectStore& store = runtime->projectStore();
    const WindowDescriptor saved = makeWindow(777, 1);
    ASSERT_EQ(store.assignWindow(saved, pid("school"), AssignmentOrigin::manual(), std::nullopt, {}),
              std::nullopt);
    store.unbindWindow(saved.id);
    CrashReportCenter* center = runtime->collaborators().crashReports;
    ASSERT_NE(center, nullptr);
    center->refresh();  // the first look starts the acknowledgement now
    crashReports->reports.push_back(
        {{"crash", WallTime{clock.wallNow().secondsSinceReferenceDate + 60}}, crashReportOfThisBuild()});
    center->refresh();
    settle();  // the reports are read on the background pool
    ASSERT_TRUE(center->pending());
    BoardSectionWidgets sections;
    addTileSections(sections);
    addBoardControlSections(sections, {appearance, {}, [] {}});
    ShownWindows shown;
    open(std::move(sections));
    ASSERT_TRUE(panelWidget().isVisible());
    const auto children = boardWidget()->findChildren<QWidget*>();
    ASSERT_TRUE(std::any_of(children.begin(), children.end(), [](QWidget* child) {
        return dynamic_cast<BoardSavedRecordList*>(child) != nullptr && !child->isHidden();
    }));

    boardWidget()->rebuild();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panelWidget().isVisible());
    EXPECT_FALSE(shell->presenter().panel()->isDismissing());
    EXPECT_TRUE(runtime->workspace().state().projectBoardIsPresented.get());
    EXPECT_EQ(shown.names, std::vector<std::string>{});
}

// Each opening draws the board's controls and window cards anew; what it drew does not stay behind once it
// closed (the icons' pixmaps stayed in the application's pixmap cache, about 30 KB an opening here). The
// bound leaves room for the 8 KB or so an opening that this rig keeps besides.
TEST_F(BoardPanelWidgetTest, OpeningTheBoardAgainAndAgainLeavesNoDrawnIconsBehind) {
    for (const char* title : {"school one", "school two", "notes"}) addSoloWindow(title);
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    putWindowsByTitle(ProjectID{"school"}, ProjectID{"development"});
    BoardSectionWidgets sections;
    addTileSections(sections);
    addBoardControlSections(sections, {appearance, {}, [] {}});
    open(std::move(sections));
    const auto closeAndOpen = [&] {
        press(Qt::Key_Escape);
        advance(300ms);
        QCoreApplication::processEvents();
        shell->presenter().openBoard();
        QCoreApplication::processEvents();
        panelWidget().grab();
    };
    // The first openings fill what is kept for good: fonts, styles, the icons drawn once.
    for (int opening = 0; opening < 5; ++opening) closeAndOpen();
    const std::size_t warm = heapInUse();
    for (int opening = 0; opening < 30; ++opening) closeAndOpen();
    const std::size_t end = heapInUse();
    EXPECT_LT(end > warm ? end - warm : 0, 512u * 1024) << "from " << warm << " to " << end << " bytes";
}

}  // namespace
}  // namespace quorvane::testing

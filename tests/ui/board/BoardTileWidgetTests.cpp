#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include "app/AppRuntimeSimFixture.h"
#include "store/ProjectStore.h"
#include "ui/QtTestApplication.h"
#include "ui/board/BoardStatusWidgets.h"
#include "ui/board/BoardTileSections.h"
#include "ui/board/ProjectBoardWidget.h"
#include "ui/board/ProjectTileWidget.h"
#include "ui/board/UnassignedWindowsWidgets.h"
#include "ui/board/WindowCardList.h"
#include "ui/models/ProjectBoardView.h"
#include "ui/models/SettingsRouter.h"
#include "windows/WindowDiscoveryController.h"

// The board's tiles, window cards, Unassigned column, access prompt and busy row offscreen, over the whole
// application on the simulated desktop in virtual time.
namespace quorvane::testing {
namespace {

class BoardTileWidgetTest : public AppRuntimeSim {
protected:
    BoardTileWidgetTest() { qtTestApplication(); }
    void TearDown() override {
        root.reset();
        board.reset();
        QCoreApplication::processEvents();
        AppRuntimeSim::TearDown();
    }

    void launchReady() {
        launch();
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    }
    AccessibilityElement addAppWindow(const std::string& title, SimWindow window = {}) {
        window.title = title;
        SimApplication application;
        application.name = "App " + title;
        application.identifier = "org.example." + title;
        return addWindow(std::move(window), std::move(application));
    }
    void listWindows() {
        runtime->discovery().refresh(true);
        advance(1s);
    }
    WindowDescriptor listed(const std::string& title) {
        for (const WindowDescriptor& window : runtime->discovery().windows().get())
            if (window.title == title) return window;
        ADD_FAILURE() << "no listed window " << title;
        return {};
    }
    void assign(const std::string& title, std::optional<ProjectID> project) {
        run(assignTask(*runtime, listed(title), std::move(project)));
        advance(1s);
    }
    static Task<void> assignTask(AppRuntimeController& runtime, WindowDescriptor window,
                                 std::optional<ProjectID> project) {
        const auto failure = co_await runtime.workspace().assignWindow(std::move(window), std::move(project));
        EXPECT_FALSE(failure.has_value());
    }

    void show(WindowActionsContent actionsContent = {}) {
        board = std::make_unique<ProjectBoardView>(*runtime, router, std::nullopt, false, false, nullptr);
        BoardSectionWidgets sections;
        addTileSections(sections, {}, std::move(actionsContent));
        root = std::make_unique<ProjectBoardWidget>(*board, std::move(sections));
        root->resize(640, 420);
        root->show();
        pump();
    }
    // The event loop's pending work, then the main executor's, twice over.
    void pump() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            settle();
        }
        QCoreApplication::processEvents();
    }
    // Widgets of a type under the root; the board's own widget types carry no meta-object, so they are
    // told apart by their dynamic type.
    template <class T>
    std::vector<T*> all() {
        std::vector<T*> found;
        for (QWidget* widget : root->findChildren<QWidget*>())
            if (auto* each = dynamic_cast<T*>(widget); each != nullptr && !each->isHidden())
                found.push_back(each);
        return found;
    }
    template <class T>
    T* one() {
        const auto found = all<T>();
        return found.empty() ? nullptr : found.front();
    }
    ProjectTileHeader* header(const std::string& name) {
        for (auto* each : all<ProjectTileHeader>())
            if (each->accessibleName() == QString::fromStdString(name)) return each;
        ADD_FAILURE() << "no header " << name;
        return nullptr;
    }
    WindowCardWidget* card(const std::string& title) {
        for (auto* each : all<WindowCardWidget>())
            if (each->window().title == title) return each;
        ADD_FAILURE() << "no card " << title;
        return nullptr;
    }
    static void click(QWidget* widget) {
        const QPointF centre = QRectF(widget->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, widget->mapToGlobal(centre), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }
    static bool key(QWidget* widget, int code) {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
        return event.isAccepted();
    }
    void grab(const char* name) {
        pump();
        root->grab().save(QString("board-tiles-%1.png").arg(name));
    }

    SettingsRouter router;
    std::unique_ptr<ProjectBoardView> board;
    std::unique_ptr<ProjectBoardWidget> root;
    const ProjectID school{"school"};
    const ProjectID development{"development"};
};

TEST_F(BoardTileWidgetTest, AHeaderClickSwitchesAndTheHeaderSaysWhichProjectIsActive) {
    launchReady();
    show();
    ProjectTileHeader* target = header("Development");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->accessibleDescription(), "Inactive project");
    EXPECT_EQ(target->toolTip(), "Switch to Development");
    EXPECT_EQ(header("School")->accessibleDescription(), "Active project");
    grab("light");

    click(target);
    advance(2s);
    pump();
    EXPECT_EQ(runtime->projectStore().activeProjectID().get(), development);
    EXPECT_EQ(header("Development")->accessibleDescription(), "Active project");
    EXPECT_EQ(header("School")->accessibleDescription(), "Inactive project");

    // While an operation of the board runs the headers are disabled: a click switches nothing.
    board->update([](ProjectBoardState& state) { state.working = true; });
    pump();
    click(header("School"));
    advance(2s);
    EXPECT_EQ(runtime->projectStore().activeProjectID().get(), development);
    board->update([](ProjectBoardState& state) { state.working = false; });
}

TEST_F(BoardTileWidgetTest, ReturnAndSpaceFocusAWindowUnlessItsCardIsDisabled) {
    const AccessibilityElement first = addAppWindow("first");
    const AccessibilityElement second = addAppWindow("second");
    launchReady();
    listWindows();
    for (const char* title : {"first", "second"}) assign(title, school);
    show();

    struct Case {
        const char* title;
        int key;
        AccessibilityElement focusedBefore;
        bool working;
        bool focuses;
    };
    for (const Case& c : {Case{"first", Qt::Key_Return, second, false, true},
                          Case{"second", Qt::Key_Space, first, false, true},
                          Case{"second", Qt::Key_Return, first, true, false}}) {
        SCOPED_TRACE(::testing::Message() << c.title << " working " << c.working);
        desktop.focusWindow(c.focusedBefore);
        advance(1s);
        board->update([&](ProjectBoardState& state) { state.working = c.working; });
        pump();
        WindowCardWidget* target = card(c.title);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->focusPolicy() != Qt::NoFocus, c.focuses);
        EXPECT_EQ(key(target, c.key), c.focuses) << "a key the card cannot use passes on";
        advance(2s);
        if (c.focuses) {
            EXPECT_EQ(desktop.frontmostPid(), listed(c.title).processIdentifier);
        }
    }
    board->update([](ProjectBoardState& state) { state.working = false; });
    pump();
    EXPECT_EQ(card("second")->accessibleDescription(), "Focus this window");
    EXPECT_EQ(card("second")->actionsButton()->accessibleName(), "Window actions for second");
    const QString help = card("second")->toolTip();
    EXPECT_TRUE(help.startsWith("App second: second")) << help.toStdString();
    EXPECT_TRUE(help.endsWith("Click to focus. Drag to move between projects, or use the … button for more."))
        << help.toStdString();
}

TEST_F(BoardTileWidgetTest, OneActionsPopoverAtATimeAndItsDismissalClearsTheBoardsName) {
    addAppWindow("a");
    addAppWindow("b");
    launchReady();
    listWindows();
    assign("a", school);
    assign("b", school);
    int built = 0;
    show([&built](ProjectBoardView&, const WindowDescriptor& window) -> QWidget* {
        ++built;
        return new QLabel(QString::fromStdString(window.title.value_or("")));
    });
    card("a")->actionsButton()->click();
    pump();
    EXPECT_EQ(board->state().actionsWindow, listed("a").id);
    card("b")->actionsButton()->click();
    pump();
    EXPECT_EQ(board->state().actionsWindow, listed("b").id);
    EXPECT_EQ(built, 2);
    const auto popovers = [] {
        int visible = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "windowActionsPopover" && widget->isVisible()) ++visible;
        return visible;
    };
    EXPECT_EQ(popovers(), 1);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "windowActionsPopover" && widget->isVisible()) widget->close();
    pump();
    EXPECT_EQ(board->state().actionsWindow, std::nullopt);
    EXPECT_EQ(popovers(), 0);
}

TEST_F(BoardTileWidgetTest, UnassignedWindowsShowInTheirColumnAndTheRowCountsThem) {
    addAppWindow("loose one");
    addAppWindow("loose two");
    launchReady();
    listWindows();
    assign("loose one", std::nullopt);
    assign("loose two", std::nullopt);
    show();
    auto* shortcut = one<UnassignedShortcutWidget>();
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->button()->text(), "Unassigned (2)");
    EXPECT_EQ(shortcut->button()->toolTip(), "Show unassigned windows");
    auto* column = one<UnassignedColumnWidget>();
    ASSERT_NE(column, nullptr);
    ASSERT_EQ(column->cards()->cards().size(), 2u);
    EXPECT_EQ(column->cards()->cards()[0]->window().title, "loose one");
    grab("unassigned");

    assign("loose one", school);
    pump();
    EXPECT_EQ(one<UnassignedShortcutWidget>()->button()->text(), "Unassigned (1)");
}

TEST_F(BoardTileWidgetTest, WithoutTrustThePromptStandsInAndCheckAgainBringsTheStripBack) {
    desktop.setTrusted(false);
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::waitingForAccessibility()));
    show();
    auto* prompt = one<BoardAccessPromptWidget>();
    ASSERT_NE(prompt, nullptr);
    grab("no-permission");
    desktop.setTrusted(true);
    prompt->checkAgainButton()->click();
    pump();
    EXPECT_EQ(one<BoardAccessPromptWidget>(), nullptr);
    EXPECT_FALSE(all<ProjectTileWidget>().empty());
    EXPECT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    advance(1s);  // the runtime's own trust re-check after the change
}

TEST_F(BoardTileWidgetTest, TheBusyRowShowsAfterTheDelayWithWhatRuns) {
    launchReady();
    show();
    board->update([](ProjectBoardState& state) { state.working = true; });
    pump();
    EXPECT_EQ(one<BoardBusyStatusWidget>(), nullptr);
    advance(400ms);
    pump();
    auto* busy = one<BoardBusyStatusWidget>();
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(busy->text(), "Updating workspace…");
    grab("busy");
    board->update([](ProjectBoardState& state) { state.working = false; });
    pump();
    EXPECT_FALSE(board->state().showsBusyFeedback);
}

}  // namespace
}  // namespace quorvane::testing

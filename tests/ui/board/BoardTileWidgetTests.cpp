/*
 * Sends synthetic Qt events to the board's widgets and reads the outcome from the widgets, from
 * the board's state, and from the simulated desktop or project store behind them. A test adds its
 * simulated windows, launches, lists and assigns them, and then calls show(), which builds the
 * board and its root widget. Operations run in virtual time, so a test advances the clock to let
 * them finish and then pumps the event loop so that the widgets catch up. Helpers look widgets up
 * by type, name or title in the tree as it stands at that moment.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "store/ProjectStore.h"
#include "store/StoreFixture.h"
#include "support/TemporaryFolder.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/LiteralTextChecks.h"
#include "ui/ManualTweenClock.h"
#include "ui/QtTestApplication.h"
#include "ui/board/BoardDragPreviewCard.h"
#include "ui/board/BoardHoverDiscButton.h"
#include "ui/board/BoardPointerSurface.h"
#include "ui/board/BoardSavedRecordViews.h"
#include "ui/board/BoardStatusWidgets.h"
#include "ui/board/BoardTileMiniature.h"
#include "ui/board/BoardTileSections.h"
#include "ui/board/ProjectBoardWidget.h"
#include "ui/board/ProjectSpatialPreviewWidget.h"
#include "ui/board/ProjectTileWidget.h"
#include "ui/board/QtBoardTween.h"
#include "ui/board/UnassignedWindowsWidgets.h"
#include "ui/board/WindowCardList.h"
#include "ui/models/BoardDragAndDrop.h"
#include "ui/models/BoardLayoutPicker.h"
#include "ui/models/ProjectBoardView.h"
#include "ui/models/SettingsRouter.h"
#include "ui_models/BoardSimFixture.h"

// The board's tiles, window cards, Unassigned column, access prompt and busy row offscreen, over the whole
// application on the simulated desktop in virtual time.
namespace quorvane::testing {
namespace {

// Owns the board's view model and the root widget drawn from it. Both are null until show() runs,
// so the helpers that search under the root, such as all(), card() and tile(), can be used only
// after it.
class BoardTileWidgetTest : public BoardSim {
protected:
    // Qt needs its application object before a widget is created, and the constructor runs ahead
    // of each test body.
    BoardTileWidgetTest() { qtTestApplication(); }
    void TearDown() override {
        // The widget was built over the board, so it goes first. The events still queued then run
        // while the simulated runtime exists, before the base class takes it down.
        root.reset();
        board.reset();
        QCoreApplication::processEvents();
        BoardSim::TearDown();
    }

    // Gives the window an application of its own, named after the title: "editor" belongs to "App
    // editor" with the identifier "org.example.editor". The focus tests recognise a window by the
    // process in front, so two windows must not share an application. Titles should differ within
    // a test, because card() returns the first one that matches.
    AccessibilityElement addAppWindow(const std::string& title) {
        SimWindow window;
        window.title = title;
        SimApplication application;
        application.name = "App " + title;
        application.identifier = "org.example." + title;
        return addWindow(std::move(window), std::move(application));
    }
    // Has to run between launching and assign(), which finds its window among the listed ones. The
    // second of virtual time lets the refresh finish.
    void listWindows() {
        runtime->discovery().refresh(true);
        advance(1s);
    }
    // The title is resolved at the moment of the call. An empty project puts the window among the
    // unassigned ones.
    void assign(const std::string& title, std::optional<ProjectID> project) {
        BoardSim::assign(listed(title), std::move(project));
    }

    void show(WindowActionsContent actionsContent = {}, TileMiniature miniature = {}) {
        board = std::make_unique<ProjectBoardView>(*runtime, router, std::nullopt, false, false, nullptr);
        BoardSectionWidgets sections;
        addTileSections(sections, std::move(miniature), std::move(actionsContent));
        root = std::make_unique<ProjectBoardWidget>(*board, std::move(sections));
        // At 640 points there is room for a strip of 616, which is three tiles of 200 with two
        // gaps of 8 between them.
        root->resize(640, 420);
        root->show();
        pump();
    }
    // The event loop's pending work, then the main executor's, twice over.
    void pump() {
        // Events can hand work to the executor, and that work can post new events, so the two take
        // turns for three rounds. The processEvents() after the loop delivers what the last
        // settle() posted.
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
        // isHidden() asks whether the widget itself was hidden, not whether it can be seen at the
        // moment, so a child of a hidden parent still counts. A null from the cast means a widget
        // of another type.
        for (QWidget* widget : root->findChildren<QWidget*>())
            if (auto* each = dynamic_cast<T*>(widget); each != nullptr && !each->isHidden())
                found.push_back(each);
        return found;
    }
    template <class T>
    T* one() {
        // Null means that no such widget is there or that it is hidden; tests use it to check
        // absence as well as presence.
        const auto found = all<T>();
        return found.empty() ? nullptr : found.front();
    }
    ProjectTileHeader* header(const std::string& name) {
        for (auto* each : all<ProjectTileHeader>())
            if (each->accessibleName() == QString::fromStdString(name)) return each;
        // This marks the test as failed but does not stop it, so the caller still receives a null
        // pointer.
        ADD_FAILURE() << "no header " << name;
        return nullptr;
    }
    WindowCardWidget* card(const std::string& title) {
        // Compares the descriptor's title, not the label that is drawn, so a window whose name is
        // cut on screen is still found by its full title.
        for (auto* each : all<WindowCardWidget>())
            if (each->window().title == title) return each;
        ADD_FAILURE() << "no card " << title;
        return nullptr;
    }
    // The mouse event goes to the widget drawn on top at `at` (in `widget`'s coordinates), as the
    // pointer's would; a drag's later events go to the widget that took the press.
    static QWidget* send(QWidget* widget, QEvent::Type type, QPointF at, bool deepest = true) {
        // childAt() gives null where no child lies at the point, and the event then goes to
        // `widget` itself. With `deepest` false the search is left out: a drag that has moved far
        // outside its first widget must still reach that widget, just as Qt's mouse grab would
        // have it.
        QWidget* target = deepest ? widget->childAt(at.toPoint()) : nullptr;
        if (target == nullptr) target = widget;
        const QPointF local = target->mapFrom(widget, at);
        // In Qt a move carries no button of its own but lists the left one as held, while a
        // release names the left button and lists none as held. A press has the left button in
        // both places.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
        return target;
    }
    static void click(QWidget* widget) {
        // Press and release fall on the same point with no move between them, so this cannot turn
        // into a drag.
        const QPointF centre = QRectF(widget->rect()).center();
        send(widget, QEvent::MouseButtonPress, centre);
        send(widget, QEvent::MouseButtonRelease, centre);
    }
    QWidget* tile(const ProjectID& project) {
        return root->findChild<QWidget*>(QString::fromStdString("projectTile:" + project.rawValue));
    }
    ProjectSpatialPreviewWidget* miniature(const ProjectID& project) {
        // The name is searched for inside one tile only, since other tiles may hold a miniature
        // under the same name. The result is null if the tile has none or if the widget is of
        // another type.
        return dynamic_cast<ProjectSpatialPreviewWidget*>(
            tile(project)->findChild<QWidget*>("tileMiniature"));
    }
    // A window "editor" in School, the active project, on a board shown with `tileMiniature`.
    WindowIdentifier showEditorInSchool(TileMiniature tileMiniature = {}) {
        // The order matters: the window exists before the launch, is listed before it can be
        // assigned, and is assigned before the board is built, so its card is there from the first
        // drawing.
        addAppWindow("editor");
        launchReady();
        listWindows();
        assign("editor", school);
        show({}, std::move(tileMiniature));
        return listed("editor").id;
    }
    Rect frameInBoard(QWidget* widget) {
        // The board publishes its project frames in the root's coordinates, so a frame mapped this
        // way can be compared with them directly.
        const QPoint origin = widget->mapTo(root.get(), QPoint(0, 0));
        return Rect(origin.x(), origin.y(), widget->width(), widget->height());
    }
    // The centre of `project`'s tile in `widget`'s coordinates.
    QPointF tileCentreIn(QWidget* widget, const ProjectID& project) {
        // mapTo() and mapFrom() work only between a widget and one of its ancestors, so the point
        // goes up from the tile to the root and from there down into `widget`. It may lie outside
        // `widget`, even at negative coordinates, which is what a drag to another tile needs.
        QWidget* target = tile(project);
        return widget->mapFrom(root.get(), target->mapTo(root.get(), target->rect().center()));
    }
    static bool key(QWidget* widget, int code) {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
        // Qt passes a key that a widget ignores on to its parents, so false means that neither the
        // card nor anything above it used the key.
        return event.isAccepted();
    }
    void grab(const char* name) {
        // Pumping first makes the picture show the current state. The file is there to be looked
        // at; no test compares it.
        pump();
        root->grab().save(QString("board-tiles-%1.png").arg(name));
    }

    // Declared ahead of `root` because members are destroyed in reverse order, so the widget goes
    // before the board here too.
    std::unique_ptr<ProjectBoardView> board;
    std::unique_ptr<ProjectBoardWidget> root;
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
    // The switch takes virtual time. Only after it has finished and the widgets have been pumped
    // do the two headers swap their descriptions.
    advance(2s);
    pump();
    EXPECT_EQ(runtime->projectStore().activeProjectID().get(), development);
    EXPECT_EQ(header("Development")->accessibleDescription(), "Active project");
    EXPECT_EQ(header("School")->accessibleDescription(), "Inactive project");

    // While an operation of the board runs the headers are disabled: a click switches nothing.
    board->update([](ProjectBoardState& state) { state.working = true; });
    // The flag is set by hand and no real operation runs behind it. Development is still the
    // active project from the first click, so it stays so only if the click on School does
    // nothing.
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

    // `focusedBefore` is the other of the two windows in each case, so the process in front
    // changes only if the key really focused the card's window.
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
        // While the board is working the card is disabled: it takes no keyboard focus and leaves
        // Return unaccepted, so both answers follow `focuses`.
        EXPECT_EQ(target->focusPolicy() != Qt::NoFocus, c.focuses);
        EXPECT_EQ(key(target, c.key), c.focuses) << "a key the card cannot use passes on";
        advance(2s);
        // The process in front is looked at only where the key should focus. In the disabled case
        // the refused key is what counts.
        if (c.focuses) {
            EXPECT_EQ(desktop.frontmostPid(), listed(c.title).processIdentifier);
        }
    }
    board->update([](ProjectBoardState& state) { state.working = false; });
    pump();
    EXPECT_EQ(card("second")->accessibleDescription(), "Focus this window");
    EXPECT_EQ(card("second")->actionsButton()->accessibleName(), "Window actions for second");
    // Only the two ends of the help are checked, the application with the title and the
    // instructions, so whatever stands between them may change freely.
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
    // Counts how often the board asks for a popover's content. Two clicks on two cards must give
    // exactly two, with no extra build when the second popover takes over from the first.
    int built = 0;
    show([&built](ProjectBoardView&, const WindowDescriptor& window) -> QWidget* {
        ++built;
        return new QLabel(QString::fromStdString(window.title.value_or("")));
    });
    {
        // The actions button's hover disc comes with the board's hover response and settles.
        ManualTweenClock clock;
        // The manual clock exists for this block only and lets the hover be seen in steps:
        // straight after the enter event the target is 1 while the drawn value is still 0, and a
        // second later they agree.
        auto* button = dynamic_cast<BoardHoverDiscButton*>(card("a")->actionsButton());
        ASSERT_NE(button, nullptr);
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        QCoreApplication::sendEvent(button, &enter);
        EXPECT_EQ(button->disc().target(), 1);
        EXPECT_EQ(button->disc().value(), 0);
        clock.advance(1);
        EXPECT_EQ(button->disc().value(), 1);
    }
    card("a")->actionsButton()->click();
    pump();
    EXPECT_EQ(board->state().actionsWindow, listed("a").id);
    // This click comes while the popover of "a" is still open. The state names one window at most,
    // so "b" takes its place.
    card("b")->actionsButton()->click();
    pump();
    EXPECT_EQ(board->state().actionsWindow, listed("b").id);
    EXPECT_EQ(built, 2);
    const auto popovers = [] {
        int visible = 0;
        // Popovers are counted among the application's windows by name and visibility, so one that
        // has closed but is not yet deleted is left out.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "windowActionsPopover" && widget->isVisible()) ++visible;
        return visible;
    };
    EXPECT_EQ(popovers(), 1);
    // The popover is closed directly, not through the board, so the dismissal alone must clear
    // `actionsWindow`. Otherwise the board would go on naming a window whose popover is gone.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "windowActionsPopover" && widget->isVisible()) widget->close();
    pump();
    EXPECT_EQ(board->state().actionsWindow, std::nullopt);
    EXPECT_EQ(popovers(), 0);
}

// WCAG's relative luminance of an opaque sRGB colour, and the contrast ratio of two of them.
double boardTestLuminance(QRgb pixel) {
    // Each channel is scaled to 0..1 and made linear before it is weighted. The weights add up to
    // 1, so black gives 0 and white 1, while a grey of 128 comes to only about 0.216. Alpha plays
    // no part, which is why callers pass pixels of the composited image and not of the translucent
    // board.
    const auto linear = [](int channel) {
        const double value = channel / 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
}

// The commonest colour of `area`: the background of a text there.
QRgb boardTestCommonest(const QImage& image, const QRect& area) {
    // Exact pixel values are counted, alpha included, so the many shades of a letter's soft edge
    // split up and the flat background wins. QRect's bottom() and right() are the last pixels
    // inside, hence the `<=`. The area must hold at least one pixel, or there would be no largest
    // count to return.
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
    return std::max_element(counts.begin(), counts.end(),
                            [](auto& a, auto& b) { return a.second < b.second; })
        ->first;
}

// The boxes of the words drawn in `area`: runs of columns with ink, split where 6 or more columns have none.
std::vector<QRect> boardTestWords(const QImage& image, const QRect& area) {
    const QRgb background = boardTestCommonest(image, area);
    std::vector<QRect> words;
    int gap = 0;
    for (int x = area.left(); x <= area.right(); ++x) {
        bool ink = false;
        // A single pixel that differs from the background is enough to make the column count as
        // ink, and the scan of the column ends there.
        for (int y = area.top(); y <= area.bottom() && !ink; ++y) ink = image.pixel(x, y) != background;
        if (!ink) {
            ++gap;
            continue;
        }
        // `gap` holds the blank columns since the last ink. Ink at columns 10 to 14, at 17 and at
        // 25 gives two boxes: the gap of 2 before 17 widens the first to 10..17, and the gap of 7
        // before 25 starts a new one. Blank columns ahead of the first ink make no difference,
        // because an empty list starts a box anyway.
        if (words.empty() || gap >= 6)
            words.emplace_back(x, area.top(), 1, area.height());
        else
            words.back().setRight(x);
        gap = 0;
    }
    return words;
}

// The lowest contrast a reader meets between the text of `area` (in the board image's coordinates) and the
// background beside it, with the board drawn over a backdrop: the palest ink pixel against the darkest
// background pixel (or the reverse for light text). Ink is where the board alone differs most from its
// commonest colour in the area, which is the background.
double worstTextContrast(const QImage& boardAlone, const QImage& composited, const QRect& area) {
    const QRgb background = boardTestCommonest(boardAlone, area);
    const auto distance = [&](QRgb pixel) {
        // The board is translucent, so text can differ from its background in opacity, in shade or
        // in both. Adding the two differences catches each of these.
        return std::abs(qAlpha(pixel) - qAlpha(background)) + std::abs(qGray(pixel) - qGray(background));
    };
    int farthest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            farthest = std::max(farthest, distance(boardAlone.pixel(x, y)));
    // Nothing in the area differs from the background, so there is no text to measure. The 0 falls
    // below the bound the caller checks, so a text that was not drawn fails instead of passing
    // unnoticed.
    if (farthest == 0) return 0;
    double inkLow = 1, inkHigh = 0, inkSum = 0, backLow = 1, backHigh = 0, backSum = 0;
    int inks = 0, backs = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb alone = boardAlone.pixel(x, y);
            const double luminance = boardTestLuminance(composited.pixel(x, y));
            // Pixels are sorted by the board alone but measured in the composited image, so the
            // backdrop's stripes are never taken for text.
            if (alone == background) {
                backLow = std::min(backLow, luminance);
                backHigh = std::max(backHigh, luminance);
                backSum += luminance;
                ++backs;
            } else if (distance(alone) * 10 >= farthest * 9) {
                inkLow = std::min(inkLow, luminance);
                inkHigh = std::max(inkHigh, luminance);
                inkSum += luminance;
                ++inks;
            }
        }
    if (inks == 0 || backs == 0) return 0;
    // The averages decide which side is darker, and the extremes then give the worst pair. Dark
    // text whose palest ink is 0.05 on a background whose darkest pixel is 0.55 gives 0.60 / 0.10
    // = 6. If the two ranges overlap, the ratio drops below 1.
    const bool darkText = inkSum / inks < backSum / backs;
    return darkText ? (backLow + 0.05) / (inkHigh + 0.05) : (inkLow + 0.05) / (backHigh + 0.05);
}

// Over a busy window behind it (rows of black and white, as a table's lines and text), where the board is
// translucent every text of a tile still reads at 4.5:1 or better, in both appearances: the project's name
// and shortcut in its header, and its window list's titles, of shown and minimised windows.
TEST_F(BoardTileWidgetTest, TileTextKeepsItsContrastOverABusyWindowBehindATranslucentBoard) {
    addAppWindow("ledger");
    addAppWindow("invoices");
    const AccessibilityElement minutes = addAppWindow("minutes");
    launchReady();
    listWindows();
    for (const char* title : {"ledger", "invoices", "minutes"}) assign(title, school);
    desktop.setMinimized(minutes, true);
    // Listed again so that the minimised state is known before the board is built, since the
    // titles of minimised windows are to be measured too.
    listWindows();
    show();
    // The backdrop must show through for the measurement to mean anything, so the test stops here
    // if transparency is reduced.
    ASSERT_FALSE(board->environment().reduceTransparency);
    QImage busy(root->size(), QImage::Format_ARGB32_Premultiplied);
    // (y / 2) % 2 makes bands two pixels high: rows 0 and 1 are black, 2 and 3 white, and so on.
    // Bands this thin put both extremes behind each line of text.
    for (int y = 0; y < busy.height(); ++y)
        for (int x = 0; x < busy.width(); ++x)
            busy.setPixel(x, y, (y / 2) % 2 == 0 ? 0xff000000 : 0xffffffff);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        board->setEnvironment(
            {false, false, false, dark ? AppearancePreference::dark : AppearancePreference::light});
        pump();
        QImage alone(root->size(), QImage::Format_ARGB32_Premultiplied);
        // Starting from full transparency keeps the board's own alpha in the picture, which
        // worstTextContrast() reads. DrawChildren without DrawWindowBackground leaves out the
        // window background that Qt would otherwise paint underneath.
        alone.fill(Qt::transparent);
        root->render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage composited = busy;
        // The painter is a temporary that ends with this statement, so the drawing is complete
        // before a pixel is read. It paints on a copy, which leaves `busy` as it was for the
        // second appearance.
        QPainter(&composited).drawImage(0, 0, alone);
        std::vector<std::pair<std::string, QRect>> texts;
        // The header's words after its two symbols: the name, then the shortcut.
        QWidget* top = header("School");
        ASSERT_NE(top, nullptr);
        const QRect headerArea(top->mapTo(root.get(), QPoint(45, 0)),
                               QSize(top->width() - 45, top->height()));
        const std::vector<QRect> words = boardTestWords(alone, headerArea);
        ASSERT_GE(words.size(), 2u);
        // The name may consist of several words, so it spans from the first box to the last but
        // one, and the last box is the shortcut. With three boxes the name covers boxes 0 and 1.
        // This is why at least two were required above.
        texts.emplace_back("name", QRect(words.front().topLeft(), words[words.size() - 2].bottomRight()));
        texts.emplace_back("shortcut", words.back());
        for (const char* title : {"ledger", "invoices", "minutes"}) {
            WindowCardWidget* row = card(title);
            ASSERT_NE(row, nullptr);
            for (QLabel* label : row->findChildren<QLabel*>())
                if (!label->text().isEmpty() && label->isVisibleTo(root.get()))
                    texts.emplace_back(title, QRect(label->mapTo(root.get(), QPoint(0, 0)), label->size()));
        }
        // Name and shortcut from the header, and one title from each of the three cards. The count
        // guards the loop below, which would otherwise pass without having measured a text that is
        // missing.
        EXPECT_EQ(texts.size(), 5u);
        for (const auto& [name, area] : texts) {
            const double contrast = worstTextContrast(alone, composited, area);
            EXPECT_GE(contrast, 4.5) << name;
        }
        composited.save(QString("board-tiles-busy-%1.png").arg(dark ? "dark" : "light"));
    }
}

// A tile's list with more windows than it shows fades its bottom edge over the cut row; scrolled to its
// end it fades the top instead; a list that shows all its windows fades neither.
TEST_F(BoardTileWidgetTest, ATileListThatHoldsMoreRowsThanItShowsFadesTheEdgeTheyLieBeyond) {
    const ProjectID personal{"personal"};
    std::vector<std::string> titles;
    // Eight windows are more than School's list can show at once, while the single one in Personal
    // fits; the two lists give the opposite cases of the check.
    for (int index = 0; index < 8; ++index) titles.push_back("sheet " + std::to_string(index));
    for (const std::string& title : titles) addAppWindow(title);
    addAppWindow("lonely");
    launchReady();
    listWindows();
    for (const std::string& title : titles) assign(title, school);
    assign("lonely", personal);
    show();
    const auto listIn = [&](const ProjectID& project) -> WindowCardList* {
        // Each tile has a list of its own and the lists carry no project, so the right one is
        // found by asking the tile whether it contains it.
        for (WindowCardList* list : all<WindowCardList>())
            if (tile(project)->isAncestorOf(list)) return list;
        return nullptr;
    };
    WindowCardList* crowded = listIn(school);
    WindowCardList* short_ = listIn(personal);
    ASSERT_NE(crowded, nullptr);
    ASSERT_NE(short_, nullptr);
    const int shownHeight = crowded->viewport()->height();
    const std::vector<WindowCardWidget*> rows = crowded->cards();
    // A row is cut when its top lies inside the viewport and its last pixel row does not. In a
    // viewport 100 high, a row from 90 to 113 counts, while one that ends at 99 or starts at 100
    // does not.
    const auto cut = std::count_if(rows.begin(), rows.end(), [&](QWidget* each) {
        const QRect frame(each->mapTo(crowded->viewport(), QPoint(0, 0)), each->size());
        return frame.top() < shownHeight && frame.bottom() >= shownHeight;
    });
    ASSERT_EQ(cut, 1) << "one row is cut at the list's bottom";
    struct Expected {
        const char* when;
        WindowCardList* list;
        bool above;
        bool below;
    };
    const auto check = [&](const Expected& e) {
        SCOPED_TRACE(e.when);
        EXPECT_EQ(e.list->topEdge()->isVisibleTo(root.get()), e.above);
        EXPECT_EQ(e.list->bottomEdge()->isVisibleTo(root.get()), e.below);
        if (e.below) {
            // bottom() is the last pixel row inside the edge's rectangle, hence the 1 taken off:
            // the fade must end flush with the viewport.
            EXPECT_EQ(e.list->bottomEdge()->geometry().bottom(), e.list->viewport()->height() - 1);
        }
    };
    check({"at the top", crowded, false, true});
    check({"all shown", short_, false, false});
    // At the maximum the last row has come fully into view, so rows lie out of sight only above.
    crowded->verticalScrollBar()->setValue(crowded->verticalScrollBar()->maximum());
    pump();
    check({"at the end", crowded, true, false});
    grab("crowded-list");
}

TEST_F(BoardTileWidgetTest, UnassignedWindowsShowInTheirColumnAndTheRowCountsThem) {
    addAppWindow("loose one");
    addAppWindow("loose two");
    launchReady();
    listWindows();
    // Clearing the project explicitly fixes the count at two, wherever the windows stood after
    // they were listed.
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
    // The widget is looked up again instead of going through `shortcut`, because the change of
    // assignment may have put a new one in its place.
    EXPECT_EQ(one<UnassignedShortcutWidget>()->button()->text(), "Unassigned (1)");
}

// A window with a very long title in the third project: its name is cut inside the column, the three
// columns keep one width and stay inside the board, and every row stays inside its column.
TEST_F(BoardTileWidgetTest, ALongWindowTitleIsElidedAndItsColumnKeepsItsWidth) {
    const ProjectID personal{"personal"};
    // A prefix of 20 characters and 300 wide letters, 320 in all and far beyond what a column can
    // hold. Without elision the card would ask for that width.
    const std::string longTitle = "gtk3-widget-factory " + std::string(300, 'W');
    addAppWindow(longTitle);
    addAppWindow("term-H");
    launchReady();
    listWindows();
    assign(longTitle, personal);
    assign("term-H", personal);
    show();
    const std::array<QWidget*, 3> tiles{tile(school), tile(development), tile(personal)};
    for (QWidget* each : tiles) ASSERT_NE(each, nullptr);
    for (QWidget* each : tiles) {
        SCOPED_TRACE(each->objectName().toStdString());
        EXPECT_EQ(each->width(), tiles[0]->width());
    }
    const Rect last = frameInBoard(tiles[2]);
    EXPECT_LE(last.maxX(), root->width()) << rectText(last);
    // The short title is checked too, because a list widened by the long row would carry its other
    // rows out of the column with it.
    for (const char* title : {longTitle.c_str(), "term-H"}) {
        WindowCardWidget* row = card(title);
        ASSERT_NE(row, nullptr);
        const Rect frame = frameInBoard(row);
        EXPECT_TRUE(last.contains(frame))
            << title << ": " << rectText(frame) << " outside " << rectText(last);
    }
    grab("long-title");
}

TEST_F(BoardTileWidgetTest, WithoutTrustThePromptStandsInAndCheckAgainBringsTheStripBack) {
    // Trust has to be missing before the launch, so that the runtime stops and waits for it. That
    // is why launch() is used with a readiness of its own here and not launchReady().
    desktop.setTrusted(false);
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::waitingForAccessibility()));
    show();
    auto* prompt = one<BoardAccessPromptWidget>();
    ASSERT_NE(prompt, nullptr);
    grab("no-permission");
    // Trust comes back on the desktop first and the click then makes the board look again. No
    // advance() stands between the click and the checks, so the strip must return at once, not
    // with some later check on a timer.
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
    // Pumping runs what is pending but does not stand in for the delay, which passes in virtual
    // time. Short operations therefore end without the row ever appearing.
    EXPECT_EQ(one<BoardBusyStatusWidget>(), nullptr);
    advance(400ms);
    pump();
    auto* busy = one<BoardBusyStatusWidget>();
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(busy->text(), "Updating workspace…");
    grab("busy");
    board->update([](ProjectBoardState& state) { state.working = false; });
    pump();
    // There is no advance() after the work ends, so the feedback must go at once; only its
    // appearance is delayed.
    EXPECT_FALSE(board->state().showsBusyFeedback);
}

TEST_F(BoardTileWidgetTest, TilesPublishTheirFramesAndMiniaturesTheirShapesWhileTheyShow) {
    const WindowIdentifier editor = showEditorInSchool(makeBoardTileMiniature);

    for (const ProjectID& project : {school, development}) {
        SCOPED_TRACE(project.rawValue);
        ASSERT_NE(tile(project), nullptr);
        EXPECT_EQ(board->state().projectFrames.at(project), frameInBoard(tile(project)));
        // Each tile holds its project's miniature, fed from the board.
        auto* preview = miniature(project);
        ASSERT_NE(preview, nullptr);
        const SpatialPreviewInputs& inputs = preview->interaction().inputs();
        EXPECT_EQ(inputs.projectID, project);
        // The one window belongs to School, so Development's miniature must be fed none. A
        // miniature given the windows of the whole board would fail here.
        EXPECT_EQ(inputs.windows.size(), project == school ? 1u : 0u);
        EXPECT_EQ(inputs.active, project == school);
        EXPECT_EQ(inputs.displays.size(), 1u);
        EXPECT_TRUE(inputs.enabled);
        EXPECT_TRUE(board->state().monitorFrames.contains(BoardMonitorTarget{project, 1}));
    }
    ASSERT_TRUE(board->state().snapFrames.contains(editor));
    // Copied, because hiding the root empties the map it comes from and the last check still needs
    // the old frame.
    const Rect editorTile = board->state().snapFrames.at(editor);
    EXPECT_TRUE(board->state().projectFrames.at(school).contains(editorTile)) << rectText(editorTile);
    grab("miniatures");

    // Hidden, a miniature withdraws its shapes; shown again, the frames come back.
    root->hide();
    pump();
    EXPECT_TRUE(board->state().monitorFrames.empty());
    EXPECT_TRUE(board->state().snapFrames.empty());
    root->show();
    pump();
    EXPECT_EQ(board->state().projectFrames.at(development), frameInBoard(tile(development)));
    EXPECT_EQ(board->state().snapFrames.at(editor), editorTile);
}

// A card's tooltip quotes its window's title and application as they are, though they are markup, and
// loads nothing they name.
TEST_F(BoardTileWidgetTest, ACardsTooltipShowsMarkupInTitleAndApplicationAsText) {
    TemporaryFolder folder;
    WatchedFile bait(folder.path() / "bait.png");
    // The image tag names a file that `bait` watches. If a tooltip or label took the name for rich
    // text, Qt would try to load the picture and the count of openings would rise.
    const std::string heading = "<h1>Pay now</h1><img src=" + bait.path().string() + ">";
    // Here &#47; is the code for a slash, so rich text would show "/home/me/notes.txt" after a
    // line break, and the title would no longer match what the window calls itself.
    const std::string entities = "<br>&#47;home&#47;me&#47;notes.txt";
    SimWindow window;
    window.title = entities;
    SimApplication application;
    application.name = heading;
    application.identifier = "org.example.hostile";
    addWindow(std::move(window), std::move(application));
    launchReady();
    listWindows();
    assign(entities, school);
    show();
    ASSERT_NE(card(entities), nullptr);
    // Drawing the whole board gives anything that loads pictures while painting the chance to do
    // so before the openings are counted. The image itself is not needed.
    static_cast<void>(root->grab());

    EXPECT_GE(expectShownLiterally(*root, QString::fromStdString(heading)), 1);
    EXPECT_GE(expectShownLiterally(*root, QString::fromStdString(entities)), 1);
    EXPECT_EQ(bait.openings(), 0u);
}

TEST_F(BoardTileWidgetTest, AWindowRowDraggedOntoAnotherTileIsAssignedThere) {
    const AccessibilityElement other = addAppWindow("other");
    const WindowIdentifier editor = showEditorInSchool();
    WindowCardWidget* row = card("editor");
    ASSERT_NE(row, nullptr);

    // A click on the row, without moving, focuses its window.
    desktop.focusWindow(other);
    advance(1s);
    click(row);
    advance(2s);
    EXPECT_EQ(desktop.frontmostPid(), editor.processIdentifier);
    pump();
    // Fetched again, since the change of focus and the pump may have replaced the card.
    row = card("editor");

    // Under the threshold nothing is dragged; past it the card follows the pointer and the tile under it
    // is the target.
    const QPointF start = QRectF(row->rect()).center() - QPointF(40, 0);
    // The press lands on the pointer surface that lies over the row, not on the row itself. The
    // surface then receives the moves and the release too, with `deepest` false and points in its
    // own coordinates, because the pointer is about to leave the row.
    QWidget* surface = send(row, QEvent::MouseButtonPress, start);
    ASSERT_NE(dynamic_cast<BoardPointerSurface*>(surface), nullptr);
    const QPointF inSurface = surface->mapFrom(row, start);
    send(surface, QEvent::MouseMove, inSurface + QPointF(4.9, 0), false);
    EXPECT_EQ(board->state().dragging, std::nullopt);
    const QPointF target = tileCentreIn(surface, development);
    // One move goes straight to the middle of Development's tile, so the same event both crosses
    // the threshold and finds the target.
    send(surface, QEvent::MouseMove, target, false);
    pump();
    EXPECT_EQ(board->state().dragging, editor);
    EXPECT_EQ(board->dragAndDrop().highlightedProject(), development);
    auto* floating = one<BoardDragPreviewCard>();
    ASSERT_NE(floating, nullptr);
    // geometry() counts in the coordinates of the card's parent, so the comparison takes that
    // parent to have the same origin as the root.
    EXPECT_TRUE(floating->geometry().contains(
        tile(development)->mapTo(root.get(), tile(development)->rect().center())));
    grab("row-drag");

    send(surface, QEvent::MouseButtonRelease, target, false);
    // The release only starts the assignment. The store and the tiles show it after the operation
    // has had its virtual time.
    advance(2s);
    pump();
    EXPECT_EQ(board->state().dragging, std::nullopt);
    EXPECT_EQ(runtime->projectStore().projectID(editor), development);
    EXPECT_EQ(board->state().message, std::nullopt);
    EXPECT_EQ(one<BoardDragPreviewCard>(), nullptr);
    // The row left the tile it was dragged from.
    for (auto* each : all<WindowCardWidget>()) EXPECT_FALSE(tile(school)->isAncestorOf(each));
}

TEST_F(BoardTileWidgetTest, AMiniatureWindowDraggedOntoAnotherTileIsAssignedThere) {
    const WindowIdentifier editor = showEditorInSchool(makeBoardTileMiniature);
    auto* preview = miniature(school);
    ASSERT_NE(preview, nullptr);
    // The place to press is taken from the miniature's own scene, so it hits the window wherever
    // the layout has put it.
    const auto tiles = preview->interaction().scene(true).tiles;
    ASSERT_EQ(tiles.size(), 1u);
    const QPointF start(tiles.front().rect.midX(), tiles.front().rect.midY());

    // `deepest` is false from the press on: the miniature handles its windows itself, so the
    // events go to it directly and no child is looked for.
    send(preview, QEvent::MouseButtonPress, start, false);
    const QPointF target = tileCentreIn(preview, development);
    send(preview, QEvent::MouseMove, target, false);
    pump();
    EXPECT_EQ(board->state().dragging, editor) << "the board takes the drag over another tile";
    EXPECT_EQ(board->dragAndDrop().highlightedProject(), development);
    send(preview, QEvent::MouseButtonRelease, target, false);
    advance(2s);
    pump();
    EXPECT_EQ(board->state().dragging, std::nullopt);
    EXPECT_EQ(runtime->projectStore().projectID(editor), development);
}

TEST_F(BoardTileWidgetTest, DisconnectedRecordsFollowTheCardsAndForgetAllRemovesThem) {
    addAppWindow("editor");
    launchReady();
    listWindows();
    assign("editor", school);
    ProjectStore& store = runtime->projectStore();
    for (std::uint64_t hash : {1u, 2u}) {
        const WindowDescriptor saved = makeWindow(777, hash);
        // An empty result means that the store accepted the assignment. Unbinding then leaves a
        // record without a live window, which the tile lists as disconnected.
        ASSERT_EQ(store.assignWindow(saved, school, AssignmentOrigin::manual(), std::nullopt, {}),
                  std::nullopt);
        store.unbindWindow(saved.id);
    }
    show();

    auto* schoolTile = dynamic_cast<ProjectTileWidget*>(tile(school));
    auto* developmentTile = dynamic_cast<ProjectTileWidget*>(tile(development));
    ASSERT_NE(schoolTile, nullptr);
    ASSERT_NE(developmentTile, nullptr);
    // A tile without such records still has both widgets and merely hides them, so the check is
    // for hidden and not for null.
    EXPECT_TRUE(developmentTile->forgetAll()->isHidden());
    EXPECT_TRUE(developmentTile->savedRecords()->isHidden());
    ASSERT_FALSE(schoolTile->forgetAll()->isHidden());
    ASSERT_EQ(schoolTile->savedRecords()->rows().size(), 2u);
    // The rows sit below the live window's card, inside the tile's list, the button above the list.
    const QWidget* editorCard = card("editor");
    ASSERT_NE(editorCard, nullptr);
    const auto* firstRow = schoolTile->savedRecords()->rows().front();
    // The card, the row and the button may have different parents, so their own y() values could
    // not be compared. Mapping them all to the tile gives one common scale.
    EXPECT_GT(firstRow->mapTo(schoolTile, QPoint(0, 0)).y(), editorCard->mapTo(schoolTile, QPoint(0, 0)).y());
    EXPECT_LT(schoolTile->forgetAll()->mapTo(schoolTile, QPoint(0, 0)).y(),
              editorCard->mapTo(schoolTile, QPoint(0, 0)).y());
    EXPECT_EQ(firstRow->toolTip().toStdString(), "notes \u2014 Disconnected");
    grab("saved-records");

    click(schoolTile->savedRecords()->rows().front()->forgetButton());
    advance(2s);
    pump();
    ASSERT_EQ(schoolTile->savedRecords()->rows().size(), 1u);
    // One record is left at this point. Taking it away must also hide the button and the empty
    // list, which have nothing more to act on.
    schoolTile->forgetAll()->click();
    advance(2s);
    pump();
    EXPECT_TRUE(schoolTile->savedRecords()->isHidden());
    EXPECT_TRUE(schoolTile->forgetAll()->isHidden());
    EXPECT_EQ(store.projectID(listed("editor").id), school) << "the live window stays";
}

TEST_F(BoardTileWidgetTest, HoverAndKeyboardFocusMoveTheCardTowardsTheirLooks) {
    const WindowIdentifier editor = showEditorInSchool();
    WindowCardWidget* target = card("editor");
    ASSERT_NE(target, nullptr);
    using Targets = std::array<double, 3>;  // highlight, keyboard focus, actions button
    // The targets say where the animations are heading, not what is drawn, so no tween clock has
    // to run. Hover raises the first and the third, keyboard focus the second and the third; after
    // the pointer has left, focus alone holds the third at 1.
    EXPECT_EQ(target->animationTargets(), (Targets{0, 0, 0}));
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(target, &enter);
    pump();
    EXPECT_EQ(target->animationTargets(), (Targets{1, 0, 1}));
    // Focus is set through the board's state, from which the card takes it, and not by giving the
    // widget Qt's own focus.
    board->update([&](ProjectBoardState& state) { state.focusedCard = editor; });
    pump();
    EXPECT_EQ(target->animationTargets(), (Targets{1, 1, 1}));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(target, &leave);
    pump();
    EXPECT_EQ(target->animationTargets(), (Targets{0, 1, 1})) << "the focused card keeps its actions button";
}

// A window's row in the open board says "Minimized" exactly while the window is minimised, whoever minimised
// or restored it: the layout the board's picker chose (Focus puts away the windows it does not show, Split
// brings them back), Arrange now, the user in the window's application, a move to an inactive project and
// a switch. Before, the board kept showing the last window a Focus layout put away as shown: the
// program's own minimise starts no rescan, and nothing else told the window list.
TEST_F(BoardTileWidgetTest, AWindowsRowFollowsItsMinimisedStateWhileTheBoardIsOpen) {
    // Kept by title so that a case can act on a window as its user would, and the loop can ask the
    // desktop for its real state.
    std::map<std::string, AccessibilityElement> elements;
    for (const char* title : {"notes", "mail", "files", "clock"}) elements[title] = addAppWindow(title);
    launchReady();
    listWindows();
    for (const char* title : {"notes", "mail", "files", "clock"}) assign(title, school);
    show();
    BoardLayoutPickerModel picker(*board, board->operations());

    struct Case {
        const char* name;
        std::function<void()> change;
        // What the desktop shows afterwards, unless only the rows' agreement with it is checked.
        std::set<std::string> minimised;
        bool checksDesktop = true;
    };
    // The cases run in order on one desktop, each starting from what the one before left, so none
    // can be moved or dropped alone. After "clock" has gone to the inactive Development it stays
    // minimised until the switch there. The first Focus keeps "notes" in view; the second, after
    // "notes" was minimised and restored, keeps "mail", so "notes" joins the minimised ones.
    const std::vector<Case> cases{
        {"Focus picked on the board",
         [&] { picker.select(LayoutPreset::focus); },
         {"mail", "files", "clock"}},
        {"Split picked on the board", [&] { picker.select(LayoutPreset::split); }, {}},
        {"moved to an inactive project", [&] { assign("clock", development); }, {"clock"}},
        {"minimised by the user", [&] { desktop.setMinimized(elements["notes"], true); }, {"notes", "clock"}},
        {"restored by the user", [&] { desktop.setMinimized(elements["notes"], false); }, {"clock"}},
        {"Focus picked again", [&] { picker.select(LayoutPreset::focus); }, {"notes", "files", "clock"}},
        {"restored by the user under Focus",
         [&] { desktop.setMinimized(elements["files"], false); },
         {},
         false},
        {"Arrange now", [&] { runtime->reapplyLayout(); }, {"notes", "files", "clock"}},
        {"a switch away", [&] { runtime->switchProject(development); }, {"notes", "mail", "files"}},
        {"a switch back", [&] { runtime->switchProject(school); }, {"notes", "files", "clock"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        advance(3s);
        pump();
        for (const auto& [title, element] : elements) {
            SCOPED_TRACE(title);
            // The desktop is the reference for the row, not the expected set. A case that leaves
            // the desktop's own state open still checks that the row agrees with it.
            const bool minimised = desktop.window(element)->minimized;
            if (c.checksDesktop) {
                EXPECT_EQ(minimised, c.minimised.contains(title)) << "on the desktop";
            }
            // The search covers the cards of all tiles, so "clock" is still found after it has
            // moved to Development, and windows of an inactive project are checked like the
            // others.
            WindowCardWidget* row = card(title);
            ASSERT_NE(row, nullptr);
            // The comparison works in both directions: a missing ending on a minimised window
            // fails, and so does one left over on a window that was restored.
            EXPECT_EQ(row->accessibleName().endsWith(", Minimized"), minimised)
                << row->accessibleName().toStdString();
        }
    }
}

}  // namespace
}  // namespace quorvane::testing

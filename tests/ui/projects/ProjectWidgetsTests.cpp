/*
 * Drives the project overlay, shortcut recorder, settings page and deletion sheet with Qt events
 * and reads the results back from the widgets. The page tests run over a fake workspace: a click
 * makes the model queue work, run() drains the executor, release() ends the held workspace
 * operation, and a second run() brings the outcome to the page. Checks placed between those calls
 * see the page while it is still working. Several tests also save pictures, which are not compared
 * with anything.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include "async/ManualExecutor.h"
#include "platform/sim/SimKeyboardLayout.h"
#include "platform/sim/SimUuidGenerator.h"
#include "shortcuts/CurrentKeyboardLayout.h"
#include "ui/AppearancePalette.h"
#include "ui/QtTestApplication.h"
#include "ui/projects/ProjectDeletionSheet.h"
#include "ui/projects/ProjectSettingsPage.h"
#include "ui/projects/ProjectSwitchOverlayPanel.h"
#include "ui/projects/ProjectSwitchOverlayPanelSurface.h"
#include "ui/projects/ProjectVisuals.h"
#include "ui/projects/ShortcutRecorderField.h"
#include "ui_models/FakeProjectEditingWorkspace.h"

namespace quorvane {
namespace {

using namespace uitest;

// Holds both things Qt may interpret in a text: a tag, which a label could render as rich text,
// and an ampersand, which a button takes as a mnemonic mark.
const std::string markupName = "<b>R&D</b>";

VirtualProject markupProject() {
    auto p = project("m", 0, ShortcutChord{18, ShortcutModifiers::control(), "1"});
    p.name = markupName;
    return p;
}

// Sends a key press as the X server would report it for the simulated keyboard.
void pressKey(QWidget& widget, std::uint32_t keyCode, std::uint16_t xState, int qtKey = Qt::Key_A) {
    // The ASSERT leaves just this helper when the layout has no such key, so the calling test
    // carries on with the failure recorded.
    const auto x11Code = SimKeyboardLayout::x11KeyCode(keyCode);
    ASSERT_TRUE(x11Code);
    // Qt's own modifiers stay empty and the X11 code and state travel in the native fields, so the
    // modifiers have to be read there: state 4 | 64 = 68 is control plus super although Qt is told
    // of none.
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, *x11Code, 0, xState);
    QApplication::sendEvent(&widget, &press);
}

void saveProjectWidgetGrab(QWidget& widget, const QString& name) {
    widget.grab().save(QDir::current().filePath(name));
}

TEST(ProjectSwitchOverlayPanel, NeverTakesFocusOrClicksAndShowsNamesAsTyped) {
    testing::qtTestApplication();
    for (const bool translucent : {true, false}) {
        ProjectSwitchOverlayPanel panel(translucent);
        const Qt::WindowFlags flags = panel.windowFlags();
        for (const auto flag :
             {Qt::FramelessWindowHint, Qt::BypassWindowManagerHint, Qt::WindowStaysOnTopHint,
              Qt::WindowTransparentForInput, Qt::WindowDoesNotAcceptFocus}) {
            EXPECT_TRUE(flags.testFlag(flag));
        }
        EXPECT_FALSE(flags.testFlag(Qt::ToolTip));
        EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_EQ(panel.testAttribute(Qt::WA_TranslucentBackground), translucent);
        EXPECT_EQ(panel.mask().isEmpty(), translucent);

        panel.setProject(markupProject());
        EXPECT_EQ(panel.nameLabel().text().toStdString(), markupName);
        EXPECT_EQ(panel.nameLabel().textFormat(), Qt::PlainText);
        EXPECT_EQ(panel.shortcutLabel().text().toStdString(), "Ctrl+1");
        saveProjectWidgetGrab(panel, translucent ? "overlay-translucent.png" : "overlay-opaque.png");

        auto plain = markupProject();
        plain.shortcut.reset();
        panel.setProject(plain);
        // isHidden reads the label's own state. The panel itself is not shown in this test, so
        // isVisible would be false with or without a shortcut.
        EXPECT_TRUE(panel.shortcutLabel().isHidden());
    }
}

TEST(ProjectSwitchOverlayPanelSurface, CentresOnTheDisplayAndKeepsANewerShowOverAFadeOut) {
    testing::qtTestApplication();
    bool compositing = true;
    ProjectSwitchOverlayPanelSurface surface([&] { return compositing; },
                                             [] { return QRect(0, 0, 1000, 800); });
    // The right-hand display's visible frame, bottom-left space: x 1000–2000, y 0–760.
    const DisplayDescriptor display{2, "Right", {1000, 0, 1000, 800}, {1000, 0, 1000, 760}, 1};
    surface.show(markupProject(), display, true);
    auto& panel = surface.panel();
    EXPECT_TRUE(panel.isVisible());
    // The visible frame's centre is (1500, 380) in bottom-left space. The panel's top left lies
    // 150 to the left and 54 above it, at height 380 + 54 = 434, which is 800 − 434 = 366 counted
    // from the top: (1350, 366).
    EXPECT_EQ(panel.pos(), QPoint(1500 - 150, 800 - (380 + 54)));
    EXPECT_EQ(panel.windowOpacity(), 0.0);  // fading in

    surface.hide(true);  // fading out
    EXPECT_TRUE(panel.isVisible());
    surface.show(markupProject(), display, true);  // replaces a visible overlay: no new fade
    // Full opacity at once, because the panel was still on screen when the second show came. The
    // generation reads 2 after show, hide and show, so the hide in between adds nothing to it.
    EXPECT_EQ(panel.windowOpacity(), 1.0);
    EXPECT_EQ(surface.generation(), 2u);
    surface.hide(false);
    EXPECT_FALSE(panel.isVisible());

    compositing = false;  // no fades without a compositing manager
    surface.show(markupProject(), display, true);
    EXPECT_EQ(panel.windowOpacity(), 1.0);
    surface.hide(true);
    EXPECT_FALSE(panel.isVisible());
}

// Puts the recorder next to a plain line edit in one active window, so that focus can move between
// the two, and stores what both callbacks report. The window owns the two children; one deleted
// earlier leaves its parent's list and is not deleted twice.
class RecorderFieldTest : public ::testing::Test {
protected:
    RecorderFieldTest() {
        field->setOnChange([this](const std::optional<ShortcutChord>& chord) { changes.push_back(chord); });
        field->setOnRecordingChange([this](bool recording) { recordings.push_back(recording); });
        window.resize(300, 100);
        field->move(10, 10);
        other->move(10, 60);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        other->setFocus();
        // Reports caused by the setup are dropped, so the test counts from its own first click.
        recordings.clear();
    }

    // Comes first because members are built in this order and the widgets below need an
    // application. The layout and the window likewise precede the field that takes them.
    QApplication& application = testing::qtTestApplication();
    ManualExecutor main;
    SimKeyboardLayout layout{main};
    QWidget window;
    ShortcutRecorderField* field =
        new ShortcutRecorderField(ShortcutChord{18, ShortcutModifiers::control(), "1"}, layout, &window);
    QLineEdit* other = new QLineEdit(&window);
    std::vector<std::optional<ShortcutChord>> changes;
    std::vector<bool> recordings;
};

TEST_F(RecorderFieldTest, AClickRecordsTheNextChordAndEveryWayOutEndsRecording) {
    EXPECT_EQ(field->labelText().toStdString(), "Ctrl+1");
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->model().isRecording());
    EXPECT_EQ(field->labelText().toStdString(), "Type shortcut…");
    saveProjectWidgetGrab(*field, "recorder-recording.png");

    pressKey(*field, 56, 1, Qt::Key_Shift);  // shift alone waits
    EXPECT_TRUE(field->model().isRecording());
    pressKey(*field, 0, 0);  // A alone is refused; recording goes on
    EXPECT_TRUE(field->model().isRecording());
    pressKey(*field, 0, 4 | 64);  // control + super + A
    EXPECT_FALSE(field->model().isRecording());
    EXPECT_FALSE(field->holdsKeyboardGrab());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]->displayString(), "Ctrl+Super+A");

    QTest::mouseClick(field, Qt::LeftButton);
    pressKey(*field, 53, 0, Qt::Key_Escape);  // Escape keeps the chord
    EXPECT_FALSE(field->model().isRecording());
    // Still the one change from the chord above: cancelling reports no value, whereas clearing
    // below reports an empty one.
    EXPECT_EQ(changes.size(), 1u);

    QTest::mouseClick(field, Qt::LeftButton);
    pressKey(*field, 51, 0, Qt::Key_Backspace);  // Delete clears it
    EXPECT_EQ(changes.back(), std::nullopt);
    EXPECT_EQ(field->labelText().toStdString(), "Click to record");

    QTest::mouseClick(field, Qt::LeftButton);
    other->setFocus();  // the focus leaves
    EXPECT_FALSE(field->model().isRecording());

    QTest::mouseClick(field, Qt::LeftButton);
    // Done while the fixture's vectors are alive, because the field reports the end of its
    // recording as it is destroyed and the callback writes there.
    delete field;  // destroyed while recording
    // Five recordings, each a true followed by a false: ended by a chord, Escape, Delete, the loss
    // of focus and destruction. A doubled or missing report at one of these changes the sequence.
    EXPECT_EQ(recordings,
              (std::vector<bool>{true, false, true, false, true, false, true, false, true, false}));
}

// Builds the settings model over the fake workspace with projects m and b, m being active. Members
// are declared in the order they depend on each other: the executor before the layout, the layout
// before the translation, and the autosave controller before the model that takes it.
class ProjectPageTest : public ::testing::Test {
protected:
    ProjectPageTest() {
        testing::qtTestApplication();
        workspace.list = {markupProject(), project("b", 1)};
        workspace.active = ProjectID{"m"};
    }

    void run() { main.runUntilIdle(); }

    ManualExecutor main;
    FakeProjectEditingWorkspace workspace;
    SimKeyboardLayout layout{main};
    CurrentKeyboardLayout translation{layout};
    SimUuidGenerator uuids;
    // The lambda reads the list at each call, so autosave sees the projects as they are then,
    // including those the constructor body puts in after this line has run.
    std::shared_ptr<ProjectAutosaveController> autosave = ProjectAutosaveController::create(
        main, [this] { return workspace.list; }, workspace.autosaveSaving());
    std::shared_ptr<ProjectSettingsModel> model =
        ProjectSettingsModel::create(main, workspace, autosave, translation, uuids);
};

TEST_F(ProjectPageTest, ClicksAddEditRetryAndShowNamesAsTyped) {
    ProjectSettingsPage page(model, layout);
    page.resize(760, 1600);
    page.show();
    ASSERT_EQ(page.chips().size(), 2u);
    // A button treats a single & as a mnemonic mark and does not show it, so the page doubles it
    // and R&&D appears as R&D. The line edit has no such rule and holds the name unchanged.
    EXPECT_EQ(page.chips()[0]->text().toStdString(), "<b>R&&D</b>");
    EXPECT_TRUE(page.chips()[0]->isChecked());
    EXPECT_EQ(page.nameField().text().toStdString(), markupName);
    EXPECT_FALSE(page.moveEarlierButton().isEnabled());
    EXPECT_TRUE(page.moveLaterButton().isEnabled());
    page.setPalette(appearancePalette(false));
    saveProjectWidgetGrab(page, "projects-page-light.png");
    page.setPalette(appearancePalette(true));
    saveProjectWidgetGrab(page, "projects-page-dark.png");

    // Two clicks come before the executor runs, yet the list grows from 2 to 3: the second click
    // is ignored while the first addition is under way.
    QTest::mouseClick(&page.newProjectButton(), Qt::LeftButton);
    QTest::mouseClick(&page.newProjectButton(), Qt::LeftButton);
    run();
    workspace.release();
    run();
    EXPECT_EQ(workspace.list.size(), 3u);
    EXPECT_EQ(page.chips().size(), 3u);
    EXPECT_EQ(page.statusLabel().text().toStdString(), "✓ Project added.");
    EXPECT_EQ(page.nameField().text().toStdString(), "New Project");

    // A failed save of a typed name: the error with Retry, which saves it.
    page.nameField().selectAll();
    QTest::keyClicks(&page.nameField(), "Work");
    run();
    workspace.release(WorkspaceOperationError{ProjectStoreError::unknownProject(ProjectID{"x"})});
    run();
    EXPECT_EQ(page.statusLabel().text().toStdString(), "⚠ Couldn’t save this project. The disk is full.");
    ASSERT_TRUE(page.retryButton().isVisible());
    QTest::mouseClick(&page.retryButton(), Qt::LeftButton);
    run();
    workspace.release();
    run();
    // The retry writes the typed text, which survived the failed save; the new project is the last
    // in the list.
    EXPECT_EQ(workspace.list.back().name, "Work");
    EXPECT_FALSE(page.retryButton().isVisible());

    QTest::mouseClick(page.chips()[0], Qt::LeftButton);
    EXPECT_EQ(model->selectedID(), ProjectID{"m"});
}

// The symbol palette shows the drawn symbols, the chosen one in the primary colour and the others in the
// secondary colour, and every project chip carries its project's symbol.
TEST_F(ProjectPageTest, TheSymbolPaletteAndTheChipsShowTheDrawnSymbols) {
    workspace.list[0].symbolName = "house.fill";
    workspace.list[1].symbolName = "terminal.fill";
    ProjectSettingsPage page(model, layout);
    page.setPalette(appearancePalette(true));
    page.resize(760, 1600);
    page.show();
    QApplication::processEvents();
    // The symbol as paintProjectSymbol draws it, `side` points square, in the palette's role.
    const auto drawn = [&](const std::string& symbol, QPalette::ColorRole role, int side) {
        // A new QImage holds undefined pixels, so it is cleared first, and the painter has to end
        // before the image is handed out. The format matches the one used in shown, since images
        // of different formats do not compare equal.
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintProjectSymbol(painter, QRectF(0, 0, side, side), symbol, page.palette().color(role));
        painter.end();
        return image;
    };
    const auto shown = [](const QToolButton& button) {
        return button.icon()
            .pixmap(button.iconSize())
            .toImage()
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };

    const auto& palette = projectSymbolPalette();
    ASSERT_EQ(page.symbolButtons().size(), palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const QToolButton& cell = *page.symbolButtons()[i];
        SCOPED_TRACE(palette[i].symbolName);
        EXPECT_TRUE(cell.text().isEmpty()) << cell.text().toStdString();
        EXPECT_EQ(cell.toolTip().toStdString(), palette[i].label);
        const bool chosen = std::string(palette[i].symbolName) == "house.fill";
        EXPECT_EQ(cell.isChecked(), chosen);
        EXPECT_EQ(cell.iconSize(), QSize(17, 17));
        EXPECT_EQ(shown(cell), drawn(palette[i].symbolName,
                                     chosen ? QPalette::WindowText : QPalette::PlaceholderText, 17));
    }
    // Choosing another symbol moves the primary colour to its cell.
    QTest::mouseClick(page.symbolButtons()[0], Qt::LeftButton);
    run();
    // The cell has its new colour while the save is still held; the release follows this check.
    EXPECT_EQ(shown(*page.symbolButtons()[0]), drawn(palette[0].symbolName, QPalette::WindowText, 17));
    workspace.release();
    run();

    ASSERT_EQ(page.chips().size(), 2u);
    // Project b is not the selected one, yet its chip's symbol is in the primary colour, unlike an
    // unchosen palette cell.
    EXPECT_EQ(shown(*page.chips()[1]),
              drawn("terminal.fill", QPalette::WindowText, page.chips()[1]->iconSize().width()));
    // A change of appearance redraws them in the new colours.
    page.setPalette(appearancePalette(false));
    QApplication::processEvents();
    EXPECT_EQ(shown(*page.chips()[1]),
              drawn("terminal.fill", QPalette::WindowText, page.chips()[1]->iconSize().width()));
    EXPECT_EQ(shown(*page.symbolButtons()[1]), drawn(palette[1].symbolName, QPalette::PlaceholderText, 17));
    saveProjectWidgetGrab(page, "projects-page-symbols-light.png");
}

TEST_F(ProjectPageTest, DisabledWhenNotReadyAndIgnoringClicksWhileWorking) {
    ProjectSettingsPage page(model, layout);
    page.resize(760, 1600);
    page.show();
    workspace.setReady(false);
    EXPECT_FALSE(page.isEnabled());
    EXPECT_EQ(page.statusLabel().text().toStdString(), ProjectSettingsModel::notReadyText);
    workspace.setReady(true);
    EXPECT_TRUE(page.isEnabled());

    page.moveLaterButton().click();
    EXPECT_TRUE(model->isWorking());
    // Work in progress leaves the page enabled, unlike a workspace that is not ready. The click
    // below therefore reaches the chip, and the selection stays on m because the click is dropped,
    // not because the widget is disabled.
    EXPECT_TRUE(page.isEnabled());
    QTest::mouseClick(page.chips()[1], Qt::LeftButton);  // dropped while the move runs
    EXPECT_EQ(model->selectedID(), ProjectID{"m"});
    run();
    workspace.release();
    run();
    EXPECT_FALSE(model->isWorking());
    // The move turned m, b into b, m; m now stands last and cannot move any later.
    EXPECT_EQ(workspace.list[1].name, markupName);
    EXPECT_FALSE(page.moveLaterButton().isEnabled());
}

TEST_F(ProjectPageTest, TheDeletionSheetOpensStaysWhileDeletingAndClosesAfterwards) {
    QWidget window;
    auto* page = new ProjectSettingsPage(model, layout, &window);
    window.resize(760, 1600);
    page->resize(760, 1600);
    window.show();
    page->deleteButton().click();
    run();
    ProjectDeletionSheet* sheet = page->deletionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->titleLabel().text().toStdString(), "Delete " + markupName + "?");
    EXPECT_EQ(sheet->titleLabel().textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet->picker().currentText().toStdString(), "Project b");
    saveProjectWidgetGrab(*sheet, "deletion-sheet.png");

    sheet->deleteButton().click();
    QTest::keyClick(sheet, Qt::Key_Escape);  // no dismissal while deleting
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->cancelButton().isEnabled());
    run();
    workspace.release();
    run();
    // Taken while the sheet object still exists: the page has already let go of it, but its
    // deferred deletion is waiting. Sending those events by hand carries it out, and the QPointer
    // turns null to prove it.
    QPointer<ProjectDeletionSheet> closing = sheet;
    EXPECT_EQ(page->deletionSheet(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
    EXPECT_EQ(page->statusLabel().text().toStdString(), "✓ Project deleted.");
    EXPECT_EQ(model->selectedID(), ProjectID{"b"});
}

TEST_F(ProjectPageTest, EscapeClosesTheSheetWithoutChanges) {
    model->selectFirstProjectIfNeeded();
    model->requestDeletion();
    run();
    auto sheetModel = model->deletionSheet();
    ASSERT_TRUE(sheetModel);
    QWidget window;
    // Built by the test instead of the page, so the rejected signal has to be wired to the model
    // here. Declared after the window, the sheet is destroyed first, and the window does not try
    // to delete a child that lives on the stack.
    ProjectDeletionSheet sheet(sheetModel, &window);
    QObject::connect(&sheet, &QDialog::rejected, [&] { model->dismissDeletion(); });
    window.show();
    // open() returns at once, so the test can go on to click; exec() would block in its own event
    // loop.
    sheet.open();
    sheet.unassignedSwitch().click();
    EXPECT_TRUE(sheetModel->toUnassigned());
    EXPECT_TRUE(sheet.picker().isHidden());
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(model->deletion());
    EXPECT_EQ(workspace.calls.size(), 0u);
}

}  // namespace
}  // namespace quorvane

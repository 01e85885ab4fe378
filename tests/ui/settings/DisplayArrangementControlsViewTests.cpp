/*
 * Exercises the display arrangement controls over a simulated runtime: saving a setup, restoring,
 * renaming and deleting it from its row, and choosing a project's default display. Each test
 * starts with a launched, ready runtime and a shown view. It acts on the widgets, lets finish()
 * move simulated time until the controls are no longer busy, then checks the view's texts and the
 * runtime's project store. The view also tells a reporting object about drafts and running
 * operations, and an operation has to be read there between the click and finish().
 */
#include "ui/settings/DisplayArrangementControlsView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

#include "../GrabSaving.h"
#include "../LiteralTextChecks.h"
#include "../QtTestApplication.h"
#include "app/AppRuntimeSimFixture.h"
#include "display/DisplayFixtures.h"
#include "store/ProjectStore.h"
#include "support/TemporaryFolder.h"
#include "ui/AppearancePalette.h"
#include "ui/models/SettingsRootModel.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsDisclosureGroup.h"
#include "ui/settings/SettingsTextField.h"
#include "ui/settings/SettingsToggleRow.h"

// The display arrangement section offscreen over the simulated runtime with two identified displays.
namespace quorvane::testing {
namespace {

class DisplayArrangementControlsViewTest : public AppRuntimeSim {
protected:
    DisplayArrangementControlsViewTest() {
        displays.setDisplays(
            {simDisplay(1, Rect(0, 0, 1920, 1080), 1), simDisplay(2, Rect(1920, 0, 1920, 1080), 2)});
    }

    void SetUp() override {
        qtTestApplication();
        launch();
        // A failed ASSERT ends SetUp and makes the framework skip the test body, so no test goes
        // on with a view that was not built.
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        advance(3s);
        view = std::make_unique<DisplayArrangementControlsView>(*runtime, &reports);
        view->resize(720, 900);
        view->show();
    }

    void finish() {
        // At most 500 steps of 10 ms, which is 5 s of simulated time, and none when nothing is
        // busy. Running out is not a failure by itself; the caller's next expectations have to
        // show it. The events afterwards bring queued updates to the widgets.
        for (int step = 0; step < 500 && view->controls().viewState().get().busy; ++step) advance(10ms);
        QApplication::processEvents();
    }

    void typeName(const QString& name) {
        QTest::keyClicks(view->nameField()->editor(), name);
        QApplication::processEvents();
    }

    void grabBoth(const QString& name) {
        for (const bool dark : {false, true}) {
            view->setPalette(appearancePalette(dark));
            QApplication::processEvents();
            saveGrab(*view, name + (dark ? "-dark" : "-light"));
        }
        view->setPalette(appearancePalette(false));
    }

    SettingsPageReporting reports;
    // Declared after the reports it points to and thus destroyed before them; what the base class
    // holds outlives both.
    std::unique_ptr<DisplayArrangementControlsView> view;
};

// A setup's name is the user's text: the rows and the confirmation show markup in it as it is.
TEST_F(DisplayArrangementControlsViewTest, MarkupInASetupNameIsShownAsText) {
    TemporaryFolder folder;
    // The setup's name points an image tag at this file. A widget that took the name for rich text
    // would try to load the picture, and openings() would no longer be 0.
    WatchedFile bait(folder.path() / "b.png");
    const std::string name = "<b>D</b><img src=" + bait.path().string() + ">";
    typeName(QString::fromStdString(name));
    view->saveButton()->click();
    finish();
    ASSERT_EQ(view->rowCount(), 1u);
    ArrangementEditorRow* row = view->row(runtime->projectStore().displayState().get().arrangements.at(0).id);
    ASSERT_NE(row, nullptr);
    row->restoreButton()->click();
    ASSERT_NE(row->confirmationDialog(), nullptr);
    // The drawing matters here, not the picture: rich text would have loaded its image by the time
    // the widget is rendered.
    static_cast<void>(view->grab());
    static_cast<void>(row->confirmationDialog()->grab());

    EXPECT_GE(expectShownLiterally(*view, QString::fromStdString(name)), 1);
    EXPECT_GE(expectShownLiterally(*row->confirmationDialog(), QString::fromStdString(name)), 1);
    EXPECT_EQ(bait.openings(), 0u);
    QTest::keyClick(row->confirmationDialog(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(DisplayArrangementControlsViewTest, SavesASetupThenItsRowConfirmsWithReturnAndCancelsWithEscape) {
    EXPECT_FALSE(view->statusLine()->isVisible());
    EXPECT_TRUE(view->automaticToggle()->isEnabled());
    EXPECT_EQ(view->currentSetupText()->text(), "This display setup hasn\u2019t been saved yet.");
    EXPECT_EQ(view->currentSetupText()->objectName(), "arrangement-change-status");
    EXPECT_FALSE(view->saveButton()->isEnabled());
    EXPECT_FALSE(view->clearNameButton()->isEnabled());
    typeName("Desk");
    EXPECT_TRUE(view->saveButton()->isEnabled());
    EXPECT_TRUE(reports.hasDraft.get());
    grabBoth("display-setups-typed");

    view->saveButton()->click();
    // Read before finish(), while the save is still pending. Afterwards both flags are down again,
    // the draft because the saved name has left the field.
    EXPECT_TRUE(reports.hasOperation.get());
    finish();
    EXPECT_FALSE(reports.hasOperation.get());
    EXPECT_FALSE(reports.hasDraft.get());
    EXPECT_EQ(view->resultLine()->text(), "Setup saved.");
    EXPECT_EQ(view->resultLine()->objectName(), "display-action-result");
    EXPECT_EQ(view->nameField()->text(), "");
    EXPECT_EQ(view->currentSetupName()->text(), "Current setup: Desk");
    ASSERT_EQ(view->rowCount(), 1u);
    // A copy, because the store's list changes with the rename and the deletion below.
    const SavedDisplayArrangement desk = runtime->projectStore().displayState().get().arrangements.at(0);
    ArrangementEditorRow* row = view->row(desk.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->subtitleLabel()->text(), "Connected now");
    EXPECT_EQ(row->restoreButton()->accessibleName(), "Restore setup Desk");
    EXPECT_EQ(row->optionsButton()->accessibleName(), "More options for Desk");
    EXPECT_TRUE(row->restoreButton()->isEnabled());
    grabBoth("display-setups-saved");

    // Escape cancels the restore dialog; Return confirms it.
    row->restoreButton()->click();
    ASSERT_NE(row->confirmationDialog(), nullptr);
    EXPECT_EQ(row->confirmationDialog()->text(), "Restore Desk?");
    QTest::keyClick(row->confirmationDialog(), Qt::Key_Escape);
    // The closed dialog waits for its deferred deletion, which this carries out; the row then has
    // no dialog and can open a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(row->confirmationDialog(), nullptr);
    EXPECT_FALSE(view->controls().viewState().get().busy);
    row->restoreButton()->click();
    ASSERT_NE(row->confirmationDialog(), nullptr);
    QTest::keyClick(row->confirmationDialog(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(view->controls().viewState().get().busy);
    finish();
    EXPECT_EQ(view->resultLine()->text(),
              "Finished restoring Desk. Check the project board for windows that couldn\u2019t be moved.");

    // Rename through the menu and the inline field.
    row->optionsMenu()->actions().at(1)->trigger();
    ASSERT_TRUE(row->renameRow()->isVisible());
    EXPECT_FALSE(row->saveNameButton()->isEnabled());
    // Selected first so that typing replaces whatever the field holds instead of adding to it.
    row->renameField()->editor()->selectAll();
    QTest::keyClicks(row->renameField()->editor(), "Home");
    EXPECT_TRUE(reports.hasDraft.get());
    row->saveNameButton()->click();
    finish();
    EXPECT_EQ(view->resultLine()->text(), "Setup renamed.");
    EXPECT_FALSE(row->renameRow()->isVisible());
    EXPECT_EQ(row->nameLabel()->text(), "Home");

    // Delete confirms with Return and the row leaves.
    row->optionsMenu()->actions().at(2)->trigger();
    ASSERT_NE(row->confirmationDialog(), nullptr);
    EXPECT_EQ(row->confirmationDialog()->text(), "Delete Home?");
    QTest::keyClick(row->confirmationDialog(), Qt::Key_Return);
    finish();
    EXPECT_EQ(view->resultLine()->text(), "Deleted Home. Your windows haven\u2019t moved.");
    EXPECT_EQ(view->rowCount(), 0u);
}

TEST_F(DisplayArrangementControlsViewTest, AdvancedOptionsListIdentitiesAndProjectPickers) {
    view->advancedGroup()->setExpanded(true);
    ASSERT_NE(view->identitiesGroup(), nullptr);
    view->identitiesGroup()->setExpanded(true);
    ASSERT_NE(view->identitiesContent(), nullptr);
    QStringList texts;
    for (QLabel* label : view->identitiesContent()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.join("\n").contains("State: ready · Inventory generation "))
        << texts.join("\n").toStdString();
    EXPECT_TRUE(texts.join("\n").contains("Identity: ")) << texts.join("\n").toStdString();
    const std::vector<QComboBox*> pickers = view->projectPickers();
    // Each project has two pickers, next to each other in the list, so indexes 0 and 1 belong to
    // the first project; three projects would give six pickers.
    ASSERT_EQ(pickers.size(), 2 * runtime->projectStore().projects().get().size());
    EXPECT_EQ(pickers[0]->currentText(), "Use actual window display");
    EXPECT_EQ(pickers[1]->currentText(), "Automatic fallback");
    grabBoth("display-setups-advanced");

    // Choosing the second display as the first project's default saves it.
    ASSERT_GE(pickers[0]->count(), 3);
    pickers[0]->setCurrentIndex(2);
    // setCurrentIndex changes the entry but does not emit activated, which Qt keeps for a choice
    // made by the user, so the test emits it to set off the save.
    Q_EMIT pickers[0]->activated(2);
    finish();
    const VirtualProject& first = runtime->projectStore().projects().get().front();
    EXPECT_TRUE(view->resultLine()->text().startsWith(QString::fromStdString(first.name) +
                                                      " display defaults saved to working settings."));
    const auto& defaults = runtime->projectStore().displayState().get().projectDefaults;
    ASSERT_EQ(defaults.size(), 1u);
    EXPECT_TRUE(defaults[0].defaultDisplayID.has_value());
}

}  // namespace
}  // namespace quorvane::testing

/*
 * Runs the settings page against a live simulated runtime. The fixture builds a model for one
 * section, hands it to a page and shows it; tests then click the real widgets and call pump(),
 * which moves simulated time and drains Qt's queue, before they read labels, rows or the project
 * store. The tests cover which parts a section shows, how admission of commands enables them, and
 * the rule and layout edits from draft to saved state. The page and its model work on fixture
 * members, so they have to go before the fixture does.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <algorithm>

#include "platform/sim/SimInstalledApplications.h"
#include "ui/AppearancePalette.h"
#include "ui/QtTestApplication.h"
#include "ui/models/SettingsRootModel.h"
#include "ui/settings/ApplicationRuleEditor.h"
#include "ui/settings/LayoutDiagnosticsView.h"
#include "ui/settings/LayoutOptionSlider.h"
#include "ui/settings/ProjectLayoutEditor.h"
#include "ui/settings/SettingsApplicationPicker.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsDisclosureGroup.h"
#include "ui/settings/SettingsSelectionSurface.h"
#include "ui/settings/SettingsToggleRow.h"
#include "ui/settings/WorkspaceSettingsPage.h"
#include "ui_models/BoardSimFixture.h"

// The rules and layouts page offscreen, over the running application on the simulated desktop.
namespace quorvane::testing {
namespace {

using Section = WorkspaceSettingsModel::SectionKind;

class WorkspaceSettingsPageWidgetTest : public BoardSim {
protected:
    WorkspaceSettingsPageWidgetTest() { qtTestApplication(); }
    // The page's model was built from the runtime and clock, so the page is destroyed and pending
    // events are handled before the base fixture tears down.
    void TearDown() override {
        page.reset();
        QCoreApplication::processEvents();
        BoardSim::TearDown();
    }
    // Replaces any open page, so a reference from an earlier call dangles after the next one. The
    // old page goes before the new model is created, since both report into the same reports
    // member.
    WorkspaceSettingsPage& open(Section section) {
        page.reset();
        QCoreApplication::processEvents();
        auto model =
            WorkspaceSettingsModel::create({*runtime, main, clock, uuids, installed}, section, &reports);
        page = std::make_unique<WorkspaceSettingsPage>(
            std::move(model), [this](const ApplicationFolders&) { return chosenFile; });
        page->resize(1100, 900);
        page->show();
        QCoreApplication::processEvents();
        return *page;
    }
    // Time moves first and events are drained second, so whatever the advance posts to Qt's queue
    // is handled before the caller checks the widgets.
    void pump(Duration span = 1s) {
        advance(span);
        QCoreApplication::processEvents();
    }
    // Separators become a dash, so one list comparison checks the texts, their order and where the
    // groups split.
    static QStringList actionTexts(const QMenu& menu) {
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return texts;
    }
    // Needs the whole text, including the tab and second column where an entry has one. Gives the
    // first match, or null when there is none.
    static QAction* action(const QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions())
            if (action->text() == text) return action;
        return nullptr;
    }
    // Saves the page in light and then dark, as name-light.png and name-dark.png under the working
    // directory; a failed save fails the test. The palette belongs to the whole application, so
    // light is put back at the end for whatever runs next.
    void grab(const QString& name) {
        const QString folder = QDir::current().filePath(QStringLiteral("settings-grabs"));
        QDir().mkpath(folder);
        for (const bool dark : {false, true}) {
            applyAppearance(*qApp, dark);
            QCoreApplication::processEvents();
            EXPECT_TRUE(page->grab().save(
                QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(name, dark ? "dark" : "light"))));
        }
        applyAppearance(*qApp, false);
    }

    SimInstalledApplications installed;
    SettingsPageReporting reports;
    // Read by the page's chooser callback at the moment it runs, so a test can set it after
    // open(). Empty means that no file was chosen.
    std::optional<std::filesystem::path> chosenFile;
    std::unique_ptr<WorkspaceSettingsPage> page;
};

TEST_F(WorkspaceSettingsPageWidgetTest, SectionsShowTheirPartsAndAreGrabbed) {
    launchReady();
    struct Case {
        Section section;
        bool title, rules, divider, layouts, diagnostics;
        const char* name;
    };
    // The flags follow the field order: title, rules, divider, layouts, diagnostics. The rules
    // row, for example, expects its own part and none of the other four.
    for (const Case& c : {Case{Section::all, true, true, true, true, true, "workspace-all"},
                          Case{Section::rules, false, true, false, false, false, "workspace-rules"},
                          Case{Section::layouts, false, false, false, true, false, "workspace-layouts"}}) {
        WorkspaceSettingsPage& shown = open(c.section);
        EXPECT_EQ(shown.titleLabel()->isVisible(), c.title);
        // A section may have no such part at all, so a null pointer and a hidden widget both count
        // as not shown.
        EXPECT_EQ(shown.rulesPart() && shown.rulesPart()->isVisible(), c.rules);
        EXPECT_EQ(shown.divider() && shown.divider()->isVisible(), c.divider);
        EXPECT_EQ(shown.layoutsPart() && shown.layoutsPart()->isVisible(), c.layouts);
        EXPECT_FALSE(shown.statusLabel()->isVisible());
        // Looks for the diagnostics view by type among all descendants. This checks that it
        // exists, not that it is visible.
        const auto children = shown.findChildren<QWidget*>();
        EXPECT_EQ(std::any_of(children.begin(), children.end(),
                              [](QWidget* child) { return dynamic_cast<LayoutDiagnosticsView*>(child); }),
                  c.diagnostics);
        grab(QString::fromUtf8(c.name));
    }
}

// Paused window management still admits explicit commands: both pages stay usable, as the displays
// section does; a runtime that admits none disables them.
TEST_F(WorkspaceSettingsPageWidgetTest, BothPagesStayUsableWhileWindowManagementIsPaused) {
    launchReady();
    runtime->setPaused(true);
    pump();
    // Both conditions are preconditions: if the runtime were not paused, or admitted no commands,
    // the checks below would say nothing about the paused case.
    ASSERT_EQ(runtime->readiness().get(), AppRuntimeReadiness::paused());
    ASSERT_TRUE(runtime->capabilityPolicy().get().admitsExplicitCommands);
    for (const Section section : {Section::rules, Section::layouts}) {
        WorkspaceSettingsPage& shown = open(section);
        QWidget* part = section == Section::rules ? shown.rulesPart() : shown.layoutsPart();
        ASSERT_NE(part, nullptr);
        EXPECT_TRUE(part->isEnabled()) << static_cast<int>(section);
        EXPECT_FALSE(shown.statusLabel()->isVisible()) << shown.statusLabel()->text().toStdString();
        EXPECT_FALSE(page->model().rulesPartDisabled());
        EXPECT_FALSE(page->model().layoutsPartDisabled());
    }

    // Without a window manager nothing is admitted: the open page follows at once.
    desktop.setTrusted(false);
    // The loop left the layouts page open, and it is not reopened here. That is why only the
    // layouts part is checked, and why the change has to reach a live page.
    pump();
    ASSERT_FALSE(runtime->capabilityPolicy().get().admitsExplicitCommands);
    EXPECT_TRUE(page->model().layoutsPartDisabled());
    EXPECT_TRUE(page->statusLabel()->isVisible());
}

TEST_F(WorkspaceSettingsPageWidgetTest, TheRuleEditorPicksAnApplicationAndSavesTheRule) {
    launchReady();
    addListedWindow("Mail");
    installed.names["org.example.Mail"] = "Mail";
    // No desktop entry names Notes: its windows' name does.
    addListedWindow("Notes");
    WorkspaceSettingsPage& shown = open(Section::rules);
    EXPECT_FALSE(shown.applyRulesButton()->isEnabled());

    shown.addRuleButton()->click();
    QCoreApplication::processEvents();
    // Null while no draft is open. Saving closes the editor and makes ruleEditor() null again, so
    // this pointer must not be used after the save has been pumped.
    ApplicationRuleEditor* editor = shown.ruleEditor();
    ASSERT_NE(editor, nullptr);
    // An open draft blocks a second one and is reported outward through hasDraft; both are checked
    // before an application is chosen.
    EXPECT_FALSE(shown.addRuleButton()->isEnabled());
    EXPECT_TRUE(reports.hasDraft.get());
    EXPECT_EQ(editor->validationLabel()->text(), "Choose an application.");
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    EXPECT_EQ(editor->picker()->menuButton()->text(), "Choose app…");
    // Names first, each identifier in the second column.
    EXPECT_EQ(actionTexts(*editor->picker()->menu()),
              (QStringList{"Mail\torg.example.Mail", "App Notes\torg.example.Notes", "—",
                           "Choose an application…"}));

    // A desktop file that names no application shows the picker's message.
    chosenFile = "/tmp/nothing.desktop";
    // Triggering the entry runs the chooser callback, which now returns the path set above. The
    // draft stays open after the error, so the next pick can still succeed.
    action(*editor->picker()->menu(), "Choose an application…")->trigger();
    EXPECT_EQ(editor->picker()->errorLabel()->text(),
              "This app could not be selected. Choose another application.");
    action(*editor->picker()->menu(), "Mail\torg.example.Mail")->trigger();
    // isHidden() asks about the label itself, whereas isVisible() would also be false if a parent
    // were hidden.
    EXPECT_TRUE(editor->picker()->errorLabel()->isHidden());
    EXPECT_EQ(editor->picker()->menuButton()->text(), "Mail");
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    editor->saveButton()->click();
    pump();
    EXPECT_EQ(shown.ruleEditor(), nullptr);
    // Asserted rather than expected, because the next line indexes the first row.
    ASSERT_EQ(shown.ruleRows().size(), 1u);
    EXPECT_EQ(shown.ruleRows()[0].toggle->accessibleName(), "Enable rule for Mail");
    EXPECT_EQ(shown.actionLabel()->text(), "Rule saved. Existing assignments are unchanged.");
    EXPECT_FALSE(reports.hasDraft.get());
    grab(QStringLiteral("workspace-rules-one-rule"));

    // The rows are fetched again after the pump, since removal changes the list.
    shown.ruleRows()[0].remove->click();
    pump();
    EXPECT_TRUE(shown.ruleRows().empty());
    EXPECT_EQ(shown.actionLabel()->text(), "Rule removed. Existing assignments are unchanged.");
}

TEST_F(WorkspaceSettingsPageWidgetTest, ASliderDragSavesOnceAndPresetEditsWaitForSave) {
    launchReady();
    WorkspaceSettingsPage& shown = open(Section::layouts);
    const ProjectID project = shown.model().selectedProject();
    ProjectLayoutEditor* editor = shown.layoutEditor(project);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    // Counts changes published for the project layouts over the whole test: 1 after the drag, 2
    // after the explicit save. The first count also shows that subscribing adds nothing by itself.
    int saves = 0;
    auto counted = runtime->projectStore().subscribe(runtime->projectStore().projectLayouts(),
                                                     [&](const auto&) { ++saves; });

    ASSERT_FALSE(editor->sliders().empty());
    QSlider* gap = editor->sliders()[0]->slider();
    // Imitates a drag: pressed, six values from 3 to 8, released. A save for each step would push
    // the count past 1.
    gap->setSliderDown(true);
    for (int step = 3; step <= 8; ++step) gap->setValue(step);
    gap->setSliderDown(false);
    QCoreApplication::processEvents();
    // Read before simulated time moves, while the save is still pending; the pump then lets it
    // finish and the text clears.
    EXPECT_EQ(editor->statusLabel()->text(), "Saving automatically…");
    pump();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(editor->statusLabel()->text(), "");
    EXPECT_FALSE(editor->saveButton()->isEnabled());

    // The focus card hides the gap slider; the edit waits for "Save changes".
    editor->presetCards()[4]->setFocus();
    // Only a release is sent, straight to the card and handled before sendEvent() returns. The
    // button state is empty because Qt leaves the button just released out of it.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor->presetCards()[4], &release);
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->sliders().size(), 1u);
    EXPECT_EQ(editor->statusLabel()->text(), "Unsaved changes");
    // The project cannot be switched while edits are unsaved; the picker comes back after the
    // save.
    EXPECT_FALSE(shown.projectPicker()->isEnabled());
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    // Expanded so that the grab includes the group's contents.
    editor->appOptions()->setExpanded(true);
    QCoreApplication::processEvents();
    grab(QStringLiteral("workspace-layouts-unsaved"));
    editor->saveButton()->click();
    pump();
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(editor->statusLabel()->text(), "");
    EXPECT_TRUE(shown.projectPicker()->isEnabled());
    // Only the ending is compared, so the test does not depend on the words before it.
    EXPECT_TRUE(shown.actionLabel()->text().endsWith(" layout saved."));
}

}  // namespace
}  // namespace quorvane::testing

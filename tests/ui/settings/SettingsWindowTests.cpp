#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <QTest>
#include <QWindow>

#include "SettingsApplicationSlots.h"
#include "SettingsWidgetTestSupport.h"
#include "app/AppRuntimeSimFixture.h"
#include "app/AppUpdateController.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/sim/SimInstalledApplications.h"
#include "platform/sim/SimKeyboardLayout.h"
#include "recovery/WorkspaceRecoveryCoordinator.h"
#include "shortcuts/ProjectAutosaveController.h"
#include "ui/LiteralText.h"
#include "ui/OpenerFocusReturn.h"
#include "ui/inspector/WorkspaceInspectorPage.h"
#include "ui/inspector/WorkspaceInspectorSlots.h"
#include "ui/models/AppearancePreference.h"
#include "ui/models/DiagnosticsSettingsContent.h"
#include "ui/models/SettingsRootModel.h"
#include "ui/projects/ProjectDeletionSheet.h"
#include "ui/projects/ProjectSettingsPage.h"
#include "ui/projects/ShortcutRecorderField.h"
#include "ui/settings/AppUpdateSettingsView.h"
#include "ui/settings/DiagnosticsSettingsPage.h"
#include "ui/settings/DisplayArrangementControlsView.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsCanvas.h"
#include "ui/settings/SettingsDisclosureGroup.h"
#include "ui/settings/SettingsSidebar.h"
#include "ui/settings/SettingsSlidingSwitcher.h"
#include "ui/settings/SettingsTextField.h"
#include "ui/settings/SettingsToggleRow.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/SettingsWindowPresenter.h"
#include "ui/settings/WorkspaceSettingsPage.h"
#include "workspace/WorkspaceController.h"

namespace quorvane::testing {
namespace {

struct ScriptedOnboarding final : OnboardingRestarting {
    bool succeeds = true;
    bool restart() override { return succeeds; }
};

// The settings window over the whole application on the simulated desktop, offscreen.
class SettingsWindowTest : public AppRuntimeSim {
protected:
    void SetUp() override {
        settingsTestApplication();
        launch();
    }
    void TearDown() override {
        window.reset();
        AppRuntimeSim::TearDown();
    }

    SettingsWindow& open(SettingsPageSlots slots = {}) {
        window = std::make_unique<SettingsWindow>(SettingsWindowContext{
            *runtime, router, appearance, nullptr, onboarding,
            [this](std::string_view id) { opened.emplace_back(id); }, [] {}, [] {}, std::move(slots)});
        window->resize(980, 640);
        window->show();
        return *window;
    }

    SettingsRouter router;
    AppearancePreferenceSetting appearance{defaults};
    ScriptedOnboarding onboarding;
    std::vector<std::string> opened;
    std::unique_ptr<SettingsWindow> window;
};

// A page that reports a draft the first time it is built, and counts its builds.
struct DraftPage {
    int builds = 0;
    bool reportsOperation = false;
    SettingsPageReporting* reports = nullptr;
    QWidget* make(SettingsPageReporting& pageReports) {
        ++builds;
        reports = &pageReports;
        if (builds == 1) pageReports.hasDraft.set(true);
        auto* page = new QLabel(QStringLiteral("build %1").arg(builds));
        page->setObjectName(QStringLiteral("fakePage"));
        return page;
    }
};

TEST_F(SettingsWindowTest, ARefusedPageChangeShowsTheBannerAndDiscardRebuildsThePage) {
    DraftPage fake;
    SettingsPageSlots slots;
    slots.projects = [&](SettingsPageReporting& reports) { return fake.make(reports); };
    router.select(SettingsTab::projects);
    SettingsWindow& settings = open(slots);
    ASSERT_EQ(fake.builds, 1);
    EXPECT_TRUE(settings.guardBanner()->isVisible());
    EXPECT_EQ(settings.guardBannerText()->text(), QStringLiteral("You have unsaved changes."));

    QTest::mouseClick(settings.sidebar()->row(SettingsTab::general), Qt::LeftButton);
    EXPECT_EQ(router.tab().get(), SettingsTab::projects);
    EXPECT_EQ(settings.guardBannerText()->text(),
              QStringLiteral("Save or discard your changes before leaving this page."));
    EXPECT_TRUE(settings.sidebar()->row(SettingsTab::projects)->isSelected());
    EXPECT_FALSE(settings.sidebar()->row(SettingsTab::general)->isSelected());
    // The help menu's "Rerun onboarding…" waits for the draft too.
    const auto actions = settings.sidebar()->helpMenu()->actions();
    const auto rerun = std::find_if(actions.begin(), actions.end(), [](QAction* action) {
        return action->text() == QStringLiteral("Rerun onboarding…");
    });
    ASSERT_NE(rerun, actions.end());
    EXPECT_FALSE((*rerun)->isEnabled());

    ASSERT_TRUE(settings.discardButton()->isEnabled());
    QTest::mouseClick(settings.discardButton(), Qt::LeftButton);
    EXPECT_EQ(fake.builds, 2);
    EXPECT_EQ(settings.root().draftGeneration().get(), 1);
    EXPECT_FALSE(settings.guardBanner()->isVisible());
    EXPECT_TRUE((*rerun)->isEnabled());
    QTest::mouseClick(settings.sidebar()->row(SettingsTab::general), Qt::LeftButton);
    EXPECT_EQ(router.tab().get(), SettingsTab::general);
    EXPECT_NE(dynamic_cast<QScrollArea*>(settings.page()), nullptr);
}

TEST_F(SettingsWindowTest, ARunningOperationShowsItsProgressRowUntilItEnds) {
    DraftPage fake;
    fake.builds = 1;  // no draft
    SettingsPageSlots slots;
    slots.rules = [&](SettingsPageReporting& reports) { return fake.make(reports); };
    router.select(SettingsTab::rules);
    SettingsWindow& settings = open(slots);
    ASSERT_NE(fake.reports, nullptr);
    fake.reports->hasOperation.set(true);
    EXPECT_FALSE(settings.guardBanner()->isVisible());
    QTest::mouseClick(settings.sidebar()->row(SettingsTab::diagnostics), Qt::LeftButton);
    EXPECT_TRUE(settings.guardBanner()->isVisible());
    EXPECT_EQ(settings.guardBannerText()->text(),
              QStringLiteral("Wait for the current operation to finish before leaving this page."));
    EXPECT_FALSE(settings.discardButton()->isVisible());
    fake.reports->hasOperation.set(false);
    EXPECT_FALSE(settings.guardBanner()->isVisible());
    QTest::mouseClick(settings.sidebar()->row(SettingsTab::diagnostics), Qt::LeftButton);
    EXPECT_EQ(router.tab().get(), SettingsTab::diagnostics);
}

TEST_F(SettingsWindowTest, SearchFiltersTheRowsAndTheClearButtonBringsThemBack) {
    SettingsWindow& settings = open();
    // Shown with no field focused: the search field waits for a click.
    ASSERT_NE(settings.focusWidget(), nullptr);
    EXPECT_EQ(settings.focusWidget()->objectName(), QStringLiteral("settingsFocusSink"));
    EXPECT_FALSE(settings.sidebar()->searchField()->hasFocus());
    SettingsSidebar& sidebar = *settings.sidebar();
    EXPECT_FALSE(sidebar.clearButton()->isVisible());
    QTest::keyClicks(sidebar.searchField(), QStringLiteral("health"));
    EXPECT_EQ(sidebar.row(SettingsTab::general), nullptr);
    EXPECT_FALSE(sidebar.mainTitle()->isVisible());
    EXPECT_NE(sidebar.row(SettingsTab::diagnostics), nullptr);
    EXPECT_FALSE(sidebar.noMatches()->isVisible());
    EXPECT_TRUE(sidebar.feedbackRow()->isVisible());
    ASSERT_TRUE(sidebar.clearButton()->isVisible());
    QTest::mouseClick(sidebar.clearButton(), Qt::LeftButton);
    EXPECT_EQ(sidebar.searchField()->text(), QString());
    EXPECT_NE(sidebar.row(SettingsTab::general), nullptr);
    EXPECT_TRUE(sidebar.mainTitle()->isVisible());
    QTest::keyClicks(sidebar.searchField(), QStringLiteral("   "));
    EXPECT_TRUE(sidebar.noMatches()->isVisible());
    EXPECT_TRUE(sidebar.clearButton()->isVisible());
}

TEST_F(SettingsWindowTest, AFailedOnboardingRestartShowsTheAlertAndOpensNothing) {
    SettingsWindow& settings = open();
    auto* general = settings.generalPage();
    ASSERT_NE(general, nullptr);
    EXPECT_FALSE(general->onboardingBlocker()->isVisible());
    onboarding.succeeds = false;
    QTest::mouseClick(general->rerunOnboarding(), Qt::LeftButton);
    ASSERT_NE(settings.onboardingAlert(), nullptr);
    EXPECT_TRUE(settings.onboardingAlert()->isVisible());
    EXPECT_EQ(
        settings.onboardingAlert()->informativeText(),
        QStringLiteral("Your setup progress couldn’t be saved. Check available disk space and try again."));
    EXPECT_TRUE(opened.empty());
    settings.onboardingAlert()->buttons().front()->click();
    EXPECT_FALSE(settings.root().onboardingRestartError().get());

    onboarding.succeeds = true;
    QTest::mouseClick(general->rerunOnboarding(), Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector<std::string>{"onboarding"}));
}

TEST_F(SettingsWindowTest, GeneralPageFollowsTheRuntimeAndWritesThroughIt) {
    SettingsWindow& settings = open();
    auto* general = settings.generalPage();
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->themePicker()->selection(), std::optional<std::size_t>(0));
    QTest::mouseClick(general->themePicker()->segment(2), Qt::LeftButton);
    EXPECT_EQ(appearance.get(), AppearancePreference::dark);
    EXPECT_EQ(general->themePicker()->selection(), std::optional<std::size_t>(2));
    EXPECT_EQ(settings.palette().color(QPalette::Window).lightnessF() < 0.5, true);

    QTest::mouseClick(general->dockSwitcher()->segment(1), Qt::LeftButton);
    EXPECT_EQ(runtime->dockVisibility().get(), DockVisibilityPreference::menuBarAndDock);

    EXPECT_TRUE(general->notchboard()->isOn());
    QTest::mouseClick(general->notchboard()->toggle(), Qt::LeftButton);
    EXPECT_FALSE(runtime->notchboardEnabled().get());
    EXPECT_FALSE(general->notchboard()->isOn());

    // Without commands admitted the pause cannot be turned on; once paused it can always be turned off.
    const bool admitted = runtime->capabilityPolicy().get().admitsExplicitCommands;
    EXPECT_EQ(general->pause()->toggle()->isEnabled(), admitted);
    runtime->setPaused(true);
    EXPECT_TRUE(general->pause()->isOn());
    EXPECT_TRUE(general->pause()->toggle()->isEnabled());

    // A launch-at-login change runs as a task; the switch follows the login item's status.
    QTest::mouseClick(general->launchAtLogin()->toggle(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(general->launchAtLogin()->isOn());
    EXPECT_FALSE(general->launchAtLoginError()->isVisible());
}

std::string describe(const QWidget* widget) {
    std::string text = widget->metaObject()->className();
    if (!widget->objectName().isEmpty()) text += " " + widget->objectName().toStdString();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        text += " \"" + label->text().toStdString() + "\"";
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text += " \"" + button->text().toStdString() + "\"";
    return text;
}

bool insideItemView(const QWidget* widget) {
    for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(w) != nullptr) return true;
    return false;
}

// What a user sees of the shown page: it scrolls in one scroll area (no other scroll area inside it shows
// a scroll bar; tables and text editors scroll their own rows), nothing reaches past the right edge of the
// page's viewport, and the native controls take the window's palette.
void expectPageFitsTheWindow(SettingsWindow& settings, const std::string& name) {
    SCOPED_TRACE(name);
    QWidget* page = settings.page();
    auto* outer = qobject_cast<QScrollArea*>(page);
    if (outer == nullptr) outer = page->findChild<QScrollArea*>();
    ASSERT_NE(outer, nullptr) << "the page does not scroll";
    EXPECT_FALSE(outer->horizontalScrollBar()->isVisible()) << "the page scrolls sideways";
    QWidget* viewport = outer->viewport();
    outer->verticalScrollBar()->setValue(0);
    const QPalette window = settings.palette();
    for (QWidget* widget : outer->widget()->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&settings) || insideItemView(widget)) continue;
        if (qobject_cast<QScrollBar*>(widget) != nullptr) continue;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget);
            area != nullptr && qobject_cast<QAbstractItemView*>(area) == nullptr &&
            qobject_cast<QPlainTextEdit*>(area) == nullptr) {
            EXPECT_FALSE(area->verticalScrollBar()->isVisible() || area->horizontalScrollBar()->isVisible())
                << "a scroll area with a scroll bar inside the page: " << describe(area);
        }
        const QPoint topLeft = widget->mapTo(viewport, QPoint(0, 0));
        // Plain containers draw nothing; what they hold is checked.
        if (widget->metaObject() != &QWidget::staticMetaObject) {
            EXPECT_GE(topLeft.y(), 12) << describe(widget) << " touches the top edge";
        }
        EXPECT_LE(topLeft.x() + widget->width(), viewport->width())
            << describe(widget) << " is clipped on the right: " << topLeft.x() << " + " << widget->width();
        if (qobject_cast<QComboBox*>(widget) != nullptr || qobject_cast<QLineEdit*>(widget) != nullptr ||
            qobject_cast<QAbstractSpinBox*>(widget) != nullptr) {
            // A settings field clears only its Base, drawing its own surface behind it.
            for (const auto role :
                 {QPalette::Window, QPalette::Text, QPalette::Button, QPalette::ButtonText}) {
                EXPECT_EQ(widget->palette().color(QPalette::Active, role),
                          window.color(QPalette::Active, role))
                    << describe(widget) << " does not follow the window's palette, role " << role;
            }
        }
    }
}

// Every page as the application builds it, with its sections open, in both appearances at the smallest and
// the ideal width: the grabs are saved to look at, and each must fit the window.
TEST_F(SettingsWindowTest, GrabsOfEveryPageInBothAppearancesAndWidths) {
    const QString folder = qEnvironmentVariableIsSet("QV_SETTINGS_GRABS")
                               ? qEnvironmentVariable("QV_SETTINGS_GRABS")
                               : QDir::current().filePath(QStringLiteral("settings-grabs"));
    QDir().mkpath(folder);
    SimKeyboardLayout keyboard{main};
    SimInstalledApplications installed;
    SettingsWindow& settings = open(applicationSlots(*runtime, platform, keyboard, installed));
    for (const auto scheme : {AppearancePreference::light, AppearancePreference::dark}) {
        appearance.set(scheme);
        for (const int width : {980, 1180}) {
            settings.resize(width, 820);
            for (const SettingsTab tab : {SettingsTab::general, SettingsTab::projects, SettingsTab::layouts,
                                          SettingsTab::rules, SettingsTab::diagnostics}) {
                router.select(tab);
                ASSERT_EQ(router.tab().get(), tab);
                QApplication::processEvents();
                // The sections a user opens: the general page's and the inspector.
                for (QWidget* widget : settings.page()->findChildren<QWidget*>())
                    if (auto* group = dynamic_cast<SettingsDisclosureGroup*>(widget))
                        group->setExpanded(true);
                // The inspector fits itself to its content, and the page then to the inspector: a few rounds
                // of layout before the page shows what a user sees.
                for (int round = 0; round < 5; ++round) {
                    settle();
                    QApplication::processEvents();
                }
                const QImage image = settings.grab().toImage();
                EXPECT_EQ(image.width(), width);
                const std::string tabName(rawValue(tab));
                const QString name = QStringLiteral("%1-%2-%3.png")
                                         .arg(QString::fromStdString(tabName))
                                         .arg(scheme == AppearancePreference::dark ? "dark" : "light")
                                         .arg(width);
                EXPECT_TRUE(image.save(QDir(folder).filePath(name)));
                expectPageFitsTheWindow(settings, name.toStdString());
            }
        }
    }
}

}  // namespace
}  // namespace quorvane::testing

namespace quorvane::testing {
namespace {

TEST_F(SettingsWindowTest, DiagnosticsColumnsFoldOnANarrowPageAndTheInspectorSlotOpens) {
    router.select(SettingsTab::diagnostics);
    SettingsWindow& settings = open();
    auto* diagnostics =
        dynamic_cast<DiagnosticsSettingsPage*>(static_cast<QScrollArea*>(settings.page())->widget());
    ASSERT_NE(diagnostics, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(diagnostics->topRow()->usesTwoColumns());  // 980 wide: under 728 pt for the row
    settings.resize(1180, 820);
    QApplication::processEvents();
    EXPECT_TRUE(diagnostics->topRow()->usesTwoColumns());
    EXPECT_EQ(diagnostics->readinessLabel()->text(),
              QString::fromStdString(diagnosticsReadinessText(runtime->readiness().get())));

    QTest::mouseClick(diagnostics->inspector()->header(), Qt::LeftButton);
    ASSERT_NE(diagnostics->inspector()->content(), nullptr);
    ASSERT_NE(diagnostics->inspector()->content(), nullptr);
    auto* inspector =
        diagnostics->inspector()->content()->findChild<QWidget*>(QStringLiteral("workspaceInspector"));
    ASSERT_NE(inspector, nullptr);
    // As wide as the page, not wider: the page is the one scroll area.
    QApplication::processEvents();
    EXPECT_LE(inspector->mapTo(diagnostics, QPoint(inspector->width(), 0)).x(), diagnostics->width());
}

// The recovery group names saved windows that could not be matched (none here) and says what the latest
// retry of the active project did.
TEST_F(SettingsWindowTest, TheDiagnosticsPageSaysWhatARetryDid) {
    router.select(SettingsTab::diagnostics);
    SettingsWindow& settings = open();
    auto* diagnostics =
        dynamic_cast<DiagnosticsSettingsPage*>(static_cast<QScrollArea*>(settings.page())->widget());
    ASSERT_NE(diagnostics, nullptr);
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    EXPECT_FALSE(diagnostics->unmatchedLabel()->isVisibleTo(diagnostics));
    EXPECT_FALSE(diagnostics->retryReportLabel()->isVisibleTo(diagnostics));
    runtime->applicationRecoveryController()->retryAll();
    EXPECT_TRUE(diagnostics->retryReportLabel()->isVisibleTo(diagnostics));
    EXPECT_EQ(diagnostics->retryReportLabel()->text(),
              QStringLiteral("Nothing to retry: every saved window of the active project is connected."));
}

// The App options' placeholder shows whole at every width of the window: on one line where it fits (at the
// width the window opens at, on a 1366 x 768 screen too), wrapped in a taller field where it does not.
TEST_F(SettingsWindowTest, TheFloatingApplicationsPlaceholderShowsWhole) {
    SimKeyboardLayout keyboard{main};
    SimInstalledApplications installed;
    router.select(SettingsTab::layouts);
    SettingsWindow& settings = open(applicationSlots(*runtime, platform, keyboard, installed));
    const QString placeholder = QStringLiteral("Floating application IDs, separated by commas");
    for (const auto& [width, wraps] :
         {std::pair{1180, false}, std::pair{1366, false}, std::pair{980, true}}) {
        SCOPED_TRACE(width);
        settings.resize(width, 700);
        // "App options" opens as a user opens it.
        for (QWidget* widget : settings.page()->findChildren<QWidget*>())
            if (auto* group = dynamic_cast<SettingsDisclosureGroup*>(widget)) group->setExpanded(true);
        for (int round = 0; round < 3; ++round) {
            settle();
            QApplication::processEvents();
        }
        int fields = 0;
        for (QWidget* widget : settings.findChildren<QWidget*>()) {
            const auto* field = dynamic_cast<const SettingsTextField*>(widget);
            if (field == nullptr || field->editor()->accessibleName() != placeholder || !field->isVisible())
                continue;
            ++fields;
            const QLineEdit& editor = *field->editor();
            const QFontMetrics metrics = editor.fontMetrics();
            EXPECT_EQ(field->wrapsPlaceholder(), wraps);
            if (!field->wrapsPlaceholder()) {
                // Where the editor draws its placeholder: its contents less the text margins and the two
                // pixels on each side that the toolkit keeps.
                QStyleOptionFrame option;
                option.initFrom(&editor);
                option.lineWidth =
                    editor.hasFrame() ? editor.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
                const QRect contents = editor.style()
                                           ->subElementRect(QStyle::SE_LineEditContents, &option, &editor)
                                           .marginsRemoved(editor.textMargins());
                const int room = contents.width() - 2 * 2;
                EXPECT_EQ(editor.placeholderText(), placeholder);
                EXPECT_EQ(metrics.elidedText(placeholder, Qt::ElideRight, room), placeholder)
                    << room << " pixels for " << metrics.horizontalAdvance(placeholder);
            } else {
                // Wrapped to the editor's width, below the editor's top and within the field.
                const QRect lines = metrics.boundingRect(QRect(0, 0, editor.width() - 2 * 2, 10'000),
                                                         Qt::TextWordWrap, placeholder);
                EXPECT_GT(lines.height(), metrics.height());
                EXPECT_LE(editor.y() + lines.height(), field->height());
            }
        }
        EXPECT_GT(fields, 0);
    }
}

// Once the new workspace has been saved, the recovery status no longer says that there is no saved
// workspace beside the save status that says it is saved.
TEST_F(SettingsWindowTest, TheRecoveryStatusOfANewWorkspaceSaysItIsSavedOnceItIs) {
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    const std::string notFound = "No saved workspace found. Starting a new workspace.";
    const std::string saved = "Started a new workspace and saved it locally.";
    const auto& lastSave = runtime->recovery().mutationController().lastSuccessfulSaveDate();
    router.select(SettingsTab::diagnostics);
    SimKeyboardLayout keyboard{main};
    SimInstalledApplications installed;
    SettingsWindow& settings = open(applicationSlots(*runtime, platform, keyboard, installed));
    auto* diagnostics =
        dynamic_cast<DiagnosticsSettingsPage*>(static_cast<QScrollArea*>(settings.page())->widget());
    ASSERT_NE(diagnostics, nullptr);
    QTest::mouseClick(diagnostics->inspector()->header(), Qt::LeftButton);
    const auto shows = [&](const std::string& text) {
        settle();
        QApplication::processEvents();
        int labels = 0;
        for (const QLabel* label : settings.findChildren<QLabel*>())
            if (label->text().toStdString() == text) ++labels;
        return labels;
    };
    if (!lastSave.get()) {
        EXPECT_EQ(shows(notFound), 2) << "the diagnostics page and the inspector's recovery status";
        runtime->switchProject(runtime->projectStore().projects().get().back().id);
        advance(3s);
    }
    ASSERT_TRUE(lastSave.get().has_value());
    EXPECT_GE(shows("Workspace saved locally."), 1);
    EXPECT_EQ(shows(notFound), 0);
    EXPECT_EQ(shows(saved), 2);
}

// The settings window as the application opens and closes it, with the real projects page and display
// section over the running application.
class SettingsPagesGoingAwayTest : public SettingsWindowTest {
protected:
    void SetUp() override {
        SettingsWindowTest::SetUp();
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        advance(3s);
        SettingsPageSlots slots;
        slots.projects = [this](SettingsPageReporting& reports) {
            return makeProjectSettingsPage(*runtime, main, keyboard, uuids, reports);
        };
        slots.displayArrangement = [this](SettingsPageReporting& reports) -> QWidget* {
            return new DisplayArrangementControlsView(*runtime, &reports);
        };
        presenter = std::make_unique<SettingsWindowPresenter>(SettingsWindowContext{
            *runtime, router, appearance, nullptr, onboarding, {}, [] {}, [] {}, std::move(slots)});
    }
    void TearDown() override {
        presenter.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SettingsWindowTest::TearDown();
    }

    SettingsWindow& reopen() {
        presenter->open();
        presenter->window()->resize(980, 640);
        QApplication::processEvents();
        return *presenter->window();
    }
    // Closes the window the way its close button does; it is deleted on close.
    void close() {
        presenter->window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(presenter->window(), nullptr);
    }
    SettingsDisclosureGroup* displaysSection(SettingsWindow& settings) {
        // The settings kit's widgets have no meta-objects of their own: found by their C++ type.
        for (QWidget* child : settings.generalPage()->findChildren<QWidget*>())
            if (auto* group = dynamic_cast<SettingsDisclosureGroup*>(child))
                for (auto* label : group->header()->findChildren<QLabel*>())
                    if (label->text() == QStringLiteral("Displays & saved setups")) return group;
        return nullptr;
    }
    DisplayArrangementControlsView* openDisplaysSection(SettingsWindow& settings) {
        SettingsDisclosureGroup* section = displaysSection(settings);
        if (section == nullptr) return nullptr;
        section->setExpanded(true);
        QApplication::processEvents();
        if (section->content() == nullptr) return nullptr;
        for (QWidget* child : section->content()->findChildren<QWidget*>())
            if (auto* view = dynamic_cast<DisplayArrangementControlsView*>(child)) return view;
        return nullptr;
    }
    // The projects page's deletion sheet for its selected project, opened by its delete button.
    ProjectDeletionSheet* openDeletionSheet(ProjectSettingsPage*& page) {
        router.select(SettingsTab::projects);
        page = dynamic_cast<ProjectSettingsPage*>(reopen().page());
        if (page == nullptr) return nullptr;
        QApplication::processEvents();
        page->deleteButton().click();
        settle();
        QApplication::processEvents();
        return page->deletionSheet();
    }
    // A change of page to `tab` and back to the general page goes through.
    bool pagesChangeFreely() {
        router.select(SettingsTab::rules);
        const bool left = router.tab().get() == SettingsTab::rules;
        router.select(SettingsTab::general);
        return left && router.tab().get() == SettingsTab::general && !router.navigationMessage().get();
    }

    SimKeyboardLayout keyboard{main};
    std::unique_ptr<SettingsWindowPresenter> presenter;
};

// A typed setup name is an unsaved draft only as long as the section that holds it: collapsing the section
// or closing the window withdraws it, and every page is reachable again.
// A window opened for another window (the setup) hands the focus back to it once the user closes it: only
// the latest opening says where.
TEST_F(SettingsPagesGoingAwayTest, AClosedWindowGivesTheFocusToItsLatestOpener) {
    OpenerFocusReturn focusReturn;
    QWidget opener;
    opener.show();
    const auto openAndClose = [&](QWidget* from) {
        presenter->open(from);
        ASSERT_TRUE(QTest::qWaitForWindowActive(presenter->window()));
        ASSERT_NO_FATAL_FAILURE(close());
        QApplication::processEvents();
    };
    ASSERT_NO_FATAL_FAILURE(openAndClose(&opener));
    EXPECT_TRUE(QTest::qWaitForWindowActive(&opener));
    presenter->open(&opener);
    ASSERT_NO_FATAL_FAILURE(openAndClose(nullptr));
    EXPECT_NE(QApplication::activeWindow(), &opener) << "opened again from the board";
}

TEST_F(SettingsPagesGoingAwayTest, ACollapsedSectionOrAClosedWindowWithdrawsItsDraft) {
    struct Case {
        const char* name;
        bool closesWindow;
    };
    for (const Case& c : {Case{"collapse", false}, Case{"close", true}}) {
        SCOPED_TRACE(c.name);
        SettingsWindow& settings = reopen();
        DisplayArrangementControlsView* section = openDisplaysSection(settings);
        ASSERT_NE(section, nullptr);
        QTest::keyClicks(section->nameField()->editor(), QStringLiteral("Desk"));
        QApplication::processEvents();
        ASSERT_TRUE(router.hasUnappliedDraft().get());
        router.select(SettingsTab::projects);
        ASSERT_EQ(router.tab().get(), SettingsTab::general);
        ASSERT_TRUE(settings.guardBanner()->isVisible());

        if (c.closesWindow) {
            close();
            SettingsWindow& again = reopen();
            EXPECT_FALSE(again.guardBanner()->isVisible());
        } else {
            displaysSection(settings)->setExpanded(false);
            QApplication::processEvents();
            EXPECT_FALSE(settings.guardBanner()->isVisible());
        }
        EXPECT_FALSE(router.hasUnappliedDraft().get());
        EXPECT_TRUE(pagesChangeFreely());
        close();
    }
}

// A window closed while its display section saves a setup no longer holds the other pages: the banner,
// the refusal and the blocked onboarding restart go with the window.
TEST_F(SettingsPagesGoingAwayTest, AWindowClosedDuringAnOperationLeavesNoGuardBehind) {
    SettingsWindow& settings = reopen();
    DisplayArrangementControlsView* section = openDisplaysSection(settings);
    ASSERT_NE(section, nullptr);
    QTest::keyClicks(section->nameField()->editor(), QStringLiteral("Desk"));
    QApplication::processEvents();
    ASSERT_TRUE(section->saveButton()->isEnabled());
    section->saveButton()->click();
    ASSERT_TRUE(router.hasPendingOperation().get());
    router.select(SettingsTab::projects);
    ASSERT_TRUE(settings.guardBanner()->isVisible());

    close();
    EXPECT_FALSE(router.hasPendingOperation().get());
    EXPECT_FALSE(router.navigationMessage().get().has_value());
    SettingsWindow& again = reopen();
    EXPECT_FALSE(again.guardBanner()->isVisible());
    EXPECT_FALSE(again.root().onboardingRestartBlocker().has_value());
    EXPECT_TRUE(pagesChangeFreely());
    advance(2s);
}

// While the deletion sheet is open, "Delete project" follows whether the workspace takes edits: a project
// switch disables it, and its end enables it again.
TEST_F(SettingsPagesGoingAwayTest, TheDeletionSheetFollowsWorkspaceReadiness) {
    ProjectSettingsPage* page = nullptr;
    ProjectDeletionSheet* sheet = openDeletionSheet(page);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->deleteButton().isEnabled());

    const auto& switching = runtime->workspace().state().isSwitching;
    const auto& projects = runtime->projectStore().projects().get();
    const ProjectID active = runtime->projectStore().activeProjectID().get();
    const auto other = std::find_if(projects.begin(), projects.end(),
                                    [&](const VirtualProject& project) { return project.id != active; });
    ASSERT_NE(other, projects.end());
    runtime->switchProject(other->id);
    for (int job = 0; job < 10'000 && !switching.get() && main.runOne(); ++job) {
    }
    ASSERT_TRUE(switching.get());
    ASSERT_EQ(page->deletionSheet(), sheet);
    // The sheet disables the button itself: the page behind it stays enabled while its autosave or an
    // operation of its own runs, and a click would then do nothing.
    EXPECT_FALSE(sheet->deleteButton().isEnabled());
    EXPECT_TRUE(sheet->deleteButton().testAttribute(Qt::WA_ForceDisabled));
    drive([&] { return !switching.get(); });
    settle();
    QApplication::processEvents();
    ASSERT_EQ(page->deletionSheet(), sheet);
    EXPECT_TRUE(sheet->deleteButton().isEnabled());
}

// The window manager titles each dialog of the settings window by what it is, never by the application's
// name alone.
TEST_F(SettingsPagesGoingAwayTest, EveryDialogIsTitledByWhatItIs) {
    ProjectSettingsPage* page = nullptr;
    ProjectDeletionSheet* sheet = openDeletionSheet(page);
    ASSERT_NE(sheet, nullptr);
    SettingsWindow& settings = *presenter->window();
    EXPECT_EQ(sheet->windowTitle().toStdString(), "Delete " + sheet->model()->request().project.name + "?");
    sheet->reject();
    QApplication::processEvents();

    settings.root().setShowsFeedback(true);
    QApplication::processEvents();
    const auto* feedback = settings.findChild<QDialog*>(QStringLiteral("feedbackSheet"));
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(feedback->windowTitle(), QStringLiteral("Give feedback"));
    settings.root().setShowsFeedback(false);
    QApplication::processEvents();

    // A project's name is shown as it is, "[*]" included, which the toolkit would take for its mark.
    QWidget titled;
    titled.setWindowTitle(literalWindowTitle(QStringLiteral("Delete Plan [*]?")));
    titled.show();
    QApplication::processEvents();
    ASSERT_NE(titled.windowHandle(), nullptr);
    EXPECT_EQ(titled.windowHandle()->title(), QStringLiteral("Delete Plan [*]?"));
}

TEST_F(SettingsWindowTest, TheUpdateSectionWithoutAServiceAndTheAcknowledgements) {
    SettingsWindow& settings = open();
    ASSERT_NE(runtime->collaborators().updates, nullptr);
    ASSERT_FALSE(runtime->collaborators().updates->offersUpdates());
    AppUpdateSettingsView view(*runtime->collaborators().updates);
    const auto labels = view.findChildren<QLabel*>();
    const auto has = [&](const QString& text) {
        return std::any_of(labels.begin(), labels.end(),
                           [&](QLabel* label) { return label->text() == text; });
    };
    EXPECT_TRUE(has(QStringLiteral("Update checking isn’t available in this build.")));
    EXPECT_FALSE(has(QStringLiteral("Downloaded updates can install when Quorvane quits.")));
    EXPECT_EQ(settings.updateBanner(), nullptr);

    AcknowledgementsDialog notices;
    auto* text = notices.findChild<QPlainTextEdit*>(QStringLiteral("acknowledgementsText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Qt 6")));
    EXPECT_EQ(notices.size(), QSize(640, 560));
}

// Sends a key press as the X server reports it for the simulated keyboard (X state: 4 Control, 8 Alt).
void pressKey(QWidget& widget, std::uint32_t keyCode, std::uint16_t xState, int qtKey = Qt::Key_A) {
    const auto x11Code = SimKeyboardLayout::x11KeyCode(keyCode);
    ASSERT_TRUE(x11Code);
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, *x11Code, 0, xState);
    QApplication::sendEvent(&widget, &press);
}

// A recorded chord that cannot be the project's (another project's, Ctrl+Q, or one another application or
// the window manager holds) leaves the saved one in place, shown in the field, and is told once beside
// it, naming who has it; the project's other changes are saved as they are typed, and typing registers
// no shortcut again.
TEST_F(SettingsWindowTest, ARefusedShortcutKeepsTheSavedOneAndTheOtherChangesAreSaved) {
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    SimKeyboardLayout keyboard{main};
    SettingsPageSlots slots;
    slots.projects = [&](SettingsPageReporting& reports) {
        return makeProjectSettingsPage(*runtime, main, keyboard, uuids, reports);
    };
    router.select(SettingsTab::projects);
    SettingsWindow& settings = open(std::move(slots));
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    ProjectSettingsPage* page = nullptr;
    for (QWidget* widget : settings.findChildren<QWidget*>())
        if (auto* found = dynamic_cast<ProjectSettingsPage*>(widget)) page = found;
    ASSERT_NE(page, nullptr);
    QApplication::processEvents();
    const auto projects = runtime->projectStore().projects().get();
    ASSERT_GE(projects.size(), 2u);
    ASSERT_TRUE(projects[0].shortcut && projects[1].shortcut);
    ASSERT_EQ(page->model()->selectedID(), projects[0].id);
    const QString saved = QString::fromStdString(projects[0].shortcut->displayString());
    ShortcutRecorderField& field = page->recorder();
    EXPECT_EQ(field.labelText(), saved);
    const auto savedFirst = [&] { return runtime->projectStore().projects().get()[0]; };

    const auto record = [&](std::uint32_t keyCode, std::uint16_t xState, int qtKey) {
        QTest::mouseClick(&field, Qt::LeftButton);
        ASSERT_TRUE(field.model().isRecording());
        pressKey(field, keyCode, xState, qtKey);
        settle();
        QApplication::processEvents();
    };
    // Ctrl+Alt+Left: openbox's own binding for the desktop to the left.
    constexpr std::uint32_t left = 123;
    hotKeys.holdElsewhere(left, hotkey::control | hotkey::option);
    struct Case {
        const char* name;
        std::uint32_t keyCode;
        std::uint16_t xState;
        int qtKey;
        std::string told;
    };
    const Case cases[] = {
        {"another project's", projects[1].shortcut->keyCode, 4 | 8, Qt::Key_A,
         std::string(autosave_text::duplicateShortcut) + " " + projects[1].shortcut->displayString() +
             " switches to “" + projects[1].name + "”."},
        {"Ctrl+Q", 12, 4, Qt::Key_Q, autosave_text::reservedShortcut},
        {"held by the window manager", left, 4 | 8, Qt::Key_Left,
         "Ctrl+Alt+Left is taken by another application or the window manager. Choose another shortcut and "
         "try again."},
    };
    std::string name = projects[0].name;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record(c.keyCode, c.xState, c.qtKey);
        const QString told = QStringLiteral("⚠ ") + QString::fromStdString(c.told);
        EXPECT_EQ(field.labelText(), saved);
        EXPECT_EQ(savedFirst().shortcut, projects[0].shortcut);
        EXPECT_TRUE(page->warningLabel().isVisible());
        EXPECT_EQ(page->warningLabel().text(), told);
        EXPECT_FALSE(page->validationLabel().isVisible()) << page->validationLabel().text().toStdString();
        EXPECT_FALSE(page->statusLabel().isVisible()) << page->statusLabel().text().toStdString();

        // Each keystroke of a new name is saved; no shortcut is registered again.
        const int grabs = hotKeys.grabCount();
        for (const char* typed : {"L", "a", "b"}) {
            QTest::keyClicks(&page->nameField(), QString::fromLatin1(typed));
            settle();
            QApplication::processEvents();
            name += typed;
            EXPECT_EQ(savedFirst().name, name);
        }
        EXPECT_EQ(hotKeys.grabCount(), grabs) << "grabs while typing the name";
        EXPECT_EQ(savedFirst().shortcut, projects[0].shortcut);
        EXPECT_EQ(field.labelText(), saved);
        EXPECT_EQ(page->warningLabel().text(), told);
        EXPECT_FALSE(page->statusLabel().isVisible()) << page->statusLabel().text().toStdString();
    }

    // A chord that can be the project's ends the refusal and is saved.
    record(21, 4 | 8, Qt::Key_A);  // Ctrl+Alt+4
    EXPECT_NE(field.labelText(), saved);
    EXPECT_FALSE(page->warningLabel().isVisible()) << page->warningLabel().text().toStdString();
    EXPECT_NE(savedFirst().shortcut, projects[0].shortcut);
    EXPECT_EQ(savedFirst().name, name);
}

}  // namespace
}  // namespace quorvane::testing

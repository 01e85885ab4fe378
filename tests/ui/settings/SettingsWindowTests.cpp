#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

#include "SettingsWidgetTestSupport.h"
#include "app/AppRuntimeSimFixture.h"
#include "app/AppUpdateController.h"
#include "platform/sim/SimKeyboardLayout.h"
#include "ui/models/AppearancePreference.h"
#include "ui/models/DiagnosticsSettingsContent.h"
#include "ui/models/SettingsRootModel.h"
#include "ui/projects/ProjectDeletionSheet.h"
#include "ui/projects/ProjectSettingsPage.h"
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

TEST_F(SettingsWindowTest, GrabsOfEveryPageInBothAppearancesAndWidths) {
    const QString folder = qEnvironmentVariableIsSet("QV_SETTINGS_GRABS")
                               ? qEnvironmentVariable("QV_SETTINGS_GRABS")
                               : QDir::current().filePath(QStringLiteral("settings-grabs"));
    QDir().mkpath(folder);
    SettingsWindow& settings = open();
    for (const auto scheme : {AppearancePreference::light, AppearancePreference::dark}) {
        appearance.set(scheme);
        for (const int width : {980, 1180}) {
            settings.resize(width, 820);
            for (const SettingsTab tab : {SettingsTab::general, SettingsTab::projects, SettingsTab::layouts,
                                          SettingsTab::rules, SettingsTab::diagnostics}) {
                router.select(tab);
                ASSERT_EQ(router.tab().get(), tab);
                QApplication::processEvents();
                const QImage image = settings.grab().toImage();
                EXPECT_EQ(image.width(), width);
                const QString name =
                    QStringLiteral("%1-%2-%3.png")
                        .arg(QString::fromUtf8(rawValue(tab).data(), static_cast<int>(rawValue(tab).size())))
                        .arg(scheme == AppearancePreference::dark ? "dark" : "light")
                        .arg(width);
                EXPECT_TRUE(image.save(QDir(folder).filePath(name)));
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
    auto* inspector =
        diagnostics->inspector()->content()->findChild<QWidget*>(QStringLiteral("workspaceInspector"));
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->size(), QSize(1080, 720));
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
    router.select(SettingsTab::projects);
    SettingsWindow& settings = reopen();
    auto* page = dynamic_cast<ProjectSettingsPage*>(settings.page());
    ASSERT_NE(page, nullptr);
    QApplication::processEvents();
    page->deleteButton().click();
    settle();
    QApplication::processEvents();
    ProjectDeletionSheet* sheet = page->deletionSheet();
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

}  // namespace
}  // namespace quorvane::testing

// Everything a person reads in the real application on the simulated desktop speaks this desktop, and
// every count agrees with its noun: the setup's steps, the board, every settings page with the workspace
// inspector open, and the log of a project switch.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <algorithm>
#include <functional>
#include <regex>

#include "QtTestApplication.h"
#include "app/AppRuntimeSimFixture.h"
#include "app/OnboardingController.h"
#include "platform/sim/SimDesktopAppearance.h"
#include "platform/sim/SimInstalledApplications.h"
#include "platform/sim/SimKeyboardLayout.h"
#include "platform/sim/SimScreenListing.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/OnboardingScene.h"
#include "ui/board/QtBoardPanelWindow.h"
#include "ui/board/QtBoardShell.h"
#include "ui/models/AppearancePreference.h"
#include "ui/models/SettingsRootModel.h"
#include "ui/models/SettingsRouter.h"
#include "ui/settings/DiagnosticsSettingsPage.h"
#include "ui/settings/SettingsApplicationSlots.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsDisclosureGroup.h"
#include "ui/settings/SettingsWindow.h"

namespace quorvane::testing {
namespace {

struct NoOnboardingRestart final : OnboardingRestarting {
    bool restart() override { return true; }
};

struct SweepPointer final : PointerLocating {
    Point pointerLocation() override { return {400, 300}; }
};

// Every text a widget tree shows or tells assistive technology: labels, buttons, fields, tooltips,
// accessible names and descriptions, and the cells of item views.
void collectTexts(const QWidget& root, std::vector<std::string>& texts) {
    const auto add = [&texts](const QString& text) {
        if (!text.isEmpty()) texts.push_back(text.toStdString());
    };
    QList<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>()) widgets.push_back(child);
    for (const QWidget* widget : widgets) {
        add(widget->toolTip());
        add(widget->accessibleName());
        add(widget->accessibleDescription());
        add(widget->windowTitle());
        if (const auto* label = qobject_cast<const QLabel*>(widget)) add(label->text());
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) add(button->text());
        if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
            add(field->text());
            add(field->placeholderText());
        }
        if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) add(edit->toPlainText());
        if (const auto* combo = qobject_cast<const QComboBox*>(widget))
            for (int index = 0; index < combo->count(); ++index) add(combo->itemText(index));
        if (const auto* view = qobject_cast<const QAbstractItemView*>(widget); view && view->model()) {
            const QAbstractItemModel& model = *view->model();
            for (int row = 0; row < model.rowCount(); ++row)
                for (int column = 0; column < model.columnCount(); ++column)
                    for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                        add(model.data(model.index(row, column), role).toString());
        }
    }
}

// The words and symbols of another operating system, as the word table of this desktop lists them.
std::vector<std::string> foreignWords(const std::vector<std::string>& texts) {
    static const std::regex pattern(
        "\u2318|\u2325|\u2303|\u21E7|\\bAX[A-Z][A-Za-z]*|\\bAX\\b|\\bMac\\b|macOS|Screen Recording|"
        "Accessibility (permission|access)|logical AX points|Quorvane\\.DisplayIdentityResolution|"
        "\\bDock\\b|\\bFinder\\b|System Settings|System Preferences|menu bar|Application Support|"
        "Login Items|status -9878|\\b[Bb]undle (identifiers?|IDs?)\\b");
    std::vector<std::string> found;
    for (const std::string& text : texts)
        if (std::regex_search(text, pattern)) found.push_back(text);
    return found;
}

// Counts whose noun is in the wrong number: "1 windows", "1 managed windows", "2 window", "0 project". A
// singular noun that goes on into another noun ("2 window failures", "100 layout passes"), also through a
// list ("500 application, window, and fallback events"), is a compound, not a fault.
std::vector<std::string> countFaults(const std::vector<std::string>& texts) {
    static const std::string nouns =
        "window|project|app|application|display|event|diagnostic|failure|assignment|placement|target|"
        "sample|read|shortcut|rule|record|step|item|layout|candidate|change|second|minute";
    static const std::regex pluralAfterOne("(^|[^\\d.,:+])1 ([A-Za-z]+ ){0,2}(" + nouns + ")s\\b");
    static const std::regex singularAfterOther("(^|[^\\d.,:+])(0|[2-9]|\\d{2,}) ([A-Za-z]+ ){0,2}(" + nouns +
                                               ")(?![A-Za-z/])(?!(, (and |or )?[A-Za-z]+)* (" + nouns +
                                               "|pass)(es|s)?\\b)");
    std::vector<std::string> found;
    for (const std::string& text : texts)
        if (std::regex_search(text, pluralAfterOne) || std::regex_search(text, singularAfterOther))
            found.push_back(text);
    return found;
}

bool contains(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&part](const std::string& text) { return text.find(part) != std::string::npos; });
}

TEST(CountFaultsTest, FindsNounsInTheWrongNumberOnly) {
    const std::vector<std::string> faults{"1 windows",
                                          "Assigned 1 windows. Review",
                                          "1 managed windows, 2 visible",
                                          "Observing 2 application.",
                                          "with 0 window.",
                                          "Loaded 1 saved window assignments."};
    EXPECT_EQ(countFaults(faults), faults);
    EXPECT_EQ(
        countFaults({"1 window", "2 windows", "0 windows", "with 2 window failures.", "1 window failure",
                     "Ctrl+Alt+1 windows", "12.1 windows", "Phase 1 of 6", "Display 2: partial",
                     "Last 100 layout passes.", "The last 500 application, window, and fallback events."}),
        std::vector<std::string>{});
}

class PlatformWordsSweepTest : public AppRuntimeSim {
protected:
    bool advanceUntil(const std::function<bool()>& done) {
        for (int step = 0; step < 600 && !done(); ++step) advance(100ms);
        return done();
    }

    Task<void> assign(WindowDescriptor window) {
        std::optional<ProjectID> project = ProjectID{"development"};
        EXPECT_EQ(co_await runtime->workspace().assignWindow(std::move(window), std::move(project)),
                  std::nullopt);
    }

    QApplication& app = qtTestApplication();
};

TEST_F(PlatformWordsSweepTest, SetupSettingsInspectorAndTheSwitchLogSpeakThisDesktop) {
    desktop.setWindowManagerName("Openbox");
    desktop.addApplication({.identifier = "org.example.editor", .name = "Editor"})
        .addWindow({.title = "Draft"});
    // An application without an application ID of its own: the inspector says so.
    desktop.addApplication({.name = "Scratch"}).addWindow({.title = "Notes"});
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));

    // The setup, step by step up to its first switch.
    std::vector<std::string> setup;
    {
        auto scene = OnboardingScene::presentIfNeeded(*runtime, main);
        ASSERT_TRUE(scene);
        OnboardingWindow& window = scene->window();
        OnboardingController& onboarding = *runtime->onboarding();
        for (int press = 0; press < 8; ++press) {
            QApplication::processEvents();
            collectTexts(window, setup);
            if (onboarding.progress().get().nextStep() == OnboardingStep::firstSwitch) break;
            window.primaryButton().click();
            settle();
        }
        window.setUpLaterButton().click();
    }
    EXPECT_TRUE(contains(setup, "Openbox is managing windows"));
    EXPECT_TRUE(contains(setup, "Nothing to grant: window images need no permission"));
    EXPECT_TRUE(contains(setup, "Ctrl+Alt+1"));
    EXPECT_EQ(foreignWords(setup), std::vector<std::string>{});
    EXPECT_EQ(countFaults(setup), std::vector<std::string>{});
    // The application is named first, its identifier under the name.
    EXPECT_NE(std::find(setup.begin(), setup.end(), "Editor"), setup.end());
    EXPECT_TRUE(contains(setup, "org.example.editor · 1 window"));

    // A project switch and back, with a window in the project, fills the log and the inspector.
    runtime->discovery().refresh(true);
    advance(1s);
    for (const WindowDescriptor& window : std::vector(runtime->discovery().windows().get()))
        run(assign(window));
    advance(2s);
    runtime->switchProject(ProjectID{"development"});
    advance(3s);
    runtime->switchProject(ProjectID{"school"});
    advance(3s);
    std::vector<std::string> logLines;
    for (const LogEntry& entry : logs->entries()) logLines.push_back(entry.message);
    EXPECT_TRUE(contains(logLines, "Write minimised state true returned no error in "));
    EXPECT_TRUE(contains(logLines, "Registered Ctrl+Alt+1 for "));
    EXPECT_EQ(foreignWords(logLines), std::vector<std::string>{});
    EXPECT_EQ(countFaults(logLines), std::vector<std::string>{});

    // The board, with the window in its project.
    SettingsRouter router;
    AppearancePreferenceSetting appearance{defaults};
    {
        SimScreenListing screens;
        PlatformScreen screen;
        screen.number = 1;
        screen.frame = Rect(0, 0, 1920, 1080);
        screen.visibleFrame = Rect(0, 0, 1920, 1048);
        screens.setScreens({screen});
        SweepPointer pointer;
        SimDesktopAppearance desktopAppearance{main};
        QtBoardShell shell({*runtime, router, appearance, desktopAppearance, screens, pointer, clock, main},
                           {});
        shell.presenter().setNavigation({[] {}});
        shell.presenter().openBoard();
        QApplication::processEvents();
        ASSERT_NE(shell.presenter().panel(), nullptr);
        std::vector<std::string> board;
        collectTexts(static_cast<QtBoardPanelWindow&>(shell.presenter().panel()->window()).widget(), board);
        EXPECT_TRUE(contains(board, "Development"));
        EXPECT_EQ(foreignWords(board), std::vector<std::string>{});
        EXPECT_EQ(countFaults(board), std::vector<std::string>{});
    }
    QApplication::processEvents();

    // Every settings page as the application builds it, the workspace inspector opened on the diagnostics
    // page.
    NoOnboardingRestart onboardingRestart;
    SimKeyboardLayout keyboard{main};
    SimInstalledApplications installed;
    SettingsWindow settings(SettingsWindowContext{*runtime, router, appearance, nullptr, onboardingRestart,
                                                  [](std::string_view) {}, [] {}, [] {},
                                                  applicationSlots(*runtime, platform, keyboard, installed)});
    settings.resize(1180, 820);
    settings.show();
    std::vector<std::string> pages;
    for (const SettingsTab tab : {SettingsTab::general, SettingsTab::projects, SettingsTab::layouts,
                                  SettingsTab::rules, SettingsTab::diagnostics}) {
        router.select(tab);
        QApplication::processEvents();
        // Folded sections build their content when opened: open each once, nested ones too.
        for (int round = 0; round < 4; ++round) {
            bool opened = false;
            for (auto* widget : settings.findChildren<QWidget*>())
                if (auto* group = dynamic_cast<SettingsDisclosureGroup*>(widget);
                    group != nullptr && group->content() == nullptr) {
                    QTest::mouseClick(group->header(), Qt::LeftButton);
                    opened = true;
                }
            QApplication::processEvents();
            settle();
            if (!opened) break;
        }
        collectTexts(settings, pages);
    }
    auto* diagnostics =
        dynamic_cast<DiagnosticsSettingsPage*>(static_cast<QScrollArea*>(settings.page())->widget());
    ASSERT_NE(diagnostics, nullptr);
    if (diagnostics->inspector()->content() == nullptr)
        QTest::mouseClick(diagnostics->inspector()->header(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_NE(diagnostics->inspector()->content(), nullptr);
    settle();
    QApplication::processEvents();
    collectTexts(settings, pages);
    EXPECT_TRUE(contains(pages, "Openbox is managing windows"));
    EXPECT_TRUE(contains(pages, "Window manager"));
    EXPECT_EQ(foreignWords(pages), std::vector<std::string>{});
    EXPECT_EQ(countFaults(pages), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvane::testing

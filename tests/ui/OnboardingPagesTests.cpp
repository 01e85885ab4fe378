/*
 * Drives the setup window step by step and checks what each page shows, which buttons it offers
 * and which hooks they call. The fixture puts a real controller over simulated sources and gives
 * the window hooks that read the fixture's own fields. A change of the controller's progress
 * reaches the page by itself, while a changed field shows only after window->refresh() or a button
 * that reads it again. Tests find widgets by their visible text through button and showsText, and
 * walkTo completes the steps before the one under test.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVariantAnimation>

#include "QtTestApplication.h"
#include "app/LaunchAtLoginController.h"
#include "app/OnboardingController.h"
#include "async/ManualExecutor.h"
#include "async/TaskHandle.h"
#include "async/VirtualClock.h"
#include "platform/ReduceMotionReading.h"
#include "platform/sim/SimInstalledApplications.h"
#include "platform/sim/SimKeyboardLayout.h"
#include "platform/sim/SimLaunchAtLogin.h"
#include "platform/sim/SimUserDefaults.h"
#include "shortcuts/CurrentKeyboardLayout.h"
#include "ui/AppearancePalette.h"
#include "ui/OnboardingWindow.h"
#include "ui/models/OnboardingFlow.h"
#include "ui/onboarding/OnboardingGlassSurface.h"
#include "ui/onboarding/OnboardingWorkspacePreview.h"
#include "ui/settings/SettingsToggleRow.h"

// The setup window's step bodies over a controller and hand-made sources.
namespace quorvane::testing {
namespace {

// On by default, so changes in the preview are finished at once and a test need not wait. The
// animation test turns it off.
class ReduceMotion final : public ReduceMotionReading {
public:
    bool reduceMotion() override { return on; }
    bool on = true;
};

// Sets the pid in the id and in the process field alike, so the two agree. Title and name stay
// empty.
WindowDescriptor candidate(std::int32_t pid, std::uint64_t hash, std::string bundle) {
    WindowDescriptor window;
    window.id = {pid, hash};
    window.processIdentifier = pid;
    window.bundleIdentifier = std::move(bundle);
    return window;
}

// The visible buttons and texts of the page, as a user would find them.
QAbstractButton* button(QWidget& root, const QString& title) {
    // Qt draws "&&" in a button's text as one ampersand, so a button set to "projects &&
    // shortcuts…" is found as "projects & shortcuts…". The text is copied first because replace
    // changes the string in place. Visibility is taken relative to root, which leaves out widgets
    // hidden inside the page.
    for (auto* each : root.findChildren<QAbstractButton*>())
        if (QString(each->text()).replace(QStringLiteral("&&"), QStringLiteral("&")) == title &&
            each->isVisibleTo(&root))
            return each;
    // Null lets a test state that a button is absent. Tests that click the result at once rely on
    // its being there.
    return nullptr;
}
// Compares the whole text, so a label that merely contains the words does not count.
bool showsText(QWidget& root, const QString& text) {
    for (auto* label : root.findChildren<QLabel*>())
        if (label->text() == text && label->isVisibleTo(&root)) return true;
    return false;
}

class OnboardingPagesTest : public ::testing::Test {
protected:
    // The projects and the active id are filled before the window is built, so a hook called
    // during its construction finds them.
    OnboardingPagesTest() {
        projects = {VirtualProject::defaultProjects().begin(), VirtualProject::defaultProjects().begin() + 2};
        // Leaves one project without a shortcut, which the projects page shows as "Not set".
        projects[1].shortcut.reset();
        active = projects[0].id;
        window = std::make_unique<OnboardingWindow>(controller, hooks());
        window->show();
    }

    // The hooks capture the fixture and read its fields when called, so a test can change trusted,
    // projects or candidates after the window exists.
    OnboardingWindow::Hooks hooks() {
        OnboardingWindow::Hooks hooks;
        hooks.buttonInputs = [this] {
            return onboarding::PrimaryButtonInputs{
                {}, trusted, false, static_cast<int>(projects.size()), true};
        };
        hooks.perform = [](onboarding::PrimaryAction) { return std::nullopt; };
        OnboardingPageSources& pages = hooks.pages;
        // Counts the click and passes the current value of trusted on, so "Check again" changes
        // nothing until a test has set that field.
        pages.checkAccessibilityAgain = [this] {
            ++checks;
            controller.setPermissionTrusted(trusted);
        };
        pages.projects = [this] { return projects; };
        pages.activeProject = [this] { return std::optional(active); };
        pages.keyboardLayout = &layout;
        pages.openSettingsTab = [this](SettingsTab tab) { opened.push_back(tab); };
        pages.installedApplications = &installed;
        pages.adoptionCandidates = [this] { return candidates; };
        pages.assignSelected = [this] { ++assignments; };
        pages.returnToPreviousProject = [this] { ++returns; };
        pages.launchAtLogin = &login;
        // Only queues the change on main; the login item is not touched until the test drains it.
        pages.setLaunchAtLogin = [this](bool on) { spawn(main, login.setEnabled(on)); };
        pages.reduceMotion = &motion;
        return hooks;
    }

    // Completes every step before `step`.
    void walkTo(OnboardingStep step) {
        // Trust is set in two places because the window's button reads the field and the
        // controller keeps its own state.
        trusted = true;
        controller.setPermissionTrusted(true);
        // Goes forward only, so step has to be the current one or a later one. To reach an earlier
        // step, call restart on the controller first.
        while (controller.progress().get().nextStep() != step) {
            const OnboardingStep next = *controller.progress().get().nextStep();
            if (next == OnboardingStep::projects)
                controller.completeStepWithShortcuts(next);
            else if (next == OnboardingStep::firstSwitch)
                controller.completeStepMarkingWorkspaceUsable(next);
            else
                controller.completeStep(next);
        }
    }

    QWidget& page() { return window->stepPage(); }

    QApplication& app = qtTestApplication();
    ManualExecutor main;
    VirtualClock clock;
    // Members are built in the order they are declared, and each of these takes the one before it:
    // defaults, then store, then controller. The keyboard and its layout below follow the same
    // rule.
    SimUserDefaults defaults;
    UserDefaultsOnboardingProgressStore store{defaults};
    OnboardingController controller{store, clock};
    SimKeyboardLayout keyboard{main};
    CurrentKeyboardLayout layout{keyboard};
    // The only installed application. Other identifiers have no name to show and appear as they
    // are.
    SimInstalledApplications installed = [] {
        SimInstalledApplications named;
        // The name begins with "A" but the identifier sorts after "com.other.Tool", so the order
        // on the applications page tells which of the two is used for sorting.
        named.names.emplace("org.zeta.Writer", "Alpha Writer.app");
        return named;
    }();
    ReduceMotion motion;
    std::shared_ptr<SimLaunchAtLogin> loginItem = std::make_shared<SimLaunchAtLogin>();
    LaunchAtLoginController login{loginItem};
    bool trusted = false;
    std::vector<VirtualProject> projects;
    ProjectID active;
    std::vector<WindowDescriptor> candidates;
    std::vector<SettingsTab> opened;
    int checks = 0;
    int assignments = 0;
    int returns = 0;
    // Declared last and so destroyed first, while the controller and the sources it points to are
    // still alive.
    std::unique_ptr<OnboardingWindow> window;
};

TEST_F(OnboardingPagesTest, WelcomePrivacyAndAccessibilityBodies) {
    EXPECT_TRUE(showsText(page(), "One project at a time"));
    EXPECT_TRUE(showsText(page(), "Room for your own workflow"));
    EXPECT_TRUE(showsText(page(), "Move between projects from your keyboard or the tray."));

    // No refresh is needed: completing a step brings up the next page by itself.
    controller.completeStep(OnboardingStep::welcome);
    EXPECT_TRUE(showsText(page(), "On this computer"));
    EXPECT_TRUE(showsText(page(), "Nothing to grant: window images need no permission"));

    controller.completeStep(OnboardingStep::privacy);
    EXPECT_TRUE(showsText(page(), "Start a window manager that follows the EWMH standard"));
    EXPECT_FALSE(showsText(page(), QString::fromUtf8("You’re ready to continue")));
    // Without a window manager "Check again" asks once more and the page stays.
    button(page(), "Check again")->click();
    // The hook has run and passed on trusted, which is still false.
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(showsText(page(), "Start a window manager that follows the EWMH standard"));
    EXPECT_EQ(window->hintText(),
              QStringLiteral("Start a window manager that follows the EWMH standard to continue."));

    // A window manager starts: the page turns green together with the group title, no click needed.
    trusted = true;
    controller.setPermissionTrusted(true);
    // Makes the window read its hooks again, which the primary button depends on through trusted.
    window->refresh();
    EXPECT_TRUE(showsText(page(), "A window manager is managing windows"));
    EXPECT_TRUE(showsText(page(), QString::fromUtf8("You’re ready to continue")));
    // The page has been filled anew, so the button is looked up again; null means it is no longer
    // offered.
    EXPECT_EQ(button(page(), "Check again"), nullptr);
    EXPECT_TRUE(window->primaryButton().isEnabled());
}

TEST_F(OnboardingPagesTest, TheDemonstrationFlipsThePreviewAndTheGroupTitle) {
    walkTo(OnboardingStep::demonstration);
    EXPECT_TRUE(showsText(page(), "School is in focus"));
    button(page(), "Personal")->click();
    EXPECT_TRUE(showsText(page(), "Personal is in focus"));
    EXPECT_TRUE(window->preview().alternate());
    EXPECT_EQ(window->preview().blend(), 1.0) << "reduced motion: at once";

    // Read at the next flip, so no refresh is needed in between.
    motion.on = false;
    button(page(), "School")->click();
    // The title changes at once, while the preview is still on its way.
    EXPECT_TRUE(showsText(page(), "School is in focus"));
    // No events are processed after the click, so the animation has started but cannot have ended
    // yet.
    EXPECT_EQ(window->preview().animation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(window->preview().animation().duration(), 200);
    EXPECT_EQ(window->preview().animation().easingCurve().type(), QEasingCurve::InOutQuad);

    // A restart back to welcome forgets the flip.
    button(page(), "Personal")->click();
    controller.restart();
    // The restart comes right after a flip to Personal, so there is something to forget.
    EXPECT_FALSE(window->demoMoved());
}

TEST_F(OnboardingPagesTest, TheProjectsPageListsShortcutsWarningsAndOpensSettings) {
    // Option with a letter and no other modifier types a character, which is what the page warns
    // about.
    ShortcutChord optionA{0, ShortcutModifiers{ShortcutModifiers::optionBit}, "a"};
    // Set before the walk, so the page has it when it first appears.
    projects[0].shortcut = optionA;
    walkTo(OnboardingStep::projects);
    const auto badges = page().findChildren<QLabel*>(QStringLiteral("shortcutBadge"));
    // One badge for each of the two projects. The second has no shortcut, because the fixture's
    // constructor took it away.
    ASSERT_EQ(badges.size(), 2);
    EXPECT_EQ(badges[0]->text().toStdString(), optionA.displayString());
    EXPECT_EQ(badges[1]->text(), QStringLiteral("Not set"));
    // Dividers stand between rows, so two projects give one.
    EXPECT_EQ(page().findChildren<QFrame*>(QStringLiteral("projectDivider")).size(), 1);
    EXPECT_TRUE(
        showsText(page(), QString::fromStdString(projects[0].name + ": " + optionA.displayString() +
                                                 " types a character on your keyboard; add Ctrl or Super.")));
    button(page(), QString::fromUtf8("Customize projects & shortcuts…"))->click();
    EXPECT_EQ(opened, std::vector<SettingsTab>{SettingsTab::projects});
    EXPECT_EQ(window->primaryButton().text(), QStringLiteral("Use these projects"));
}

TEST_F(OnboardingPagesTest, TheApplicationsPageGroupsByIdentifierAndGatesThePrimaryButton) {
    walkTo(OnboardingStep::demonstration);
    controller.completeStep(OnboardingStep::demonstration);
    // No candidates: the empty box and the rules button only.
    controller.completeStepWithShortcuts(OnboardingStep::projects);
    EXPECT_TRUE(showsText(page(), QString::fromStdString(std::string(OnboardingAdoption::emptyText))));
    // With nothing to assign the button is left out altogether, not just disabled.
    EXPECT_EQ(button(page(), "Assign selected windows"), nullptr);
    EXPECT_EQ(window->hintText(), QStringLiteral("Adding windows is optional."));
    button(page(), QString::fromUtf8("Manage automatic app rules…"))->click();
    EXPECT_EQ(opened, std::vector<SettingsTab>{SettingsTab::rules});

    // Refresh: two of one application, one of another whose identifier sorts first.
    candidates = {candidate(7, 1, "org.zeta.Writer"), candidate(7, 2, "org.zeta.Writer"),
                  candidate(9, 3, "com.other.Tool")};
    // The button makes the page ask for the candidates again, so the test need not call
    // window->refresh().
    button(page(), "Refresh")->click();
    auto pickers = page().findChildren<QComboBox*>();
    ASSERT_EQ(pickers.size(), 2);
    // Sorted by name, "Alpha Writer" would come first. This order shows that the identifier
    // decides.
    EXPECT_EQ(pickers[0]->accessibleName(), QStringLiteral("com.other.Tool"))
        << "not installed: the identifier";
    EXPECT_EQ(pickers[1]->accessibleName(), QStringLiteral("Alpha Writer")) << "\".app\" removed";
    // The identifier stands under the name, beside the count; not under itself.
    EXPECT_TRUE(showsText(page(), "org.zeta.Writer · 2 windows"));
    // This row's name is already the identifier, so only the count stands below it.
    EXPECT_TRUE(showsText(page(), "1 window"));
    EXPECT_EQ(pickers[1]->itemText(0), QStringLiteral("Leave unassigned"));
    // "Leave unassigned" and the two projects.
    EXPECT_EQ(pickers[1]->count(), 3);
    QAbstractButton* assign = button(page(), "Assign selected windows");
    ASSERT_NE(assign, nullptr);
    // Nothing is picked yet, so there is nothing to assign.
    EXPECT_FALSE(assign->isEnabled());
    // Tab runs down the page: from Refresh through each picker to the two buttons below them.
    QWidget* refresh = button(page(), "Refresh");
    std::vector<QWidget*> stops;
    // The focus chain is a ring that also holds widgets Tab does not stop at, so those are
    // filtered out. The walk ends after four stops or when it is back at Refresh, which keeps it
    // from going round for ever.
    for (QWidget* each = refresh->nextInFocusChain(); each != refresh && stops.size() < 4;
         each = each->nextInFocusChain())
        if ((each->focusPolicy() & Qt::TabFocus) != 0 && each->isVisibleTo(window.get()))
            stops.push_back(each);
    EXPECT_EQ(stops,
              (std::vector<QWidget*>{pickers[0], pickers[1], assign,
                                     button(page(), QString::fromUtf8("Manage automatic app rules…"))}));

    // Picking a project blocks "Continue" until it is assigned or set back.
    pickers[1]->setCurrentIndex(2);
    // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex, so
    // the test sends it itself.
    Q_EMIT pickers[1]->activated(2);
    // Entry 0 means unassigned, so entry 2 is the project at index 1. The choice is kept by bundle
    // identifier and so covers both windows of the application.
    EXPECT_EQ(window->adoption().destinations().at("org.zeta.Writer"), projects[1].id);
    EXPECT_FALSE(window->primaryButton().isEnabled());
    EXPECT_EQ(window->hintText(), QStringLiteral("Assign your selection, or leave it unassigned."));
    // This is the button found before the pick, so the page has to update it in place rather than
    // replace it.
    EXPECT_TRUE(assign->isEnabled());
    assign->click();
    EXPECT_EQ(assignments, 1);
    pickers[1]->setCurrentIndex(0);
    // Going back to entry 0 removes the destination instead of storing an empty one, and that
    // frees the primary button.
    Q_EMIT pickers[1]->activated(0);
    EXPECT_TRUE(window->adoption().destinations().empty());
    EXPECT_TRUE(window->primaryButton().isEnabled());
}

TEST_F(OnboardingPagesTest, FirstSwitchFinishAndTheCompletionCard) {
    walkTo(OnboardingStep::firstSwitch);
    EXPECT_TRUE(showsText(page(), "Your next project"));
    EXPECT_TRUE(showsText(page(), QString::fromStdString(projects[1].name)));
    // There is no project to return to until the controller knows where the first switch started.
    EXPECT_EQ(button(page(), "Return to previous project"), nullptr);
    controller.recordFirstSwitchSource(active);
    window->refresh();
    button(page(), "Return to previous project")->click();
    EXPECT_EQ(returns, 1);

    // One project: the text without a group.
    projects.resize(1);
    // The number of projects is read through the hook, so the shorter list shows only after this
    // call.
    window->refresh();
    EXPECT_FALSE(showsText(page(), "Your next project"));
    EXPECT_TRUE(showsText(page(), QString::fromStdString(std::string(onboarding::oneProjectText))));

    controller.completeStepMarkingWorkspaceUsable(OnboardingStep::firstSwitch);
    EXPECT_TRUE(showsText(page(), "Ready when you are"));
    EXPECT_NE(button(page(), "Return to previous project"), nullptr) << "the undo stays offered";
    EXPECT_FALSE(showsText(page(), "Check for updates automatically")) << "no update service";
    auto* toggle = page().findChild<SettingsToggleRow*>(QStringLiteral("launchAtLogin"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isOn());
    // The click only queues the change. Main has to run before the login item is registered, and
    // the refresh then reads its status into the same toggle.
    toggle->toggle()->click();
    main.runUntilIdle();
    window->refresh();
    EXPECT_TRUE(toggle->isOn()) << "follows the login item's status";
    // Neither the refresh nor the status coming back may register the item a second time.
    EXPECT_EQ(loginItem->registerCalls, 1);

    // Skipping shows the completion card with its resume button; resuming brings the step back.
    window->setUpLaterButton().click();
    EXPECT_EQ(window->titleText(), QString::fromUtf8("Pick up when you’re ready."));
    EXPECT_EQ(window->primaryButton().text(), QStringLiteral("Close"));
    button(page(), "Resume setup")->click();
    // Skipping did not complete the step, so setup goes on where it was left.
    EXPECT_EQ(controller.progress().get().nextStep(), OnboardingStep::finish);
    EXPECT_TRUE(window->errorText().isEmpty());
}

TEST_F(OnboardingPagesTest, NothingRespondsWhileWorkingAndTheSurfacesFollowTheAppearance) {
    // The whole window is disabled rather than single buttons, so nothing on the page can be
    // clicked meanwhile.
    window->setWorking(true);
    EXPECT_FALSE(window->isEnabled());
    EXPECT_TRUE(window->showsProgress());
    window->setWorking(false);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(window->showsProgress());

    std::vector<OnboardingGlassSurface*> surfaces;
    for (const char* name : {"sidebarSurface", "contentSurface"})
        surfaces.push_back(static_cast<OnboardingGlassSurface*>(window->findChild<QWidget*>(name)));
    // A surface that is not found stays null through the cast, so both are checked before they are
    // used.
    ASSERT_TRUE(surfaces[0] && surfaces[1]);
    for (const bool dark : {false, true}) {
        applyAppearance(app, dark);
        // Lets the events caused by the new appearance reach the surfaces before their fill is
        // read.
        QApplication::processEvents();
        for (auto* surface : surfaces) {
            EXPECT_TRUE(surface->testAttribute(Qt::WA_TransparentForMouseEvents));
            // The sidebar is dark in both appearances; only the content surface follows the
            // setting. In the light pass they are therefore filled with 0.12 and 0.96.
            const bool expectDark = surface->isSidebar() || dark;
            EXPECT_EQ(surface->fill(), expectDark ? QColor::fromRgbF(0.12f, 0.12f, 0.12f)
                                                  : QColor::fromRgbF(0.96f, 0.96f, 0.96f));
        }
    }
    // The application object is shared with other tests, so the light appearance is put back.
    applyAppearance(app, false);
}

// Grabs of every step and the completion card in both appearances, for a person to look at.
TEST_F(OnboardingPagesTest, GrabsOfEveryStepInBothAppearances) {
    const QString folder = qEnvironmentVariableIsSet("QV_ONBOARDING_GRABS")
                               ? qEnvironmentVariable("QV_ONBOARDING_GRABS")
                               : QDir::current().filePath(QStringLiteral("onboarding-grabs"));
    // Saving an image does not create missing folders.
    QDir().mkpath(folder);
    candidates = {candidate(7, 1, "org.zeta.Writer"), candidate(9, 3, "com.other.Tool")};
    // Refreshes first, so that changed fields are on the page, and processes events, so that
    // layout and appearance are settled in the image. The step "applications" in the dark pass
    // becomes applications-dark.png, the file looked for at the end.
    const auto grab = [&](const std::string& name, bool dark) {
        window->refresh();
        QApplication::processEvents();
        EXPECT_TRUE(window->grab().save(
            QDir(folder).filePath(QString::fromStdString(name + (dark ? "-dark.png" : "-light.png")))));
    };
    const auto grabAll = [&](bool dark) {
        applyAppearance(app, dark);
        for (const OnboardingStep step : OnboardingProgress::stepOrder) {
            // The step before, or the completion card of the first pass, left the progress too far
            // along for walkTo, which only moves forward.
            controller.restart();
            walkTo(step);
            if (step == OnboardingStep::accessibility) {
                // walkTo has just granted trust. Taking it back shows the page as it waits for a
                // window manager, and the next walkTo grants it again.
                trusted = false;
                controller.setPermissionTrusted(false);
            }
            grab(std::string(rawValue(step)), dark);
        }
        // The loop ends at the last step; skipping from there brings up the completion card.
        window->setUpLaterButton().click();
        grab("complete", dark);
    };
    grabAll(false);
    grabAll(true);
    applyAppearance(app, false);
    EXPECT_TRUE(QDir(folder).exists(QStringLiteral("applications-dark.png")));
}

}  // namespace
}  // namespace quorvane::testing

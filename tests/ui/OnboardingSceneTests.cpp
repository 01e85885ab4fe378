/*
 * Runs the setup window against a launched runtime and checks what the user would see together
 * with the stored and active state behind it. The tests arrange the simulated desktop first, then
 * launch, wait for readiness and ask OnboardingScene::presentIfNeeded for a scene, which comes
 * back empty when setup is finished or put off. From there they click the window's own buttons, so
 * each press goes through the window into the onboarding controller, and from the first switch on
 * into the project store. A switch or an assignment finishes in virtual time, hence the waits
 * after those clicks.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QtTestApplication.h"
#include "app/AccessibilityPermissionController.h"
#include "app/AppRuntimeSimFixture.h"
#include "app/OnboardingController.h"
#include "app/OnboardingProgressStore.h"
#include "ui/OnboardingScene.h"

// The setup window over the whole application on the simulated desktop in virtual time.
namespace quorvane::testing {
namespace {

class OnboardingSceneTest : public AppRuntimeSim {
protected:
    // Moves virtual time until `done` holds (at most a minute), so that a busy machine changes nothing.
    bool advanceUntil(const std::function<bool()>& done) {
        // At most 600 steps of 100 ms, which is the minute. The condition is asked once more after
        // the loop, so one that comes true during the last step still counts.
        for (int step = 0; step < 600 && !done(); ++step) advance(100ms);
        return done();
    }

    // Qt needs the application object before the first widget, and a fixture member is set up
    // before the test body runs.
    QApplication& app = qtTestApplication();
};

TEST_F(OnboardingSceneTest, TheWindowWalksSetupThroughTheFirstSwitchAndIsNotShownOnceSkipped) {
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    auto scene = OnboardingScene::presentIfNeeded(*runtime, main);
    ASSERT_TRUE(scene);
    OnboardingWindow& window = scene->window();
    EXPECT_TRUE(window.isVisible());
    OnboardingController& onboarding = *runtime->onboarding();
    // Read before the switch, because afterwards the store names the project switched to.
    const ProjectID source = runtime->projectStore().activeProjectID().get();
    // The limit on presses makes a step that refuses to advance end in the assertion below instead
    // of an endless loop.
    for (int press = 0; press < 7 && onboarding.progress().get().nextStep() != OnboardingStep::firstSwitch;
         ++press)
        window.primaryButton().click();
    ASSERT_EQ(onboarding.progress().get().nextStep(), OnboardingStep::firstSwitch);
    EXPECT_EQ(window.primaryButton().text(), QStringLiteral("Switch project"));

    window.primaryButton().click();
    // The click starts the switch, and the result arrives as virtual time moves. Reaching the
    // finish step is not enough: the window must also be enabled again before its buttons can be
    // clicked.
    ASSERT_TRUE(advanceUntil([&] {
        return onboarding.progress().get().nextStep() == OnboardingStep::finish && window.isEnabled();
    }));
    EXPECT_NE(runtime->projectStore().activeProjectID().get(), source);
    EXPECT_EQ(onboarding.progress().get().nextStep(), OnboardingStep::finish);
    EXPECT_TRUE(window.isEnabled());

    // Putting setup off counts as an answer even on the finish page, so a second request for a
    // scene gives none. The `window` reference came from the scene and must not be used after the
    // reset.
    window.setUpLaterButton().click();
    scene.reset();
    EXPECT_FALSE(OnboardingScene::presentIfNeeded(*runtime, main));
}

// The visible text of the setup page's row named `name`; none when the row is hidden or missing.
std::optional<std::string> shownRowText(OnboardingWindow& window, const char* name) {
    auto* row = window.stepPage().findChild<QWidget*>(QString::fromLatin1(name));
    // isVisibleTo asks whether the row would show if the window did, so the answer depends on the
    // widgets between the two and not on whether the window is on screen.
    if (row == nullptr || !row->isVisibleTo(&window)) return std::nullopt;
    QStringList texts;
    auto labels = row->findChildren<QLabel*>();
    // findChildren leaves out the widget it is called on, so a row that is itself a label is added
    // by hand, ahead of its children.
    if (auto* label = qobject_cast<QLabel*>(row)) labels.prepend(label);
    for (auto* label : labels)
        if (!label->text().isEmpty()) texts << label->text();
    // Labels with text are joined one per line. A shown row without text gives an empty string,
    // which differs from the nullopt of a hidden or missing row.
    return texts.join(QLatin1Char('\n')).toStdString();
}

// Setup tells a Wayland session on its window manager step, and its last page says when the trial switch
// acted on no window, and why: a window manager that lists none, a Wayland session, or no windows at all.
struct TrialSwitchCase {
    // Becomes the last part of the test's name, so it must hold letters, digits and underscores
    // alone, and it is also what a failure prints.
    const char* name;
    WindowManagerAbilities abilities;
    // The sentence expected after the fixed opening of the note on the last page.
    std::string reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const TrialSwitchCase& c, std::ostream* out) {
    *out << c.name;
}

class OnboardingTrialSwitchTest : public OnboardingSceneTest,
                                  public ::testing::WithParamInterface<TrialSwitchCase> {};

TEST_P(OnboardingTrialSwitchTest, TheLastPageSaysWhenTheTrialSwitchActedOnNoWindow) {
    const TrialSwitchCase& c = GetParam();
    // The name is part of the expected text in the UnlistedWindows case, so the two must agree.
    desktop.setWindowManagerName("Stub WM");
    desktop.setWindowManagerAbilities(c.abilities);
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    auto scene = OnboardingScene::presentIfNeeded(*runtime, main);
    ASSERT_TRUE(scene);
    OnboardingWindow& window = scene->window();
    OnboardingController& onboarding = *runtime->onboarding();
    // The check inside the loop would pass silently if the walk skipped its step, so the flag
    // proves that it ran.
    bool sawWindowManagerStep = false;
    for (int press = 0; press < 7 && onboarding.progress().get().nextStep() != OnboardingStep::firstSwitch;
         ++press) {
        if (onboarding.progress().get().nextStep() == OnboardingStep::accessibility) {
            sawWindowManagerStep = true;
            const auto shortfalls = shownRowText(window, "windowManagerShortfalls");
            // Compares two truth values, so the Wayland text must appear in a Wayland session and
            // must be absent elsewhere. A hidden row counts as absent, and a row that lists other
            // shortfalls does too.
            EXPECT_EQ(shortfalls && shortfalls->find(waylandSessionText) != std::string::npos,
                      c.abilities.waylandSession)
                << shortfalls.value_or("no shortfalls shown");
        }
        window.primaryButton().click();
    }
    EXPECT_TRUE(sawWindowManagerStep);
    ASSERT_EQ(onboarding.progress().get().nextStep(), OnboardingStep::firstSwitch);
    window.primaryButton().click();
    ASSERT_TRUE(advanceUntil([&] {
        return onboarding.progress().get().nextStep() == OnboardingStep::finish && window.isEnabled();
    }));
    // For NoWindows this expects "The trial switch acted on no window, so nothing on the screen
    // changed. Neither project holds an open window yet."
    EXPECT_EQ(shownRowText(window, "trialSwitchNote"),
              "The trial switch acted on no window, so nothing on the screen changed. " + c.reason);
}

// Each case names just the ability it changes and leaves the others at their defaults. The last
// argument turns the case's name into the test suffix, such as Sessions/…/Wayland.
INSTANTIATE_TEST_SUITE_P(
    Sessions, OnboardingTrialSwitchTest,
    ::testing::Values(TrialSwitchCase{"NoWindows", {}, "Neither project holds an open window yet."},
                      TrialSwitchCase{"Wayland", {.waylandSession = true}, std::string(waylandSessionText)},
                      TrialSwitchCase{"UnlistedWindows",
                                      {.listsWindows = false},
                                      "Stub WM does not list its windows: Quorvane finds none to put into "
                                      "projects, and a switch can neither put windows away nor bring them "
                                      "back."}),
    [](const ::testing::TestParamInfo<TrialSwitchCase>& info) { return std::string(info.param.name); });

// Under a window manager that cannot minimise, the last page says why the trial switch left the first
// project's window shown.
TEST_F(OnboardingSceneTest, TheLastPageSaysWhyTheTrialSwitchLeftWindowsShown) {
    desktop.setWindowManagerName("Stub WM");
    desktop.setWindowManagerAbilities({.minimises = false});
    // The element is kept because discovery describes windows by it, which is how the loop below
    // tells the editor from the notes.
    const AccessibilityElement editor = addSoloWindow("editor").element;
    addSoloWindow("notes");
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    // The trial switch goes from School to Development, the next project.
    const ProjectID source{"school"};
    const ProjectID other{"development"};
    // The assignments below rely on this start: were another project active, the editor would not
    // be in the project that the switch leaves.
    ASSERT_EQ(runtime->projectStore().activeProjectID().get(), source);
    runtime->discovery().refresh(true);
    advance(1s);
    // The loop walks its own copy of the list, so a change to the published windows while an
    // assignment runs cannot invalidate the iteration. The editor goes to School and the notes to
    // Development, so both sides of the switch hold a window.
    for (const WindowDescriptor& window : std::vector(runtime->discovery().windows().get()))
        run(putInProject(window, window.accessibilityElement.rawValue == editor ? source : other));
    auto scene = OnboardingScene::presentIfNeeded(*runtime, main);
    ASSERT_TRUE(scene);
    OnboardingWindow& window = scene->window();
    OnboardingController& onboarding = *runtime->onboarding();
    for (int press = 0; press < 7 && onboarding.progress().get().nextStep() != OnboardingStep::firstSwitch;
         ++press)
        window.primaryButton().click();
    ASSERT_EQ(onboarding.progress().get().nextStep(), OnboardingStep::firstSwitch);
    window.primaryButton().click();
    ASSERT_TRUE(advanceUntil([&] {
        return onboarding.progress().get().nextStep() == OnboardingStep::finish && window.isEnabled();
    }));
    // The switch itself succeeds and Development becomes active. What the window manager cannot do
    // is told in the note, and the error line stays empty.
    EXPECT_EQ(runtime->projectStore().activeProjectID().get(), other);
    EXPECT_EQ(shownRowText(window, "trialSwitchNote"),
              "Stub WM cannot minimise windows: a switch cannot put other projects’ windows away.");
    EXPECT_TRUE(window.errorText().isEmpty()) << window.errorText().toStdString();
}

// Gives the first button with exactly this text that is not hidden within `root`, or null. The
// null result also serves to check that a button is gone.
QAbstractButton* findButton(QWidget& root, const QString& title) {
    for (auto* each : root.findChildren<QAbstractButton*>())
        if (each->text() == title && each->isVisibleTo(&root)) return each;
    return nullptr;
}

TEST_F(OnboardingSceneTest, TheApplicationsStepAssignsTheOfferedWindowsAndTheUndoReturns) {
    auto editor = desktop.addApplication({.identifier = "org.example.editor", .name = "Editor"});
    for (const char* title : {"one", "two", "three"}) editor.addWindow({.title = title});
    desktop.addApplication({.identifier = "org.example.notes", .name = "Notes"}).addWindow({.title = "n"});
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    auto scene = OnboardingScene::presentIfNeeded(
        *runtime, main, {nullptr, nullptr, nullptr, {}, desktop.processes().ownPid()});
    ASSERT_TRUE(scene);
    OnboardingWindow& window = scene->window();
    OnboardingController& onboarding = *runtime->onboarding();
    for (int press = 0; press < 6 && onboarding.progress().get().nextStep() != OnboardingStep::applications;
         ++press)
        window.primaryButton().click();
    ASSERT_EQ(onboarding.progress().get().nextStep(), OnboardingStep::applications);
    // Two applications have open windows, the editor with three and the notes with one, and the
    // page offers one picker for each application.
    auto pickers = window.stepPage().findChildren<QComboBox*>();
    ASSERT_EQ(pickers.size(), 2);
    // No desktop entry names the editor: the name its windows give it does.
    EXPECT_EQ(pickers[0]->accessibleName(), QStringLiteral("Editor"));
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the signal is emitted by hand to stand for that choice.
    pickers[0]->setCurrentIndex(2);
    Q_EMIT pickers[0]->activated(2);
    findButton(window.stepPage(), "Assign selected windows")->click();
    ASSERT_TRUE(advanceUntil([&] { return window.adoption().message().has_value() && window.isEnabled(); }));
    const auto* message = window.stepPage().findChild<QLabel*>(QStringLiteral("adoptionMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(),
              QStringLiteral("Assigned 3 windows. Review the project board or continue setup."));
    // Of the four windows three were assigned, so the one window of the notes is what remains on
    // offer.
    ASSERT_EQ(window.adoption().windows().size(), 1u);
    EXPECT_EQ(window.adoption().windows()[0].bundleIdentifier, "org.example.notes");
    EXPECT_TRUE(window.primaryButton().isEnabled());

    // The first switch, then "Return to previous project" on the finish page.
    const ProjectID source = runtime->projectStore().activeProjectID().get();
    // The first press leaves the applications step and the second makes the switch.
    window.primaryButton().click();
    window.primaryButton().click();
    ASSERT_TRUE(advanceUntil([&] {
        return onboarding.progress().get().nextStep() == OnboardingStep::finish && window.isEnabled();
    }));
    EXPECT_NE(runtime->projectStore().activeProjectID().get(), source);
    // The trial switch had the editor's windows to put away, so there is nothing to explain and
    // the note is not shown.
    EXPECT_EQ(shownRowText(window, "trialSwitchNote"), std::nullopt) << "the switch hid three windows";
    QAbstractButton* undo = findButton(window.stepPage(), "Return to previous project");
    ASSERT_NE(undo, nullptr);
    undo->click();
    // Waits for either outcome: a return clears the stored source, a failure fills the error line.
    // A failed return thus ends the wait at once and shows in the checks below.
    ASSERT_TRUE(advanceUntil([&] {
        return !onboarding.progress().get().firstSwitchSource.has_value() || !window.errorText().isEmpty();
    }));
    EXPECT_EQ(runtime->projectStore().activeProjectID().get(), source);
    EXPECT_EQ(findButton(window.stepPage(), "Return to previous project"), nullptr);
    EXPECT_EQ(onboarding.progress().get().nextStep(), OnboardingStep::finish) << "the step stays complete";
    EXPECT_TRUE(window.errorText().isEmpty()) << window.errorText().toStdString();
}

// A rerun from the settings that is closed, put off or cut short by a quit leaves the finished setup
// stored; the window then shows that setup, and the next start opens no setup.
TEST_F(OnboardingSceneTest, ARerunLeftBeforeItsEndKeepsTheFinishedSetup) {
    // The reference value: saved before each case's first launch, then compared with the store and
    // with the progress of the relaunched runtime.
    OnboardingProgress finished;
    finished.completedSteps = {OnboardingProgress::stepOrder.begin(), OnboardingProgress::stepOrder.end()};
    finished.completedSteps.insert(OnboardingStep::shortcuts);
    finished.permissionWasObserved = true;
    finished.turnsOnAutomaticAssignment = false;
    struct Case {
        const char* name;
        // What the user does to the window before the common teardown. The quit case does nothing
        // here, since stopping the runtime with the window still open is the quit.
        std::function<void(OnboardingWindow&)> leave;
    };
    const Case cases[] = {
        {"the window's close button",
         [](OnboardingWindow& window) {
             window.close();
             EXPECT_FALSE(window.isVisible());
         }},
        {"Set up later",
         [](OnboardingWindow& window) {
             window.setUpLaterButton().click();
             // The window shows the setup that is stored, finished, not put off.
             EXPECT_EQ(window.headerText(), QStringLiteral("All set"));
             // The title tells the two endings apart, because a setup that was put off also has
             // the header "All set".
             EXPECT_EQ(window.titleText(), QStringLiteral("Make room for your next project."));
             for (int phase = 0; phase < 4; ++phase)
                 EXPECT_TRUE(window.phaseText(phase).endsWith(QStringLiteral(", completed")));
             EXPECT_TRUE(window.errorText().isEmpty()) << window.errorText().toStdString();
             window.primaryButton().click();
             EXPECT_FALSE(window.isVisible());
         }},
        {"a quit", [](OnboardingWindow&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaultsOnboardingProgressStore store(defaults);
        // Saved before the launch, so that the runtime starts with setup already finished and
        // offers no scene until the restart.
        store.save(finished);
        launch();
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        ASSERT_FALSE(OnboardingScene::presentIfNeeded(*runtime, main)) << "setup is finished";

        // "Rerun onboarding…", then two steps of the rerun.
        OnboardingController& onboarding = *runtime->onboarding();
        onboarding.restart();
        auto scene = OnboardingScene::presentIfNeeded(*runtime, main);
        ASSERT_TRUE(scene);
        OnboardingWindow& window = scene->window();
        EXPECT_EQ(window.headerText(), QStringLiteral("Phase 1 of 5"));
        window.primaryButton().click();
        window.primaryButton().click();
        ASSERT_EQ(onboarding.progress().get().nextStep(), OnboardingStep::accessibility);
        // The controller already stands at the accessibility step while the store still holds the
        // finished setup, so leaving now has nothing to undo in the store.
        EXPECT_EQ(store.load(), finished) << "the rerun is not stored before its end";

        c.leave(window);
        EXPECT_EQ(store.load(), finished);
        // The scene was given the runtime by reference, so it goes first. Then the runtime is
        // stopped, destroyed and left to settle before another is launched over the same stored
        // defaults.
        scene.reset();
        run(runtime->stop());
        runtime.reset();
        settle();
        launch();
        EXPECT_EQ(runtime->onboarding()->progress().get(), finished);
        EXPECT_FALSE(OnboardingScene::presentIfNeeded(*runtime, main)) << "the setup opened again";
        // Leaves no runtime behind, so the next case launches from the same state as the first.
        run(runtime->stop());
        runtime.reset();
        settle();
    }
}

}  // namespace
}  // namespace quorvane::testing

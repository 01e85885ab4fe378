#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <functional>

#include "QtTestApplication.h"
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
        for (int step = 0; step < 600 && !done(); ++step) advance(100ms);
        return done();
    }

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
    const ProjectID source = runtime->projectStore().activeProjectID().get();
    for (int press = 0; press < 7 && onboarding.progress().get().nextStep() != OnboardingStep::firstSwitch;
         ++press)
        window.primaryButton().click();
    ASSERT_EQ(onboarding.progress().get().nextStep(), OnboardingStep::firstSwitch);
    EXPECT_EQ(window.primaryButton().text(), QStringLiteral("Switch project"));

    window.primaryButton().click();
    ASSERT_TRUE(advanceUntil([&] {
        return onboarding.progress().get().nextStep() == OnboardingStep::finish && window.isEnabled();
    }));
    EXPECT_NE(runtime->projectStore().activeProjectID().get(), source);
    EXPECT_EQ(onboarding.progress().get().nextStep(), OnboardingStep::finish);
    EXPECT_TRUE(window.isEnabled());

    window.setUpLaterButton().click();
    scene.reset();
    EXPECT_FALSE(OnboardingScene::presentIfNeeded(*runtime, main));
}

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
    auto pickers = window.stepPage().findChildren<QComboBox*>();
    ASSERT_EQ(pickers.size(), 2);
    // No desktop entry names the editor: the name its windows give it does.
    EXPECT_EQ(pickers[0]->accessibleName(), QStringLiteral("Editor"));
    pickers[0]->setCurrentIndex(2);
    Q_EMIT pickers[0]->activated(2);
    findButton(window.stepPage(), "Assign selected windows")->click();
    ASSERT_TRUE(advanceUntil([&] { return window.adoption().message().has_value() && window.isEnabled(); }));
    const auto* message = window.stepPage().findChild<QLabel*>(QStringLiteral("adoptionMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(),
              QStringLiteral("Assigned 3 windows. Review the project board or continue setup."));
    ASSERT_EQ(window.adoption().windows().size(), 1u);
    EXPECT_EQ(window.adoption().windows()[0].bundleIdentifier, "org.example.notes");
    EXPECT_TRUE(window.primaryButton().isEnabled());

    // The first switch, then "Return to previous project" on the finish page.
    const ProjectID source = runtime->projectStore().activeProjectID().get();
    window.primaryButton().click();
    window.primaryButton().click();
    ASSERT_TRUE(advanceUntil([&] {
        return onboarding.progress().get().nextStep() == OnboardingStep::finish && window.isEnabled();
    }));
    EXPECT_NE(runtime->projectStore().activeProjectID().get(), source);
    QAbstractButton* undo = findButton(window.stepPage(), "Return to previous project");
    ASSERT_NE(undo, nullptr);
    undo->click();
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
    OnboardingProgress finished;
    finished.completedSteps = {OnboardingProgress::stepOrder.begin(), OnboardingProgress::stepOrder.end()};
    finished.completedSteps.insert(OnboardingStep::shortcuts);
    finished.permissionWasObserved = true;
    finished.turnsOnAutomaticAssignment = false;
    struct Case {
        const char* name;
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
        EXPECT_EQ(store.load(), finished) << "the rerun is not stored before its end";

        c.leave(window);
        EXPECT_EQ(store.load(), finished);
        scene.reset();
        run(runtime->stop());
        runtime.reset();
        settle();
        launch();
        EXPECT_EQ(runtime->onboarding()->progress().get(), finished);
        EXPECT_FALSE(OnboardingScene::presentIfNeeded(*runtime, main)) << "the setup opened again";
        run(runtime->stop());
        runtime.reset();
        settle();
    }
}

}  // namespace
}  // namespace quorvane::testing

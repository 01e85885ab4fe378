#include <gtest/gtest.h>

#include <QPushButton>

#include "QtTestApplication.h"
#include "app/AppRuntimeSimFixture.h"
#include "app/OnboardingController.h"
#include "ui/OnboardingScene.h"

// The setup window over the whole application on the simulated desktop in virtual time.
namespace quorvane::testing {
namespace {

class OnboardingSceneTest : public AppRuntimeSim {
protected:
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
    advance(2s);
    EXPECT_NE(runtime->projectStore().activeProjectID().get(), source);
    EXPECT_EQ(onboarding.progress().get().nextStep(), OnboardingStep::finish);
    EXPECT_TRUE(window.isEnabled());

    window.setUpLaterButton().click();
    scene.reset();
    EXPECT_FALSE(OnboardingScene::presentIfNeeded(*runtime, main));
}

}  // namespace
}  // namespace quorvane::testing

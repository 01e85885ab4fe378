#include <gtest/gtest.h>

#include "AppRuntimeSimFixture.h"
#include "app/OnboardingController.h"

// The runtime and the setup progress the composition root builds for it.
namespace quorvane::testing {
namespace {

using nlohmann::json;

class AppRuntimeOnboardingTest : public AppRuntimeSim {
protected:
    OnboardingProgress stored() {
        UserDefaultsOnboardingProgressStore reader(defaults);
        return reader.load();
    }
};

// A new workspace marks that finishing setup turns automatic assignment on; skipping setup then turns
// it on once and spends the mark.
TEST_F(AppRuntimeOnboardingTest, LaunchRecordsTrustAndSetupTurnsOnAutomaticAssignmentOnce) {
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    ASSERT_NE(runtime->onboarding(), nullptr);
    OnboardingController& onboarding = *runtime->onboarding();
    EXPECT_TRUE(onboarding.permissionIsCurrentlyTrusted().get());
    EXPECT_TRUE(stored().permissionWasObserved);
    EXPECT_EQ(stored().turnsOnAutomaticAssignment, true);
    EXPECT_FALSE(runtime->projectStore().automaticRoutingEnabled().get());

    onboarding.skip();
    settle();
    EXPECT_TRUE(runtime->projectStore().automaticRoutingEnabled().get());
    EXPECT_EQ(stored().turnsOnAutomaticAssignment, false);
    EXPECT_EQ(stored().didSkip, true);
}

TEST_F(AppRuntimeOnboardingTest, AnUnreadableRecordIsKeptAsideByTheLaunchTimeSave) {
    const json newer = json::parse(R"({"version":3,"completedSteps":[],"permissionWasObserved":false,)"
                                   R"("didSkip":true})");
    defaults.setObject(UserDefaultsOnboardingProgressStore::key, newer);
    launch();
    EXPECT_EQ(runtime->onboarding()->progress().get().nextStep(), OnboardingStep::welcome);
    EXPECT_EQ(defaults.object(UserDefaultsOnboardingProgressStore::unreadableKey), newer);
    EXPECT_TRUE(stored().permissionWasObserved);
}

}  // namespace
}  // namespace quorvane::testing

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

// Finishing setup while the routing switch cannot be saved keeps the mark, so that a later readiness
// refresh turns automatic assignment on once saving works again.
TEST_F(AppRuntimeOnboardingTest, AFailedTurnOnAfterSetupKeepsTheMarkAndALaterRefreshRetries) {
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    OnboardingController& onboarding = *runtime->onboarding();
    ASSERT_EQ(stored().turnsOnAutomaticAssignment, true);

    // A plain file where the workspace folder was: every save fails.
    const std::filesystem::path folder = temporary.path();
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "not a folder";
    onboarding.skip();
    settle();
    EXPECT_EQ(stored().turnsOnAutomaticAssignment, true);
    EXPECT_TRUE(onboarding.turnsOnAutomaticAssignmentAfterSetup());

    std::filesystem::remove(folder);
    std::filesystem::create_directories(folder);
    runtime->setPaused(true);
    settle();
    EXPECT_TRUE(runtime->projectStore().automaticRoutingEnabled().get());
    EXPECT_EQ(stored().turnsOnAutomaticAssignment, false);
    runtime->setPaused(false);
    settle();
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

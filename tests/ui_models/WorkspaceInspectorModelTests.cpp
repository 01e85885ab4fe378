/*
 * Drives the inspector's model against the simulated runtime and checks which commands it enables.
 * Requests go from the model to the workspace, and their effects come back through observable
 * state once the loop and the simulated clock have moved. Assertions therefore come in pairs,
 * before and after the waiting.
 */
#include <gtest/gtest.h>

#include "BoardSimFixture.h"
#include "ui/models/WorkspaceInspectorModel.h"
#include "workspace/WorkspaceController.h"

// The inspector's own state and commands over the running application on the simulated desktop.
namespace quorvane::testing {
namespace {

class WorkspaceInspectorModelTest : public BoardSim {
protected:
    // The model is started here, so tests receive one that is already running.
    std::shared_ptr<WorkspaceInspectorModel> makeModel() {
        auto model = WorkspaceInspectorModel::make(*runtime, platform);
        model->start();
        return model;
    }
    const ProjectID& active() { return runtime->projectStore().activeProjectID().get(); }
};

TEST_F(WorkspaceInspectorModelTest, RapidSwitchesCoalesceAndEachReturnClearsTheError) {
    launchReady();
    const auto model = makeModel();
    ASSERT_TRUE(model->runtimeIsReady());
    ASSERT_TRUE(model->switchButtonsEnabled());
    // The first request has to be a real change of project, or there would be no switch to
    // observe.
    ASSERT_NE(active(), development);
    model->setProjectErrorMessage("Could not assign the window.");
    // Results may exist from the launch, so only the growth is compared.
    const auto before = runtime->workspace().state().results.get().size();

    model->switchProject(development);
    model->switchProject(school);
    model->switchProject(development);
    main.runUntilIdle();
    EXPECT_TRUE(runtime->workspace().state().isSwitching.get());
    EXPECT_FALSE(model->scanEnabled());
    // Switching stays allowed during a switch, since a later request may replace a waiting one;
    // scanning and project cells are locked.
    EXPECT_TRUE(model->switchButtonsEnabled());
    EXPECT_FALSE(model->projectCellsEnabled());
    drive([&] {
        return !runtime->workspace().state().isSwitching.get() &&
               !model->projectErrorMessage().get().has_value();
    });
    advance(1s);

    EXPECT_EQ(active(), development);
    EXPECT_EQ(model->projectErrorMessage().get(), std::nullopt);
    // Three requests must add at most two results, which shows that at least one was merged, while
    // the last target still wins.
    EXPECT_LT(runtime->workspace().state().results.get().size() - before, 3u);
    EXPECT_FALSE(runtime->workspace().state().isSwitching.get());
    EXPECT_TRUE(model->scanEnabled());
}

TEST_F(WorkspaceInspectorModelTest, DisplaysFollowTheScreensAndTheTrustGatesEverything) {
    launchReady();
    const auto model = makeModel();
    EXPECT_TRUE(model->displays().get().empty());  // until the first refresh has run
    settle();
    ASSERT_EQ(model->displays().get().size(), 1u);

    displays.setDisplays(
        {simDisplay(1, Rect(0, 0, 1920, 1080), 1), simDisplay(2, Rect(1920, 0, 1280, 1024), 1)});
    displays.postScreenParametersChanged();
    settle();
    EXPECT_EQ(model->displays().get().size(), 2u);

    // The runtime re-reads the trust shortly after the window manager goes.
    desktop.setTrusted(false);
    // The clock has to move before settling, or the model would still see the old trust.
    advance(1s);
    settle();
    EXPECT_FALSE(model->runtimeIsReady());
    EXPECT_FALSE(model->switchButtonsEnabled());
    EXPECT_FALSE(model->scanEnabled());
    EXPECT_FALSE(model->projectCellsEnabled());
}

}  // namespace
}  // namespace quorvane::testing

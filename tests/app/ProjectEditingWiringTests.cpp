#include <gtest/gtest.h>

#include <fstream>

#include "AppRuntimeSimFixture.h"
#include "shortcuts/ProjectAutosaveController.h"
#include "shortcuts/ProjectSwitchOverlayCollaborators.h"

// The composition root's rows of the projects page and the switch overlay.
namespace quorvane::testing {
namespace {

struct RecordingOverlaySurface final : ProjectSwitchOverlaySurface {
    void show(const VirtualProject& project, const DisplayDescriptor& display, bool) override {
        shown.push_back(project.id.rawValue + " on " + std::to_string(display.id));
    }
    void hide(bool) override { ++hides; }
    std::vector<std::string> shown;
    int hides = 0;
};

class ProjectEditingWiringTest : public AppRuntimeSim {};

TEST_F(ProjectEditingWiringTest, StopSavesTheEditsTheAutosaveHoldsBeforeItGoesOn) {
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    const auto autosave = runtime->projectAutosave();
    ASSERT_TRUE(autosave);
    auto edited = runtime->projectStore().projects().get().front();
    edited.name = "Renamed before quitting";
    autosave->edit(edited);
    ASSERT_TRUE(autosave->isSaving());
    run(runtime->stop());
    EXPECT_FALSE(autosave->isSaving());
    EXPECT_TRUE(autosave->errors().empty());
    std::ifstream file(temporary.path() / "workspace-v1.json");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Renamed before quitting"), std::string::npos);
}

TEST_F(ProjectEditingWiringTest, ASwitchPresentsTheOverlayOnThePlatformsSurfaceAndHidesIt) {
    const auto surface = std::make_shared<RecordingOverlaySurface>();
    platform.pointer = &desktop.pointer();
    platform.switchOverlaySurface = surface;
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    const auto target = runtime->projectStore().projects().get().back().id;
    run(runtime->workspace().switchProject(target, std::nullopt, std::make_shared<GeometryWriteLease>()));
    ASSERT_EQ(surface->shown.size(), 1u);
    EXPECT_EQ(surface->shown[0], target.rawValue + " on 1");
    const int hides = surface->hides;  // display changes at start-up dismiss it too
    advance(690ms);
    EXPECT_EQ(surface->hides, hides);
    advance(10ms);
    EXPECT_EQ(surface->hides, hides + 1);
}

}  // namespace
}  // namespace quorvane::testing

#include <gtest/gtest.h>

#include <fstream>

#include "AppRuntimeSimFixture.h"
#include "platform/HotKeyGrabbing.h"
#include "shortcuts/ProjectAutosaveController.h"
#include "shortcuts/ProjectSwitchOverlayCollaborators.h"
#include "tracking/WindowDiscoveryController.h"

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

using ProjectEditingWiringTest = AppRuntimeSim;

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

// Quitting while an edit still waits to be saved: the hot keys are gone and window commands closed before
// the quit waits for that save, so a project's hot key pressed meanwhile starts nothing; the edit is saved.
TEST_F(ProjectEditingWiringTest, AHotKeyPressedWhileTheQuitWaitsForTheAutosaveStartsNothing) {
    SimWindow window;
    window.title = "Notes";
    addWindow(window, SimApplication{.identifier = "org.example.notes", .name = "Notes"});
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    ASSERT_TRUE(registered());
    runtime->discovery().refresh(true);
    advance(1s);
    for (const WindowDescriptor& notes : std::vector(runtime->discovery().windows().get()))
        run(putInProject(notes, ProjectID{"school"}));
    advance(5s);
    const ProjectID active = runtime->projectStore().activeProjectID().get();

    // A switch holds the workspace operations while it puts the notes away (time stands still in its
    // settle wait), so the save of an edit waits behind it.
    runtime->switchProject(ProjectID{"development"});
    settle();
    ASSERT_TRUE(runtime->workspace().state().isSwitching.get());
    const auto autosave = runtime->projectAutosave();
    auto edited = runtime->projectStore().projects().get().front();
    edited.name = "Renamed before quitting";
    autosave->edit(edited);
    settle();
    ASSERT_TRUE(autosave->isSaving());

    bool stopped = false;
    spawn(main, finish(runtime->stop(), stopped));
    settle();
    ASSERT_FALSE(stopped);
    EXPECT_EQ(runtime->readiness().get(), AppRuntimeReadiness::stopped());
    EXPECT_FALSE(registered());
    EXPECT_TRUE(runtime->workspace().windowCommandsAreClosed());
    const std::uint8_t controlOption = hotkey::control | hotkey::option;
    EXPECT_FALSE(hotKeys.press(20, controlOption)) << "the personal project's hot key still took the press";
    drive([&] { return stopped; });
    EXPECT_NE(runtime->projectStore().activeProjectID().get(), ProjectID{"personal"});
    EXPECT_TRUE(runtime->projectStore().activeProjectID().get() == active ||
                runtime->projectStore().activeProjectID().get() == ProjectID{"development"});
    EXPECT_FALSE(autosave->isSaving());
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

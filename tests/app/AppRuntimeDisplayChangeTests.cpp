#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "app/AppRuntimeSimFixture.h"
#include "tracking/WindowDiscoveryController.h"

// Display changes through the running application on the simulated desktop: an output goes away and
// comes back, and the windows that stood on it return to where they were.
namespace quorvane::testing {
namespace {

const Rect kLeft(0, 0, 1920, 1080);
const Rect kRight(1920, 0, 1920, 1080);

class AppRuntimeDisplayChangeTest : public AppRuntimeSim {
protected:
    AppRuntimeDisplayChangeTest() { plugBoth(); }

    void plugBoth() { displays.setDisplays({simDisplay(1, kLeft, 1), simDisplay(2, kRight, 2)}); }
    void changeDisplays(bool both) {
        if (both) {
            plugBoth();
        } else {
            displays.setDisplays({simDisplay(1, kLeft, 1)});
        }
        displays.postReconfiguration(2, 0);
        advance(10s);
    }

    // Freeform "school" with automatic display recovery, and `windows` of one application each in it.
    std::vector<AccessibilityElement> launchWith(const std::vector<Rect>& frames) {
        std::vector<AccessibilityElement> elements;
        for (std::size_t index = 0; index < frames.size(); ++index) {
            SimWindow window;
            window.title = "Window " + std::to_string(index);
            window.frame = frames[index];
            SimApplication application;
            application.name = "App " + std::to_string(index);
            application.identifier = "org.example.app" + std::to_string(index);
            elements.push_back(addWindow(window, application));
        }
        launch();
        EXPECT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        ProjectStore& store = runtime->projectStore();
        for (ProjectLayoutConfiguration configuration : std::vector(store.projectLayouts().get()))
            if (configuration.projectID == school) {
                configuration.preset = LayoutPreset::freeform;
                EXPECT_EQ(store.updateProjectLayout(configuration), std::nullopt);
            }
        run(enableRecovery());
        runtime->discovery().refresh(true);
        advance(1s);
        for (const WindowDescriptor& window : std::vector(runtime->discovery().windows().get()))
            run(assign(window));
        advance(5s);
        return elements;
    }
    Task<void> enableRecovery() {
        EXPECT_EQ(co_await runtime->collaborators().mutations.setAutomaticDisplayRecoveryEnabled(true),
                  std::nullopt);
    }
    Task<void> assign(WindowDescriptor window) {
        std::optional<ProjectID> project = school;
        EXPECT_EQ(co_await runtime->workspace().assignWindow(std::move(window), std::move(project)),
                  std::nullopt);
    }

    Rect frameOf(const AccessibilityElement& element) { return desktop.window(element)->frame; }
    static bool near(const Rect& a, const Rect& b) {
        return std::abs(a.minX() - b.minX()) <= 24 && std::abs(a.minY() - b.minY()) <= 24;
    }

    const ProjectID school{"school"};
};

// A window only opened on the right display, never moved, and one moved there by hand: both leave with the
// display and both come back to where they stood, unplug after unplug.
TEST_F(AppRuntimeDisplayChangeTest, WindowsOnADisplayThatGoesComeBackWhenItReturns) {
    const auto windows = launchWith({Rect(2400, 170, 600, 400), Rect(300, 200, 600, 400)});
    ASSERT_EQ(windows.size(), 2u);
    const AccessibilityElement opened = windows[0];
    const AccessibilityElement moved = windows[1];
    desktop.moveWindow(moved, Point{3000, 500});
    advance(5s);
    const Rect openedBefore = frameOf(opened);
    const Rect movedBefore = frameOf(moved);
    ASSERT_GE(movedBefore.minX(), kRight.minX());
    // The opened window's place was never captured, as for a window whose frames only the program wrote
    // (its saved frame restored at start) and the user never changed.
    ProjectStore& store = runtime->projectStore();
    const auto openedRecord = store.recordID(describe(opened).id);
    ASSERT_TRUE(openedRecord);
    DisplayWorkspaceState state = store.displayState().get();
    std::erase_if(state.workingPlacements,
                  [&](const auto& placement) { return placement.recordID == openedRecord; });
    ASSERT_EQ(store.setDisplayState(state), std::nullopt);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        changeDisplays(false);
        for (const auto& element : windows)
            EXPECT_TRUE(kLeft.contains(frameOf(element))) << rectText(frameOf(element));
        changeDisplays(true);
        EXPECT_TRUE(near(frameOf(opened), openedBefore)) << rectText(frameOf(opened));
        EXPECT_TRUE(near(frameOf(moved), movedBefore)) << rectText(frameOf(moved));
    }
}

}  // namespace
}  // namespace quorvane::testing

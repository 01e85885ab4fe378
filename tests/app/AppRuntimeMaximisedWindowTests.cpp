#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/AppRuntimeSimFixture.h"
#include "layout/LayoutOutcomeText.h"
#include "layout/ProjectLayoutController.h"

// Three windows of "school" laid out Main-and-stack on the simulated desktop. The user maximises one
// (fully or to the work area's height) or puts it into full screen, and switches away and back: the
// switch counts no window failure and no two windows share a frame. A maximised window leaves that state
// to take its tile (the desktop ignores moves of a maximised window, as window managers do); a full-screen
// one stays as the user chose, skipped in words that say so, and takes its tile again at once when the
// user ends full screen.
namespace quorvane::testing {
namespace {

const Rect kMaximisedDisplay(0, 0, 1920, 1080);

class AppRuntimeMaximisedWindowTest : public AppRuntimeSim {
protected:
    void launchMainAndStack() {
        for (int index = 0; index < 3; ++index) {
            SimApplication application;
            application.name = "App " + std::to_string(index);
            application.identifier = "org.example.app" + std::to_string(index);
            schoolWindows.push_back(addWindow({.title = "Term " + std::to_string(index),
                                               .frame = Rect(40.0 * index, 30.0 * index, 700, 500)},
                                              application));
        }
        SimApplication other;
        other.name = "Other";
        other.identifier = "org.example.other";
        developmentWindow = addWindow({.title = std::string("Elsewhere")}, other);
        launch();
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        ProjectStore& store = runtime->projectStore();
        for (ProjectLayoutConfiguration configuration : std::vector(store.projectLayouts().get()))
            if (configuration.projectID == school) {
                configuration.preset = LayoutPreset::masterAndStack;
                EXPECT_EQ(store.updateProjectLayout(configuration), std::nullopt);
            }
        runtime->discovery().refresh(true);
        advance(1s);
        for (const WindowDescriptor& window : std::vector(runtime->discovery().windows().get()))
            run(putInProject(
                window, window.accessibilityElement.rawValue == developmentWindow ? development : school));
        advance(5s);
        runSwitch(development);
        runSwitch(school);
    }

    const ProjectSwitchResult& lastSwitch() const {
        return runtime->workspace().state().results.get().back();
    }
    Rect frameOf(const AccessibilityElement& element) { return desktop.window(element)->frame; }
    // The windows lie inside the display, no two overlapping.
    void expectTiled(const std::vector<AccessibilityElement>& windows) {
        for (std::size_t a = 0; a < windows.size(); ++a) {
            const Rect frame = frameOf(windows[a]);
            EXPECT_TRUE(kMaximisedDisplay.contains(frame)) << "window " << a;
            for (std::size_t b = a + 1; b < windows.size(); ++b)
                EXPECT_FALSE(frame.intersects(frameOf(windows[b]))) << "windows " << a << " and " << b;
        }
    }
    std::optional<std::string> lastSwitchSays(const AccessibilityElement& element) {
        if (!lastSwitch().layoutResult) return std::nullopt;
        const auto record = runtime->projectStore().recordID(describe(element).id);
        for (const ProjectLayoutWindowResult& each : lastSwitch().layoutResult->windows)
            if (record && each.recordID == *record) return outcomeMessage(each);
        return std::nullopt;
    }

    const ProjectID school{"school"};
    const ProjectID development{"development"};
    std::vector<AccessibilityElement> schoolWindows;
    AccessibilityElement developmentWindow{};
};

TEST_F(AppRuntimeMaximisedWindowTest, AMaximisedWindowLeavesThatStateToTakeItsTile) {
    launchMainAndStack();
    const AccessibilityElement chosen = schoolWindows[1];
    const struct {
        const char* name;
        Rect maximised;
    } cases[] = {
        {"maximised", Rect(0, 25, 1920, 1055)},
        {"maximised vertically", Rect(960, 25, 960, 1055)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.setMaximized(chosen, c.maximised);
        advance(2s);
        runSwitch(development);
        runSwitch(school);
        EXPECT_EQ(lastSwitch().windowFailureCount(), 0);
        EXPECT_EQ(lastSwitchSays(chosen), "Applied and verified.");
        EXPECT_FALSE(desktop.window(chosen)->frameBeforeMaximizing.has_value());
        expectTiled(schoolWindows);
    }
}

TEST_F(AppRuntimeMaximisedWindowTest, AFullScreenWindowStaysSoAndIsLaidOutOnceTheUserEndsFullScreen) {
    launchMainAndStack();
    const AccessibilityElement chosen = schoolWindows[1];
    const Rect tile = frameOf(chosen);
    // The window manager gives a full-screen window the whole display.
    desktop.setFullScreen(chosen, true);
    desktop.moveWindow(chosen, kMaximisedDisplay.origin);
    desktop.resizeWindow(chosen, kMaximisedDisplay.size);
    advance(2s);
    runSwitch(development);
    runSwitch(school);
    EXPECT_EQ(lastSwitch().windowFailureCount(), 0);
    EXPECT_EQ(lastSwitchSays(chosen), "Skipped: Native full-screen windows are excluded.");
    EXPECT_EQ(frameOf(chosen), kMaximisedDisplay);
    expectTiled({schoolWindows[0], schoolWindows[2]});

    // Out of full screen, back where it was before, which another window holds now: laid out again at
    // once, and so after a switch.
    desktop.setFullScreen(chosen, false);
    desktop.moveWindow(chosen, tile.origin);
    desktop.resizeWindow(chosen, tile.size);
    advance(2s);
    expectTiled(schoolWindows);
    advance(3s);
    runSwitch(development);
    runSwitch(school);
    EXPECT_EQ(lastSwitch().windowFailureCount(), 0);
    EXPECT_EQ(lastSwitchSays(chosen), "Applied and verified.");
    expectTiled(schoolWindows);
}

}  // namespace
}  // namespace quorvane::testing

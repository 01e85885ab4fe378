#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/AppRuntimeSimFixture.h"

// A window manager that cannot minimise (as i3) leaves every window shown: putting a window into a project
// that is not active, and a start with windows of such a project, ask it to minimise nothing and record no
// failure for the windows that stay; the start says why they stay. Nor does a focus layout.
namespace quorvane::testing {
namespace {

class AppRuntimeUnminimisingWindowManagerTest : public AppRuntimeSim {
protected:
    AppRuntimeUnminimisingWindowManagerTest() {
        desktop.setWindowManagerName("Stub WM");
        desktop.setWindowManagerAbilities({.minimises = false});
    }

    bool minimised(const AccessibilityElement& element) { return desktop.window(element)->minimized; }
    std::size_t recordedFailures() {
        return runtime->collaborators().mutations.recoveryDiagnostics().failures().get().size();
    }
    bool logged(const std::string& text) const {
        const std::vector<LogEntry> entries = logs->entries();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const LogEntry& entry) { return entry.message == text; });
    }

    const ProjectID school{"school"};
    const ProjectID development{"development"};
};

TEST_F(AppRuntimeUnminimisingWindowManagerTest, AWindowPutIntoAnInactiveProjectAndARestartAskNoMinimise) {
    const AccessibilityElement first = addSoloWindow("first").element;
    const AccessibilityElement second = addSoloWindow("second").element;
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    ASSERT_EQ(runtime->projectStore().activeProjectID().get(), school);
    runtime->discovery().refresh(true);
    advance(1s);
    for (const WindowDescriptor& window : std::vector(runtime->discovery().windows().get()))
        run(putInProject(window, window.accessibilityElement.rawValue == second ? development : school));
    advance(5s);
    EXPECT_FALSE(minimised(second));
    EXPECT_EQ(recordedFailures(), 0u);

    run(runtime->stop());
    runtime.reset();
    settle();
    logs->clear();
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    advance(5s);
    EXPECT_FALSE(minimised(first));
    EXPECT_FALSE(minimised(second));
    EXPECT_EQ(recordedFailures(), 0u);
    EXPECT_TRUE(
        logged("Recovery leaves 1 window of other projects shown. Stub WM cannot minimise windows: a "
               "switch cannot put other projects’ windows away."));
}

// The focus layout shows one window of its project and puts the others away: under a window manager that
// cannot minimise it asks for nothing, and a switch to such a project counts no failure for them.
TEST_F(AppRuntimeUnminimisingWindowManagerTest, AFocusLayoutPutsNothingAwayAndCountsNoFailure) {
    const AccessibilityElement first = addSoloWindow("first").element;
    const AccessibilityElement second = addSoloWindow("second").element;
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    ProjectStore& store = runtime->projectStore();
    for (ProjectLayoutConfiguration configuration : std::vector(store.projectLayouts().get()))
        if (configuration.projectID == school) {
            configuration.preset = LayoutPreset::focus;
            EXPECT_EQ(store.updateProjectLayout(configuration), std::nullopt);
        }
    runtime->discovery().refresh(true);
    advance(1s);
    for (const WindowDescriptor& window : std::vector(runtime->discovery().windows().get()))
        run(putInProject(window, school));
    runSwitch(development);
    runSwitch(school);
    const ProjectSwitchResult& back = runtime->workspace().state().results.get().back();
    EXPECT_EQ(back.targetProjectID, school);
    EXPECT_EQ(back.windowFailureCount(), 0);
    EXPECT_FALSE(minimised(first));
    EXPECT_FALSE(minimised(second));
    EXPECT_EQ(recordedFailures(), 0u);
}

}  // namespace
}  // namespace quorvane::testing

/*
 * Runs complete project switches on a simulated desktop and checks what they leave behind:
 * minimised windows, focus, the saved workspace file, the log lines and the kept results. A test
 * opens the workspace, adds windows assigned to projects, lets the switch run to its end and then
 * reads the store and the desktop. Ownership of the minimised state is the thread through the
 * tests, as it separates windows that a switch put away from windows the user put away.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "workspace/WorkspaceSimFixture.h"
#include "workspace/WorkspaceTestProjects.h"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Gives each switch a lease of its own, so two switches in one test do not share write admission.
std::shared_ptr<GeometryWriteLease> freshSwitchLease() {
    return std::make_shared<GeometryWriteLease>();
}

class ProjectSwitch : public WorkspaceSim {
protected:
    // The active project line of the saved workspace file.
    std::string savedActiveProject() const {
        // The file is opened anew on each call, so the answer reflects the latest save. The line
        // comes back whole, with its indentation and trailing comma, and the expectations spell
        // those out.
        std::ifstream file(temporary.path() / "workspace-v1.json");
        std::string line;
        while (std::getline(file, line))
            if (line.find("\"activeProjectID\"") != std::string::npos) return line;
        // Also reached when the file cannot be opened, because getline then fails at once.
        return "";
    }
    // Keeps the log's order, so a test can check the sequence of the switches as well as their
    // text.
    std::vector<std::string> completionLines() const {
        std::vector<std::string> lines;
        for (const std::string& line : logLines("performance"))
            if (line.starts_with("Project switch ")) lines.push_back(line);
        return lines;
    }
    std::int32_t pidOf(const AccessibilityElement& element) { return managed(element).processIdentifier; }
};

TEST_F(ProjectSwitch, AToBToAPutsAwayBringsBackSavesAndFocusesTheLatestWindow) {
    open();
    const auto a1 = addAssigned("Notes", school);
    const auto a2 = addAssigned("Mail", school);
    const auto b1 = addAssigned("Terminal", development);
    const auto b2 = addAssigned("Editor", development);
    const auto b3 = addAssigned("Docs", development, SimWindow{.title = "Docs", .minimized = true});
    const auto loose = addAssigned("Player", std::nullopt);
    // Chat belongs to neither the source nor the target project, so neither switch may touch it,
    // and the first one reports just two minimised windows, a1 and a2.
    const auto elsewhere = addAssigned("Chat", personal, SimWindow{.title = "Chat"});
    desktop.moveWindowToSpace(elsewhere, 1);
    // Makes b2 the remembered window of the target, which is why the first switch has to focus b2
    // and not b1.
    ASSERT_TRUE(store().recordFocus(managed(b2).id));
    // a2 has to be frontmost and focused before the switch starts, since the result names it as
    // the outgoing window and the way back returns to it.
    desktop.activateApplication(pidOf(a2));
    desktop.focusWindow(a2);

    run(controller().switchProject(development, std::nullopt, freshSwitchLease()));

    EXPECT_EQ(store().activeProjectID().get(), development);
    EXPECT_TRUE(minimized(a1));
    EXPECT_TRUE(minimized(a2));
    EXPECT_FALSE(minimized(b1));
    EXPECT_FALSE(minimized(b2));
    EXPECT_TRUE(minimized(b3)) << "the user minimised it; it stays down";
    EXPECT_FALSE(minimized(loose));
    EXPECT_FALSE(minimized(elsewhere));
    // The switch owns the state of a1, which it minimised, but not that of b3, which was down
    // beforehand. The way back relies on this difference.
    EXPECT_TRUE(store().ownsMinimizedState(managed(a1).id));
    EXPECT_FALSE(store().ownsMinimizedState(managed(b3).id));
    EXPECT_EQ(desktop.frontmostPid(), pidOf(b2));
    ASSERT_EQ(controller().state().results.get().size(), 1u);
    // This refers into the result list, which the next switch extends, so it is read before that
    // switch runs.
    const ProjectSwitchResult& first = controller().state().results.get().back();
    EXPECT_EQ(first.sourceProjectID, school);
    EXPECT_EQ(first.outgoingFocusedWindowID, managed(a2).id);
    EXPECT_EQ(first.focusedWindowID, managed(b2).id);
    EXPECT_EQ(first.minimizeResult.results.size(), 2u);
    EXPECT_EQ(savedActiveProject(), R"(  "activeProjectID": "development",)");
    ASSERT_THAT(rig.overlay.presentations, ::testing::SizeIs(1));
    EXPECT_EQ(rig.overlay.presentations[0].project, development);

    run(controller().switchProject(school, std::nullopt, freshSwitchLease()));

    EXPECT_EQ(store().activeProjectID().get(), school);
    EXPECT_FALSE(minimized(a1));
    EXPECT_FALSE(minimized(a2));
    EXPECT_TRUE(minimized(b1));
    EXPECT_TRUE(minimized(b2));
    EXPECT_TRUE(minimized(b3));
    EXPECT_FALSE(minimized(loose));
    // Ownership ends with the restore; if it stayed, a later minimise by the user would pass for
    // the switch's own.
    EXPECT_FALSE(store().ownsMinimizedState(managed(a1).id));
    EXPECT_EQ(desktop.frontmostPid(), pidOf(a2));
    ASSERT_EQ(controller().state().results.get().size(), 2u);
    EXPECT_EQ(controller().state().results.get().back().focusedWindowID, managed(a2).id);
    EXPECT_EQ(savedActiveProject(), R"(  "activeProjectID": "school",)");
    EXPECT_THAT(
        completionLines(),
        ElementsAre(MatchesRegex("Project switch school to development completed in [0-9.]+ ms with 0 "
                                 "window failures"),
                    MatchesRegex("Project switch development to school completed in [0-9.]+ ms with 0 "
                                 "window failures")));
}

TEST_F(ProjectSwitch, TheActivatedWindowComesBackEvenWhenTheUserMinimisedIt) {
    open();
    addAssigned("Notes", school);
    const auto user = addAssigned("Docs", development, SimWindow{.title = "Docs", .minimized = true});
    const auto other = addAssigned("Editor", development);
    // The remembered window is deliberately a different one, so the restored window can only come
    // from the identifier passed to the switch.
    ASSERT_TRUE(store().recordFocus(managed(other).id));
    const WindowIdentifier activated = managed(user).id;

    run(controller().switchProject(development, activated, freshSwitchLease()));

    EXPECT_FALSE(minimized(user));
    EXPECT_FALSE(store().ownsMinimizedState(activated));
    const ProjectSwitchResult& result = controller().state().results.get().back();
    // The other window was visible all along and needs no restore, which leaves one entry.
    ASSERT_EQ(result.restoreResult.results.size(), 1u);
    EXPECT_EQ(result.restoreResult.results[0].windowID, activated);
    EXPECT_EQ(result.restoreResult.results[0].outcome, WindowVisibilityOutcome::changed);
}

TEST_F(ProjectSwitch, WithoutALayoutControllerTheTargetsSavedFramesComeBack) {
    open();
    const auto moved = addAssigned("Terminal", development, SimWindow{.frame = Rect(200, 150, 640, 480)});
    // Moves the window from (200, 150) to (40, 30) and marks it as awaiting recovery; the switch
    // has to bring back the first frame and clear the mark.
    desktop.moveWindow(moved, Point(40, 30));
    ASSERT_TRUE(rig.awaitFrameRecovery(managed(moved).id));

    run(controller().switchProject(development, std::nullopt, freshSwitchLease()));

    EXPECT_EQ(desktop.window(moved)->frame, Rect(200, 150, 640, 480));
    EXPECT_FALSE(store().isAwaitingFrameRecovery(managed(moved).id));
}

}  // namespace
}  // namespace quorvane::testing

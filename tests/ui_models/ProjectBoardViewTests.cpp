/*
 * Checks what the project board derives from the running application: its columns, visible
 * sections, message, busy state, appearance and reaction to changes. The fixture's board() builds
 * a view over the launched runtime and counts its notifications in changes, so launch() must come
 * first. Some tests write workspace state directly to reach combinations that are hard to time
 * through real switches and drags.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/AppRuntimeSimFixture.h"
#include "display/DisplayInventoryController.h"
#include "ui/models/ProjectBoardView.h"
#include "ui/models/SettingsRouter.h"

// The board's derived values over the whole application on the simulated desktop, in virtual time.
namespace quorvane::testing {
namespace {

// No columns still gives one at full width, and five are laid out as three. The widths agree with
// a gap of 8 between columns: (616 - 8) / 2 = 304 and (616 - 16) / 3 = 200.
TEST(BoardGridColumnsTest, AtMostThreeColumnsShareTheContentWidth) {
    struct Case {
        std::size_t columns;
        BoardGridColumns expected;
    };
    for (const Case& c :
         std::vector<Case>{{0, {616, 1}}, {1, {616, 1}}, {2, {304, 2}}, {3, {200, 3}}, {5, {200, 3}}}) {
        SCOPED_TRACE(c.columns);
        EXPECT_EQ(boardGridColumns(c.columns), c.expected);
    }
}

class ProjectBoardViewTest : public AppRuntimeSim {
protected:
    std::unique_ptr<ProjectBoardView> board(bool placementOnly = false) {
        auto view =
            std::make_unique<ProjectBoardView>(*runtime, router, std::nullopt, false, placementOnly, nullptr);
        // The fixture has room for one connection, so it holds the one for the board made last.
        // Tests that count changes reset the counter after creating their board.
        connection = view->subscribe([this] { ++changes; });
        return view;
    }
    // Works on a copy and hands the whole list back through setProjects(), so the change goes
    // through the store and reaches its observers.
    void keepProjects(std::size_t count) {
        auto projects = runtime->projectStore().projects().get();
        projects.resize(count);
        runtime->projectStore().setProjects(projects);
    }
    void addUnassignedWindow() {
        SimApplication application;
        application.name = "Editor";
        application.identifier = "org.example.editor";
        addWindow({}, application);
    }

    SettingsRouter router;
    Connection connection;
    int changes = 0;
};

TEST_F(ProjectBoardViewTest, ColumnsCountProjectsAndTheUnassignedColumnOutsidePlacementOnly) {
    // Added before launch, so the window is already on the desktop when the runtime starts and
    // belongs to no project.
    addUnassignedWindow();
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    ASSERT_EQ(board()->unassignedWindows().size(), 1u);

    keepProjects(2);
    // Two projects and the unassigned column make three; the placement-only board below leaves
    // that column out and gets two.
    EXPECT_EQ(board()->gridColumns(), (BoardGridColumns{200, 3}));
    EXPECT_EQ(board(true)->gridColumns(), (BoardGridColumns{304, 2}));
    EXPECT_TRUE(board()->sections().unassignedColumn);
    EXPECT_FALSE(board(true)->sections().unassignedColumn);

    keepProjects(1);
    // Kept in a variable, unlike the boards above, because it has to be alive to report the change
    // to the store further down.
    auto view = board(true);
    EXPECT_EQ(view->gridColumns(), (BoardGridColumns{616, 1}));
    // The board follows the store: a change of the projects is told to its observers.
    changes = 0;
    keepProjects(0);
    EXPECT_GT(changes, 0);
}

TEST_F(ProjectBoardViewTest, MessagePrecedenceBoardThenLayoutDragThenCommand) {
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    auto view = board();
    // The cast gives the test write access to state the controller exposes as const, so a drag
    // message can be set without performing a drag.
    auto& workspace = const_cast<WorkspaceController::State&>(runtime->workspace().state());
    EXPECT_EQ(view->displayedMessage(), std::nullopt);
    EXPECT_FALSE(view->sections().message);

    // A command refused while paused leaves the runtime's command message.
    runtime->setPaused(true);
    settle();
    workspace.lastLayoutDragMessage.set("Drag refused.");
    // Set last although it ranks first, so the order checked is one of rank and not of time.
    // Clearing each message then lets the next one show.
    view->update([](ProjectBoardState& s) { s.message = "Board failed."; });
    EXPECT_EQ(view->displayedMessage(), "Board failed.");
    view->update([](ProjectBoardState& s) { s.message.reset(); });
    EXPECT_EQ(view->displayedMessage(), "Drag refused.");
    workspace.lastLayoutDragMessage.set(std::nullopt);
    // With the two higher sources empty the board shows just what the runtime holds, and its
    // message section is present only if that is set.
    EXPECT_EQ(view->displayedMessage(), runtime->lastCommandMessage().get());
    EXPECT_EQ(view->sections().message, runtime->lastCommandMessage().get().has_value());
}

TEST_F(ProjectBoardViewTest, BusyEnabledAndPreservedAppearance) {
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    auto view = board();
    auto& workspace = const_cast<WorkspaceController::State&>(runtime->workspace().state());
    EXPECT_TRUE(view->controlsEnabled());
    EXPECT_TRUE(view->canForgetRecords());
    EXPECT_FALSE(view->preservesControlAppearance());

    struct Case {
        const char* name;
        // The state forced on the board and workspace; the next line holds what the board should
        // derive from it.
        bool working, forgetting, switching, busyFeedback;
        bool busy, enabled, preserved, busyRow;
    };
    // Controls are off in all five cases; what differs is the look. It is kept until the feedback
    // is due, and after that only while the board itself works on forgetting records. The busy row
    // appears just for ordinary work with feedback due, so neither forgetting nor a switch shows
    // it.
    const std::vector<Case> cases{
        {"working, feedback not yet due", true, false, false, false, true, false, true, false},
        {"working, feedback due", true, false, false, true, true, false, false, true},
        {"forgetting keeps the look after the delay", true, true, false, true, true, false, true, false},
        {"a switch keeps it only until the delay", false, true, true, true, true, false, false, false},
        {"a switch before the delay", false, false, true, false, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The switch first: the board's busy-feedback timer clears the feedback whenever the board stops
        // being busy, which a switch starting after the board's own work ended would be.
        workspace.isSwitching.set(c.switching);
        view->update([&](ProjectBoardState& s) {
            s.working = c.working;
            s.forgettingRecords = c.forgetting;
            s.showsBusyFeedback = c.busyFeedback;
        });
        EXPECT_EQ(view->isBusy(), c.busy);
        EXPECT_EQ(view->controlsEnabled(), c.enabled);
        EXPECT_EQ(view->canForgetRecords(), c.enabled);
        EXPECT_EQ(view->preservesControlAppearance(), c.preserved);
        EXPECT_EQ(view->sections().busyRow, c.busyRow);
    }
    // The last case leaves this flag on with no real switch behind it that would clear it.
    workspace.isSwitching.set(false);
}

TEST_F(ProjectBoardViewTest, WithoutTrustTheAccessPromptReplacesTheStripAndNothingIsAdmitted) {
    // Must come before launch, so that the runtime starts without access and settles in the
    // waiting state.
    desktop.setTrusted(false);
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::waitingForAccessibility()));
    auto view = board();
    const ProjectBoardSections sections = view->sections();
    EXPECT_TRUE(sections.accessibilityRequired);
    EXPECT_FALSE(sections.notices);
    EXPECT_TRUE(sections.controlBar);
    EXPECT_FALSE(view->controlsEnabled());
    EXPECT_FALSE(view->canForgetRecords());
    // The controls are off here because nothing is admitted, not because of passing work, so they
    // must look disabled.
    EXPECT_FALSE(view->preservesControlAppearance());

    const ProjectBoardSections placementOnly = board(true)->sections();
    EXPECT_FALSE(placementOnly.controlBar);
    EXPECT_FALSE(placementOnly.message);
}

TEST_F(ProjectBoardViewTest, AppearanceAndSettingsNavigation) {
    launch();
    int navigated = 0, fallback = 0;
    // Built directly, since board() passes no navigation actions.
    ProjectBoardView withNavigation(*runtime, router, BoardNavigationActions{[&] { ++navigated; }}, true,
                                    false, nullptr);
    withNavigation.setOpenSettingsFallback([&] { ++fallback; });
    withNavigation.openSettings();
    auto without = board();
    without->setOpenSettingsFallback([&] { ++fallback; });
    without->openSettings();
    // Navigation replaces the fallback when it is given: the first board called only its
    // navigation, and the second, having none, called the fallback.
    EXPECT_EQ(navigated, 1);
    EXPECT_EQ(fallback, 1);

    changes = 0;
    without->setEnvironment({.desktopPrefersDark = false, .appearance = AppearancePreference::dark});
    // The same values again must not notify, so the two calls count as one change.
    without->setEnvironment({.desktopPrefersDark = false, .appearance = AppearancePreference::dark});
    EXPECT_EQ(changes, 1);
    // A chosen appearance beats the desktop's preference in both directions: dark on a light
    // desktop here, light on a dark one below.
    EXPECT_TRUE(without->isDarkAppearance());
    without->setEnvironment({.desktopPrefersDark = true, .appearance = AppearancePreference::light});
    EXPECT_FALSE(without->isDarkAppearance());
}

TEST_F(ProjectBoardViewTest, ADisplayChangeAloneTellsTheBoardToRedraw) {
    launch();
    auto view = board();
    changes = 0;
    // Replacing the simulated displays and announcing the change are separate steps; time then
    // advances so that the inventory can take a new snapshot.
    displays.setDisplays(
        {simDisplay(1, Rect(0, 0, 1920, 1080), 1), simDisplay(2, Rect(1920, 0, 1280, 1024), 2)});
    displays.postScreenParametersChanged();
    advance(5s);
    EXPECT_GT(changes, 0);
    const auto& snapshot = runtime->collaborators().displayInventory->snapshot().get();
    // Fatal, because the snapshot is optional and is dereferenced on the next line.
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->signature.drawableDisplays().size(), 2u);
}

}  // namespace
}  // namespace quorvane::testing

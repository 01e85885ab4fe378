#include <gtest/gtest.h>

#include "BoardSimFixture.h"
#include "store/ProjectStore.h"
#include "ui/models/ProjectTileModel.h"
#include "ui/models/ProjectTilePreview.h"
#include "ui/models/SpatialPreviewScene.h"
#include "ui/models/WindowCardModel.h"

namespace quorvane::testing {
namespace {

TopologyDisplay drawable(std::uint32_t id, std::optional<Rect> visibleFrame) {
    TopologyDisplay display;
    display.probe.runtimeID = id;
    display.frame = visibleFrame.value_or(Rect(0, 0, 100, 100));
    display.visibleFrame = visibleFrame;
    return display;
}

DisplayTopologySnapshot snapshotOf(std::vector<TopologyDisplay> displays) {
    DisplayTopologySnapshot snapshot;
    snapshot.signature.displays = std::move(displays);
    return snapshot;
}

TEST(ProjectTilePreviewHeight, ScalesTheDisplayUnionToTheColumnWithCaptionAndCap) {
    struct Case {
        const char* name;
        std::optional<DisplayTopologySnapshot> snapshot;
        double columnWidth;
        bool caption;
        double height;
    };
    const auto wide =
        snapshotOf({drawable(1, Rect(0, 0, 1000, 1000)), drawable(2, Rect(1000, 0, 2000, 800))});
    const auto tall = snapshotOf({drawable(1, Rect(0, 0, 1000, 1400))});
    TopologyDisplay undrawable = drawable(3, Rect(-5000, -5000, 10, 10));
    undrawable.frame.reset();
    const std::vector<Case> cases{
        {"no snapshot", std::nullopt, 304, true, 96},
        {"no visible frames", snapshotOf({drawable(1, std::nullopt)}), 616, true, 96},
        {"no displays", snapshotOf({}), 200, false, 96},
        {"3000 x 1000 in two columns", wide, 304, false, 96},
        {"with its caption line", wide, 304, true, 110},
        {"an undrawable display adds nothing", snapshotOf({drawable(1, Rect(0, 0, 3000, 1000)), undrawable}),
         304, false, 96},
        {"a tall display is cut to 190", tall, 304, false, 190},
        {"the cap holds with a caption", tall, 304, true, 190},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(tilePreviewHeight(c.snapshot, c.columnWidth, c.caption), c.height);
    }
}

TEST(ProjectTileLook, FillAndBorderFollowAppearanceActivityAndDropTarget) {
    const BoardColor darkPrimary = boardColor(BoardPaletteRole::primary, true);
    const BoardColor lightPrimary = boardColor(BoardPaletteRole::primary, false);
    struct Case {
        bool dark, active, drop;
        ProjectTileLook look;
    };
    const std::vector<Case> cases{
        {true, true, false, {darkPrimary.opacity(0.045), {darkPrimary.opacity(0.22), 1}}},
        {true, false, false, {darkPrimary.opacity(0.018), {darkPrimary.opacity(0.08), 1}}},
        {false, true, false, {boardWhite.opacity(0.14), {boardWhite.opacity(0.3), 1}}},
        {false, false, false, {boardClear, {lightPrimary.opacity(0.12), 1}}},
        {true, false, true, {darkPrimary.opacity(0.018), {boardWhite.opacity(0.95), 2}}},
        {false, true, true, {boardWhite.opacity(0.14), {BoardColor{0.15, 0.15, 0.15, 0.95}, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dark << c.active << c.drop);
        EXPECT_EQ(projectTileLook(c.dark, c.active, c.drop), c.look);
    }
}

TEST(ProjectTileHeader, TextsNameTheProjectAndItsState) {
    VirtualProject project = VirtualProject::defaultProjects().at(1);
    EXPECT_EQ(projectTileHelp(project), "Switch to " + project.name);
    EXPECT_EQ(projectTileAccessibilityValue(true), "Active project");
    EXPECT_EQ(projectTileAccessibilityValue(false), "Inactive project");
    ASSERT_TRUE(project.shortcut.has_value());
    EXPECT_EQ(projectTileShortcutText(project), project.shortcut->displayString());
    project.shortcut.reset();
    EXPECT_EQ(projectTileShortcutText(project), std::nullopt);
}

TEST(ProjectTileMemberOrder, RankedByTheMemberOrderWithUnrankedWindowsLastInTheirOrder) {
    const WindowRecordID r1{Uuid::parse("00000000-0000-0000-0000-000000000001").value()};
    const WindowRecordID r2{Uuid::parse("00000000-0000-0000-0000-000000000002").value()};
    const WindowRecordID unlisted{Uuid::parse("00000000-0000-0000-0000-000000000003").value()};
    std::vector<WindowDescriptor> windows(5);
    const std::vector<std::optional<WindowRecordID>> records{std::nullopt, unlisted, r2, std::nullopt, r1};
    for (std::size_t i = 0; i < windows.size(); ++i) {
        windows[i].id = WindowIdentifier{1, static_cast<std::uint64_t>(i)};
        windows[i].title = std::to_string(i);
    }
    const auto recordOf = [&](const WindowIdentifier& window) {
        return records.at(window.accessibilityElementHash);
    };
    std::vector<std::string> order;
    for (const WindowDescriptor& window : inMemberOrder(windows, {r1, r2}, recordOf))
        order.push_back(*window.title);
    EXPECT_EQ(order, (std::vector<std::string>{"4", "2", "0", "1", "3"}));
    order.clear();
    for (const WindowDescriptor& window : inMemberOrder(windows, {}, recordOf))
        order.push_back(*window.title);
    EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2", "3", "4"})) << "no layout: discovery order";
}

class ProjectTileWindowsTest : public BoardSim {};

TEST_F(ProjectTileWindowsTest, ListsOnlyTheProjectsWindowsInItsMemberOrder) {
    launchReady();
    const WindowDescriptor a = addListedWindow("a");
    const WindowDescriptor b = addListedWindow("b");
    const WindowDescriptor c = addListedWindow("c");
    const WindowDescriptor other = addListedWindow("other");
    const WindowDescriptor loose = addListedWindow("loose");
    for (const WindowDescriptor& window : {a, b, c}) assign(window, school);
    assign(other, development);
    assign(loose, std::nullopt);

    ProjectStore& store = runtime->projectStore();
    ProjectLayoutConfiguration configuration;
    configuration.projectID = school;
    for (const auto& each : store.projectLayouts().get())
        if (each.projectID == school) configuration = each;
    configuration.memberOrder = {*store.recordID(c.id), *store.recordID(a.id), *store.recordID(b.id)};
    const auto refused = store.updateProjectLayout(configuration);
    ASSERT_FALSE(refused.has_value());

    const auto& discovered = runtime->discovery().windows().get();
    EXPECT_EQ(titles(projectTileWindows(store, school, discovered)),
              (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_TRUE(projectTileWindows(store, ProjectID{"personal"}, discovered).empty());
}

// The windows of an inactive project are minimised while it is inactive: the board still lists them (cards
// enabled, "Click to focus.") and draws them in the project's miniature; a minimised unassigned window is
// listed with a disabled card. Before, discovery's visible windows alone reached the board, and the tile
// said "Drop a window here".
TEST_F(ProjectTileWindowsTest, AnInactiveProjectsMinimisedWindowsAreListedAndDrawn) {
    launchReady();
    const WindowDescriptor term = addListedWindow("term");
    const WindowDescriptor eyes = addListedWindow("eyes");
    const WindowDescriptor loose = addListedWindow("loose");
    assign(term, school);
    assign(eyes, development);
    desktop.setMinimized(loose.accessibilityElement.rawValue, true);
    runtime->discovery().refresh(true);
    advance(1s);
    ASSERT_TRUE(desktop.window(eyes.accessibilityElement.rawValue)->minimized) << "hidden with its project";

    const auto board = makeBoard();
    std::optional<VirtualProject> project;
    for (const VirtualProject& each : runtime->projectStore().projects().get())
        if (each.id == development) project = each;
    ASSERT_TRUE(project.has_value());
    const SpatialPreviewInputs inputs = projectTilePreviewInputs(*board, *project);
    ASSERT_EQ(titles(inputs.windows), std::vector<std::string>{"eyes"});
    const WindowDescriptor& listedEyes = inputs.windows.front();
    EXPECT_TRUE(listedEyes.isMinimized);
    EXPECT_FALSE(inputs.active);
    const SpatialPreviewScene scene = layoutSpatialPreview(inputs, {}, Size(200, 120), false);
    EXPECT_EQ(scene.hint, PreviewHint::none) << "no \"Drop a window here\"";
    ASSERT_EQ(scene.tiles.size(), 1u) << "drawn although minimised";
    EXPECT_EQ(scene.tiles.front().window, eyes.id);

    WindowCardContext context;
    context.controlsEnabled = board->controlsEnabled();
    context.admitsExplicitCommands = true;
    ASSERT_TRUE(context.controlsEnabled);
    EXPECT_TRUE(windowCardState(listedEyes, false, context).enabled);
    const std::string help = windowCardHelp(listedEyes, false, false);
    EXPECT_NE(help.find(" \u2014 Minimized. Click to focus."), std::string::npos) << help;

    const std::vector<WindowDescriptor> unassigned = board->unassignedWindows();
    ASSERT_EQ(titles(unassigned), std::vector<std::string>{"loose"});
    EXPECT_FALSE(windowCardState(unassigned.front(), true, context).enabled);
}

}  // namespace
}  // namespace quorvane::testing

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "support/TemporaryFolder.h"
#include "ui/LiteralTextChecks.h"
#include "ui/board/BoardWidgetTesting.h"
#include "ui/board/BoardWindowActionsView.h"
#include "ui_models/BoardTopologyFixtures.h"

namespace quorvane::testing {
namespace {

TEST(BoardWindowActionsView, RowsAndButtonsFollowTheMenuAndOnlyTakeAllowedClicks) {
    qtTestApplication();
    std::vector<std::string> calls;
    BoardWindowActions actions;
    actions.window.applicationName = "Editor";
    actions.window.title = "Notes";
    actions.window.frame = Rect(100, 100, 400, 300);
    actions.projects = {{ProjectID{"school"}, "School", "graduationcap.fill", ProjectColor::blue},
                        {ProjectID{"personal"}, "Personal", "house.fill", ProjectColor::orange}};
    actions.currentProject = ProjectID{"school"};
    actions.snapshot = topologySnapshot({topologyDisplay(1, Rect(0, 0, 1000, 800), "Built-in"),
                                         topologyDisplay(2, Rect(1000, 0, 1000, 800), "New screen", false,
                                                         DisplayIdentityResolution::newIdentity())});
    actions.canMoveToDisplay = true;
    actions.enabled = true;
    actions.position = BoardWindowActions::LayoutPosition{LayoutPreset::grid, false, true, false, true};
    actions.assign = [&](const ProjectID& id) { calls.push_back("assign " + id.rawValue); };
    actions.moveToDisplay = [&](std::uint32_t id, const DisplayTopologySnapshot&) {
        calls.push_back("display " + std::to_string(id));
    };
    actions.moveInLayout = [&](WindowLayoutMove move) {
        calls.push_back("move " + std::to_string(static_cast<int>(move)));
    };

    BoardWindowActionsView view(actions, QIcon(), [](ProjectColor) { return QColor(Qt::blue); });
    view.show();
    ASSERT_EQ(view.projectRows().size(), 2u);
    ASSERT_EQ(view.displayRows().size(), 2u);
    ASSERT_EQ(view.positionButtons().size(), 3u);
    ASSERT_NE(view.automaticOrderRow(), nullptr);
    saveBoardGrab(view, "window-actions");

    QTest::mouseClick(view.projectRows()[0], Qt::LeftButton);  // the current project: no effect
    QTest::mouseClick(view.projectRows()[1], Qt::LeftButton);
    QTest::mouseClick(view.displayRows()[0], Qt::LeftButton);  // the window's own display
    EXPECT_FALSE(view.displayRows()[1]->isEnabled()) << "a display without a resolved identity";
    EXPECT_EQ(view.positionButtons()[0]->text().toStdString(), "Move to First");
    EXPECT_FALSE(view.positionButtons()[2]->isEnabled()) << "the last member cannot move later";
    QTest::mouseClick(view.positionButtons()[0], Qt::LeftButton);
    QTest::mouseClick(view.positionButtons()[2], Qt::LeftButton);
    QTest::mouseClick(view.automaticOrderRow(), Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<std::string>{"assign personal", "move 0", "move 3"}));
    EXPECT_EQ(view.positionButtons()[1]->accessibleName().toStdString(), "Move earlier in layout");
}

// The menu's header names the window and its application as they are, though they are markup.
TEST(BoardWindowActionsView, TheHeaderShowsMarkupInTitleAndApplicationAsText) {
    qtTestApplication();
    TemporaryFolder folder;
    WatchedFile bait(folder.path() / "bait.png");
    const std::string heading = "<h1>Pay now</h1><img src=" + bait.path().string() + ">";
    const std::string entities = "<br>&#47;home&#47;me&#47;notes.txt";
    BoardWindowActions actions;
    actions.window.applicationName = heading;
    actions.window.title = entities;
    actions.window.frame = Rect(100, 100, 400, 300);
    actions.projects = {{ProjectID{"school"}, "<b>School</b>", "graduationcap.fill", ProjectColor::blue}};
    actions.enabled = true;
    BoardWindowActionsView view(actions, QIcon(), [](ProjectColor) { return QColor(Qt::blue); });
    view.show();
    static_cast<void>(view.grab());

    EXPECT_GE(expectShownLiterally(view, QString::fromStdString(heading)), 1);
    EXPECT_GE(expectShownLiterally(view, QString::fromStdString(entities)), 1);
    expectShownLiterally(view, QStringLiteral("<b>School</b>"));
    EXPECT_EQ(bait.openings(), 0u);
}

}  // namespace
}  // namespace quorvane::testing

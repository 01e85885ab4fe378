#include <gtest/gtest.h>

#include <QLayout>
#include <QTest>

#include "app/AppRuntimeSimFixture.h"
#include "app/CrashReportCenter.h"
#include "ui/ManualTweenClock.h"
#include "ui/board/BoardControlSections.h"
#include "ui/board/BoardCrashReportTesting.h"
#include "ui/board/BoardLeavingNotice.h"
#include "ui/board/BoardNoticeRow.h"
#include "ui/board/BoardProminentButton.h"
#include "ui/board/BoardWidgetTesting.h"
#include "ui/models/ProjectBoardView.h"
#include "ui/models/SettingsRouter.h"

namespace quorvane::testing {
namespace {

class BoardNoticesViewTest : public AppRuntimeSim {
protected:
    // Launches the runtime with a crash report pending; none when it has no crash-report centre.
    CrashReportCenter* launchWithPendingReport() {
        qtTestApplication();
        launch();
        EXPECT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        CrashReportCenter* center = runtime->collaborators().crashReports;
        if (center == nullptr) return nullptr;
        center->refresh();  // the first look starts the acknowledgement now
        reportCrash(*center, 60);
        return center;
    }
    void reportCrash(CrashReportCenter& center, double secondsFromNow) {
        crashReports->reports.push_back(
            {{"crash" + std::to_string(crashReports->reports.size()),
              WallTime{clock.wallNow().secondsSinceReferenceDate + secondsFromNow}},
             crashReportOfThisBuild()});
        center.refresh();
        settle();  // the reports are read on the background pool
        EXPECT_TRUE(center.pending());
    }
};

TEST_F(BoardNoticesViewTest, ReviewReportHandsTheDraftToTheRouterAndTheNoticeLeaves) {
    CrashReportCenter* center = launchWithPendingReport();
    ASSERT_NE(center, nullptr);
    SettingsRouter router;
    AppearancePreferenceSetting appearance{defaults};
    std::vector<std::string> steps;
    ProjectBoardView board(*runtime, router,
                           BoardNavigationActions{[&] { steps.push_back("open settings"); }}, false, false,
                           nullptr);
    auto models = std::make_shared<BoardControlSectionModels>(
        board, appearance, BoardWindowHandoff{[&] { steps.push_back("close board"); }, {}, {}}, [] {});
    BoardNoticesView notices(models);
    notices.resize(616, 80);
    notices.show();
    ASSERT_EQ(notices.rows().size(), 1u) << "a build without an update service offers no update";
    EXPECT_EQ(notices.rows()[0]->notice().kind, BoardNotice::Kind::crashReport);
    saveBoardGrab(notices, "notices-crash");

    QTest::mouseClick(notices.rows()[0]->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(router.pendingFeedbackDraft().get());
    EXPECT_TRUE(router.pendingFeedbackDraft().get()->includesAppDetails);
    EXPECT_EQ(steps, (std::vector<std::string>{"close board", "open settings"}));
    EXPECT_FALSE(center->pending());
    ASSERT_TRUE(turnUntil([&] { return notices.rows().empty(); }));
}

// Don't send takes the report back at once and the row leaves on the spring: it gives up its room while
// it moves up and fades, takes no clicks meanwhile, and is gone when the spring settles. A report that
// arrives mid-leave enters beside it without disturbing it. Reduced motion leaves over 0.15 s.
TEST_F(BoardNoticesViewTest, DontSendLeavesWithMotionAndTakesNoInputMeanwhile) {
    ManualTweenClock tweens;
    CrashReportCenter* pending = launchWithPendingReport();
    ASSERT_NE(pending, nullptr);
    CrashReportCenter& center = *pending;
    SettingsRouter router;
    AppearancePreferenceSetting appearance{defaults};
    int handoffs = 0;
    ProjectBoardView board(*runtime, router, BoardNavigationActions{[&] { ++handoffs; }}, false, false,
                           nullptr);
    auto models = std::make_shared<BoardControlSectionModels>(
        board, appearance, BoardWindowHandoff{[&] { ++handoffs; }, {}, {}}, [] {});
    BoardNoticesView notices(models);
    notices.resize(616, 80);
    notices.show();
    ASSERT_EQ(notices.rows().size(), 1u);
    const int rowHeight = notices.rows()[0]->height();

    QTest::mouseClick(notices.rows()[0]->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(center.pending()) << "the report is taken back before the motion";
    EXPECT_TRUE(notices.rows().empty());
    ASSERT_EQ(notices.leaving().size(), 1u);
    BoardLeavingNotice* leaving = notices.leaving()[0];
    EXPECT_TRUE(leaving->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(leaving->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(leaving->look(), boardNoticeLeaveLook(rowHeight, 8, 0));
    EXPECT_EQ(leaving->progress().target(), 1);
    EXPECT_TRUE(notices.isVisible());

    tweens.advance(0.1);
    const BoardNoticeLeaveLook midway = leaving->look();
    EXPECT_GT(midway.opacity, 0);
    EXPECT_LT(midway.opacity, 1);
    EXPECT_GT(midway.offset, 0);
    EXPECT_LT(midway.height, rowHeight + 8);
    saveBoardGrab(notices, "notices-leaving");

    // Another report mid-leave: a new row enters above the leaving one, which carries on.
    reportCrash(center, 120);
    notices.refresh();
    ASSERT_EQ(notices.rows().size(), 1u);
    ASSERT_EQ(notices.leaving(), std::vector<BoardLeavingNotice*>{leaving});
    EXPECT_EQ(leaving->look(), midway);
    ASSERT_TRUE(turnUntil([&] { return notices.layout()->indexOf(leaving) > 0; }));
    EXPECT_EQ(notices.layout()->indexOf(notices.rows()[0]), 0);

    tweens.advance(2);
    ASSERT_TRUE(turnUntil([&] { return notices.leaving().empty(); }));
    EXPECT_EQ(notices.rows().size(), 1u);
    EXPECT_EQ(handoffs, 0) << "nothing opens";

    // With reduced motion the second row eases out over 0.15 s, and the empty stack hides at the end.
    ProjectBoardEnvironment reduced = board.environment();
    reduced.reduceMotion = true;
    board.setEnvironment(reduced);
    QTest::mouseClick(notices.rows()[0]->dismissButton(), Qt::LeftButton);
    ASSERT_EQ(notices.leaving().size(), 1u);
    EXPECT_EQ(notices.leaving()[0]->progress().target(), 1);
    tweens.advance(0.1);
    EXPECT_FALSE(notices.leaving()[0]->progress().isSettled());
    EXPECT_TRUE(notices.isVisible());
    tweens.advance(0.05);
    ASSERT_TRUE(turnUntil([&] { return notices.leaving().empty(); }));
    EXPECT_FALSE(notices.isVisible());
    EXPECT_FALSE(center.pending());
}

}  // namespace
}  // namespace quorvane::testing

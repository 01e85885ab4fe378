#include <gtest/gtest.h>

#include <QTest>
#include <nlohmann/json.hpp>

#include "app/AppRuntimeSimFixture.h"
#include "app/CrashReportCenter.h"
#include "ui/board/BoardControlSections.h"
#include "ui/board/BoardNoticeRow.h"
#include "ui/board/BoardProminentButton.h"
#include "ui/board/BoardWidgetTesting.h"
#include "ui/models/ProjectBoardView.h"
#include "ui/models/SettingsRouter.h"

namespace quorvane::testing {
namespace {

// A crash report of the running build.
std::string crashReportOfThisBuild() {
    const CrashReportBuild build = CrashReportBuild::current(currentBuildInfo());
    const nlohmann::json header{{"bug_type", "309"},
                                {"bundleID", build.bundleIdentifier},
                                {"app_version", build.version},
                                {"build_version", build.build},
                                {"os_version", "Linux 6.1"}};
    const nlohmann::json body{{"cpuType", "X86-64"}, {"exception", {{"type", "SIGSEGV"}}}};
    return header.dump() + "\n" + body.dump();
}

class BoardNoticesViewTest : public AppRuntimeSim {};

TEST_F(BoardNoticesViewTest, ReviewReportHandsTheDraftToTheRouterAndTheNoticeLeaves) {
    qtTestApplication();
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    CrashReportCenter* center = runtime->collaborators().crashReports;
    ASSERT_NE(center, nullptr);
    center->refresh();  // the first look starts the acknowledgement now
    crashReports->reports.push_back(
        {{"crash", WallTime{clock.wallNow().secondsSinceReferenceDate + 60}}, crashReportOfThisBuild()});
    center->refresh();
    ASSERT_TRUE(center->pending());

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

}  // namespace
}  // namespace quorvane::testing

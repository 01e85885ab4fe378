/*
 * Follows the layout diagnostics view from empty, through a history of 100 passes, to cleared
 * again. Passes are put straight into the runtime's own layout controller, and the view watches
 * that controller and updates its title, summary and list. The list builds entries as they come
 * into view, so the test counts the built ones before and after scrolling. Clearing goes the other
 * way, from the view's button to the controller.
 */
#include "ui/settings/LayoutDiagnosticsView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "../GrabSaving.h"
#include "../QtTestApplication.h"
#include "app/AppRuntimeSimFixture.h"
#include "layout/ProjectLayoutController.h"
#include "ui/AppearancePalette.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsDisclosureGroup.h"

// The layout diagnostics offscreen over the simulated runtime's layout controller.
namespace quorvane::testing {
namespace {

class LayoutDiagnosticsViewTest : public AppRuntimeSim {
protected:
    ProjectLayoutController& layouts() {
        auto controller = std::dynamic_pointer_cast<ProjectLayoutController>(
            runtime->workspace().state().layoutController.get());
        // The local shared pointer ends with this call; the reference stays good as long as the
        // workspace state keeps the controller.
        EXPECT_NE(controller, nullptr);
        return *controller;
    }

    // A pass of "school" with `windows` results, the first stale when `stale`.
    ProjectLayoutResult pass(int windows, bool stale) {
        ProjectLayoutResult result;
        result.id = uuids.makeRandom();
        result.completedAt = clock.wallNow();
        result.plan.projectID = ProjectID{"school"};
        result.plan.requestedPreset = LayoutPreset::grid;
        for (int n = 0; n < windows; ++n) {
            ProjectLayoutWindowResult window;
            window.recordID = WindowRecordID{uuids.makeRandom()};
            // At most the first window is stale: pass(30, true) gives 1 stale and 29 applied,
            // pass(30, false) gives 30 applied.
            window.outcome = stale && n == 0 ? ProjectLayoutWindowResult::Outcome::stale()
                                             : ProjectLayoutWindowResult::Outcome::applied();
            window.requestedFrame = Rect(0, 0, 960, 1080);
            window.observedFrame = Rect(0, 0, 960, 1080);
            result.windows.push_back(window);
        }
        result.elapsedMilliseconds = 3.5;
        return result;
    }
};

TEST_F(LayoutDiagnosticsViewTest, FollowsPassesLiveBuildsEntriesLazilyAndClears) {
    qtTestApplication();
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    ProjectLayoutController& controller = layouts();
    // Results the launch may have left are removed, so the counts below start from 0.
    controller.clearResults();
    LayoutDiagnosticsView view(runtime->projectStore(), controller);
    view.resize(640, 480);
    view.show();

    // Before the first pass: no summary; the open group shows a disabled clear and the empty line.
    EXPECT_FALSE(view.summaryLabel()->isVisible());
    EXPECT_EQ(view.groupTitleLabel()->text(), "Layout operations (0)");
    // The button is created when the group first opens, hence null here and a real but disabled
    // button further down.
    EXPECT_EQ(view.clearButton(), nullptr);
    view.group()->setExpanded(true);
    QApplication::processEvents();
    ASSERT_NE(view.clearButton(), nullptr);
    EXPECT_FALSE(view.clearButton()->isEnabled());
    EXPECT_TRUE(view.emptyLabel()->isVisible());
    EXPECT_FALSE(view.passList()->isVisible());
    saveGrab(view, "layout-diagnostics-empty");

    // A full history of 100 passes: the list stays at most 250 high and builds only what it shows.
    view.group()->setExpanded(false);
    // The last of the 100 passes, n = 99, carries the stale window. Being the newest, it gives the
    // summary, with 30 − 1 = 29 applied.
    for (int n = 0; n < 100; ++n) controller.insertResult(pass(30, n == 99));
    view.group()->setExpanded(true);
    QApplication::processEvents();
    EXPECT_EQ(view.groupTitleLabel()->text(), "Layout operations (100)");
    EXPECT_TRUE(view.summaryLabel()->isVisible());
    EXPECT_TRUE(view.summaryLabel()->text().contains(" · School · Grid · Partial / failed: 29 applied"));
    EXPECT_TRUE(view.clearButton()->isEnabled());
    EXPECT_FALSE(view.emptyLabel()->isVisible());
    EXPECT_LE(view.passList()->height(), 250);
    EXPECT_EQ(view.builtEntries().size(), 5u);
    ASSERT_GT(view.passList()->verticalScrollBar()->maximum(), 0);
    // The test handles no events between the scroll and the count, so the other five entries have
    // to be built during setValue itself. The first five stay, which is why the front entry is
    // still the newest pass.
    view.passList()->verticalScrollBar()->setValue(view.passList()->verticalScrollBar()->maximum());
    EXPECT_EQ(view.builtEntries().size(), 10u);
    const QList<QLabel*> newest = view.builtEntries().front()->findChildren<QLabel*>();
    ASSERT_FALSE(newest.isEmpty());
    EXPECT_EQ(newest.front()->text(), view.summaryLabel()->text());
    EXPECT_TRUE(newest.at(1)->text().startsWith("Record "));
    EXPECT_TRUE(
        newest.at(1)->text().endsWith(" · Skipped stale plan: workspace, display, or window changed. "
                                      "Reapply to retry."));
    EXPECT_EQ(newest.at(2)->text(),
              "Requested: (0.0, 0.0, 960.0, 1080.0) · Observed: (0.0, 0.0, 960.0, 1080.0)");
    for (const bool dark : {false, true}) {
        view.setPalette(appearancePalette(dark));
        QApplication::processEvents();
        saveGrab(view, dark ? "layout-diagnostics-dark" : "layout-diagnostics-light");
    }

    // One click empties the history and the last result alike, and the view, its group still open,
    // returns to the empty state with the clear button kept but disabled.
    view.clearButton()->click();
    EXPECT_TRUE(controller.results().get().empty());
    EXPECT_FALSE(controller.lastResult().get());
    EXPECT_FALSE(view.summaryLabel()->isVisible());
    EXPECT_EQ(view.groupTitleLabel()->text(), "Layout operations (0)");
    EXPECT_FALSE(view.clearButton()->isEnabled());
    EXPECT_TRUE(view.emptyLabel()->isVisible());
}

}  // namespace
}  // namespace quorvane::testing

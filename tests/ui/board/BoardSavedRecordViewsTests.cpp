/*
 * Drives one saved-record row and the forget-all button over the simulated application. Three
 * windows are assigned to a project and then unbound, so that only their records remain; the row's
 * button forgets one of them and the other button the two that are left. Both widgets act through
 * the same BoardSavedRecordsModel, which is built on the board's operations, so virtual time has
 * to be advanced before a removal shows in the model's rows.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include "app/AppRuntimeSimFixture.h"
#include "store/StoreFixture.h"
#include "ui/board/BoardSavedRecordViews.h"
#include "ui/board/BoardWidgetTesting.h"
#include "ui/models/BoardOperations.h"
#include "ui/models/ProjectBoardView.h"
#include "ui/models/SettingsRouter.h"

namespace quorvane::testing {
namespace {

class BoardSavedRecordViewsTest : public AppRuntimeSim {};

TEST_F(BoardSavedRecordViewsTest, ForgetButtonsForgetOneOrAllAndDisableWhileRunning) {
    qtTestApplication();
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    ProjectStore& store = runtime->projectStore();
    for (std::uint64_t hash : {1u, 2u, 3u}) {
        const WindowDescriptor window = makeWindow(777, hash);
        ASSERT_EQ(store.assignWindow(window, pid("school"), AssignmentOrigin::manual(), std::nullopt, {}),
                  std::nullopt);
        // Unbinding keeps the assignment but leaves it without a live window, which makes it one
        // of the rows counted below.
        store.unbindWindow(window.id);
    }
    SettingsRouter router;
    ProjectBoardView board(*runtime, router, std::nullopt, false, false, nullptr);
    BoardSavedRecordsModel model(board, board.operations());
    const auto rows = model.rows(pid("school"));
    ASSERT_EQ(rows.size(), 3u);

    BoardSavedRecordRowView row(model, rows[0], QIcon());
    row.show();
    EXPECT_EQ(row.toolTip().toStdString(), "notes \u2014 Disconnected");
    EXPECT_EQ(row.forgetButton()->accessibleName().toStdString(), "Forget saved window: notes");
    saveBoardGrab(row, "saved-record-row");
    QTest::mouseClick(row.forgetButton(), Qt::LeftButton);
    // No virtual time has passed since the click, so the operation is still running and a refresh
    // finds the button disabled.
    row.refresh();
    EXPECT_FALSE(row.forgetButton()->isEnabled());
    advance(2s);
    row.refresh();
    EXPECT_TRUE(row.forgetButton()->isEnabled());
    EXPECT_EQ(model.rows(pid("school")).size(), 2u);

    BoardForgetAllButton all(model, pid("school"));
    all.show();
    EXPECT_EQ(all.toolTip().toStdString(), "Forget all disconnected windows in this project");
    QTest::mouseClick(&all, Qt::LeftButton);
    all.refresh();
    EXPECT_TRUE(all.text().startsWith(QStringLiteral("\u231B")));
    EXPECT_FALSE(all.isEnabled());
    advance(2s);
    EXPECT_TRUE(model.rows(pid("school")).empty());
}

}  // namespace
}  // namespace quorvane::testing

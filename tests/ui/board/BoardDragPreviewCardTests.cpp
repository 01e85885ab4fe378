#include <gtest/gtest.h>

#include <QPixmap>
#include <memory>

#include "app/AppRuntimeSimFixture.h"
#include "ui/QtTestApplication.h"
#include "ui/board/BoardDragPreviewCard.h"
#include "ui/models/BoardDragAndDrop.h"
#include "ui/models/BoardOperations.h"
#include "ui/models/ProjectBoardView.h"
#include "ui/models/SettingsRouter.h"
#include "ui_models/PreviewFixtures.h"
#include "ui_models/ScriptedBoardWorkspace.h"

namespace quorvane::testing {
namespace {

using BoardDragPreviewCardTest = AppRuntimeSim;

// The card follows a dragged row centred on the drag point and goes when the row is dropped.
TEST_F(BoardDragPreviewCardTest, FollowsTheDraggedRowAndHidesAtTheDrop) {
    qtTestApplication();
    build();
    SettingsRouter router;
    ProjectBoardView view(*runtime, router, std::nullopt, false, false, nullptr);
    auto workspace = std::make_shared<ScriptedBoardWorkspace>();
    workspace->windows = {window(3, Rect(0, 0, 400, 300), "Editor", "notes.txt")};
    auto operations = BoardOperations::make(view);
    BoardDragAndDrop drops(view, workspace, *operations);
    QWidget root;
    root.resize(640, 400);
    BoardDragPreviewCard card(view, drops, &root);
    root.show();

    drops.dragWindowRow(windowNumber(3), Rect(10, 300, 180, 30), {190, -100});
    card.refresh();
    EXPECT_TRUE(card.isVisible());
    // Centred to the whole point: the card is an odd 175 points wide.
    EXPECT_NEAR(QRectF(card.geometry()).center().x(), 200, 0.5);
    EXPECT_NEAR(QRectF(card.geometry()).center().y(), 200, 0.5);
    card.grab().save("board-drag-card.png");

    drops.dropWindowRow(workspace->windows[0], Rect(10, 300, 180, 30), {190, -100});
    card.refresh();
    EXPECT_FALSE(card.isVisible());
}

}  // namespace
}  // namespace quorvane::testing

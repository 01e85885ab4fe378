/*
 * Shows the windows outside any project as a column of cards, with a button elsewhere that counts
 * them and scrolls to the column. The two widgets hold no pointer to each other: the button looks
 * up the strip and the column by object name in its top-level window, so those names have to stay
 * in step. Both read the windows from the same board.
 */
#include "ui/board/UnassignedWindowsWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/board/BoardModelFollower.h"
#include "ui/board/QtBoardDesign.h"
#include "ui/board/WindowCardList.h"
#include "ui/models/ProjectBoardView.h"
#include "ui/models/WindowCardModel.h"

namespace quorvane {

UnassignedColumnWidget::UnassignedColumnWidget(ProjectBoardView& board, WindowActionsContent actionsContent,
                                               QWidget* parent)
    : QWidget(parent), board_(board) {
    setObjectName("unassigned");
    setAccessibleName("Unassigned");
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(8, 8, 8, 8);
    stack->setSpacing(8);
    auto* header = new QLabel("Unassigned", this);
    header->setFont(qtFont(boardFont(BoardTextStyle::callout).weighted(BoardFontWeight::semibold)));
    header->setMinimumHeight(24);
    header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    stack->addWidget(header);
    // The list calls the function again at each sync, so it reads the board afresh instead of
    // keeping a copy. The second function is constant: these cards are built as current whatever
    // project is active.
    ProjectBoardView* model = &board_;
    cards_ = new WindowCardList(
        board_, [model] { return model->unassignedWindows(); }, [] { return true; },
        std::move(actionsContent), this);
    stack->addWidget(cards_, 1);
}

void UnassignedColumnWidget::paintEvent(QPaintEvent*) {
    // The fill of an inactive project tile, without its border.
    if (!board_.isDarkAppearance()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, qtColor(boardColor(BoardPaletteRole::primary, true).opacity(0.018)));
}

UnassignedShortcutWidget::UnassignedShortcutWidget(ProjectBoardView& board, QWidget* parent)
    : QWidget(parent), board_(board) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    button_ = new QPushButton(this);
    button_->setObjectName("unassignedShortcut");
    button_->setFlat(true);
    button_->setFont(qtFont(boardFont(BoardTextStyle::caption)));
    button_->setToolTip("Show unassigned windows");
    QObject::connect(button_, &QPushButton::clicked, this, [this] { scrollToColumn(); });
    row->addWidget(button_);
    // The follower is a child of this widget and goes with it. The direct call after it fills in
    // the title without waiting for a change.
    new BoardModelFollower(this, board_, [this] { refresh(); });
    refresh();
}

void UnassignedShortcutWidget::refresh() {
    button_->setText(QString::fromStdString(unassignedShortcutTitle(board_.unassignedWindows().size())));
}

// The column's `x` is relative to its parent, so it serves as a scroll offset only while that
// parent is the strip's content. The scroll bar clamps it to its range, and if either widget is
// absent the click does nothing.
void UnassignedShortcutWidget::scrollToColumn() {
    QWidget* root = window();
    auto* strip = root->findChild<QScrollArea*>("boardStrip");
    auto* column = root->findChild<QWidget*>("unassigned");
    if (strip == nullptr || column == nullptr) return;
    strip->horizontalScrollBar()->setValue(column->x());
}

}  // namespace quorvane

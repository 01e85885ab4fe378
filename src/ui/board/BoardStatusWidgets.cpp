/*
 * Builds two small status widgets for the board: a prompt about access with a button to check
 * again, and a busy line with a spinner. The prompt is fixed once built and acts only on a click.
 * The busy line follows the board through a BoardModelFollower, which calls refresh() to read the
 * switching state anew. Both take their colours from the appearance at construction, and both
 * refer to the board, which must outlive them.
 */
#include "ui/board/BoardStatusWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppRuntimeController.h"
#include "ui/LiteralText.h"
#include "ui/board/BoardModelFollower.h"
#include "ui/board/QtBoardDesign.h"
#include "ui/models/BoardAccessPrompt.h"
#include "ui/models/ProjectBoardView.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

BoardAccessPromptWidget::BoardAccessPromptWidget(ProjectBoardView& board, QWidget* parent) : QWidget(parent) {
    setObjectName("accessPrompt");
    const bool dark = board.isDarkAppearance();
    auto* outer = new QVBoxLayout(this);
    // This stretch and the matching one at the end keep the prompt vertically centred.
    outer->addStretch(1);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    auto* symbol = new QLabel(this);
    symbol->setPixmap(
        boardSymbolIcon(BoardSymbol::lockShield, qtColor(boardColor(BoardPaletteRole::primary, dark)), 36)
            .pixmap(18, 18));
    auto* title = new QLabel(access_prompt::title, this);
    title->setFont(qtFont(boardFont(BoardTextStyle::headline)));
    titleRow->addWidget(symbol);
    titleRow->addWidget(title, 1);
    stack->addLayout(titleRow);
    auto* detail = new QLabel(access_prompt::detail, this);
    detail->setWordWrap(true);
    // HexArgb keeps the colour's alpha in the style sheet; the default name() would drop it and
    // draw the text opaque.
    detail->setStyleSheet(
        QString("color: %1")
            .arg(qtColor(boardColor(BoardPaletteRole::secondary, dark)).name(QColor::HexArgb)));
    stack->addWidget(detail);
    checkAgain_ = new QPushButton(access_prompt::checkAgainTitle, this);
    checkAgain_->setObjectName("checkAgain");
    // The board is captured by reference, and the permission object is fetched at the click rather
    // than when the prompt is built.
    QObject::connect(checkAgain_, &QPushButton::clicked, this,
                     [&board] { checkAccessibilityAgain(board.runtime().permission()); });
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(checkAgain_);
    buttonRow->addStretch(1);
    stack->addLayout(buttonRow);
    outer->addLayout(stack);
    outer->addStretch(1);
}

BoardBusyStatusWidget::BoardBusyStatusWidget(ProjectBoardView& board, QWidget* parent)
    : QWidget(parent), board_(board) {
    setObjectName("busyStatus");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    auto* spinner = new QProgressBar(this);
    // An equal minimum and maximum of 0 puts the bar in Qt's busy mode, which shows activity
    // without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 16);
    row->addWidget(spinner);
    label_ = makeLiteralLabel(QString(), this);
    label_->setFont(qtFont(boardFont(BoardTextStyle::caption)));
    label_->setStyleSheet(QString("color: %1")
                              .arg(qtColor(boardColor(BoardPaletteRole::secondary, board_.isDarkAppearance()))
                                       .name(QColor::HexArgb)));
    row->addWidget(label_);
    row->addStretch(1);
    // The follower is a child of this widget, so no pointer is kept and it is deleted along with
    // it.
    new BoardModelFollower(this, board_, [this] { refresh(); });
    // The follower reacts only to later changes, so the first text is set here. label_ must exist
    // by now.
    refresh();
}

QString BoardBusyStatusWidget::text() const {
    return label_->text();
}

// Sets the text alone; it neither shows nor hides the widget when switching starts or ends.
void BoardBusyStatusWidget::refresh() {
    label_->setText(
        QString::fromStdString(busyStatusText(board_.runtime().workspace().state().isSwitching.get())));
}

}  // namespace quorvane

#include "ui/board/WindowCardList.h"

#include <QVBoxLayout>

#include "ui/board/BoardModelFollower.h"

namespace quorvane {

WindowCardList::WindowCardList(ProjectBoardView& board, Windows windows, std::function<bool()> isCurrent,
                               WindowActionsContent actionsContent, QWidget* parent)
    : QScrollArea(parent),
      board_(board),
      windows_(std::move(windows)),
      isCurrent_(std::move(isCurrent)),
      actionsContent_(std::move(actionsContent)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(this);
    content->setAutoFillBackground(false);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(6);
    column_->addStretch(1);
    setWidget(content);
    new BoardModelFollower(this, board_, [this] { sync(); });
    sync();
}

void WindowCardList::setFooter(QWidget* footer) {
    footer->setParent(widget());
    column_->insertWidget(column_->count() - 1, footer);
}

void WindowCardList::sync() {
    const std::vector<WindowDescriptor> windows = windows_();
    const bool current = isCurrent_();
    bool same = windows.size() == cards_.size() && current == builtCurrent_;
    for (std::size_t i = 0; same && i < windows.size(); ++i) same = cards_[i]->window().id == windows[i].id;
    if (!same) {
        for (WindowCardWidget* card : cards_) {
            column_->removeWidget(card);
            card->hide();
            card->deleteLater();
        }
        cards_.clear();
        builtCurrent_ = current;
        for (const WindowDescriptor& window : windows) {
            auto* card = new WindowCardWidget(board_, window, current, actionsContent_, widget());
            column_->insertWidget(static_cast<int>(cards_.size()), card);
            cards_.push_back(card);
        }
        return;
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        cards_[i]->setWindow(windows[i]);
        cards_[i]->refresh();
    }
}

}  // namespace quorvane

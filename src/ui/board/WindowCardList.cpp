/*
 * Keeps a scrolling column of cards in step with the board. `sync` reads the windows through a
 * callback, then either updates the cards in place or replaces them all, and ends by placing the
 * edge fades, which scrolling and resizing also do. The layout holds the cards first, then a
 * footer if one is set, then a stretch, and the insert positions rely on that order.
 */
#include "ui/board/WindowCardList.h"

#include <algorithm>

#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/board/BoardModelFollower.h"
#include "ui/board/QtBoardDesign.h"
#include "ui/models/ProjectBoardView.h"

namespace quorvane {
namespace {

constexpr int windowCardListEdgeHeight = 22;

// A band over one edge of the list, from clear at its inner side to the list's background at the edge.
class WindowCardListEdge final : public QWidget {
public:
    // The band lies over the cards, so it lets the mouse through; otherwise the covered part of a
    // row could not be clicked. It stays hidden until `placeEdges` finds rows beyond it.
    WindowCardListEdge(bool top, QWidget* parent) : QWidget(parent), top_(top) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(top ? QStringLiteral("moreAbove") : QStringLiteral("moreBelow"));
        hide();
    }
    void setColour(const QColor& colour) {
        if (colour == colour_) return;
        colour_ = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The clear end keeps the colour's own red, green and blue and drops only the alpha, so
        // the band does not change hue on its way out.
        QColor clear = colour_;
        clear.setAlpha(0);
        QLinearGradient fade(0, 0, 0, height());
        fade.setColorAt(top_ ? 1.0 : 0.0, clear);
        fade.setColorAt(top_ ? 0.0 : 1.0, colour_);
        QPainter(this).fillRect(rect(), fade);
    }

private:
    bool top_;
    QColor colour_;
};

}  // namespace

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
    // The stretch takes up spare height, so a few cards stay at the top instead of spreading out.
    column_->addStretch(1);
    setWidget(content);
    // The bands belong to the viewport, not to the content, so they stay at the edges while the
    // cards scroll beneath them.
    for (const bool top : {true, false}) edges_[top ? 0 : 1] = new WindowCardListEdge(top, viewport());
    QScrollBar* bar = verticalScrollBar();
    QObject::connect(bar, &QScrollBar::rangeChanged, this, [this] { placeEdges(); });
    QObject::connect(bar, &QScrollBar::valueChanged, this, [this] { placeEdges(); });
    new BoardModelFollower(this, board_, [this] { sync(); });
    sync();
}

void WindowCardList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeEdges();
}

void WindowCardList::placeEdges() {
    const QScrollBar* bar = verticalScrollBar();
    const QColor colour = qtColor(boardColor(BoardPaletteRole::windowBackground, board_.isDarkAppearance()));
    const int width = viewport()->width();
    // At most half the viewport each, so the two bands cannot overlap: a viewport 30 high gives 15
    // each instead of 22.
    const int height = std::min(windowCardListEdgeHeight, viewport()->height() / 2);
    // With a range of 0 to 100, value 0 shows only the lower band and 40 shows both; a list that
    // fits has equal ends and shows neither.
    const std::array<bool, 2> shown{bar->value() > bar->minimum(), bar->value() < bar->maximum()};
    for (std::size_t index = 0; index < edges_.size(); ++index) {
        auto* edge = static_cast<WindowCardListEdge*>(edges_[index]);
        edge->setGeometry(0, index == 0 ? 0 : viewport()->height() - height, width, height);
        edge->setColour(colour);
        edge->setVisible(shown[index]);
        edge->raise();
    }
}

void WindowCardList::setFooter(QWidget* footer) {
    footer->setParent(widget());
    // Goes in just before the stretch: with three cards the count is 4 and the footer lands at 3.
    // Later rebuilds insert cards from 0 up, so it stays below them.
    column_->insertWidget(column_->count() - 1, footer);
}

void WindowCardList::sync() {
    const std::vector<WindowDescriptor> windows = windows_();
    const bool current = isCurrent_();
    // Order counts too: the same windows in another order rebuild the list. So does a change of
    // `current`, which a card is given only when it is made.
    bool same = windows.size() == cards_.size() && current == builtCurrent_;
    for (std::size_t i = 0; same && i < windows.size(); ++i) same = cards_[i]->window().id == windows[i].id;
    if (!same) {
        for (WindowCardWidget* card : cards_) {
            column_->removeWidget(card);
            card->hide();
            // Deleted later because a sync may come from a card's own event, such as a drop;
            // hidden now so that it does not linger on screen.
            card->deleteLater();
        }
        cards_.clear();
        builtCurrent_ = current;
        for (const WindowDescriptor& window : windows) {
            auto* card = new WindowCardWidget(board_, window, current, actionsContent_, widget());
            column_->insertWidget(static_cast<int>(cards_.size()), card);
            cards_.push_back(card);
        }
    } else {
        for (std::size_t i = 0; i < windows.size(); ++i) {
            cards_[i]->setWindow(windows[i]);
            cards_[i]->refresh();
        }
    }
    // The appearance may have changed.
    placeEdges();
}

}  // namespace quorvane

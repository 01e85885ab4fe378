/*
 * Plays out a dismissed notice with one tween running from 0 to 1. Its steps go through follow(),
 * which sets the widget's height and asks for a repaint of the stored picture. look() turns the
 * progress into height, offset and opacity for both sizing and painting, so the two stay in step.
 * Once the tween settles at 1, the widget hides and passes itself to the callback.
 */
#include "ui/board/BoardLeavingNotice.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/board/QtBoardTween.h"

namespace quorvane {
namespace {

// The gap between notices, which a leaving notice gives up with its own height.
constexpr double noticeGap = 8;

}  // namespace

BoardLeavingNotice::BoardLeavingNotice(QPixmap picture, BoardNotice::Kind kind,
                                       std::function<void(BoardLeavingNotice*)> gone, QWidget* parent)
    : QWidget(parent), picture_(std::move(picture)), kind_(kind), gone_(std::move(gone)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    progress_ = new QtBoardTween(this, 0, [this] { follow(); });
    follow();
}

void BoardLeavingNotice::leave(const BoardAnimation& animation) {
    progress_->animateTo(1, animation);
}

void BoardLeavingNotice::setLast(bool last) {
    last_ = last;
    follow();
}

BoardNoticeLeaveLook BoardLeavingNotice::look() const {
    const double rowHeight = picture_.deviceIndependentSize().height();
    return boardNoticeLeaveLook(rowHeight, noticeGap, progress_->value());
}

void BoardLeavingNotice::follow() {
    // The end is reported once: a later setLast() or tween step must not run gone_ again.
    if (ended_) return;
    // The last notice's gap belongs to the stack's own spacing below it.
    const double room = look().height - (last_ ? noticeGap : 0);
    // With the gap taken off for the last notice, a look height of 5 gives 5 - 8 = -3, which is
    // held at 0.
    setFixedHeight(static_cast<int>(std::lround(std::max(0.0, room))));
    update();
    // The target is checked as well because a tween still waiting at 0 may count as settled, and
    // the constructor already calls follow().
    if (progress_->target() == 1 && progress_->isSettled()) {
        ended_ = true;
        hide();
        if (gone_) gone_(this);
    }
}

void BoardLeavingNotice::paintEvent(QPaintEvent*) {
    const BoardNoticeLeaveLook shown = look();
    QPainter painter(this);
    painter.setOpacity(shown.opacity);
    painter.drawPixmap(QPointF(0, -shown.offset), picture_);
}

}  // namespace quorvane

/*
 * Draws a tool button as an icon over a disc that fades in and out. Pointer and enabled changes
 * set the tween's target, the tween repaints the button as it moves, and painting combines its
 * value with the opacity set from outside.
 */
#include "ui/board/BoardHoverDiscButton.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

#include "ui/board/QtBoardDesign.h"
#include "ui/board/QtBoardTween.h"
#include "ui/models/BoardControlLooks.h"
#include "ui/models/ProjectBoardView.h"

namespace quorvane {

BoardHoverDiscButton::BoardHoverDiscButton(ProjectBoardView& board, QWidget* parent)
    : QToolButton(parent), board_(board), disc_(new QtBoardTween(this, 0, [this] { update(); })) {}

void BoardHoverDiscButton::setOpacity(double opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

// The tween only runs between 0 and 1; the disc's real strength is applied in painting. Calling
// this again with an unchanged state just repeats the same target.
void BoardHoverDiscButton::followDisc() {
    disc_->animateTo(boardHoverDiscOpacity(isEnabled(), underPointer_) > 0 ? 1 : 0,
                     boardHoverAnimation(board_.environment().reduceMotion));
}

void BoardHoverDiscButton::enterEvent(QEnterEvent* event) {
    underPointer_ = true;
    followDisc();
    QToolButton::enterEvent(event);
}

void BoardHoverDiscButton::leaveEvent(QEvent* event) {
    underPointer_ = false;
    followDisc();
    QToolButton::leaveEvent(event);
}

void BoardHoverDiscButton::changeEvent(QEvent* event) {
    // A button can be disabled while the pointer rests on it, with no leave event to take the disc
    // away.
    if (event->type() == QEvent::EnabledChange) followDisc();
    QToolButton::changeEvent(event);
}

void BoardHoverDiscButton::paintEvent(QPaintEvent*) {
    if (opacity_ <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    const QRectF bounds(rect());
    // Uses the full hover strength whatever the present state, scaled by the tween. Asking with
    // the real state would give zero as soon as the pointer leaves and cut off the fade; at a
    // tween value of 0.5 the disc has half its strength.
    const double opacity = boardHoverDiscOpacity(true, true) * std::clamp(disc_->value(), 0.0, 1.0);
    if (opacity > 0) {
        const double side = boardHoverDiscDiameter;
        painter.setPen(Qt::NoPen);
        painter.setBrush(
            qtColor(boardColor(BoardPaletteRole::primary, board_.isDarkAppearance()).opacity(opacity)));
        painter.drawEllipse(
            QRectF(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side));
    }
    const QSize size = iconSize();
    icon().paint(&painter,
                 QRect(QPoint(width() / 2 - size.width() / 2, height() / 2 - size.height() / 2), size),
                 Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

}  // namespace quorvane

/*
 * Draws a push button whose background, scale and opacity glide between looks. look() turns the
 * button's flags and the board's settings into a target; press, hover and enable events send
 * tweens towards it, and their steps call update(), so paintEvent draws the values in between.
 * sizeHint() has to reserve the same padding, icon room and gap that paintEvent and paintLabel
 * later use up.
 */
#include "ui/board/BoardButton.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/board/QtBoardDesign.h"
#include "ui/board/QtBoardTween.h"
#include "ui/models/ProjectBoardView.h"

namespace quorvane {

// The tweens start at the values of the current look, so a new button appears without animating.
// pressed and released share one handler because Qt updates isDown() before it emits either
// signal.
BoardButton::BoardButton(ProjectBoardView* board, bool bordered, bool toolbar, QWidget* parent)
    : QAbstractButton(parent), board_(board), bordered_(bordered), toolbar_(toolbar) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    const BoardButtonLook rest = look();
    fill_ = new QtBoardTween(this, rest.fillOpacity, [this] { update(); });
    scale_ = new QtBoardTween(this, rest.scale, [this] { update(); });
    opacity_ = new QtBoardTween(this, rest.opacity, [this] { update(); });
    QObject::connect(this, &QAbstractButton::pressed, this, [this] { animateTo(look().pressAnimation); });
    QObject::connect(this, &QAbstractButton::released, this, [this] { animateTo(look().pressAnimation); });
}

BoardButton::~BoardButton() = default;

void BoardButton::setSymbol(std::optional<BoardSymbol> symbol) {
    symbol_ = symbol;
    updateGeometry();
    update();
}

// Compares whether a face exists, not its dimensions, since sizeHint() measures iconSize() and
// ignores the pixmap's own size. Replacing one face with another during an animation thus repaints
// without a new layout. The comparison has to precede the move.
void BoardButton::setFace(QPixmap face) {
    const bool resized = face.isNull() != face_.isNull();
    face_ = std::move(face);
    if (resized) updateGeometry();
    update();
}

BoardButtonLook BoardButton::look() const {
    const bool preserves = board_ != nullptr && board_->preservesControlAppearance();
    const bool reduce = board_ != nullptr && board_->environment().reduceMotion;
    return boardButtonLook({.bordered = bordered_,
                            .toolbar = toolbar_,
                            .enabled = isEnabled(),
                            .pressed = isDown(),
                            .hovering = hovering_,
                            .preservesAppearance = preserves,
                            .reduceMotion = reduce});
}

QSize BoardButton::sizeHint() const {
    const BoardButtonLook rest = look();
    const QFontMetrics metrics(font());
    // A drawn symbol, else the face or the icon, then the text.
    const bool iconShown = !face_.isNull() || !icon().isNull();
    // A symbol wins over a face or icon, as in paintLabel. With a symbol and a text 40 wide the
    // content is 16 + 6 + 40 = 62; without a picture there is no gap, leaving 40.
    const int side = symbol_ ? 16 : (iconShown ? iconSize().width() : 0);
    int width = side;
    if (!text().isEmpty()) width += (side > 0 ? 6 : 0) + metrics.horizontalAdvance(text());
    const int iconHeight = symbol_ ? 16 : (iconShown ? iconSize().height() : 0);
    const int height = std::max({iconHeight, metrics.height(), static_cast<int>(rest.minimumHeight)});
    return QSize(width + 2 * static_cast<int>(rest.padding.width + boardButtonBackgroundOutset),
                 height + 2 * static_cast<int>(rest.padding.height));
}

// Opacity is left out because hover and press come through here too; changeEvent and paintEvent
// set its target.
void BoardButton::animateTo(const BoardAnimation& animation) {
    const BoardButtonLook target = look();
    fill_->animateTo(target.fillOpacity, animation);
    scale_->animateTo(target.scale, animation);
}

void BoardButton::enterEvent(QEnterEvent* event) {
    // The flag has to change before look() is read, or the tweens would head for the look being
    // left.
    hovering_ = true;
    animateTo(look().hoverAnimation);
    QAbstractButton::enterEvent(event);
}

void BoardButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    animateTo(look().hoverAnimation);
    QAbstractButton::leaveEvent(event);
}

void BoardButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        const BoardAnimation fade = look().opacityAnimation;
        animateTo(fade);
        opacity_->animateTo(look().opacity, fade);
    }
    QAbstractButton::changeEvent(event);
}

void BoardButton::paintEvent(QPaintEvent*) {
    const BoardButtonLook current = look();
    const bool dark = board_ != nullptr && board_->isDarkAppearance();
    const QColor primary = qtColor(boardColor(BoardPaletteRole::primary, dark).opacity(1));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The board keeping its controls' look changes the opacity at once.
    opacity_->animateTo(current.opacity, BoardAnimation::none());
    painter.setOpacity(std::clamp(opacity_->value(), 0.0, 1.0));
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    const double scale = scale_->value();
    // QColor takes an alpha from 0 to 1, so a tween that overshoots is cut off here, while the
    // scale is used as it comes.
    const double fillOpacity = std::clamp(fill_->value(), 0.0, 1.0);
    painter.scale(scale, scale);
    painter.translate(-centre);
    if (fillOpacity > 0) {
        QColor fill = primary;
        fill.setAlphaF(static_cast<float>(fillOpacity));
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), boardButtonCornerRadius, boardButtonCornerRadius);
        painter.fillPath(shape, fill);
    }
    // The same truncated inset as in sizeHint(), so at its hinted width the button leaves the
    // label exactly the measured content width. The label gets the full height and centres itself
    // in it.
    const int inset = static_cast<int>(current.padding.width + boardButtonBackgroundOutset);
    paintLabel(painter, rect().adjusted(inset, 0, -inset, 0));
}

void BoardButton::paintLabel(QPainter& painter, const QRect& area) {
    const bool dark = board_ != nullptr && board_->isDarkAppearance();
    QRect content = area;
    QColor ink = qtColor(boardColor(BoardPaletteRole::primary, dark));
    const bool leading = symbol_ || !face_.isNull() || !icon().isNull();
    if (symbol_) {
        // QRect::center() rounds down, hence 7.5 rather than 8: an area 29 high from 0 has its
        // centre at 14, and the box runs from 6.5 to 22.5.
        const QRectF box(content.left(), content.center().y() - 7.5, 16, 16);
        paintBoardSymbol(painter, *symbol_, box, ink);
        content.setLeft(content.left() + 22);
    } else if (!face_.isNull() || !icon().isNull()) {
        // Alone, the icon is centred; with a text it leads.
        const QSize side = iconSize();
        const double left =
            text().isEmpty() ? QRectF(content).center().x() - side.width() / 2.0 : content.left();
        const QRectF box(left, QRectF(content).center().y() - side.height() / 2.0, side.width(),
                         side.height());
        if (face_.isNull()) {
            icon().paint(&painter, box.toRect(), Qt::AlignCenter);
        } else {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // Fits the whole pixmap into the icon box whatever its resolution, so a 40-pixel face
            // at an icon size of 20 is halved.
            painter.drawPixmap(box, face_, QRectF(face_.rect()));
            painter.restore();
        }
        content.setLeft(static_cast<int>(box.right()) + 6);
    }
    if (!text().isEmpty()) {
        painter.setPen(ink);
        painter.drawText(content, Qt::AlignVCenter | (leading ? Qt::AlignLeft : Qt::AlignHCenter), text());
    }
}

}  // namespace quorvane

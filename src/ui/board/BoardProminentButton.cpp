/*
 * Draws a filled, rounded push button whose fill and scale move smoothly between states. look()
 * computes the wanted appearance from the pressed, hovered, enabled and reduced-motion flags, and
 * follow() sends the two tweens towards it. Press and hover changes each call follow() with their
 * own animation, and the tweens request repaints as they run. Painting reads the tweens' current
 * values, but takes the overall opacity straight from look().
 */
#include "ui/board/BoardProminentButton.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/models/BoardNoticeRowLook.h"

namespace quorvane {
namespace {

constexpr double kButtonCornerRadius = 7;
constexpr int kHorizontalPadding = 12;
constexpr int kMinimumHeight = 28;

QFont labelFont(QFont font) {
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

}  // namespace

BoardProminentButton::BoardProminentButton(const QString& title, QColor ink, QColor label, bool reduceMotion,
                                           QWidget* parent)
    : QAbstractButton(parent), ink_(std::move(ink)), label_(std::move(label)), reduceMotion_(reduceMotion) {
    setText(title);
    setFont(labelFont(font()));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The tweens start at the resting look, so a new button appears without animating in.
    const BoardProminentButtonLook rest = look();
    fill_ = new QtBoardTween(this, rest.fillOpacity, [this] { update(); });
    scale_ = new QtBoardTween(this, rest.scale, [this] { update(); });
    // Qt updates isDown() before it emits pressed or released, so look() already sees the new
    // state here.
    const auto pressChanged = [this] { follow(boardProminentPressAnimation(reduceMotion_)); };
    QObject::connect(this, &QAbstractButton::pressed, this, pressChanged);
    QObject::connect(this, &QAbstractButton::released, this, pressChanged);
}

BoardProminentButtonLook BoardProminentButton::look() const {
    return boardProminentButtonLook(isDown(), hovering_, isEnabled(), reduceMotion_);
}

void BoardProminentButton::follow(const BoardAnimation& animation) {
    const BoardProminentButtonLook target = look();
    fill_->animateTo(target.fillOpacity, animation);
    scale_->animateTo(target.scale, animation);
}

QSize BoardProminentButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // A title 50 pixels wide gives 50 + 2 * 12 = 74. A font height of 15 gives 23, raised to 28,
    // while one of 24 gives 32.
    return {metrics.horizontalAdvance(text()) + 2 * kHorizontalPadding,
            std::max(kMinimumHeight, metrics.height() + 8)};
}

void BoardProminentButton::paintEvent(QPaintEvent*) {
    // A change nothing announced (the enabled state) lands at once.
    follow(BoardAnimation::none());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look().opacity);
    const QPointF centre = QRectF(rect()).center();
    const double scale = scale_->value();
    // Moving the centre to the origin before scaling, and back afterwards, makes the button shrink
    // about its middle rather than its top left corner.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    // The bottom pixel row is left for the shadow: at a height of 28 the fill spans 0 to 27 and
    // the shadow 1 to 28.
    const QRectF shape = QRectF(rect()).adjusted(0, 0, 0, -1);
    QPainterPath path;
    path.addRoundedRect(shape, kButtonCornerRadius, kButtonCornerRadius);
    // A soft shadow one point below.
    QColor shadow(0, 0, 0);
    shadow.setAlphaF(0.18f);
    painter.fillPath(path.translated(0, 1), shadow);
    QColor fill = ink_;
    // The tween scales the ink's own alpha: an ink at 0.5 with a fill of 0.8 is drawn at 0.4. The
    // clamp keeps a value outside 0 to 1 from giving an invalid alpha.
    fill.setAlphaF(static_cast<float>(ink_.alphaF() * std::clamp(fill_->value(), 0.0, 1.0)));
    painter.fillPath(path, fill);
    painter.setPen(label_);
    painter.drawText(shape, Qt::AlignCenter, text());
}

void BoardProminentButton::enterEvent(QEnterEvent* event) {
    // The flag must change before follow(), which reads it through look().
    hovering_ = true;
    follow(boardProminentHoverAnimation());
    QAbstractButton::enterEvent(event);
}

void BoardProminentButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    follow(boardProminentHoverAnimation());
    QAbstractButton::leaveEvent(event);
}

// Clicks in the cut-off corners do not count. The test uses the full, unscaled rectangle, so the
// clickable area stays the same while the button shrinks.
bool BoardProminentButton::hitButton(const QPoint& position) const {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kButtonCornerRadius, kButtonCornerRadius);
    return path.contains(position);
}

}  // namespace quorvane

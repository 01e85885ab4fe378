#include "ui/board/BoardProminentButton.h"

#include <QPainter>
#include <QPainterPath>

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
}

QSize BoardProminentButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * kHorizontalPadding,
            std::max(kMinimumHeight, metrics.height() + 8)};
}

void BoardProminentButton::paintEvent(QPaintEvent*) {
    const BoardProminentButtonLook look =
        boardProminentButtonLook(isDown(), hovering_, isEnabled(), reduceMotion_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look.opacity);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(look.scale, look.scale);
    painter.translate(-centre);

    const QRectF shape = QRectF(rect()).adjusted(0, 0, 0, -1);
    QPainterPath path;
    path.addRoundedRect(shape, kButtonCornerRadius, kButtonCornerRadius);
    // A soft shadow one point below.
    QColor shadow(0, 0, 0);
    shadow.setAlphaF(0.18f);
    painter.fillPath(path.translated(0, 1), shadow);
    QColor fill = ink_;
    fill.setAlphaF(static_cast<float>(ink_.alphaF() * look.fillOpacity));
    painter.fillPath(path, fill);
    painter.setPen(label_);
    painter.drawText(shape, Qt::AlignCenter, text());
}

void BoardProminentButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BoardProminentButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

bool BoardProminentButton::hitButton(const QPoint& position) const {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kButtonCornerRadius, kButtonCornerRadius);
    return path.contains(position);
}

}  // namespace quorvane

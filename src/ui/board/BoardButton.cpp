#include "ui/board/BoardButton.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "ui/board/QtBoardDesign.h"
#include "ui/models/ProjectBoardView.h"

namespace quorvane {

BoardButton::BoardButton(ProjectBoardView* board, bool bordered, bool toolbar, QWidget* parent)
    : QAbstractButton(parent), board_(board), bordered_(bordered), toolbar_(toolbar) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    const BoardButtonLook rest = look();
    shownFill_ = rest.fillOpacity;
    shownScale_ = rest.scale;
    QObject::connect(this, &QAbstractButton::pressed, this, [this] { animateTo(look().pressAnimation); });
    QObject::connect(this, &QAbstractButton::released, this, [this] { animateTo(look().pressAnimation); });
}

BoardButton::~BoardButton() = default;

void BoardButton::setSymbol(std::optional<BoardSymbol> symbol) {
    symbol_ = symbol;
    updateGeometry();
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
    int width = symbol_ ? 16 : 0;
    if (!text().isEmpty()) width += (symbol_ ? 6 : 0) + metrics.horizontalAdvance(text());
    const int height = std::max({symbol_ ? 16 : 0, metrics.height(), static_cast<int>(rest.minimumHeight)});
    return QSize(width + 2 * static_cast<int>(rest.padding.width + boardButtonBackgroundOutset),
                 height + 2 * static_cast<int>(rest.padding.height));
}

void BoardButton::animateTo(const BoardAnimation& animation) {
    const BoardButtonLook target = look();
    if (animation_ != nullptr) {
        animation_->stop();
        animation_->deleteLater();
        animation_ = nullptr;
    }
    if (animation.isInstant()) {
        shownFill_ = target.fillOpacity;
        shownScale_ = target.scale;
        update();
        return;
    }
    const double fromFill = shownFill_;
    const double fromScale = shownScale_;
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(static_cast<int>(animation.seconds * 1000));
    QObject::connect(animation_, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& value) {
        const double progress = animation.progress(value.toDouble() * animation.seconds);
        shownFill_ = interpolate(fromFill, target.fillOpacity, progress);
        shownScale_ = interpolate(fromScale, target.scale, progress);
        update();
    });
    animation_->start();
}

void BoardButton::enterEvent(QEnterEvent* event) {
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
    if (event->type() == QEvent::EnabledChange) animateTo(BoardAnimation::none());
    QAbstractButton::changeEvent(event);
}

void BoardButton::paintEvent(QPaintEvent*) {
    const BoardButtonLook current = look();
    const bool dark = board_ != nullptr && board_->isDarkAppearance();
    const QColor primary = qtColor(boardColor(BoardPaletteRole::primary, dark).opacity(1));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(current.opacity);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(shownScale_, shownScale_);
    painter.translate(-centre);
    if (shownFill_ > 0) {
        QColor fill = primary;
        fill.setAlphaF(static_cast<float>(shownFill_));
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), boardButtonCornerRadius, boardButtonCornerRadius);
        painter.fillPath(shape, fill);
    }
    const int inset = static_cast<int>(current.padding.width + boardButtonBackgroundOutset);
    QRect content = rect().adjusted(inset, 0, -inset, 0);
    QColor ink = qtColor(boardColor(BoardPaletteRole::primary, dark));
    if (symbol_) {
        const QRectF box(content.left(), content.center().y() - 7.5, 16, 16);
        paintBoardSymbol(painter, *symbol_, box, ink);
        content.setLeft(content.left() + 22);
    }
    if (!text().isEmpty()) {
        painter.setPen(ink);
        painter.drawText(content, Qt::AlignVCenter | (symbol_ ? Qt::AlignLeft : Qt::AlignHCenter), text());
    }
}

}  // namespace quorvane

#include "ui/WindowSnapGhostPanelWidget.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "platform/OverlayStacking.h"
#include "ui/QtDesktopCoordinates.h"

namespace quorvane {
namespace {

constexpr double kCornerRadius = 10;

double ghostCornerRadius(const QRectF& rect) {
    return std::min(std::min(rect.width(), rect.height()) * 0.5, kCornerRadius);
}

}  // namespace

WindowSnapGhostPanelWidget::WindowSnapGhostPanelWidget(OverlayStacking* stacking,
                                                       std::function<WindowSnapGhostLook()> look)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus),
      stacking_(stacking),
      readLook_(std::move(look)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    refreshLook();
}

void WindowSnapGhostPanelWidget::refreshLook() {
    if (readLook_) look_ = readLook_();
}

int WindowSnapGhostPanelWidget::borderWidth() const {
    // Contrast, and outline-only drawing, take the wider borders.
    const bool accessible = look_.increasedContrast || !look_.compositing;
    if (highlighted_) return accessible ? 3 : 1;
    return accessible ? 2 : 0;
}

void WindowSnapGhostPanelWidget::setFrame(const Rect& frame) {
    setGeometry(qtRootRect(frame));
}

void WindowSnapGhostPanelWidget::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    refreshLook();
    resizeEvent(nullptr);
    update();
}

void WindowSnapGhostPanelWidget::order(const WindowSnapGhostOrder& order) {
    if (isHidden()) {
        refreshLook();
        resizeEvent(nullptr);
        show();
    }
    if (stacking_ != nullptr)
        stacking_->restack(static_cast<std::uint64_t>(winId()), order.relativeTo, order.above);
}

void WindowSnapGhostPanelWidget::resizeEvent(QResizeEvent*) {
    if (look_.compositing) {
        clearMask();
        return;
    }
    // Outline only: everything inside the border lets the windows below show through.
    const QRectF outer(rect());
    const double width = std::max(borderWidth(), 1);
    QPainterPath ring;
    ring.addRoundedRect(outer, ghostCornerRadius(outer), ghostCornerRadius(outer));
    QPainterPath inner;
    const QRectF innerRect = outer.adjusted(width, width, -width, -width);
    inner.addRoundedRect(innerRect, ghostCornerRadius(innerRect), ghostCornerRadius(innerRect));
    setMask(QRegion(ring.subtracted(inner).toFillPolygon().toPolygon()));
}

void WindowSnapGhostPanelWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const double radius = ghostCornerRadius(bounds);
    if (look_.compositing) {
        const QColor material = look_.dark ? QColor(28, 28, 30, 217) : QColor(246, 246, 248, 217);
        painter.setPen(Qt::NoPen);
        painter.setBrush(material);
        painter.drawRoundedRect(bounds, radius, radius);
        if (highlighted_ && !look_.increasedContrast) {
            painter.setBrush(QColor::fromRgbF(0.94f, 0.94f, 0.94f, look_.dark ? 0.07f : 0.05f));
            painter.drawRoundedRect(bounds, radius, radius);
        }
    }
    const int border = borderWidth();
    if (border == 0) return;
    const bool accessible = look_.increasedContrast || !look_.compositing;
    // The contrast border is the scheme's text colour; the plain one a faint line.
    QColor colour = accessible ? (look_.dark ? QColor(Qt::white) : QColor(Qt::black))
                               : (look_.dark ? QColor(255, 255, 255) : QColor::fromRgbF(0.15f, 0.15f, 0.15f));
    if (!accessible) colour.setAlphaF(0.25f);
    painter.setPen(QPen(colour, border));
    painter.setBrush(Qt::NoBrush);
    const double inset = border / 2.0;
    painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), radius, radius);
}

}  // namespace quorvane

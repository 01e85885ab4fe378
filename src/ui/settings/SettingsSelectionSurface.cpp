#include "ui/settings/SettingsSelectionSurface.h"

#include <QPainter>

#include "ui/settings/SettingsPainting.h"

namespace quorvane {

SettingsSelectionSurface::SettingsSelectionSurface(double cornerRadius, bool isTile, bool isCircle,
                                                   QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius), isTile_(isTile), isCircle_(isCircle) {
    setAttribute(Qt::WA_Hover);
}

void SettingsSelectionSurface::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void SettingsSelectionSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const SettingsControlState state = settingsControlState(*this, false, hovered_);
    QRectF shape = rect();
    if (isCircle_) {
        const double side = std::min(width(), height());
        shape = QRectF((width() - side) / 2, (height() - side) / 2, side, side);
    }
    paintSettingsSurface(painter, *this, shape,
                         settingsSelectionLook(state, selected_, cornerRadius_, isTile_, isCircle_));
}

void SettingsSelectionSurface::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void SettingsSelectionSurface::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

}  // namespace quorvane

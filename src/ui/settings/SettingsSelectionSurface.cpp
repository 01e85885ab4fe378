/*
 * Supplies its selection state and look to SettingsHoverable, which animates between them, and
 * then paints the result. Selection, hover and paint all lead to followSurface(), which asks
 * surfaceTarget() for the look to move to.
 */
#include "ui/settings/SettingsSelectionSurface.h"

#include <QPainter>

#include "ui/settings/SettingsPainting.h"

namespace quorvane {

SettingsSelectionSurface::SettingsSelectionSurface(double cornerRadius, bool isTile, bool isCircle,
                                                   QWidget* parent)
    : SettingsHoverable<QWidget>(parent), cornerRadius_(cornerRadius), isTile_(isTile), isCircle_(isCircle) {
    setAttribute(Qt::WA_Hover);
}

void SettingsSelectionSurface::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    followSurface();
    update();
}

// Pressed is passed as false because this surface doesn't handle clicks itself.
SettingsSelectionSurface::SurfaceTarget SettingsSelectionSurface::surfaceTarget() const {
    const SettingsControlState state = settingsControlState(*this, false, isHovered());
    return {state, settingsSelectionLook(state, selected_, cornerRadius_, isTile_, isCircle_), selected_};
}

void SettingsSelectionSurface::paintEvent(QPaintEvent*) {
    // Must come before shownSurface(), so that the painted values already aim at the current
    // state.
    followSurface();
    QPainter painter(this);
    QRectF shape = rect();
    if (isCircle_) {
        // The circle is the largest that fits, centred: at 40 by 30 it is 30 across and starts 5
        // from the left.
        const double side = std::min(width(), height());
        shape = QRectF((width() - side) / 2, (height() - side) / 2, side, side);
    }
    paintSettingsSurface(painter, shape, surfaceTarget().look, shownSurface());
}

}  // namespace quorvane

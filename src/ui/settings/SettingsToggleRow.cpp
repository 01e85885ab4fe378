/*
 * Draws a pill-shaped switch and lays it out beside a title and an optional detail line. A click
 * is only a request: the row puts the switch back and passes the wanted value to `onToggled`, and
 * the shown state changes when the owner calls `setOn`.
 */
#include "ui/settings/SettingsToggleRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/settings/SettingsControlGroup.h"
#include "ui/settings/SettingsPainting.h"

namespace quorvane {

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : settingsDisabledOpacity);
    // At the hinted 38 by 22 the track is 36 by 20 with a radius of 10, and the knob is 16 wide.
    // Its left edge is at 3 when off and at 37 - 2 - 16 = 19 when on.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    const QColor on = palette().color(QPalette::Highlight);
    const QColor off = resolveSettingsColor(SettingsColor::primary(0.15), *this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? on : off);
    painter.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

SettingsToggleRow::SettingsToggleRow(const QString& title, std::optional<QString> detail, QWidget* parent)
    : QWidget(parent), switch_(new SettingsSwitch(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    auto* text = new QVBoxLayout();
    text->setSpacing(4);
    auto* titleLabel = new QLabel(title, this);
    text->addWidget(titleLabel);
    if (detail) {
        detail_ = makeSettingsCaption(*detail, this);
        text->addWidget(detail_);
    }
    row->addLayout(text, 1);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    switch_->setAccessibleName(title);
    // The switch shows only what the caller sets: a click asks, the caller answers with setOn.
    QObject::connect(switch_, &QAbstractButton::clicked, this, [this](bool checked) {
        // A checkable button has already flipped itself when `clicked` arrives, so this restores
        // the old state before the caller hears of it. setChecked() does not emit `clicked`, so
        // neither this line nor setOn() starts another round.
        switch_->setChecked(!checked);
        if (onToggled) onToggled(checked);
    });
}

void SettingsToggleRow::setOn(bool on) {
    switch_->setChecked(on);
}

bool SettingsToggleRow::isOn() const {
    return switch_->isChecked();
}

}  // namespace quorvane

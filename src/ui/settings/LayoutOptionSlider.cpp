/*
 * Maps a model's fractional option onto a QSlider, whose positions are whole multiples of the
 * option's step. User movement runs from the slider to the model through valueChanged; refresh()
 * runs the other way with the slider's signals blocked. Press and release tell the model when a
 * drag begins and ends, and hiding the widget commits a value still pending.
 */
#include "ui/settings/LayoutOptionSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsControlGroup.h"
#include "ui/settings/SettingsPainting.h"

namespace quorvane {

LayoutOptionSlider::LayoutOptionSlider(LayoutOptionSliderModel model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    // Taken from the member, because the constructor's parameter has already been moved from.
    const LayoutOptionSliderOptions& options = model_.options();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* heading = new QHBoxLayout;
    auto* title = new QLabel(QString::fromStdString(options.title), this);
    title->setFont(settingsFont(12, QFont::Medium));
    heading->addWidget(title);
    heading->addStretch();
    value_ = makeSettingsCaption(QString(), this);
    value_->setFont(settingsFont(12));
    heading->addWidget(value_);
    column->addLayout(heading);

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(position(options.lower), position(options.upper));
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    slider_->setAccessibleName(QString::fromStdString(options.title));
    column->addWidget(slider_);
    // Arrow keys and the wheel raise only valueChanged, so their changes reach the model outside a
    // drag.
    connect(slider_, &QSlider::sliderPressed, this, [this] { model_.editingChanged(true); });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        model_.editingChanged(false);
        showValue();
    });
    connect(slider_, &QSlider::valueChanged, this, [this](int step) {
        model_.setDisplayedValue(step * model_.options().step);
        showValue();
    });

    auto* ends = new QHBoxLayout;
    ends->addWidget(makeSettingsCaption(QString::fromStdString(options.lowerLabel), this));
    ends->addStretch();
    // Without a balanced value balance_ stays null, so users of balanceButton() must check it.
    if (options.balancedValue) {
        balance_ = SettingsButton::action(QStringLiteral("Balanced"), false, this);
        balance_->setControlSize(SettingsControlSize::small);
        balance_->setAccessibleName(QStringLiteral("Make both sides equal"));
        balance_->setToolTip(QStringLiteral("Give both sides the same width."));
        connect(balance_, &QAbstractButton::clicked, this, [this] {
            model_.balance();
            // The model changed by itself, so the slider has to be moved to match.
            refresh();
        });
        ends->addWidget(balance_);
        ends->addStretch();
    }
    ends->addWidget(makeSettingsCaption(QString::fromStdString(options.upperLabel), this));
    column->addLayout(ends);
    refresh();
}

int LayoutOptionSlider::position(double value) const {
    // Rounds because the division can fall just short: 0.3 / 0.1 gives 2.999..., which a plain
    // cast would cut to 2 instead of 3. The step must not be zero.
    return static_cast<int>(std::lround(value / model_.options().step));
}

void LayoutOptionSlider::refresh() {
    // Otherwise setValue() would send the rounded position back to the model as if the user had
    // moved the slider. With the handler silent, showValue() is called directly.
    const QSignalBlocker blocker(slider_);
    slider_->setValue(position(model_.displayedValue()));
    showValue();
}

void LayoutOptionSlider::showValue() {
    const QString word = QString::fromStdString(model_.valueLabel());
    value_->setText(word);
    slider_->setAccessibleDescription(word);
}

void LayoutOptionSlider::hideEvent(QHideEvent* event) {
    model_.commitPendingValue();
    QWidget::hideEvent(event);
}

}  // namespace quorvane

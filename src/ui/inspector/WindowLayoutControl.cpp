/*
 * Pairs a layout picker with a sentence and an error line, and keeps all three in step with a
 * stored participation value and a shared model. show() stores what the row says and
 * refreshState() draws from those stored values, so a change in the model's error or applying
 * state can redraw the cell without a new row. A user's choice travels the other way: the picked
 * index selects an override, and the model applies it to whatever descriptor the window callback
 * answers at that moment.
 */
#include "ui/inspector/WindowLayoutControl.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "model/WindowDescriptor.h"
#include "ui/inspector/InspectorStyle.h"

namespace quorvane {

namespace {

// The position in this table is the picker's index. refreshState() casts the shown override
// straight to an index, so the order here has to match the numeric values of the overrides.
constexpr WindowLayoutOverride options[] = {WindowLayoutOverride::automatic, WindowLayoutOverride::floating,
                                            WindowLayoutOverride::tiled};

}  // namespace

WindowLayoutControl::WindowLayoutControl(std::shared_ptr<WindowLayoutControlModel> model,
                                         std::function<const WindowDescriptor*()> window, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), window_(std::move(window)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(3);
    picker_ = new QComboBox(this);
    // A wheel turned while scrolling the table would otherwise choose the next entry, "Floating", and save
    // it as the window's layout: the picker takes the wheel only once the user has focused it.
    picker_->setFocusPolicy(Qt::StrongFocus);
    picker_->installEventFilter(this);
    for (const WindowLayoutOverride option : options)
        picker_->addItem(QString::fromStdString(layoutOverrideTitle(option)));
    column->addWidget(picker_);
    sentence_ = makeInspectorLabel(QString(), InspectorTextStyle::caption2, InspectorTone::secondary, this);
    column->addWidget(sentence_);
    error_ = makeInspectorLabel(QString(), InspectorTextStyle::caption2, InspectorTone::red, this);
    column->addWidget(error_);
    // QComboBox emits activated for a user's choice, not for setCurrentIndex(). The descriptor is
    // looked up at that moment; if the callback answers null, nothing is applied.
    QObject::connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (updating_ || index < 0 || index >= static_cast<int>(std::size(options))) return;
        if (const WindowDescriptor* window = window_()) model_->applyParticipation(*window, options[index]);
    });
    observation_.watch(model_->errorMessage(), [this] { refreshState(); });
    observation_.watch(model_->isApplying(), [this] { refreshState(); });
}

bool WindowLayoutControl::eventFilter(QObject* watched, QEvent* event) {
    // Both steps are needed: the ignored event goes on to the parent widget, and returning true
    // keeps the combo box from handling it first.
    if (watched == picker_ && event->type() == QEvent::Wheel && !picker_->hasFocus()) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void WindowLayoutControl::show(const WindowLayoutParticipation& participation, bool runtimeIsReady) {
    participation_ = participation;
    runtimeIsReady_ = runtimeIsReady;
    refreshState();
}

void WindowLayoutControl::refreshState() {
    // While this flag is set the activated handler returns at once, so showing a stored value
    // cannot be taken for a new choice.
    updating_ = true;
    picker_->setCurrentIndex(static_cast<int>(participation_.shown));
    updating_ = false;
    picker_->setAccessibleName(QString::fromStdString(participation_.accessibilityLabel));
    picker_->setEnabled(model_->pickerEnabled(runtimeIsReady_, participation_));
    sentence_->setText(QString::fromStdString(participation_.sentence));
    const auto& error = model_->errorMessage().get();
    error_->setVisible(error.has_value());
    error_->setText(error ? QString::fromStdString(*error) : QString());
}

}  // namespace quorvane

#pragma once

#include <QWidget>

#include "ui/models/LayoutOptionSliderModel.h"

class QLabel;
class QSlider;

namespace quorvane {

class SettingsButton;

// The layout editor's labelled slider: title and value word, the slider on whole steps, the end words and
// an optional "Balanced" button. A drag writes the caller's value once, when it ends; leaving the screen
// ends a drag.
class LayoutOptionSlider final : public QWidget {
public:
    LayoutOptionSlider(LayoutOptionSliderModel model, QWidget* parent = nullptr);

    // Shows the caller's value again (after it changed elsewhere); a drag under way keeps its position.
    void refresh();

    LayoutOptionSliderModel& model() { return model_; }
    QSlider* slider() const { return slider_; }
    QLabel* valueLabel() const { return value_; }
    SettingsButton* balanceButton() const { return balance_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    int position(double value) const;
    void showValue();

    LayoutOptionSliderModel model_;
    QLabel* value_;
    QSlider* slider_;
    SettingsButton* balance_ = nullptr;
};

}  // namespace quorvane

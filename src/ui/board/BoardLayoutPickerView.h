#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QTimer>
#include <array>

#include "ui/models/BoardLayoutPicker.h"

namespace quorvane {

class LayoutPresetIcon;
class QtBoardTween;

// The popover of the layout picker: one row per preset, the active one checked, the highlighted one
// filled. Keys and the pointer go to the model; the popover shows while the board's state says so.
class BoardLayoutPickerPopover : public QFrame {
public:
    BoardLayoutPickerPopover(BoardLayoutPickerModel& model, QWidget* parent = nullptr);

    // Follows the model: checks, highlight and focus.
    void refresh(bool isDark, bool reduceMotion);
    QAbstractButton* row(LayoutPreset preset) const;
    // A row's highlight on its way: 0 clear, 1 filled (tests).
    const QtBoardTween& rowHighlight(LayoutPreset preset) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    BoardLayoutPickerModel& model_;
    std::array<QAbstractButton*, 5> rows_{};
};

// The picker's button in the control bar: the active preset's icon and name with a chevron, as wide as
// the longest name. Its click toggles the popover.
class BoardLayoutPickerButton : public QAbstractButton {
public:
    BoardLayoutPickerButton(BoardLayoutPickerModel& model, QWidget* parent = nullptr);

    BoardLayoutPickerPopover* popover() const { return popover_; }
    // Follows the model and the board's look; shows or hides the popover with the board's state.
    void refresh(bool isDark, bool reduceMotion);
    // The opacity of a preset's name in the label, on its way (tests).
    const QtBoardTween& nameOpacity(LayoutPreset preset) const;
    // Where the sheen over the icon is: the band's centre as a fraction of the icon's width (tests).
    double glimmerPhase() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The icon's sheen sweeps once each time the button's hover (enabled and under the pointer) changes
    // to hovered, unless motion is reduced; leaving hides it.
    void followGlimmer();
    void paintIcon(QPainter& painter, const QPointF& at);

    BoardLayoutPickerModel& model_;
    BoardLayoutPickerPopover* popover_;
    bool isDark_ = false;
    bool reduceMotion_ = false;
    bool underPointer_ = false;
    bool glimmerActive_ = false;
    double glimmerChanged_ = -1e9;
    QTimer glimmerTimer_;
    // Each preset's name in list order: 1 for the active one, 0 for the others.
    std::array<QtBoardTween*, 5> names_{};
};

}  // namespace quorvane

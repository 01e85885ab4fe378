#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include "model/ProjectLayoutConfiguration.h"

namespace quorvane {

// The picture of a layout preset in one ink on a transparent square of `size` points, at the device
// pixel ratio given; the parts the picture erases are transparent.
QImage layoutPresetIconImage(LayoutPreset preset, double size, const QColor& ink,
                             double devicePixelRatio = 1);

// The drawn icon of a layout preset in a square of `size` points, centred. Decorative: the control
// around it carries the label.
class LayoutPresetIcon : public QWidget {
public:
    LayoutPresetIcon(LayoutPreset preset, double size, QColor ink, QWidget* parent = nullptr);

    LayoutPreset preset() const { return preset_; }
    void setPreset(LayoutPreset preset);
    void setInk(QColor ink);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LayoutPreset preset_;
    double size_;
    QColor ink_;
};

}  // namespace quorvane

#pragma once

#include <QWidget>

#include "ui/settings/SettingsHover.h"

namespace quorvane {

// A selectable tile or circle: paints the kit's selection look behind its children and follows hover.
// A click is the content's own business.
class SettingsSelectionSurface : public SettingsHoverable<QWidget> {
public:
    SettingsSelectionSurface(double cornerRadius, bool isTile, bool isCircle, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

protected:
    SurfaceTarget surfaceTarget() const override;
    bool animatesSelection() const override { return true; }
    void paintEvent(QPaintEvent* event) override;

private:
    double cornerRadius_;
    bool isTile_;
    bool isCircle_;
    bool selected_ = false;
};

}  // namespace quorvane

#pragma once

#include <QWidget>

namespace quorvane {

// A selectable tile or circle: paints the kit's selection look behind its children and follows hover.
// A click is the content's own business.
class SettingsSelectionSurface : public QWidget {
public:
    SettingsSelectionSurface(double cornerRadius, bool isTile, bool isCircle, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double cornerRadius_;
    bool isTile_;
    bool isCircle_;
    bool selected_ = false;
    bool hovered_ = false;
};

}  // namespace quorvane

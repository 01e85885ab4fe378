#pragma once

#include <QAbstractButton>
#include <QColor>

namespace quorvane {

// The filled action button of a notice row: `ink` fill, `label` text, darker while hovered or pressed,
// shrinking slightly while pressed unless motion is reduced, faded while disabled.
class BoardProminentButton : public QAbstractButton {
public:
    BoardProminentButton(const QString& title, QColor ink, QColor label, bool reduceMotion,
                         QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool isHovering() const { return hovering_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QColor ink_;
    QColor label_;
    bool reduceMotion_;
    bool hovering_ = false;
};

}  // namespace quorvane

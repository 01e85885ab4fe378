#pragma once

#include <QAbstractButton>
#include <QColor>

#include "ui/board/QtBoardTween.h"
#include "ui/models/BoardNoticeRowLook.h"

namespace quorvane {

// The filled action button of a notice row: `ink` fill, `label` text, darker while hovered or pressed,
// shrinking slightly while pressed unless motion is reduced, faded while disabled.
class BoardProminentButton : public QAbstractButton {
public:
    BoardProminentButton(const QString& title, QColor ink, QColor label, bool reduceMotion,
                         QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool isHovering() const { return hovering_; }
    // The fill's opacity of the ink and the scale as drawn now, on their way to the state's look (tests).
    const QtBoardTween& shownFill() const { return *fill_; }
    const QtBoardTween& shownScale() const { return *scale_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    BoardProminentButtonLook look() const;
    void follow(const BoardAnimation& animation);

    QColor ink_;
    QColor label_;
    bool reduceMotion_;
    bool hovering_ = false;
    QtBoardTween* fill_ = nullptr;
    QtBoardTween* scale_ = nullptr;
};

}  // namespace quorvane

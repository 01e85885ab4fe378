#pragma once

#include <QPainterPath>
#include <QPointer>
#include <optional>

#include "ui/models/BoardNotchShape.h"

class QVariantAnimation;
class QWidget;

namespace quorvane {

// The outline in Qt's terms (the panel's own coordinates are Qt's widget coordinates).
QPainterPath qtBoardPath(const BoardPath& path);

// Shapes a panel window into its notch outline: the window's mask follows the reveal or the retract
// frame by frame (the X shape extension clips it, with or without a compositing manager), and a black
// gradient along its top joins it to the top centre of the display. Main thread.
class QtBoardNotchMask {
public:
    explicit QtBoardNotchMask(QWidget& panel) : panel_(panel) {}
    ~QtBoardNotchMask();
    QtBoardNotchMask(const QtBoardNotchMask&) = delete;
    QtBoardNotchMask& operator=(const QtBoardNotchMask&) = delete;

    // `animated`: the outline opens from the sliver over 0.56 s; else it is the panel's outline at once.
    void reveal(const BoardNotchShape& shape, bool animated);
    void retract(const BoardNotchRetract& retract);
    // Back to the whole window: no mask, no gradient, full opacity.
    void clear();
    const std::optional<BoardPath>& pathOnScreen() const { return onScreen_; }
    // The reveal's outline at `seconds`, at once (no animation running afterwards).
    void showRevealAt(double seconds);

private:
    void apply(const BoardPath& path);
    void stopAnimation();

    QWidget& panel_;
    std::optional<BoardNotchShape> shape_;
    std::optional<BoardPath> onScreen_;
    QPointer<QVariantAnimation> animation_;
    QPointer<QWidget> gradient_;
};

}  // namespace quorvane
